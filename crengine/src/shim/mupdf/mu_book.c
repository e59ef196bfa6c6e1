/* The book as MuPDF holds it: its parts (an EPUB read in parts, a document
 * a part), the table of the page each chapter starts at, and the calls on a
 * book or on one of its pages that every other room's work runs in. The
 * layout, the pages and the outline call down into it; it calls none of
 * them. */
#include "mu_internal.h"

#include <limits.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

/* ---- a book in parts ---- */

/* At most this many parts are open at once: each keeps the chapter it laid
 * out last and fonts of its own. A reader asks for two at a time (the page
 * it shows, and the chapter it counts); the rest keep a book of up to
 * 1,024 chapters parsed through its count (PART_CHAPTERS, copy_archive.h),
 * for some 2 MB more at the peak of a book of 1,400 chapters. */
#define OPEN_PARTS 8

int mu_book_chapter_count(fz_context* ctx, mu_doc* d) {
    return d->parts.copy ? mu_copy_chapters(d->parts.copy) : fz_count_chapters(ctx, d->doc);
}

void mu_book_drop_parts(fz_context* ctx, mu_doc* d) {
    for (int p = 0; d->parts.doc && p < d->parts.count; p++) fz_drop_document(ctx, d->parts.doc[p]);
    free(d->parts.doc);
    free(d->parts.laid);
    free(d->parts.used);
    free(d->parts.accel);
    mu_copy_drop(ctx, d->parts.copy);
    memset(&d->parts, 0, sizeof d->parts);
}

/* The document that holds a chapter, and the chapter's number in it: the
 * book's own, or the chapter's part, opened (the one used longest ago let
 * go) and laid out for the book's layout as it is asked for. */
fz_document* mu_book_chapter_doc(fz_context* ctx, mu_doc* d, int chapter, int* local) {
    *local = chapter;
    if (!d->parts.copy) return d->doc;
    const int chapters = mu_copy_chapters(d->parts.copy);
    if (chapter < 0 || chapter >= chapters) fz_throw(ctx, FZ_ERROR_GENERIC, "the book has no chapter %d", chapter);
    const int p = chapter / PART_CHAPTERS;
    *local = chapter % PART_CHAPTERS;
    if (!d->parts.doc[p]) {
        int open = 0, oldest = -1;
        for (int q = 0; q < d->parts.count; q++) {
            if (!d->parts.doc[q]) continue;
            open++;
            if (oldest < 0 || d->parts.used[q] < d->parts.used[oldest]) oldest = q;
        }
        if (open >= OPEN_PARTS) {
            fz_drop_document(ctx, d->parts.doc[oldest]);
            d->parts.doc[oldest] = NULL;
        }
        const int first = p * PART_CHAPTERS;
        d->parts.doc[p] = mu_copy_open_part(ctx, d->parts.copy, first,
                                            chapters - first < PART_CHAPTERS ? chapters - first : PART_CHAPTERS);
        d->parts.laid[p] = 0;
    }
    d->parts.used[p] = ++d->parts.clock;
    if (d->layouts && d->parts.laid[p] != d->layouts) {
        fz_layout_document(ctx, d->parts.doc[p], d->parts.w, d->parts.h, d->parts.em);
        d->parts.laid[p] = d->layouts;
    }
    return d->parts.doc[p];
}

/* ---- page numbers ---- */

/* The chapter starts known up to chapter upto (or all of them): each
 * chapter not counted yet under this layout is counted (laid out), under
 * the bound of its own bytes while a count is armed. */
