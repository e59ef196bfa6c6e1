/* Layout and page numbers as the shim asks them: a book laid out whole or
 * one chapter at a time, and the counts and look-ups of its pages, all read
 * from the book's own table (mu_book.c). */
#include "mu_internal.h"

/* ---- layout and page numbers ---- */

typedef struct reflowable_args {
    mu_doc* d;
    int reflowable;
} reflowable_args;

static void ask_reflowable(fz_context* ctx, void* p) {
    reflowable_args* a = p;
    a->reflowable = a->d->parts.copy || fz_is_document_reflowable(ctx, a->d->doc);
}

int mu_is_reflowable(mu_engine* e, mu_doc* d) {
    reflowable_args a = {d, 0};
    if (mu_guarded(e->ctx, ask_reflowable, NULL, &a, NULL) != 0) return 0;
    return a.reflowable;
}

typedef struct layout_args {
    float w, h, em;
    int chapter;
    int* pages;
} layout_args;

/* A new layout: the book's document laid out for it, or each part of a
 * book in parts as it is next used. */
static void new_layout(fz_context* ctx, mu_doc* d, const layout_args* a) {
    d->pages_made++;
    d->layouts++;
    d->parts.w = a->w;
    d->parts.h = a->h;
    d->parts.em = a->em;
    if (!d->parts.copy && fz_is_document_reflowable(ctx, d->doc)) fz_layout_document(ctx, d->doc, a->w, a->h, a->em);
}

static void lay_out(fz_context* ctx, mu_doc* d, void* p) {
    layout_args* a = p;
    new_layout(ctx, d, a);
    d->only_chapter = -1;
    *a->pages = mu_book_count_pages(ctx, d);
}

int mu_layout(mu_engine* e, mu_doc* d, float w, float h, float em, int* pages, char* err) {
    layout_args a = {w, h, em, -1, pages};
    return mu_on_book(e, d, lay_out, &a, err);
}

static void lay_out_chapter(fz_context* ctx, mu_doc* d, void* p) {
    layout_args* a = p;
    new_layout(ctx, d, a);
    if (a->chapter < 0 || a->chapter >= mu_book_chapter_count(ctx, d))
        fz_throw(ctx, FZ_ERROR_GENERIC, "the book has no chapter %d", a->chapter);
    /* Counted first, so a chapter MuPDF cannot lay out leaves the one
     * laid out before it in place. */
    mu_rearm_for_chapter(d, a->chapter);
    int local;
    fz_document* doc = mu_book_chapter_doc(ctx, d, a->chapter, &local);
    int n = fz_count_chapter_pages(ctx, doc, local);
    d->only_chapter = a->chapter;
    *a->pages = n;
}

int mu_lay_out_chapter(mu_engine* e, mu_doc* d, float w, float h, float em, int chapter, int* pages, char* err) {
    layout_args a = {w, h, em, chapter, pages};
    return mu_on_book(e, d, lay_out_chapter, &a, err);
}

void mu_whole_book(mu_doc* d) {
    if (d->only_chapter != -1) d->pages_made++;
    d->only_chapter = -1;
}

/* The answers of the calls that only count or look a page up. */
typedef struct count_args {
    int page, chapter;
    int* out;
    int* out2;
} count_args;

static void count_chapters(fz_context* ctx, mu_doc* d, void* p) {
    count_args* a = p;
    *a->out = mu_book_chapter_count(ctx, d);
}

int mu_chapter_count(mu_engine* e, mu_doc* d, int* chapters, char* err) {
    count_args a = {0, 0, chapters, NULL};
    return mu_on_book(e, d, count_chapters, &a, err);
}

static void count_pages(fz_context* ctx, mu_doc* d, void* p) {
    count_args* a = p;
    if (d->only_chapter >= 0)
        *a->out = mu_book_pages_of_chapter(ctx, d, d->only_chapter);
    else
        *a->out = mu_book_count_pages(ctx, d);
}

int mu_count_pages(mu_engine* e, mu_doc* d, int* pages, char* err) {
    count_args a = {0, 0, pages, NULL};
    return mu_on_book(e, d, count_pages, &a, err);
}

static void page_location(fz_context* ctx, mu_doc* d, void* p) {
    count_args* a = p;
    if (d->only_chapter >= 0) {
        if (a->page < 0 || a->page >= mu_book_pages_of_chapter(ctx, d, d->only_chapter))
            fz_throw(ctx, FZ_ERROR_GENERIC, "page %d is not in the chapter laid out", a->page);
        *a->out = d->only_chapter;
        *a->out2 = a->page;
    } else {
        fz_location loc = mu_book_location_of_page(ctx, d, a->page);
        *a->out = loc.chapter;
        *a->out2 = loc.page;
    }
}

int mu_page_location(mu_engine* e, mu_doc* d, int page, int* chapter, int* page_in_chapter, char* err) {
    count_args a = {page, 0, chapter, page_in_chapter};
    return mu_on_book(e, d, page_location, &a, err);
}

static void chapter_pages(fz_context* ctx, mu_doc* d, void* p) {
    count_args* a = p;
    *a->out = mu_book_pages_of_chapter(ctx, d, a->chapter);
}

int mu_chapter_pages(mu_engine* e, mu_doc* d, int chapter, int* pages, char* err) {
    count_args a = {0, chapter, pages, NULL};
    return mu_on_book(e, d, chapter_pages, &a, err);
}

static void page_from_location(fz_context* ctx, mu_doc* d, void* p) {
    count_args* a = p;
    if (d->only_chapter >= 0) {
        if (a->chapter != d->only_chapter)
            fz_throw(ctx, FZ_ERROR_GENERIC, "chapter %d is not the one laid out", a->chapter);
        *a->out = a->page;
    } else {
        mu_book_know_starts(ctx, d, a->chapter + 1);
        *a->out = a->chapter >= 0 && a->chapter < d->starts_known ? d->starts[a->chapter] + a->page : -1;
    }
}

int mu_page_from_location(mu_engine* e, mu_doc* d, int chapter, int page_in_chapter, int* page, char* err) {
    count_args a = {page_in_chapter, chapter, page, NULL};
    return mu_on_book(e, d, page_from_location, &a, err);
}