void mu_book_know_starts(fz_context* ctx, mu_doc* d, int upto) {
    if (!d->starts || d->starts_layout != d->layouts) {
        int chapters = mu_book_chapter_count(ctx, d);
        if (chapters + 1 > d->starts_room) {
            int* grown = realloc(d->starts, sizeof(int) * (size_t)(chapters + 1));
            if (!grown) fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
            d->starts = grown;
            d->starts_room = chapters + 1;
        }
        d->starts[0] = 0;
        d->starts_known = 0;
        d->starts_chapters = chapters;
        d->starts_layout = d->layouts;
        /* A cache file's counts for this layout and these styles are
         * taken as MuPDF takes its accelerator's. */
        if (d->parts.accel && d->parts.aw == d->parts.w && d->parts.ah == d->parts.h && d->parts.aem == d->parts.em &&
            d->parts.acss == mu_book_css_sum(d) && d->parts.adoc == d->use_document_css) {
            for (int c = 0; c < chapters; c++) d->starts[c + 1] = d->starts[c] + d->parts.accel[c];
            d->starts_known = chapters;
        }
    }
    if (upto > d->starts_chapters) upto = d->starts_chapters;
    while (d->starts_known < upto) {
        int c = d->starts_known;
        mu_rearm_for_chapter(d, c);
        /* A file the spine named before is laid out as it was: a book that
         * names one chapter thousands of times lays it out once. */
        const int same = mu_copy_first_of_file(d->parts.copy, c);
        int pages;
        if (same < c) {
            pages = d->starts[same + 1] - d->starts[same];
        } else {
            int local;
            fz_document* doc = mu_book_chapter_doc(ctx, d, c, &local);
            pages = fz_count_chapter_pages(ctx, doc, local);
        }
        d->starts[c + 1] = d->starts[c] + pages;
        d->starts_known = c + 1;
    }
}

/* Pages of one chapter: from the table once it holds the chapter, else the
 * chapter counted alone, as MuPDF counts one. Asking for a chapter far past
 * the count (the one a relayout or a jump shows) must not count every
 * chapter before it: that is the whole count in one go. */
int mu_book_pages_of_chapter(fz_context* ctx, mu_doc* d, int chapter) {
    mu_book_know_starts(ctx, d, 0);
    if (chapter < 0 || chapter >= d->starts_chapters) return 0;
    if (chapter <= d->starts_known) {
        mu_book_know_starts(ctx, d, chapter + 1);
        return d->starts[chapter + 1] - d->starts[chapter];
    }
    const int same = mu_copy_first_of_file(d->parts.copy, chapter);
    if (same < d->starts_known) return d->starts[same + 1] - d->starts[same];
    mu_rearm_for_chapter(d, chapter);
    int local;
    fz_document* doc = mu_book_chapter_doc(ctx, d, chapter, &local);
    return fz_count_chapter_pages(ctx, doc, local);
}

/* The chapter and page within it of a book's page, as MuPDF's own
 * fz_location_from_page_number answers (a page past the end is the last
 * page), from the table: counted only as far as the page lies. */
fz_location mu_book_location_of_page(fz_context* ctx, mu_doc* d, int page) {
    if (page < 0) page = 0;
    mu_book_know_starts(ctx, d, 0);
    while (d->starts_known < d->starts_chapters && d->starts[d->starts_known] <= page)
        mu_book_know_starts(ctx, d, d->starts_known + 1);
    int known = d->starts_known;
    if (known == 0) return fz_make_location(-1, -1);
    if (page >= d->starts[known]) return fz_make_location(known - 1, d->starts[known] - d->starts[known - 1] - 1);
    /* The last chapter starting at or before the page that has pages. */
    int lo = 0, hi = known - 1;
    while (lo < hi) {
        int mid = (lo + hi + 1) / 2;
        if (d->starts[mid] <= page)
            lo = mid;
        else
            hi = mid - 1;
    }
    while (lo + 1 < known && d->starts[lo + 1] <= page) lo++;
    return fz_make_location(lo, page - d->starts[lo]);
}

/* The book's pages, counted chapter by chapter (as fz_count_pages counts
 * them), each chapter under its own bound. */
int mu_book_count_pages(fz_context* ctx, mu_doc* d) {
    mu_book_know_starts(ctx, d, INT_MAX);
    return d->starts[d->starts_known];
}

/* The sum of the book's own styles, which a cache file's counts name. */
uint32_t mu_book_css_sum(const mu_doc* d) {
    uLong sum = crc32(0, NULL, 0);
    return (uint32_t)crc32(sum, (const Bytef*)d->user_css, (uInt)strlen(d->user_css));
}

/* ---- the calls on a book and on its pages ---- */

/* A page by its number: the book's, or the one chapter's while only that
 * chapter is laid out (so nothing before it need be). */
static fz_page* load_page(fz_context* ctx, mu_doc* d, int page) {
    int local;
    if (d->only_chapter >= 0) {
        fz_document* doc = mu_book_chapter_doc(ctx, d, d->only_chapter, &local);
        return fz_load_chapter_page(ctx, doc, local, page);
    }
    fz_location at = mu_book_location_of_page(ctx, d, page);
    if (at.chapter < 0 || at.page < 0 || at.page >= d->starts[at.chapter + 1] - d->starts[at.chapter])
        fz_throw(ctx, FZ_ERROR_GENERIC, "Page not found: %d", page + 1);
    fz_document* doc = mu_book_chapter_doc(ctx, d, at.chapter, &local);
    return fz_load_chapter_page(ctx, doc, local, at.page);
}

/* A call on an open book, its styles put back first. */
typedef struct book_call {
    mu_doc* d;
    mu_book_step body;
    void* args;
} book_call;

static void book_body(fz_context* ctx, void* p) {
    book_call* c = p;
    use_doc_css(ctx, c->d);
    c->body(ctx, c->d, c->args);
}

int mu_on_book(mu_engine* e, mu_doc* d, mu_book_step body, void* args, char* err) {
    book_call c = {d, body, args};
    mu_arm(d);
    int rc = mu_guarded(e->ctx, book_body, NULL, &c, err);
    mu_disarm(d);
    return rc;
}

typedef struct page_call {
    mu_doc* d;
    int page;
    fz_page* pg;
    mu_page_step body;
    mu_step done;
    void* args;
} page_call;

/* How many pages the calls on a page loaded (mu_page_loads). */
static atomic_ulong g_page_loads;

unsigned long mu_page_loads(void) { return atomic_load_explicit(&g_page_loads, memory_order_relaxed); }

/* A fixed book's page as the last call loaded it (a new reference), or
 * none. */
static fz_page* kept_page(fz_context* ctx, mu_doc* d, int page) {
    if (d->reflowable || !d->kept_page.pg || d->kept_page.page != page || d->kept_page.pages_made != d->pages_made)
        return NULL;
    return fz_keep_page(ctx, d->kept_page.pg);
}

static void keep_page(fz_context* ctx, mu_doc* d, int page, fz_page* pg) {
    if (d->reflowable) return;
    fz_drop_page(ctx, d->kept_page.pg);
    d->kept_page.pg = fz_keep_page(ctx, pg);
    d->kept_page.page = page;
    d->kept_page.pages_made = d->pages_made;
}

static void page_body(fz_context* ctx, void* p) {
    page_call* c = p;
    use_doc_css(ctx, c->d);
    /* (A page kept was found shallow enough when it was loaded.) */
    c->pg = kept_page(ctx, c->d, c->page);
    if (!c->pg) {
        mu_refuse_deep_page(ctx, c->d, c->page);
        atomic_fetch_add_explicit(&g_page_loads, 1, memory_order_relaxed);
        c->pg = load_page(ctx, c->d, c->page);
        keep_page(ctx, c->d, c->page, c->pg);
    }
    c->body(ctx, c->pg, c->args);
}

static void page_done(fz_context* ctx, void* p) {
    page_call* c = p;
    if (c->done) c->done(ctx, c->args);
    fz_drop_page(ctx, c->pg);
}

int mu_on_page(mu_engine* e, mu_doc* d, int page, mu_page_step body, mu_step done, void* args, char* err) {
    page_call c = {d, page, NULL, body, done, args};
    mu_arm(d);
    int rc = mu_guarded(e->ctx, page_body, page_done, &c, err);
    mu_disarm(d);
    return rc;
}
