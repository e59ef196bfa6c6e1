/* MuPDF calls of the shim, each in the one small fz_try/fz_catch frame
 * (guarded) or one of the call shapes built on it. C only: no C++ object may
 * live across MuPDF's longjmp. */
#include "mu.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include "copy_archive.h"
#include "logical_order.h"

#define FALLBACK_CACHE 16

struct mu_engine {
    fz_context* ctx;
    mu_fallback_fn fallback;
    void* user;
    char* fallback_path[FALLBACK_CACHE];
    fz_font* fallback_font[FALLBACK_CACHE];
};

struct mu_doc {
    fz_document* doc;
    /* The book's own file, for a book MuPDF reads from its descriptor
     * (mu_open_file): closed once the document is dropped. */
    FILE* file;
    char* user_css;
    int use_document_css;
    /* Bytes of the book as MuPDF reads it, and whether it is laid out by
     * MuPDF's HTML layout (the bound on its work, below). */
    size_t bytes;
    int reflowable;
    /* A call on the book was stopped at the bound: its layout does not
     * finish with these styles. */
    int ran_over;
    /* Bytes of each chapter (mu_set_chapter_bytes), for the bound of a
     * count that lays the chapters out one after another. */
    size_t* chapter_bytes;
    int chapters;
    /* Only this chapter is laid out (mu_lay_out_chapter), and page numbers
     * count within it; -1 when pages are the whole book's. */
    int only_chapter;
    /* Counts the changes of what a page number stands for: a new layout,
     * one chapter's or the whole book's pages. */
    unsigned pages_made;
    /* The page each chapter starts at in the whole book, for the chapters
     * counted so far under the layout numbered starts_layout: starts[c] for
     * c up to starts_known, starts[starts_known] the page after the last
     * of them. MuPDF's own page numbers walk every chapter before the one
     * asked for (and its chapter look-up walks the spine), so a book of
     * thousands of chapters cost a walk of them all for every page; the
     * table is made once a layout, as the chapters are counted. */
    int* starts;
    int starts_known, starts_room, starts_chapters;
    unsigned layouts, starts_layout;
    /* An EPUB read in parts (copy_archive.c says why): doc is NULL, and
     * each part is a document of its own, opened when a chapter of it is
     * asked for (at most OPEN_PARTS at once), laid out when first used
     * under a layout. */
    struct {
        mu_copy* copy;
        int count;
        fz_document** doc;
        unsigned* laid; /* the layout it was laid out for */
        unsigned* used; /* when it was last asked for */
        unsigned clock;
        float w, h, em; /* the layout asked for */
        /* The pages of every chapter from a cache file's accelerator
         * (mu_accelerator), for the layout it names. */
        int* accel;
        float aw, ah, aem;
        uint32_t acss;
        int adoc;
    } parts;
    /* The pictures of the page mu_render drew last, in its pixels, for
     * mu_page_image_rects_at on the same page and placement. */
    struct {
        int kept;
        unsigned pages_made;
        int page;
        float scale, dx, dy;
        mu_rect* rects;
        int count;
    } drawn;
};

struct mu_archive {
    fz_archive* arch;
};

struct mu_zip {
    fz_buffer* buf;
    fz_zip_writer* zip;
    int finished;
};

static void put_err(fz_context* ctx, char* err) {
    if (err) {
        const char* m = fz_caught_message(ctx);
        strncpy(err, m ? m : "unknown MuPDF error", MU_ERR_SIZE - 1);
        err[MU_ERR_SIZE - 1] = 0;
    }
}

static void put_text(char* err, const char* text) {
    if (err) {
        strncpy(err, text, MU_ERR_SIZE - 1);
        err[MU_ERR_SIZE - 1] = 0;
    }
}

/* The engine singleton for MuPDF's font callback, which carries no user
 * pointer of its own. One engine exists per process. */
static mu_engine* g_engine;

/* The bound on the work of one call on a reflowable book. MuPDF's HTML
 * layout never finishes on a word it must break and cannot (under
 * overflow-wrap: break-word, a right-to-left word wider than the line: its
 * split point comes out at the word's start, so the word goes to the next
 * line, which is as narrow, for ever), and nothing in that loop returns or
 * allocates. What it does take, on every word it measures, is the FreeType
 * lock, so the lock callback counts and, now and then, reads the thread's
 * CPU time: past the bound it throws, which unwinds MuPDF's layout to the
 * call's own frame, and the book is marked as one whose layout does not
 * finish with these styles. CPU time, not wall time, so a busy machine does
 * not stop a layout that would have finished; a base plus a share per byte
 * of the book, so a long book laid out whole on a slow device still has far
 * more than it needs (the 3 MB long book of the benchmarks is counted in
 * 6 to 8 s here). */
static double g_bound_base = 2.0, g_bound_per_byte = 20e-6;
static int g_armed, g_ran_over;
static unsigned g_ticks;
static double g_cpu_until;

static double thread_cpu_seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

void mu_set_layout_bound(double base_seconds, double seconds_per_byte) {
    g_bound_base = base_seconds > 0 ? base_seconds : 2.0;
    g_bound_per_byte = seconds_per_byte >= 0 ? seconds_per_byte : 20e-6;
}

static void lock_noted(void* user, int lock) {
    (void)user;
    if (lock != FZ_LOCK_FREETYPE || !g_armed || (++g_ticks & 255) != 0) return;
    if (thread_cpu_seconds() < g_cpu_until) return;
    /* Once: the unwinding takes the lock again on its way out. */
    g_armed = 0;
    g_ran_over = 1;
    fz_throw(g_engine->ctx, FZ_ERROR_GENERIC, "MuPDF's layout of this book went on past its bound");
}

static void unlock_noted(void* user, int lock) { (void)user, (void)lock; }

static fz_locks_context g_locks = {NULL, lock_noted, unlock_noted};

static void arm(mu_doc* d) {
    if (!d || !d->reflowable || !g_engine) return;
    g_ticks = 0;
    g_ran_over = 0;
    g_cpu_until = thread_cpu_seconds() + g_bound_base + g_bound_per_byte * (double)d->bytes;
    g_armed = 1;
}

/* A count laid out chapter by chapter bounds each chapter by its own
 * bytes: a loop in one chapter of a long book is cut after that chapter's
 * share, not the whole book's. */
static void rearm_for_chapter(mu_doc* d, int chapter) {
    if (!g_armed || !d->chapter_bytes || chapter < 0 || chapter >= d->chapters) return;
    g_cpu_until = thread_cpu_seconds() + g_bound_base + g_bound_per_byte * (double)d->chapter_bytes[chapter];
}

void mu_set_chapter_bytes(mu_doc* d, const size_t* bytes, int count) {
    free(d->chapter_bytes);
    d->chapter_bytes = NULL;
    d->chapters = 0;
    if (!bytes || count <= 0) return;
    d->chapter_bytes = malloc((size_t)count * sizeof *bytes);
    if (!d->chapter_bytes) return;
    memcpy(d->chapter_bytes, bytes, (size_t)count * sizeof *bytes);
    d->chapters = count;
}

static void disarm(mu_doc* d) {
    g_armed = 0;
    if (g_ran_over && d) d->ran_over = 1;
    g_ran_over = 0;
}

int mu_ran_over(mu_doc* d) { return d && d->ran_over; }

static fz_font* load_fallback(fz_context* ctx, int script, int language, int serif, int bold, int italic) {
    (void)language;
    mu_engine* e = g_engine;
    if (!e || !e->fallback) return NULL;
    const char* path = e->fallback(e->user, script, serif, bold, italic);
    if (!path) return NULL;
    for (int i = 0; i < FALLBACK_CACHE; i++) {
        if (e->fallback_path[i] && !strcmp(e->fallback_path[i], path)) return fz_keep_font(ctx, e->fallback_font[i]);
    }
    /* Errors propagate to MuPDF's own caller, which treats a failed
     * fallback as no fallback. */
    fz_font* font = fz_new_font_from_file(ctx, NULL, path, 0, 0);
    for (int i = 0; i < FALLBACK_CACHE; i++) {
        if (!e->fallback_path[i]) {
            e->fallback_path[i] = strdup(path);
            e->fallback_font[i] = fz_keep_font(ctx, font);
            break;
        }
    }
    return font;
}

static fz_font* load_system(fz_context* ctx, const char* name, int bold, int italic, int exact) {
    (void)ctx, (void)name, (void)bold, (void)italic, (void)exact;
    return NULL;
}

/* A book's styles are read whenever MuPDF parses one of its chapters, which
 * it may do again later when its store dropped the parsed chapter; so the
 * book's own CSS settings are put back before every call on it. */
static void use_doc_css(fz_context* ctx, mu_doc* d) {
    fz_set_user_css(ctx, d->user_css);
    fz_set_use_document_css(ctx, d->use_document_css);
}

/* ---- a book in parts ---- */

/* At most this many parts are open at once: each keeps the chapter it laid
 * out last and fonts of its own, and a reader asks for two at a time (the
 * page it shows, and the chapter it counts). */
#define OPEN_PARTS 2

static int chapter_count(fz_context* ctx, mu_doc* d) {
    return d->parts.copy ? mu_copy_chapters(d->parts.copy) : fz_count_chapters(ctx, d->doc);
}

static void drop_parts(fz_context* ctx, mu_doc* d) {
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
static fz_document* chapter_doc(fz_context* ctx, mu_doc* d, int chapter, int* local) {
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

/* A page by its number: the book's, or the one chapter's while only that
 * chapter is laid out (so nothing before it need be). */
static fz_location location_of_page(fz_context* ctx, mu_doc* d, int page);
static fz_page* load_page(fz_context* ctx, mu_doc* d, int page) {
    int local;
    if (d->only_chapter >= 0) {
        fz_document* doc = chapter_doc(ctx, d, d->only_chapter, &local);
        return fz_load_chapter_page(ctx, doc, local, page);
    }
    fz_location at = location_of_page(ctx, d, page);
    if (at.chapter < 0 || at.page < 0 || at.page >= d->starts[at.chapter + 1] - d->starts[at.chapter])
        fz_throw(ctx, FZ_ERROR_GENERIC, "Page not found: %d", page + 1);
    fz_document* doc = chapter_doc(ctx, d, at.chapter, &local);
    return fz_load_chapter_page(ctx, doc, local, at.page);
}

/* The frames every MuPDF call runs in. guarded() is the one fz_try of the
 * shim's calls: body inside it, then done (when given) in fz_always, so what
 * the body made is dropped whether or not it threw; on a throw MuPDF's
 * message goes into err (when given) and the answer is -1. A body keeps what
 * it makes in its args, never in locals of the frame, so nothing it set is
 * lost to the longjmp; a caller undoes its outputs itself when the answer
 * is -1. The shapes of call built on it: on a book (on_book), on a page of
 * one (on_page), and making something (make_body): opening a book
 * (open_doc) or an archive (open_archive). */
typedef void (*mu_step)(fz_context* ctx, void* args);

/* What the last throw caught on this thread was: MuPDF's code of it. */
static _Thread_local int g_caught;

static int guarded(fz_context* ctx, mu_step body, mu_step done, void* args, char* err) {
    int rc = 0;
    fz_try(ctx) body(ctx, args);
    fz_always(ctx) {
        if (done) done(ctx, args);
    }
    fz_catch(ctx) {
        g_caught = fz_caught(ctx);
        put_err(ctx, err);
        rc = -1;
    }
    return rc;
}

int mu_failed_for_memory(void) { return g_caught == FZ_ERROR_MEMORY; }

/* A call on an open book, its styles put back first. */
typedef void (*mu_book_step)(fz_context* ctx, mu_doc* d, void* args);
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

static int on_book(mu_engine* e, mu_doc* d, mu_book_step body, void* args, char* err) {
    book_call c = {d, body, args};
    arm(d);
    int rc = guarded(e->ctx, book_body, NULL, &c, err);
    disarm(d);
    return rc;
}

/* A call on one page of an open book: the page loaded (load_page) for body
 * and dropped after done. */
typedef void (*mu_page_step)(fz_context* ctx, fz_page* pg, void* args);
typedef struct page_call {
    mu_doc* d;
    int page;
    fz_page* pg;
    mu_page_step body;
    mu_step done;
    void* args;
} page_call;

/* ---- how deep a PDF page's drawings nest ---- */

/* MuPDF draws a form (or a tiling pattern) inside the drawing that names
 * it by calling itself, with no bound of its own: forms nested 100,000 deep
 * end the process on its stack, and past some 85 levels its exception
 * stack runs out part way through the page. A page whose drawings could
 * nest deeper than this is not handed to MuPDF at all; the bound is far
 * past any book's (a few levels). */
#define FORM_DEPTH_MOST 64
/* The walk below looks at most this many forms on one page (a form
 * reached by two roads is looked at twice): past it the page is refused as
 * one made to be slow to look at. */
#define FORM_VISITS_MOST 200000

/* One form on the walk's road: the resources it draws with (its own, or
 * those of the drawing that names it when it has none, as MuPDF draws it)
 * and how far through their forms the walk is. */
typedef struct form_step {
    pdf_obj* form;
    pdf_obj* res;
    int next; /* index over the resources' XObject entries, then Pattern's */
} form_step;

typedef struct form_walk {
    form_step* road;
    int depth, room;
    long visits;
} form_walk;

/* The i-th drawing the resources name, NULL when i is past them: an
 * XObject form, a tiling pattern, a soft mask's group or a Type 3 font (its
 * glyphs are drawings with resources of their own). *is_form says whether
 * the entry is one (others are skipped). */
static pdf_obj* resource_form(fz_context* ctx, pdf_obj* res, int i, int* is_form) {
    *is_form = 0;
    pdf_obj* xobjects = pdf_dict_get(ctx, res, PDF_NAME(XObject));
    const int nx = pdf_dict_len(ctx, xobjects);
    if (i < nx) {
        pdf_obj* x = pdf_dict_get_val(ctx, xobjects, i);
        if (!x) return PDF_NULL;
        *is_form = pdf_is_stream(ctx, x) && pdf_name_eq(ctx, pdf_dict_get(ctx, x, PDF_NAME(Subtype)), PDF_NAME(Form));
        return x;
    }
    i -= nx;
    pdf_obj* patterns = pdf_dict_get(ctx, res, PDF_NAME(Pattern));
    const int np = pdf_dict_len(ctx, patterns);
    if (i < np) {
        pdf_obj* x = pdf_dict_get_val(ctx, patterns, i);
        if (!x) return PDF_NULL;
        *is_form = pdf_is_stream(ctx, x) && pdf_dict_get_int(ctx, x, PDF_NAME(PatternType)) == 1;
        return x;
    }
    i -= np;
    pdf_obj* states = pdf_dict_get(ctx, res, PDF_NAME(ExtGState));
    const int ns = pdf_dict_len(ctx, states);
    if (i < ns) {
        pdf_obj* x = pdf_dict_getp(ctx, pdf_dict_get_val(ctx, states, i), "SMask/G");
        *is_form = pdf_is_stream(ctx, x);
        return x ? x : PDF_NULL;
    }
    i -= ns;
    pdf_obj* fonts = pdf_dict_get(ctx, res, PDF_NAME(Font));
    if (i < pdf_dict_len(ctx, fonts)) {
        pdf_obj* x = pdf_dict_get_val(ctx, fonts, i);
        *is_form = pdf_is_dict(ctx, x) && pdf_name_eq(ctx, pdf_dict_get(ctx, x, PDF_NAME(Subtype)), PDF_NAME(Type3));
        return x ? x : PDF_NULL;
    }
    return NULL;
}

static void unmark_road(fz_context* ctx, form_walk* w) {
    for (int k = 0; k < w->depth; k++)
        if (w->road[k].form) pdf_unmark_obj(ctx, w->road[k].form);
    w->depth = 0;
}

/* Walks the forms reachable from one drawing (root, NULL for the page's
 * own, with its resources res) with a stack of its own, and throws when
 * they could nest deeper than FORM_DEPTH_MOST. A form already on the road
 * is not walked again: MuPDF does not draw a form inside itself. Inside
 * the caller's fz_try; on a throw the caller unmarks the road. */
static void walk_forms(fz_context* ctx, form_walk* w, pdf_obj* root, pdf_obj* res) {
    if (!res) return;
    if (root && pdf_mark_obj(ctx, root)) return;
    w->road[0] = (form_step){root, res, 0};
    w->depth = 1;
    while (w->depth > 0) {
        form_step* top = &w->road[w->depth - 1];
        int is_form = 0;
        pdf_obj* f = resource_form(ctx, top->res, top->next++, &is_form);
        if (!f) {
            if (top->form) pdf_unmark_obj(ctx, top->form);
            w->depth--;
            continue;
        }
        if (!is_form || pdf_mark_obj(ctx, f)) continue; /* marked: on the road already */
        const char* why = NULL;
        if (++w->visits > FORM_VISITS_MOST) why = "its drawings name too many forms";
        /* The road holds the page's own drawing and the forms inside it;
         * room is made for the deepest road before the walk. */
        if (w->depth > FORM_DEPTH_MOST || w->depth == w->room) why = "its drawings nest too deep";
        if (why) {
            pdf_unmark_obj(ctx, f);
            fz_throw(ctx, FZ_ERROR_GENERIC, "%s", why);
        }
        pdf_obj* own = pdf_dict_get(ctx, f, PDF_NAME(Resources));
        w->road[w->depth++] = (form_step){f, pdf_is_dict(ctx, own) ? own : top->res, 0};
    }
}

typedef struct depth_args {
    pdf_obj* page;
    form_walk w;
} depth_args;

static void check_depth(fz_context* ctx, void* p) {
    depth_args* a = p;
    a->w.room = FORM_DEPTH_MOST + 2;
    a->w.road = fz_malloc_array(ctx, a->w.room, form_step);
    walk_forms(ctx, &a->w, NULL, pdf_dict_get_inheritable(ctx, a->page, PDF_NAME(Resources)));
    /* The annotations' looks are drawings of their own. */
    pdf_obj* annots = pdf_dict_get(ctx, a->page, PDF_NAME(Annots));
    for (int i = 0, n = pdf_array_len(ctx, annots); i < n; i++) {
        pdf_obj* look = pdf_dict_getp(ctx, pdf_array_get(ctx, annots, i), "AP/N");
        if (pdf_is_stream(ctx, look)) {
            walk_forms(ctx, &a->w, look, pdf_dict_get(ctx, look, PDF_NAME(Resources)));
        } else {
            for (int k = 0, m = pdf_dict_len(ctx, look); k < m; k++) {
                pdf_obj* state = pdf_dict_get_val(ctx, look, k);
                if (pdf_is_stream(ctx, state))
                    walk_forms(ctx, &a->w, state, pdf_dict_get(ctx, state, PDF_NAME(Resources)));
            }
        }
    }
}

static void depth_done(fz_context* ctx, void* p) {
    depth_args* a = p;
    unmark_road(ctx, &a->w);
    fz_free(ctx, a->w.road);
}

/* Throws when the drawings of a PDF's page could nest deeper than MuPDF
 * may draw them; other books' pages pass. Asked before the page is loaded:
 * MuPDF's loading of a page walks its resources by calling itself too.
 * Inside the caller's fz_try. */
static void refuse_deep_page(fz_context* ctx, mu_doc* d, int number) {
    pdf_document* pdf = pdf_specifics(ctx, d->doc);
    if (!pdf || d->only_chapter >= 0) return;
    pdf_obj* page = pdf_lookup_page_obj(ctx, pdf, number);
    depth_args a = {page, {NULL, 0, 0, 0}};
    char why[MU_ERR_SIZE];
    if (guarded(ctx, check_depth, depth_done, &a, why) != 0) fz_throw(ctx, FZ_ERROR_GENERIC, "%s", why);
}

static void page_body(fz_context* ctx, void* p) {
    page_call* c = p;
    use_doc_css(ctx, c->d);
    refuse_deep_page(ctx, c->d, c->page);
    c->pg = load_page(ctx, c->d, c->page);
    c->body(ctx, c->pg, c->args);
}

static void page_done(fz_context* ctx, void* p) {
    page_call* c = p;
    if (c->done) c->done(ctx, c->args);
    fz_drop_page(ctx, c->pg);
}

static int on_page(mu_engine* e, mu_doc* d, int page, mu_page_step body, mu_step done, void* args, char* err) {
    page_call c = {d, page, NULL, body, done, args};
    arm(d);
    int rc = guarded(e->ctx, page_body, page_done, &c, err);
    disarm(d);
    return rc;
}

/* A call that makes something (a document, an archive): body's answer is
 * kept in made, the book's styles set first when d is given, and done
 * drops what the making needed. */
typedef void* (*mu_make_step)(fz_context* ctx, void* args);
typedef struct make_call {
    mu_doc* d;
    mu_make_step body;
    mu_step done;
    void* args;
    void* made;
} make_call;

static void make_body(fz_context* ctx, void* p) {
    make_call* c = p;
    if (c->d) use_doc_css(ctx, c->d);
    c->made = c->body(ctx, c->args);
}

static void make_done(fz_context* ctx, void* p) {
    make_call* c = p;
    if (c->done) c->done(ctx, c->args);
}

/* Opening a book: a new mu_doc with the styles it is opened with, and the
 * document body opens. */
static int open_doc(mu_engine* e, const char* user_css, int use_document_css, mu_make_step body, mu_step done,
                    void* args, mu_doc** out, char* err) {
    *out = NULL;
    mu_doc* d = calloc(1, sizeof *d);
    if (!d) {
        put_text(err, "out of memory");
        return -1;
    }
    d->user_css = strdup(user_css ? user_css : "");
    d->use_document_css = use_document_css;
    if (!d->user_css) {
        free(d);
        put_text(err, "out of memory");
        return -1;
    }
    make_call c = {d, body, done, args, NULL};
    if (guarded(e->ctx, make_body, make_done, &c, err) != 0) {
        free(d->user_css);
        free(d);
        return -1;
    }
    d->doc = c.made;
    d->only_chapter = -1;
    *out = d;
    d->reflowable = mu_is_reflowable(e, d);
    return 0;
}

/* Opening an archive: a new mu_archive holding what body opens. */
static int open_archive(mu_engine* e, mu_make_step body, mu_step done, void* args, mu_archive** out, char* err) {
    *out = NULL;
    mu_archive* a = calloc(1, sizeof *a);
    if (!a) {
        put_text(err, "out of memory");
        return -1;
    }
    make_call c = {NULL, body, done, args, NULL};
    if (guarded(e->ctx, make_body, make_done, &c, err) != 0) {
        free(a);
        return -1;
    }
    a->arch = c.made;
    *out = a;
    return 0;
}

/* A buffer's bytes copied into malloc'd memory (at least one byte), for
 * answers the caller frees; throws when there is no memory. */
static unsigned char* copied(fz_context* ctx, fz_buffer* buf, size_t* len) {
    unsigned char* data;
    size_t n = fz_buffer_storage(ctx, buf, &data);
    unsigned char* out = malloc(n ? n : 1);
    if (!out) fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
    if (n) memcpy(out, data, n);
    *len = n;
    return out;
}

/* ---- the engine ---- */

static void engine_start(fz_context* ctx, void* p) {
    (void)p;
    fz_register_document_handlers(ctx);
    fz_install_load_system_font_funcs(ctx, load_system, NULL, load_fallback);
    /* MuPDF's own warnings are not the reader's diagnostics. */
    fz_set_warning_callback(ctx, NULL, NULL);
    fz_set_error_callback(ctx, NULL, NULL);
}

static size_t g_store_limit = MU_STORE_DEFAULT;

void mu_set_store_limit(size_t bytes) { g_store_limit = bytes ? bytes : MU_STORE_DEFAULT; }

mu_engine* mu_engine_new(mu_fallback_fn fallback, void* user) {
    mu_engine* e = calloc(1, sizeof *e);
    if (!e) return NULL;
    e->ctx = fz_new_context(NULL, &g_locks, g_store_limit);
    if (!e->ctx) {
        free(e);
        return NULL;
    }
    e->fallback = fallback;
    e->user = user;
    if (guarded(e->ctx, engine_start, NULL, NULL, NULL) != 0) {
        fz_drop_context(e->ctx);
        free(e);
        return NULL;
    }
    g_engine = e;
    return e;
}

void mu_engine_drop(mu_engine* e) {
    if (!e) return;
    for (int i = 0; i < FALLBACK_CACHE; i++) {
        free(e->fallback_path[i]);
        fz_drop_font(e->ctx, e->fallback_font[i]);
    }
    fz_drop_context(e->ctx);
    if (g_engine == e) g_engine = NULL;
    free(e);
}

/* ---- opening ---- */

/* A stream over the pieces: each piece is handed out where it lies, so
 * MuPDF copies the bytes it reads once, as from a memory stream. */
typedef struct pieces_state {
    mu_piece* pieces;
    int64_t* starts; /* where each piece starts in the stream */
    int count;
    int64_t total;
    /* The file of the piece last read from a file, kept open while MuPDF
     * reads on in it (one at a time, however many files there are), and
     * what was read of it. */
    FILE* file;
    int file_piece;
    unsigned char* file_bytes;
} pieces_state;

enum { PIECE_READ = 64 << 10 };

/* The next bytes of a file piece from offset within it, into the state's
 * buffer. A file that cannot be read as it was found (gone, become shorter,
 * or something else put in its place: a FIFO, a link) reads as zero bytes,
 * so that the member is damaged and the rest of the copy still reads:
 * MuPDF takes a failed read for the end of the whole stream, and then finds
 * no directory in it. */
static size_t read_file_piece(fz_context* ctx, pieces_state* s, int piece, int64_t offset) {
    const mu_piece* p = &s->pieces[piece];
    if (s->file_piece != piece) {
        if (s->file) fclose(s->file);
        s->file = NULL;
        s->file_piece = piece;
        /* Never waiting on a FIFO put in its place, nor reading through a
         * link: the one file the piece was made from, or nothing. */
        int fd = open(p->path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (uint64_t)st.st_dev == p->dev &&
            (uint64_t)st.st_ino == p->ino)
            s->file = fdopen(fd, "rb");
        if (!s->file) {
            if (fd >= 0) close(fd);
            fz_warn(ctx, "%s is no longer the file the page named", p->path);
        }
    }
    if (!s->file_bytes) s->file_bytes = fz_malloc(ctx, PIECE_READ);
    size_t want = (size_t)((int64_t)p->len - offset);
    if (want > PIECE_READ) want = PIECE_READ;
    size_t n = 0;
    if (s->file && fseeko(s->file, (off_t)offset, SEEK_SET) == 0) n = fread(s->file_bytes, 1, want, s->file);
    if (n < want) memset(s->file_bytes + n, 0, want - n);
    return want;
}

static int pieces_next(fz_context* ctx, fz_stream* stm, size_t max) {
    (void)max;
    pieces_state* s = stm->state;
    int64_t at = stm->pos;
    if (at >= s->total) return EOF;
    /* The piece holding at: the last one that starts at or before it. */
    int lo = 0, hi = s->count - 1;
    while (lo < hi) {
        int mid = (lo + hi + 1) / 2;
        if (s->starts[mid] <= at)
            lo = mid;
        else
            hi = mid - 1;
    }
    while (lo < s->count && s->starts[lo] + (int64_t)s->pieces[lo].len <= at) lo++;
    if (lo >= s->count) return EOF;
    const mu_piece* p = &s->pieces[lo];
    if (p->path) {
        size_t n = read_file_piece(ctx, s, lo, at - s->starts[lo]);
        stm->rp = s->file_bytes;
        stm->wp = s->file_bytes + n;
        stm->pos = at + (int64_t)n;
        return *stm->rp++;
    }
    stm->rp = (unsigned char*)p->bytes + (at - s->starts[lo]);
    stm->wp = (unsigned char*)p->bytes + p->len;
    stm->pos = s->starts[lo] + (int64_t)p->len;
    return *stm->rp++;
}

static void pieces_seek(fz_context* ctx, fz_stream* stm, int64_t offset, int whence) {
    (void)ctx;
    pieces_state* s = stm->state;
    int64_t at = offset;
    if (whence == SEEK_CUR)
        at = stm->pos - (stm->wp - stm->rp) + offset;
    else if (whence == SEEK_END)
        at = s->total + offset;
    if (at < 0) at = 0;
    if (at > s->total) at = s->total;
    stm->pos = at;
    stm->rp = stm->wp = NULL;
}

static void pieces_drop(fz_context* ctx, void* state) {
    pieces_state* s = state;
    if (s->file) fclose(s->file);
    fz_free(ctx, s->file_bytes);
    fz_free(ctx, s->pieces);
    fz_free(ctx, s->starts);
    fz_free(ctx, s);
}

typedef struct open_args {
    const char* path;
    const char* magic;
    const unsigned char* bytes;
    size_t len;
    const unsigned char* accel;
    size_t accel_len;
    fz_stream* stm;
    fz_stream* acc;
    pieces_state* state; /* until the stream owns it */
} open_args;

static void drop_open_streams(fz_context* ctx, void* p) {
    open_args* a = p;
    if (a->state) pieces_drop(ctx, a->state);
    a->state = NULL;
    fz_drop_stream(ctx, a->acc);
    fz_drop_stream(ctx, a->stm);
}

static void* open_file_or_bytes(fz_context* ctx, void* p) {
    open_args* a = p;
    if (!a->bytes) return fz_open_document(ctx, a->path);
    a->stm = fz_open_memory(ctx, a->bytes, a->len);
    return fz_open_document_with_stream(ctx, a->magic, a->stm);
}

int mu_open(mu_engine* e, const char* path, const char* magic, const unsigned char* bytes, size_t len,
            const char* user_css, int use_document_css, mu_doc** out, char* err) {
    open_args a = {path, magic, bytes, len, NULL, 0, NULL, NULL, NULL};
    int rc = open_doc(e, user_css, use_document_css, open_file_or_bytes, drop_open_streams, &a, out, err);
    if (rc == 0) {
        struct stat st;
        (*out)->bytes = bytes ? len : (path && stat(path, &st) == 0 ? (size_t)st.st_size : 0);
    }
    return rc;
}

/* A FILE of its own over the book's descriptor (its offset shared, which
 * the shim's own reads of the book, by offset, never use). */
static FILE* file_of(int fd) {
    int copy = dup(fd);
    if (copy < 0) return NULL;
    FILE* f = fdopen(copy, "rb");
    if (!f) close(copy);
    return f;
}

typedef struct file_args {
    open_args open;
    FILE* file;
} file_args;

static void* open_book_file(fz_context* ctx, void* p) {
    file_args* a = p;
    a->open.stm = fz_open_file_ptr_no_close(ctx, a->file);
    /* The handler is the one its name picks, as fz_open_document picks it. */
    return fz_open_document_with_stream(ctx, a->open.path, a->open.stm);
}

int mu_open_file(mu_engine* e, const char* path, int fd, const char* user_css, int use_document_css, mu_doc** out,
                 char* err) {
    file_args a = {{path, NULL, NULL, 0, NULL, 0, NULL, NULL, NULL}, file_of(fd)};
    if (!a.file) {
        put_text(err, "cannot read the book");
        return -1;
    }
    int rc = open_doc(e, user_css, use_document_css, open_book_file, drop_open_streams, &a, out, err);
    if (rc != 0) {
        fclose(a.file);
        return rc;
    }
    struct stat st;
    (*out)->file = a.file;
    (*out)->bytes = fstat(fd, &st) == 0 ? (size_t)st.st_size : 0;
    return 0;
}

typedef struct lock_args {
    FILE* file;
    fz_stream* stm;
    fz_document* doc;
    int locked;
    char* method;
} lock_args;

static void look_for_lock(fz_context* ctx, void* p) {
    lock_args* a = p;
    /* Read as the PDF it says it is, whatever its name: MuPDF's other
     * handlers (its MOBI reader among them) are not for the shim to run. */
    a->stm = fz_open_file_ptr_no_close(ctx, a->file);
    a->doc = fz_open_document_with_stream(ctx, "application/pdf", a->stm);
    a->locked = fz_needs_password(ctx, a->doc) != 0;
    if (a->locked && fz_lookup_metadata(ctx, a->doc, FZ_META_ENCRYPTION, a->method, MU_ERR_SIZE) <= 0) a->method[0] = 0;
}

static void lock_done(fz_context* ctx, void* p) {
    lock_args* a = p;
    fz_drop_document(ctx, a->doc);
    fz_drop_stream(ctx, a->stm);
}

int mu_locked(mu_engine* e, int fd, char* method, char* err) {
    lock_args a = {file_of(fd), NULL, NULL, 0, method};
    method[0] = 0;
    if (!a.file) {
        put_text(err, "cannot read the book");
        return -1;
    }
    const int rc = guarded(e->ctx, look_for_lock, lock_done, &a, err);
    fclose(a.file);
    return rc != 0 ? -1 : a.locked;
}

static void* open_archive_of_bytes(fz_context* ctx, void* p) {
    open_args* a = p;
    a->stm = fz_open_memory(ctx, a->bytes, a->len);
    return fz_open_archive_with_stream(ctx, a->stm);
}

int mu_archive_open_memory(mu_engine* e, const unsigned char* bytes, size_t len, mu_archive** out, char* err) {
    open_args a = {NULL, NULL, bytes, len, NULL, 0, NULL, NULL, NULL};
    return open_archive(e, open_archive_of_bytes, drop_open_streams, &a, out, err);
}

static void* open_accelerated(fz_context* ctx, void* p) {
    open_args* a = p;
    a->stm = fz_open_memory(ctx, a->bytes, a->len);
    a->acc = fz_open_memory(ctx, a->accel, a->accel_len);
    return fz_open_accelerated_document_with_stream(ctx, a->magic, a->stm, a->acc);
}

int mu_open_accelerated(mu_engine* e, const char* magic, const unsigned char* bytes, size_t len,
                        const unsigned char* accel, size_t accel_len, const char* user_css, int use_document_css,
                        mu_doc** out, char* err) {
    open_args a = {NULL, magic, bytes, len, accel, accel_len, NULL, NULL, NULL};
    int rc = open_doc(e, user_css, use_document_css, open_accelerated, drop_open_streams, &a, out, err);
    if (rc == 0) (*out)->bytes = len;
    return rc;
}

typedef struct pieces_args {
    open_args open;
    const mu_piece* pieces;
    int count;
    mu_copy* copy; /* an EPUB's copy read in parts */
} pieces_args;

static void* open_pieces(fz_context* ctx, void* p) {
    pieces_args* a = p;
    int count = a->count;
    a->open.state = fz_malloc_struct(ctx, pieces_state);
    pieces_state* state = a->open.state;
    state->pieces = fz_malloc_array(ctx, count > 0 ? count : 1, mu_piece);
    state->starts = fz_malloc_array(ctx, count > 0 ? count : 1, int64_t);
    state->count = count;
    state->file_piece = -1;
    for (int i = 0; i < count; i++) {
        state->pieces[i] = a->pieces[i];
        state->starts[i] = state->total;
        state->total += (int64_t)a->pieces[i].len;
    }
    a->open.state = NULL;
    a->open.stm = fz_new_stream(ctx, state, pieces_next, pieces_drop);
    a->open.stm->seek = pieces_seek;
    /* An EPUB's copy goes to MuPDF in parts, opened as they are asked for:
     * its first now, so that a copy MuPDF will not open fails here. */
    if (!strcmp(a->open.magic, "application/epub+zip") && (a->copy = mu_copy_read(ctx, a->open.stm)) != NULL) {
        const int chapters = mu_copy_chapters(a->copy);
        return mu_copy_open_part(ctx, a->copy, 0, chapters < PART_CHAPTERS ? chapters : PART_CHAPTERS);
    }
    if (a->open.accel) {
        a->open.acc = fz_open_memory(ctx, a->open.accel, a->open.accel_len);
        return fz_open_accelerated_document_with_stream(ctx, a->open.magic, a->open.stm, a->open.acc);
    }
    return fz_open_document_with_stream(ctx, a->open.magic, a->open.stm);
}

/* The pages of every chapter, for the layout they were counted under, as
 * the accelerator of a book in parts (write_accelerator) keeps them. */
#define PARTS_ACCEL_MAGIC "VLPC"
#define PARTS_ACCEL_HEAD 32

static uint32_t le32_at(const unsigned char* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static float float_at(const unsigned char* p) {
    uint32_t bits = le32_at(p);
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

/* A cache file's accelerator for a book in parts, kept when it is whole:
 * one count of pages for each of the book's chapters. */
static void take_parts_accelerator(mu_doc* d, const unsigned char* b, size_t len) {
    const int chapters = mu_copy_chapters(d->parts.copy);
    if (!b || len < PARTS_ACCEL_HEAD || memcmp(b, PARTS_ACCEL_MAGIC, 4) || le32_at(b + 4) != 1) return;
    if (le32_at(b + 28) != (uint32_t)chapters || len != PARTS_ACCEL_HEAD + 4 * (size_t)chapters) return;
    int* pages = malloc(sizeof(int) * (size_t)(chapters ? chapters : 1));
    if (!pages) return;
    long long total = 0;
    for (int c = 0; c < chapters; c++) {
        const uint32_t n = le32_at(b + PARTS_ACCEL_HEAD + 4 * (size_t)c);
        total += n;
        if (n > INT_MAX || total > INT_MAX) {
            free(pages);
            return;
        }
        pages[c] = (int)n;
    }
    d->parts.accel = pages;
    d->parts.aw = float_at(b + 8);
    d->parts.ah = float_at(b + 12);
    d->parts.aem = float_at(b + 16);
    d->parts.acss = le32_at(b + 20);
    d->parts.adoc = (int)le32_at(b + 24);
}

static uint32_t css_sum(const mu_doc* d) {
    uLong sum = crc32(0, NULL, 0);
    return (uint32_t)crc32(sum, (const Bytef*)d->user_css, (uInt)strlen(d->user_css));
}

int mu_open_pieces(mu_engine* e, const char* magic, const mu_piece* pieces, int count, const unsigned char* accel,
                   size_t accel_len, const char* user_css, int use_document_css, mu_doc** out, char* err) {
    pieces_args a = {{NULL, magic, NULL, 0, accel, accel_len, NULL, NULL, NULL}, pieces, count, NULL};
    int rc = open_doc(e, user_css, use_document_css, open_pieces, drop_open_streams, &a, out, err);
    if (rc != 0) {
        mu_copy_drop(e->ctx, a.copy);
        return rc;
    }
    mu_doc* d = *out;
    for (int i = 0; i < count; i++) d->bytes += pieces[i].len;
    if (a.copy) {
        const int chapters = mu_copy_chapters(a.copy);
        const int parts = (chapters + PART_CHAPTERS - 1) / PART_CHAPTERS;
        d->parts.copy = a.copy;
        d->parts.count = parts;
        d->parts.doc = calloc((size_t)parts, sizeof *d->parts.doc);
        d->parts.laid = calloc((size_t)parts, sizeof *d->parts.laid);
        d->parts.used = calloc((size_t)parts, sizeof *d->parts.used);
        if (!d->parts.doc || !d->parts.laid || !d->parts.used) {
            fz_drop_document(e->ctx, d->doc);
            d->doc = NULL;
            drop_parts(e->ctx, d);
            mu_doc_drop(e, d);
            *out = NULL;
            put_text(err, "out of memory");
            return -1;
        }
        d->parts.doc[0] = d->doc;
        d->doc = NULL;
        d->reflowable = 1;
        take_parts_accelerator(d, accel, accel_len);
    }
    return 0;
}

typedef struct accel_args {
    fz_buffer* buf;
    fz_output* out;
    unsigned char* bytes;
    size_t len;
} accel_args;

static void know_starts(fz_context* ctx, mu_doc* d, int upto);

static void put_le32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (8 * i));
}

/* A book in parts keeps its own accelerator: the layout, the styles' sum
 * and each chapter's pages, as MuPDF's keeps them for one document. */
static void write_parts_accelerator(fz_context* ctx, mu_doc* d, accel_args* a) {
    know_starts(ctx, d, INT_MAX);
    const int chapters = d->starts_chapters;
    const size_t len = PARTS_ACCEL_HEAD + 4 * (size_t)chapters;
    unsigned char* out = malloc(len);
    if (!out) fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
    float layout[3] = {d->parts.w, d->parts.h, d->parts.em};
    memcpy(out, PARTS_ACCEL_MAGIC, 4);
    put_le32(out + 4, 1);
    for (int i = 0; i < 3; i++) {
        uint32_t bits;
        memcpy(&bits, &layout[i], sizeof bits);
        put_le32(out + 8 + 4 * i, bits);
    }
    put_le32(out + 20, css_sum(d));
    put_le32(out + 24, (uint32_t)d->use_document_css);
    put_le32(out + 28, (uint32_t)chapters);
    for (int c = 0; c < chapters; c++)
        put_le32(out + PARTS_ACCEL_HEAD + 4 * (size_t)c, (uint32_t)(d->starts[c + 1] - d->starts[c]));
    a->bytes = out;
    a->len = len;
}

static void write_accelerator(fz_context* ctx, mu_doc* d, void* p) {
    accel_args* a = p;
    if (d->parts.copy) {
        write_parts_accelerator(ctx, d, a);
        return;
    }
    if (!fz_document_supports_accelerator(ctx, d->doc)) fz_throw(ctx, FZ_ERROR_GENERIC, "no accelerator");
    a->buf = fz_new_buffer(ctx, 1024);
    a->out = fz_new_output_with_buffer(ctx, a->buf);
    /* MuPDF's HTML documents close and drop the output themselves. */
    fz_output* given = a->out;
    a->out = NULL;
    fz_output_accelerator(ctx, d->doc, given);
    a->bytes = copied(ctx, a->buf, &a->len);
}

int mu_accelerator(mu_engine* e, mu_doc* d, unsigned char** bytes, size_t* len, char* err) {
    accel_args a = {NULL, NULL, NULL, 0};
    int rc = on_book(e, d, write_accelerator, &a, err);
    fz_drop_output(e->ctx, a.out);
    fz_drop_buffer(e->ctx, a.buf);
    if (rc) {
        free(a.bytes);
        a.bytes = NULL;
        a.len = 0;
    }
    *bytes = a.bytes;
    *len = a.len;
    return rc;
}

void mu_doc_drop(mu_engine* e, mu_doc* d) {
    if (!d) return;
    free(d->chapter_bytes);
    free(d->drawn.rects);
    free(d->starts);
    drop_parts(e->ctx, d);
    fz_drop_document(e->ctx, d->doc);
    if (d->file) fclose(d->file);
    free(d->user_css);
    free(d);
}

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
    if (guarded(e->ctx, ask_reflowable, NULL, &a, NULL) != 0) return 0;
    return a.reflowable;
}

typedef struct layout_args {
    float w, h, em;
    int chapter;
    int* pages;
} layout_args;

/* The chapter starts known up to chapter upto (or all of them): each
 * chapter not counted yet under this layout is counted (laid out), under
 * the bound of its own bytes while a count is armed. */
static void know_starts(fz_context* ctx, mu_doc* d, int upto) {
    if (!d->starts || d->starts_layout != d->layouts) {
        int chapters = chapter_count(ctx, d);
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
        if (d->parts.accel && d->parts.aw == d->parts.w && d->parts.ah == d->parts.h &&
            d->parts.aem == d->parts.em && d->parts.acss == css_sum(d) && d->parts.adoc == d->use_document_css) {
            for (int c = 0; c < chapters; c++) d->starts[c + 1] = d->starts[c] + d->parts.accel[c];
            d->starts_known = chapters;
        }
    }
    if (upto > d->starts_chapters) upto = d->starts_chapters;
    while (d->starts_known < upto) {
        int c = d->starts_known;
        rearm_for_chapter(d, c);
        /* A file the spine named before is laid out as it was: a book that
         * names one chapter thousands of times lays it out once. */
        const int same = mu_copy_first_of_file(d->parts.copy, c);
        int pages;
        if (same < c) {
            pages = d->starts[same + 1] - d->starts[same];
        } else {
            int local;
            fz_document* doc = chapter_doc(ctx, d, c, &local);
            pages = fz_count_chapter_pages(ctx, doc, local);
        }
        d->starts[c + 1] = d->starts[c] + pages;
        d->starts_known = c + 1;
    }
}

/* Pages of one chapter, from the table. */
static int pages_of_chapter(fz_context* ctx, mu_doc* d, int chapter) {
    know_starts(ctx, d, chapter + 1);
    if (chapter < 0 || chapter >= d->starts_known) return 0;
    return d->starts[chapter + 1] - d->starts[chapter];
}

/* The chapter and page within it of a book's page, as MuPDF's own
 * fz_location_from_page_number answers (a page past the end is the last
 * page), from the table: counted only as far as the page lies. */
static fz_location location_of_page(fz_context* ctx, mu_doc* d, int page) {
    if (page < 0) page = 0;
    know_starts(ctx, d, 0);
    while (d->starts_known < d->starts_chapters && d->starts[d->starts_known] <= page)
        know_starts(ctx, d, d->starts_known + 1);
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
static int count_book_pages(fz_context* ctx, mu_doc* d) {
    know_starts(ctx, d, INT_MAX);
    return d->starts[d->starts_known];
}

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
    *a->pages = count_book_pages(ctx, d);
}

int mu_layout(mu_engine* e, mu_doc* d, float w, float h, float em, int* pages, char* err) {
    layout_args a = {w, h, em, -1, pages};
    return on_book(e, d, lay_out, &a, err);
}

static void lay_out_chapter(fz_context* ctx, mu_doc* d, void* p) {
    layout_args* a = p;
    new_layout(ctx, d, a);
    if (a->chapter < 0 || a->chapter >= chapter_count(ctx, d))
        fz_throw(ctx, FZ_ERROR_GENERIC, "the book has no chapter %d", a->chapter);
    /* Counted first, so a chapter MuPDF cannot lay out leaves the one
     * laid out before it in place. */
    rearm_for_chapter(d, a->chapter);
    int local;
    fz_document* doc = chapter_doc(ctx, d, a->chapter, &local);
    int n = fz_count_chapter_pages(ctx, doc, local);
    d->only_chapter = a->chapter;
    *a->pages = n;
}

int mu_lay_out_chapter(mu_engine* e, mu_doc* d, float w, float h, float em, int chapter, int* pages, char* err) {
    layout_args a = {w, h, em, chapter, pages};
    return on_book(e, d, lay_out_chapter, &a, err);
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
    *a->out = chapter_count(ctx, d);
}

int mu_chapter_count(mu_engine* e, mu_doc* d, int* chapters, char* err) {
    count_args a = {0, 0, chapters, NULL};
    return on_book(e, d, count_chapters, &a, err);
}

static void count_pages(fz_context* ctx, mu_doc* d, void* p) {
    count_args* a = p;
    if (d->only_chapter >= 0)
        *a->out = pages_of_chapter(ctx, d, d->only_chapter);
    else
        *a->out = count_book_pages(ctx, d);
}

int mu_count_pages(mu_engine* e, mu_doc* d, int* pages, char* err) {
    count_args a = {0, 0, pages, NULL};
    return on_book(e, d, count_pages, &a, err);
}

static void page_location(fz_context* ctx, mu_doc* d, void* p) {
    count_args* a = p;
    if (d->only_chapter >= 0) {
        if (a->page < 0 || a->page >= pages_of_chapter(ctx, d, d->only_chapter))
            fz_throw(ctx, FZ_ERROR_GENERIC, "page %d is not in the chapter laid out", a->page);
        *a->out = d->only_chapter;
        *a->out2 = a->page;
    } else {
        fz_location loc = location_of_page(ctx, d, a->page);
        *a->out = loc.chapter;
        *a->out2 = loc.page;
    }
}

int mu_page_location(mu_engine* e, mu_doc* d, int page, int* chapter, int* page_in_chapter, char* err) {
    count_args a = {page, 0, chapter, page_in_chapter};
    return on_book(e, d, page_location, &a, err);
}

static void chapter_pages(fz_context* ctx, mu_doc* d, void* p) {
    count_args* a = p;
    *a->out = pages_of_chapter(ctx, d, a->chapter);
}

int mu_chapter_pages(mu_engine* e, mu_doc* d, int chapter, int* pages, char* err) {
    count_args a = {0, chapter, pages, NULL};
    return on_book(e, d, chapter_pages, &a, err);
}

static void page_from_location(fz_context* ctx, mu_doc* d, void* p) {
    count_args* a = p;
    if (d->only_chapter >= 0) {
        if (a->chapter != d->only_chapter)
            fz_throw(ctx, FZ_ERROR_GENERIC, "chapter %d is not the one laid out", a->chapter);
        *a->out = a->page;
    } else {
        know_starts(ctx, d, a->chapter + 1);
        *a->out = a->chapter >= 0 && a->chapter < d->starts_known ? d->starts[a->chapter] + a->page : -1;
    }
}

int mu_page_from_location(mu_engine* e, mu_doc* d, int chapter, int page_in_chapter, int* page, char* err) {
    count_args a = {page_in_chapter, chapter, page, NULL};
    return on_book(e, d, page_from_location, &a, err);
}

/* ---- pages ---- */

typedef struct bounds_args {
    float *w, *h;
} bounds_args;

static void page_bounds(fz_context* ctx, fz_page* pg, void* p) {
    bounds_args* a = p;
    fz_rect r = fz_bound_page(ctx, pg);
    *a->w = r.x1 - r.x0;
    *a->h = r.y1 - r.y0;
}

int mu_page_bounds(mu_engine* e, mu_doc* d, int page, float* w, float* h, char* err) {
    bounds_args a = {w, h};
    return on_page(e, d, page, page_bounds, NULL, &a, err);
}

/* Where a page lands in pixels: scaled, then moved so that its corner is
 * at (dx, dy). */
static fz_matrix page_ctm(fz_context* ctx, fz_page* pg, float scale, float dx, float dy) {
    fz_rect r = fz_bound_page(ctx, pg);
    return fz_make_matrix(scale, 0, 0, scale, dx - r.x0 * scale, dy - r.y0 * scale);
}

/* Picture boxes as a page is run: the unit square through the picture's
 * matrix, for pictures drawn at half opacity or more. */
typedef struct boxes {
    mu_rect* rects;
    int count, room;
} boxes;

static void keep_box(fz_context* ctx, boxes* b, fz_matrix ctm, float alpha) {
    if (alpha < 0.5f) return;
    if (b->count == b->room) {
        int room = b->room ? 2 * b->room : 8;
        mu_rect* grown = realloc(b->rects, (size_t)room * sizeof *grown);
        if (!grown) fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
        b->rects = grown;
        b->room = room;
    }
    fz_rect r = fz_transform_rect(fz_unit_rect, ctm);
    b->rects[b->count++] = (mu_rect){r.x0, r.y0, r.x1, r.y1};
}

typedef struct render_args {
    mu_doc* d;
    int page;
    float scale, dx, dy;
    unsigned char* buf;
    int w, h, pitch;
    fz_pixmap* pix;
    fz_device* dev;
    /* The draw device's own picture calls: the render wraps them to keep
     * the pictures' boxes as they are drawn. */
    void (*fill_image)(fz_context*, fz_device*, fz_image*, fz_matrix, float, fz_color_params);
    void (*fill_image_mask)(fz_context*, fz_device*, fz_image*, fz_matrix, fz_colorspace*, const float*, float,
                            fz_color_params);
    boxes drawn;
} render_args;

/* The render under way on this thread: a device call carries no room for
 * the caller's own data. */
static _Thread_local render_args* g_rendering;

/* Whether a page's picture is past the bound every decoding road asks:
 * then it is not drawn (its place stays blank) and the log says why. */
static int left_out(fz_image* img) {
    char why[MU_ERR_SIZE];
    if (!orvell_picture_refused(img->w, img->h, why, sizeof why)) return 0;
    orvell_picture_left_out(why);
    return 1;
}

static void drawn_image(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, float alpha,
                        fz_color_params params) {
    render_args* a = g_rendering;
    keep_box(ctx, &a->drawn, ctm, alpha);
    if (left_out(img)) return;
    a->fill_image(ctx, dev, img, ctm, alpha, params);
}

static void drawn_image_mask(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, fz_colorspace* cs,
                             const float* color, float alpha, fz_color_params params) {
    render_args* a = g_rendering;
    keep_box(ctx, &a->drawn, ctm, alpha);
    if (left_out(img)) return;
    a->fill_image_mask(ctx, dev, img, ctm, cs, color, alpha, params);
}

static void render(fz_context* ctx, fz_page* pg, void* p) {
    render_args* a = p;
    a->pix = fz_new_pixmap_with_data(ctx, fz_device_gray(ctx), a->w, a->h, NULL, 0, a->pitch, a->buf);
    fz_matrix ctm = page_ctm(ctx, pg, a->scale, a->dx, a->dy);
    a->dev = fz_new_draw_device(ctx, fz_identity, a->pix);
    a->fill_image = a->dev->fill_image;
    a->fill_image_mask = a->dev->fill_image_mask;
    if (a->fill_image) a->dev->fill_image = drawn_image;
    if (a->fill_image_mask) a->dev->fill_image_mask = drawn_image_mask;
    g_rendering = a;
    fz_run_page(ctx, pg, a->dev, ctm, NULL);
    fz_close_device(ctx, a->dev);
    g_rendering = NULL;
    /* Drawn whole: its pictures are the page's at this placement. */
    mu_doc* d = a->d;
    free(d->drawn.rects);
    d->drawn.kept = 1;
    d->drawn.pages_made = d->pages_made;
    d->drawn.page = a->page;
    d->drawn.scale = a->scale;
    d->drawn.dx = a->dx;
    d->drawn.dy = a->dy;
    d->drawn.rects = a->drawn.rects;
    d->drawn.count = a->drawn.count;
    a->drawn.rects = NULL;
}

static void render_done(fz_context* ctx, void* p) {
    render_args* a = p;
    g_rendering = NULL;
    free(a->drawn.rects);
    fz_drop_device(ctx, a->dev);
    fz_drop_pixmap(ctx, a->pix);
}

int mu_render(mu_engine* e, mu_doc* d, int page, float scale, float dx, float dy, unsigned char* buf, int w, int h,
              int pitch, char* err) {
    render_args a = {d, page, scale, dx, dy, buf, w, h, pitch, NULL, NULL, NULL, NULL, {NULL, 0, 0}};
    /* Whatever was kept is not this render's until it has drawn whole. */
    d->drawn.kept = 0;
    return on_page(e, d, page, render, render_done, &a, err);
}

static int is_blank(int c) {
    return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20 || c == 0xA0 || c == 0xFEFF || c == 0x200B;
}

static unsigned char* grey_of_image(fz_context* ctx, fz_image* img, int* w, int* h) {
    /* Called inside the caller's fz_try. */
    unsigned char* volatile out = NULL;
    fz_pixmap* volatile pix = NULL;
    fz_pixmap* volatile grey = NULL;
    fz_var(out);
    char why[MU_ERR_SIZE];
    if (orvell_picture_refused(img->w, img->h, why, sizeof why)) fz_throw(ctx, FZ_ERROR_GENERIC, "%s", why);
    fz_try(ctx) {
        pix = fz_get_pixmap_from_image(ctx, img, NULL, NULL, NULL, NULL);
        /* A picture with an alpha channel (RGBA, grey+alpha, a palette with
           transparency) is converted with its alpha kept and put on white
           here: MuPDF will not drop the alpha in the conversion, and the
           page under a picture is white. */
        if (pix->n - pix->alpha != 1 || !pix->colorspace || fz_colorspace_n(ctx, pix->colorspace) != 1)
            grey = fz_convert_pixmap(ctx, pix, fz_device_gray(ctx), NULL, NULL, fz_default_color_params, pix->alpha);
        else
            grey = fz_keep_pixmap(ctx, pix);
        out = malloc((size_t)grey->w * (size_t)grey->h);
        if (!out) fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
        for (int y = 0; y < grey->h; y++) {
            const unsigned char* row = grey->samples + (size_t)y * grey->stride;
            unsigned char* to = out + (size_t)y * grey->w;
            if (!grey->alpha) {
                memcpy(to, row, grey->w);
                continue;
            }
            /* Samples are multiplied by alpha: on white, grey + (255 - alpha). */
            for (int x = 0; x < grey->w; x++) {
                unsigned v = row[2 * x] + 255u - row[2 * x + 1];
                to[x] = (unsigned char)(v > 255 ? 255 : v);
            }
        }
        *w = grey->w;
        *h = grey->h;
    }
    fz_always(ctx) {
        fz_drop_pixmap(ctx, grey);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx) {
        free(out);
        fz_rethrow(ctx);
    }
    return out;
}

/* The text of a page as MuPDF extracts it with flags, for the calls that
 * read a page's characters; dropped by text_done. */
typedef struct text_args {
    int flags;
    fz_stext_page* st;
    void* out; /* what the call makes of it */
    int want_first_image;
    int count;
    int logical; /* a fixed page's text: read in logical order */
} text_args;

static fz_stext_page* page_text_of(fz_context* ctx, fz_page* pg, text_args* a) {
    fz_stext_options opts;
    memset(&opts, 0, sizeof opts);
    opts.flags = a->flags;
    a->st = fz_new_stext_page_from_page(ctx, pg, &opts);
    return a->st;
}

static void text_done(fz_context* ctx, void* p) {
    text_args* a = p;
    fz_drop_stext_page(ctx, a->st);
}

static void page_facts(fz_context* ctx, fz_page* pg, void* p) {
    text_args* a = p;
    mu_page_facts* out = a->out;
    fz_stext_page* st = page_text_of(ctx, pg, a);
    int n = 0;
    for (fz_stext_block* b = st->first_block; b; b = b->next)
        if (b->type == FZ_STEXT_BLOCK_IMAGE) n++;
    if (n) {
        out->image_rects = calloc((size_t)n, sizeof(mu_rect));
        if (!out->image_rects) fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
    }
    for (fz_stext_block* b = st->first_block; b; b = b->next) {
        if (b->type == FZ_STEXT_BLOCK_IMAGE) {
            mu_rect r = {b->bbox.x0, b->bbox.y0, b->bbox.x1, b->bbox.y1};
            /* A picture past the bound stays undecoded: the caller hears
             * that the page's one picture would not decode. */
            if (out->images == 0 && a->want_first_image && !left_out(b->u.i.image))
                out->first_image = grey_of_image(ctx, b->u.i.image, &out->first_w, &out->first_h);
            out->image_rects[out->images++] = r;
            continue;
        }
        for (fz_stext_line* l = b->u.t.first_line; l && !out->carries_text; l = l->next)
            for (fz_stext_char* c = l->first_char; c; c = c->next)
                if (!is_blank(c->c)) {
                    out->carries_text = 1;
                    break;
                }
    }
}

int mu_page_facts_of(mu_engine* e, mu_doc* d, int page, int want_first_image, mu_page_facts* out, char* err) {
    memset(out, 0, sizeof *out);
    text_args a = {FZ_STEXT_PRESERVE_IMAGES, NULL, out, want_first_image, 0, 0};
    int rc = on_page(e, d, page, page_facts, text_done, &a, err);
    if (rc) {
        free(out->image_rects);
        free(out->first_image);
        memset(out, 0, sizeof *out);
    }
    return rc;
}

/* A device that keeps only the boxes of the pictures drawn, as the text
 * device keeps its picture blocks. */
typedef struct image_box_device {
    fz_device super;
    boxes kept;
} image_box_device;

static void image_box(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, float alpha,
                      fz_color_params params) {
    (void)img, (void)params;
    keep_box(ctx, &((image_box_device*)dev)->kept, ctm, alpha);
}

static void image_mask_box(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, fz_colorspace* cs,
                           const float* color, float alpha, fz_color_params params) {
    (void)cs, (void)color;
    image_box(ctx, dev, img, ctm, alpha, params);
}

typedef struct boxes_args {
    /* Placed as mu_render places the page. */
    float scale, dx, dy;
    image_box_device* dev;
    mu_rect* rects;
    int count;
} boxes_args;

static void image_boxes(fz_context* ctx, fz_page* pg, void* p) {
    boxes_args* a = p;
    a->dev = fz_new_derived_device(ctx, image_box_device);
    a->dev->super.fill_image = image_box;
    a->dev->super.fill_image_mask = image_mask_box;
    fz_run_page(ctx, pg, &a->dev->super, page_ctm(ctx, pg, a->scale, a->dx, a->dy), NULL);
    fz_close_device(ctx, &a->dev->super);
    a->rects = a->dev->kept.rects;
    a->count = a->dev->kept.count;
    a->dev->kept.rects = NULL;
}

static void image_boxes_done(fz_context* ctx, void* p) {
    boxes_args* a = p;
    if (a->dev) free(a->dev->kept.rects);
    fz_drop_device(ctx, a->dev ? &a->dev->super : NULL);
}

int mu_page_image_rects_at(mu_engine* e, mu_doc* d, int page, float scale, float dx, float dy, mu_rect** out,
                           int* count, char* err) {
    *out = NULL;
    *count = 0;
    if (d->drawn.kept && d->drawn.pages_made == d->pages_made && d->drawn.page == page && d->drawn.scale == scale &&
        d->drawn.dx == dx && d->drawn.dy == dy) {
        if (d->drawn.count == 0) return 0;
        mu_rect* copy = malloc((size_t)d->drawn.count * sizeof *copy);
        if (!copy) {
            put_text(err, "out of memory");
            return -1;
        }
        memcpy(copy, d->drawn.rects, (size_t)d->drawn.count * sizeof *copy);
        *out = copy;
        *count = d->drawn.count;
        return 0;
    }
    boxes_args a = {scale, dx, dy, NULL, NULL, 0};
    int rc = on_page(e, d, page, image_boxes, image_boxes_done, &a, err);
    if (rc) {
        free(a.rects);
        a.rects = NULL;
        a.count = 0;
    }
    *out = a.rects;
    *count = a.count;
    return rc;
}

/* The characters of a page, counted first, then copied; white space left
 * out (chars) or kept with line and block ends (text). */
static void copy_chars(fz_context* ctx, fz_stext_page* st, int with_breaks, text_args* a) {
    int n = 0;
    for (fz_stext_block* b = st->first_block; b; b = b->next) {
        if (with_breaks) n += 1;
        if (b->type == FZ_STEXT_BLOCK_IMAGE) {
            if (!with_breaks) n++;
            continue;
        }
        for (fz_stext_line* l = b->u.t.first_line; l; l = l->next) {
            if (with_breaks) n += 1;
            for (fz_stext_char* c = l->first_char; c; c = c->next) n++;
        }
    }
    /* Room for a right-to-left block read again (logical_order.h): a space
     * between each two glyphs and a line end after each at most. */
    const int room = 3 * n + 16;
    mu_char* chars = malloc(sizeof(mu_char) * (size_t)room);
    if (!chars) fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
    a->out = chars;
    int k = 0;
    for (fz_stext_block* b = st->first_block; b; b = b->next) {
        if (b->type == FZ_STEXT_BLOCK_IMAGE) {
            mu_char m = {0xFFFC, b->bbox.x0, b->bbox.y0, b->bbox.x1, b->bbox.y1};
            chars[k++] = m;
            continue;
        }
        const int block = k;
        for (fz_stext_line* l = b->u.t.first_line; l; l = l->next) {
            for (fz_stext_char* c = l->first_char; c; c = c->next) {
                if (!with_breaks && (c->c == ' ' || c->c == '\t' || c->c == '\n' || c->c == '\r')) continue;
                fz_rect r = fz_rect_from_quad(c->quad);
                mu_char m = {c->c, r.x0, r.y0, r.x1, r.y1};
                chars[k++] = m;
            }
            if (with_breaks) {
                mu_char nl = {'\n', 0, 0, 0, 0};
                chars[k++] = nl;
            }
        }
        /* A fixed page's right-to-left text in the order it is read; a
         * reflowable one's MuPDF laid out itself, in that order. */
        if (a->logical) k = block + mu_logical_order(chars + block, k - block, with_breaks, room - block);
        if (with_breaks) {
            mu_char ps = {0x2029, 0, 0, 0, 0};
            chars[k++] = ps;
        }
    }
    a->count = k;
}

static void page_chars(fz_context* ctx, fz_page* pg, void* p) { copy_chars(ctx, page_text_of(ctx, pg, p), 0, p); }

static void page_text(fz_context* ctx, fz_page* pg, void* p) { copy_chars(ctx, page_text_of(ctx, pg, p), 1, p); }

static int chars_of(mu_engine* e, mu_doc* d, int page, int flags, mu_page_step body, mu_char** out, int* count,
                    char* err) {
    text_args a = {flags, NULL, NULL, 0, 0, !d->reflowable};
    int rc = on_page(e, d, page, body, text_done, &a, err);
    if (rc) {
        free(a.out);
        a.out = NULL;
        a.count = 0;
    }
    *out = a.out;
    *count = a.count;
    return rc;
}

int mu_page_chars(mu_engine* e, mu_doc* d, int page, mu_char** out, int* count, char* err) {
    return chars_of(e, d, page, FZ_STEXT_PRESERVE_IMAGES | FZ_STEXT_INHIBIT_SPACES, page_chars, out, count, err);
}

int mu_page_text(mu_engine* e, mu_doc* d, int page, mu_char** out, int* count, char* err) {
    return chars_of(e, d, page, FZ_STEXT_PRESERVE_IMAGES, page_text, out, count, err);
}

/* ---- pictures ---- */

typedef struct png_args {
    const unsigned int* pixels;
    int w, h;
    fz_pixmap* pix;
    fz_buffer* buf;
    unsigned char* out;
    size_t len;
} png_args;

static void png_from_argb(fz_context* ctx, void* p) {
    png_args* a = p;
    int w = a->w, h = a->h;
    a->pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), w, h, NULL, 1);
    for (int y = 0; y < h; y++) {
        unsigned char* row = a->pix->samples + (size_t)y * a->pix->stride;
        for (int x = 0; x < w; x++) {
            unsigned int v = a->pixels[(size_t)y * w + x];
            unsigned al = 255 - (v >> 24);
            /* MuPDF keeps colours multiplied by alpha. */
            row[4 * x] = (unsigned char)(((v >> 16) & 0xFF) * al / 255);
            row[4 * x + 1] = (unsigned char)(((v >> 8) & 0xFF) * al / 255);
            row[4 * x + 2] = (unsigned char)((v & 0xFF) * al / 255);
            row[4 * x + 3] = (unsigned char)al;
        }
    }
    a->buf = fz_new_buffer_from_pixmap_as_png(ctx, a->pix, fz_default_color_params);
    a->out = copied(ctx, a->buf, &a->len);
}

static void png_done(fz_context* ctx, void* p) {
    png_args* a = p;
    fz_drop_buffer(ctx, a->buf);
    fz_drop_pixmap(ctx, a->pix);
}

static void put_be32(unsigned char* p, unsigned long v) {
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

/* The chunk whose type and data are at p (data_len bytes after the type),
 * framed: its length before, its CRC after. */
static void frame_chunk(unsigned char* p, size_t data_len) {
    put_be32(p - 4, (unsigned long)data_len);
    put_be32(p + 4 + data_len, crc32(crc32(0L, Z_NULL, 0), p, (uInt)(4 + data_len)));
}

/* An opaque picture (every pixel's alpha 255) as an 8-bit RGB PNG, each row
 * the difference from the pixel on its left, deflated at zlib's fastest
 * level with its smallest hash table: a drawn picture's rows are mostly
 * flat, so the matches are long and easy, and most of zlib's work would be
 * sliding a large table along. MuPDF's writer would keep the alpha
 * channel, which every draw of the page then premultiplies, and search for
 * matches at the default level: for a cover drawn at a book's first
 * opening both cost more than the rest of the open. The PNG decodes to the
 * same pixels. 0, or -1 with the reason in err. */
static int opaque_png(const unsigned int* pixels, int w, int h, unsigned char** out, size_t* len, char* err) {
    const size_t row = 1 + (size_t)w * 3, raw = row * (size_t)h;
    unsigned char* line = malloc(row);
    z_stream z;
    memset(&z, 0, sizeof z);
    if (!line || deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15, 1, Z_DEFAULT_STRATEGY) != Z_OK) {
        free(line);
        snprintf(err, MU_ERR_SIZE, "out of memory");
        return -1;
    }
    /* Signature, IHDR, the IDAT's length and type, its data, its CRC and IEND. */
    const size_t head = 8 + 25 + 8, bound = deflateBound(&z, (uLong)raw);
    unsigned char* png = malloc(head + bound + 4 + 12);
    if (!png) {
        deflateEnd(&z);
        free(line);
        snprintf(err, MU_ERR_SIZE, "out of memory");
        return -1;
    }
    memcpy(png, "\x89PNG\r\n\x1a\n", 8);
    memcpy(png + 12, "IHDR", 4);
    put_be32(png + 16, (unsigned long)w);
    put_be32(png + 20, (unsigned long)h);
    memcpy(png + 24, "\x08\x02\x00\x00\x00", 5); /* 8 bits, RGB, deflate, rows filtered, not interlaced */
    frame_chunk(png + 12, 13);
    memcpy(png + 37, "IDAT", 4);
    z.next_out = png + head;
    z.avail_out = (uInt)bound;
    int rc = Z_OK;
    for (int y = 0; y < h && rc == Z_OK; y++) {
        const unsigned int* src = pixels + (size_t)y * (size_t)w;
        unsigned char* d = line;
        *d++ = 1; /* Sub */
        unsigned prev_r = 0, prev_g = 0, prev_b = 0;
        for (int x = 0; x < w; x++) {
            const unsigned v = src[x], r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
            *d++ = (unsigned char)(r - prev_r);
            *d++ = (unsigned char)(g - prev_g);
            *d++ = (unsigned char)(b - prev_b);
            prev_r = r;
            prev_g = g;
            prev_b = b;
        }
        z.next_in = line;
        z.avail_in = (uInt)row;
        rc = deflate(&z, y + 1 == h ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_END && y + 1 == h) rc = Z_OK;
    }
    const size_t idat = z.total_out;
    deflateEnd(&z);
    free(line);
    if (rc != Z_OK) {
        free(png);
        snprintf(err, MU_ERR_SIZE, "the picture would not deflate (zlib %d)", rc);
        return -1;
    }
    frame_chunk(png + 37, idat);
    unsigned char* end = png + head + idat + 4;
    memcpy(end + 4, "IEND", 4);
    frame_chunk(end + 4, 0);
    *len = (size_t)(end + 12 - png);
    unsigned char* shrunk = realloc(png, *len);
    *out = shrunk ? shrunk : png;
    return 0;
}

int mu_png_from_argb(mu_engine* e, const unsigned int* pixels, int w, int h, unsigned char** out, size_t* len,
                     char* err) {
    const size_t count = (size_t)w * (size_t)h;
    size_t i = 0;
    while (i < count && (pixels[i] >> 24) == 0) i++;
    if (w > 0 && h > 0 && i == count) return opaque_png(pixels, w, h, out, len, err);
    png_args a = {pixels, w, h, NULL, NULL, NULL, 0};
    int rc = guarded(e->ctx, png_from_argb, png_done, &a, err);
    *out = rc ? NULL : a.out;
    *len = rc ? 0 : a.len;
    return rc;
}

/* Sets the cookie's abort flag when the time is up, unless stopped first. */
struct mu_watch {
    fz_cookie* cookie;
    pthread_t thread;
    struct timespec until;
    pthread_mutex_t lock;
    pthread_cond_t wake;
    int stopped;
};

static void* mu_watch_run(void* arg) {
    struct mu_watch* w = arg;
    pthread_mutex_lock(&w->lock);
    while (!w->stopped) {
        if (pthread_cond_timedwait(&w->wake, &w->lock, &w->until) == ETIMEDOUT) {
            w->cookie->abort = 1;
            break;
        }
    }
    pthread_mutex_unlock(&w->lock);
    return NULL;
}

typedef struct svg_args {
    const unsigned char* bytes;
    size_t len;
    int max_side;
    long max_area;
    int ms;
    fz_buffer* src;
    fz_display_list* list;
    fz_pixmap* pix;
    fz_device* dev;
    fz_buffer* png;
    fz_cookie cookie;
    struct mu_watch watch;
    int watching;
    unsigned char* out;
    size_t out_len;
} svg_args;

/* The draw device's own picture calls while an SVG picture is drawn on
 * this thread. */
static _Thread_local void (*g_svg_fill_image)(fz_context*, fz_device*, fz_image*, fz_matrix, float, fz_color_params);
static _Thread_local void (*g_svg_fill_image_mask)(fz_context*, fz_device*, fz_image*, fz_matrix, fz_colorspace*,
                                                   const float*, float, fz_color_params);

static void svg_drawn_image(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, float alpha,
                            fz_color_params params) {
    if (!left_out(img)) g_svg_fill_image(ctx, dev, img, ctm, alpha, params);
}

static void svg_drawn_image_mask(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, fz_colorspace* cs,
                                 const float* color, float alpha, fz_color_params params) {
    if (!left_out(img)) g_svg_fill_image_mask(ctx, dev, img, ctm, cs, color, alpha, params);
}

static void svg_png(fz_context* ctx, void* p) {
    svg_args* a = p;
    float w = 0, h = 0;
    a->src = fz_new_buffer_from_copied_data(ctx, a->bytes, a->len);
    a->list = fz_new_display_list_from_svg(ctx, a->src, "", NULL, &w, &h);
    int iw = (int)(w + 0.5f), ih = (int)(h + 0.5f);
    if (iw < 1) iw = 1;
    if (ih < 1) ih = 1;
    if (!(w < (float)a->max_side + 1) || !(h < (float)a->max_side + 1) || iw > a->max_side || ih > a->max_side ||
        (long)iw * (long)ih > a->max_area)
        fz_throw(ctx, FZ_ERROR_GENERIC, "the picture is too large");
    a->pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), iw, ih, NULL, 1);
    fz_clear_pixmap(ctx, a->pix);
    a->dev = fz_new_draw_device(ctx, fz_identity, a->pix);
    /* A picture the drawing holds asks the same bound as a page's. */
    g_svg_fill_image = a->dev->fill_image;
    g_svg_fill_image_mask = a->dev->fill_image_mask;
    if (a->dev->fill_image) a->dev->fill_image = svg_drawn_image;
    if (a->dev->fill_image_mask) a->dev->fill_image_mask = svg_drawn_image_mask;
    struct mu_watch* watch = &a->watch;
    clock_gettime(CLOCK_MONOTONIC, &watch->until);
    watch->until.tv_sec += a->ms / 1000;
    watch->until.tv_nsec += (long)(a->ms % 1000) * 1000000L;
    if (watch->until.tv_nsec >= 1000000000L) {
        watch->until.tv_sec += 1;
        watch->until.tv_nsec -= 1000000000L;
    }
    if (pthread_create(&watch->thread, NULL, mu_watch_run, watch) != 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot watch the drawing's time");
    a->watching = 1;
    fz_run_display_list(ctx, a->list, a->dev, fz_identity, fz_infinite_rect, &a->cookie);
    fz_close_device(ctx, a->dev);
    if (a->cookie.abort) fz_throw(ctx, FZ_ERROR_GENERIC, "the picture took too long to draw");
    a->png = fz_new_buffer_from_pixmap_as_png(ctx, a->pix, fz_default_color_params);
    a->out = copied(ctx, a->png, &a->out_len);
}

static void svg_done(fz_context* ctx, void* p) {
    svg_args* a = p;
    if (a->watching) {
        pthread_mutex_lock(&a->watch.lock);
        a->watch.stopped = 1;
        pthread_cond_signal(&a->watch.wake);
        pthread_mutex_unlock(&a->watch.lock);
        pthread_join(a->watch.thread, NULL);
    }
    fz_drop_buffer(ctx, a->png);
    fz_drop_device(ctx, a->dev);
    fz_drop_pixmap(ctx, a->pix);
    fz_drop_display_list(ctx, a->list);
    fz_drop_buffer(ctx, a->src);
}

int mu_svg_png(mu_engine* e, const unsigned char* bytes, size_t len, int max_side, long max_area, int ms,
               unsigned char** out, size_t* out_len, char* err) {
    svg_args a;
    memset(&a, 0, sizeof a);
    a.bytes = bytes;
    a.len = len;
    a.max_side = max_side;
    a.max_area = max_area;
    a.ms = ms;
    a.watch.cookie = &a.cookie;
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_mutex_init(&a.watch.lock, NULL);
    pthread_cond_init(&a.watch.wake, &attr);
    pthread_condattr_destroy(&attr);
    int rc = guarded(e->ctx, svg_png, svg_done, &a, err);
    pthread_cond_destroy(&a.watch.wake);
    pthread_mutex_destroy(&a.watch.lock);
    if (rc) {
        free(a.out);
        a.out = NULL;
        a.out_len = 0;
    }
    *out = a.out;
    *out_len = a.out_len;
    return rc;
}

typedef struct image_args {
    const unsigned char* bytes;
    size_t len;
    fz_buffer* buf;
    fz_image* img;
    unsigned char* pixels;
    int *w, *h;
} image_args;

static void open_image(fz_context* ctx, image_args* a) {
    a->buf = fz_new_buffer_from_shared_data(ctx, a->bytes, a->len);
    a->img = fz_new_image_from_buffer(ctx, a->buf);
}

static void image_done(fz_context* ctx, void* p) {
    image_args* a = p;
    fz_drop_image(ctx, a->img);
    fz_drop_buffer(ctx, a->buf);
}

static void decode_grey(fz_context* ctx, void* p) {
    image_args* a = p;
    open_image(ctx, a);
    a->pixels = grey_of_image(ctx, a->img, a->w, a->h);
}

int mu_decode_grey(mu_engine* e, const unsigned char* bytes, size_t len, unsigned char** pixels, int* w, int* h,
                   char* err) {
    image_args a = {bytes, len, NULL, NULL, NULL, w, h};
    int rc = guarded(e->ctx, decode_grey, image_done, &a, err);
    *pixels = rc ? NULL : a.pixels;
    return rc;
}

static void image_size(fz_context* ctx, void* p) {
    image_args* a = p;
    open_image(ctx, a);
    *a->w = a->img->w;
    *a->h = a->img->h;
}

int mu_image_size(mu_engine* e, const unsigned char* bytes, size_t len, int* w, int* h, char* err) {
    image_args a = {bytes, len, NULL, NULL, NULL, w, h};
    return guarded(e->ctx, image_size, image_done, &a, err);
}

typedef struct scale_args {
    const unsigned char* src;
    int sw, sh, dw, dh;
    fz_pixmap* pix;
    fz_pixmap* dst;
    fz_image* img;
    fz_device* dev;
    unsigned char* res;
} scale_args;

static void scale_grey(fz_context* ctx, void* p) {
    scale_args* a = p;
    /* Drawn through MuPDF's draw device, whose image scaling is smooth. */
    a->pix = fz_new_pixmap(ctx, fz_device_gray(ctx), a->sw, a->sh, NULL, 0);
    for (int y = 0; y < a->sh; y++)
        memcpy(a->pix->samples + (size_t)y * a->pix->stride, a->src + (size_t)y * a->sw, a->sw);
    a->img = fz_new_image_from_pixmap(ctx, a->pix, NULL);
    a->res = malloc((size_t)a->dw * (size_t)a->dh);
    if (!a->res) fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
    memset(a->res, 255, (size_t)a->dw * (size_t)a->dh);
    a->dst = fz_new_pixmap_with_data(ctx, fz_device_gray(ctx), a->dw, a->dh, NULL, 0, a->dw, a->res);
    a->dev = fz_new_draw_device(ctx, fz_identity, a->dst);
    fz_fill_image(ctx, a->dev, a->img, fz_make_matrix((float)a->dw, 0, 0, (float)a->dh, 0, 0), 1,
                  fz_default_color_params);
    fz_close_device(ctx, a->dev);
}

static void scale_done(fz_context* ctx, void* p) {
    scale_args* a = p;
    fz_drop_device(ctx, a->dev);
    fz_drop_pixmap(ctx, a->dst);
    fz_drop_image(ctx, a->img);
    fz_drop_pixmap(ctx, a->pix);
}

int mu_scale_grey(mu_engine* e, const unsigned char* src, int sw, int sh, int dw, int dh, unsigned char** out,
                  char* err) {
    scale_args a = {src, sw, sh, dw, dh, NULL, NULL, NULL, NULL, NULL};
    int rc = guarded(e->ctx, scale_grey, scale_done, &a, err);
    if (rc) {
        free(a.res);
        a.res = NULL;
    }
    *out = a.res;
    return rc;
}

typedef struct metadata_args {
    mu_doc* d;
    const char* key;
    char* buf;
    int size;
    int found;
} metadata_args;

static void look_up_metadata(fz_context* ctx, void* p) {
    metadata_args* a = p;
    a->found = fz_lookup_metadata(ctx, a->d->doc, a->key, a->buf, a->size);
}

int mu_metadata(mu_engine* e, mu_doc* d, const char* key, char* buf, int size) {
    metadata_args a = {d, key, buf, size, -1};
    if (guarded(e->ctx, look_up_metadata, NULL, &a, NULL) != 0) return -1;
    return a.found < 0 ? -1 : 0;
}

/* ---- the outline ---- */

typedef struct outline_args {
    fz_outline* root;
    mu_outline_item* items;
    int count, room;
    int left_out; /* entries deeper than OUTLINE_DEPTH_MOST were left out */
    /* The PDF walk's own stack: the next entry after each open parent. */
    pdf_obj** after;
    pdf_mark_list seen;
} outline_args;

/* At most this many items are read: a book's contents, not a hostile
 * file's millions. */
#define OUTLINE_MOST 10000
/* Entries deeper than this are left out: a depth past any book's. */
#define OUTLINE_DEPTH_MOST 64

static mu_outline_item* new_item(fz_context* ctx, outline_args* a, int level, const char* title) {
    if (a->count == a->room) {
        int room = a->room ? 2 * a->room : 32;
        mu_outline_item* grown = realloc(a->items, (size_t)room * sizeof *grown);
        if (!grown) fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
        a->items = grown;
        a->room = room;
    }
    mu_outline_item* it = &a->items[a->count];
    it->level = level;
    it->title = strdup(title ? title : "");
    if (!it->title) fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
    it->page = -1;
    a->count++;
    return it;
}

static void outline_walk(fz_context* ctx, fz_document* doc, fz_outline* o, int level, outline_args* a) {
    for (; o && a->count < OUTLINE_MOST; o = o->next) {
        if (level > OUTLINE_DEPTH_MOST) {
            a->left_out = 1;
            return;
        }
        mu_outline_item* it = new_item(ctx, a, level, o->title);
        if (o->page.chapter >= 0 && o->page.page >= 0) it->page = fz_page_number_from_location(ctx, doc, o->page);
        if (o->down) outline_walk(ctx, doc, o->down, level + 1, a);
    }
}

/* The page an outline entry of a PDF leads to, -1 when none. */
static int pdf_entry_page(fz_context* ctx, fz_document* doc, pdf_document* pdf, pdf_obj* entry) {
    volatile int page = -1;
    char* volatile uri = NULL;
    fz_try(ctx) {
        pdf_obj* dest = pdf_dict_get(ctx, entry, PDF_NAME(Dest));
        if (dest)
            uri = pdf_parse_link_dest(ctx, pdf, dest);
        else if (pdf_dict_get(ctx, entry, PDF_NAME(A)))
            uri = pdf_parse_link_action(ctx, pdf, pdf_dict_get(ctx, entry, PDF_NAME(A)), -1);
        if (uri && uri[0] == '#')
            page = fz_page_number_from_location(ctx, doc, fz_resolve_link(ctx, doc, uri, NULL, NULL));
    }
    fz_always(ctx) fz_free(ctx, uri);
    fz_catch(ctx) page = -1; /* an entry that leads nowhere is still listed */
    return page;
}

/* A PDF's outline read from its objects with a stack of the walk's own
 * (MuPDF's reader calls itself for each level and ends the process on an
 * outline 100,000 deep): in reading order, each entry before its children,
 * children deeper than OUTLINE_DEPTH_MOST left out, an entry seen before
 * (a loop) ending its list. */
static void read_pdf_outline(fz_context* ctx, fz_document* doc, pdf_document* pdf, outline_args* a) {
    pdf_obj* e = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/Outlines/First");
    a->after = fz_malloc_array(ctx, OUTLINE_DEPTH_MOST + 1, pdf_obj*);
    int level = 1;
    while (a->count < OUTLINE_MOST) {
        if (!pdf_is_dict(ctx, e) || pdf_mark_list_push(ctx, &a->seen, e)) {
            if (level == 1) break;
            e = a->after[--level];
            continue;
        }
        mu_outline_item* it = new_item(ctx, a, level, pdf_dict_get_text_string(ctx, e, PDF_NAME(Title)));
        it->page = pdf_entry_page(ctx, doc, pdf, e);
        pdf_obj* first = pdf_dict_get(ctx, e, PDF_NAME(First));
        pdf_obj* next = pdf_dict_get(ctx, e, PDF_NAME(Next));
        if (pdf_is_dict(ctx, first) && level == OUTLINE_DEPTH_MOST) a->left_out = 1;
        if (pdf_is_dict(ctx, first) && level < OUTLINE_DEPTH_MOST) {
            a->after[level++] = next;
            e = first;
        } else {
            e = next;
        }
    }
}

static void read_outline(fz_context* ctx, mu_doc* d, void* p) {
    outline_args* a = p;
    pdf_document* pdf = pdf_specifics(ctx, d->doc);
    if (pdf) {
        read_pdf_outline(ctx, d->doc, pdf, a);
        return;
    }
    a->root = fz_load_outline(ctx, d->doc);
    outline_walk(ctx, d->doc, a->root, 1, a);
}

void mu_outline_free(mu_outline_item* items, int count) {
    for (int i = 0; i < count; i++) free(items[i].title);
    free(items);
}

int mu_outline(mu_engine* e, mu_doc* d, mu_outline_item** out, int* count, int* left_out, char* err) {
    outline_args a = {NULL, NULL, 0, 0, 0, NULL, {0}};
    pdf_mark_list_init(e->ctx, &a.seen);
    int rc = on_book(e, d, read_outline, &a, err);
    fz_drop_outline(e->ctx, a.root);
    fz_free(e->ctx, a.after);
    pdf_mark_list_free(e->ctx, &a.seen);
    if (rc) {
        mu_outline_free(a.items, a.count);
        a.items = NULL;
        a.count = 0;
    }
    *out = a.items;
    *count = a.count;
    *left_out = a.left_out;
    return rc;
}

void mu_clean_name(char* name) { fz_cleanname(fz_urldecode(name)); }

/* ---- archives ---- */

typedef struct archive_args {
    const char* path;
    const unsigned char* bytes;
    size_t len;
    fz_buffer* buf;
} archive_args;

static void* open_archive_file(fz_context* ctx, void* p) {
    archive_args* a = p;
    return fz_open_archive(ctx, a->path);
}

int mu_archive_open(mu_engine* e, const char* path, mu_archive** out, char* err) {
    archive_args a = {path, NULL, 0, NULL};
    return open_archive(e, open_archive_file, NULL, &a, out, err);
}

/* Inside MuPDF's HTML layer, not among its public headers. */
fz_archive* fz_extract_html_from_mobi(fz_context* ctx, fz_buffer* mobi);

static void* open_mobi(fz_context* ctx, void* p) {
    archive_args* a = p;
    a->buf = fz_new_buffer_from_copied_data(ctx, a->bytes, a->len);
    return fz_extract_html_from_mobi(ctx, a->buf);
}

static void mobi_done(fz_context* ctx, void* p) {
    archive_args* a = p;
    fz_drop_buffer(ctx, a->buf);
}

int mu_mobi_open(mu_engine* e, const unsigned char* bytes, size_t len, mu_archive** out, char* err) {
    archive_args a = {NULL, bytes, len, NULL};
    return open_archive(e, open_mobi, mobi_done, &a, out, err);
}

void mu_archive_drop(mu_engine* e, mu_archive* a) {
    if (!a) return;
    fz_drop_archive(e->ctx, a->arch);
    free(a);
}

typedef struct entry_args {
    mu_archive* a;
    int i;
    const char* name;
    int look_up;
    char* buf;
    size_t size;
    int* count;
    fz_buffer* read;
    unsigned char* bytes;
    size_t len;
} entry_args;

static void count_entries(fz_context* ctx, void* p) {
    entry_args* a = p;
    *a->count = fz_count_archive_entries(ctx, a->a->arch);
}

int mu_archive_count(mu_engine* e, mu_archive* a, int* count, char* err) {
    entry_args args = {a, 0, NULL, 0, NULL, 0, count, NULL, NULL, 0};
    return guarded(e->ctx, count_entries, NULL, &args, err);
}

static void entry_name(fz_context* ctx, void* p) {
    entry_args* a = p;
    const char* name = fz_list_archive_entry(ctx, a->a->arch, a->i);
    if (!name) fz_throw(ctx, FZ_ERROR_GENERIC, "no entry %d", a->i);
    strncpy(a->buf, name, a->size - 1);
    a->buf[a->size - 1] = 0;
}

int mu_archive_name(mu_engine* e, mu_archive* a, int i, char* buf, size_t size, char* err) {
    entry_args args = {a, i, NULL, 0, buf, size, NULL, NULL, NULL, 0};
    return guarded(e->ctx, entry_name, NULL, &args, err);
}

static void read_entry(fz_context* ctx, void* p) {
    entry_args* a = p;
    if (a->look_up && !fz_has_archive_entry(ctx, a->a->arch, a->name))
        fz_throw(ctx, FZ_ERROR_GENERIC, "no entry %s", a->name);
    a->read = fz_read_archive_entry(ctx, a->a->arch, a->name);
    a->bytes = copied(ctx, a->read, &a->len);
}

static void read_done(fz_context* ctx, void* p) {
    entry_args* a = p;
    fz_drop_buffer(ctx, a->read);
}

static int archive_read(mu_engine* e, mu_archive* a, const char* name, int look_up, unsigned char** bytes, size_t* len,
                        char* err) {
    entry_args args = {a, 0, name, look_up, NULL, 0, NULL, NULL, NULL, 0};
    int rc = guarded(e->ctx, read_entry, read_done, &args, err);
    *bytes = rc ? NULL : args.bytes;
    *len = rc ? 0 : args.len;
    return rc;
}

int mu_archive_read(mu_engine* e, mu_archive* a, const char* name, unsigned char** bytes, size_t* len, char* err) {
    return archive_read(e, a, name, 1, bytes, len, err);
}

int mu_archive_read_listed(mu_engine* e, mu_archive* a, const char* name, unsigned char** bytes, size_t* len,
                           char* err) {
    return archive_read(e, a, name, 0, bytes, len, err);
}

typedef struct within_args {
    mu_archive* a;
    const char* name;
    int look_up;
    size_t most;
    fz_stream* stm;
    unsigned char* bytes;
    size_t len;
    int past;
} within_args;

/* Read a piece at a time from the entry's stream, never holding more than
 * most + 1 bytes: MuPDF's own read of an entry takes the size its directory
 * claims for it first. */
static void read_within(fz_context* ctx, void* p) {
    within_args* a = p;
    if (a->look_up && !fz_has_archive_entry(ctx, a->a->arch, a->name))
        fz_throw(ctx, FZ_ERROR_GENERIC, "no entry %s", a->name);
    a->stm = fz_open_archive_entry(ctx, a->a->arch, a->name);
    size_t room = 0;
    for (;;) {
        if (a->len == room) {
            if (room > a->most) {
                a->past = 1;
                fz_throw(ctx, FZ_ERROR_GENERIC, "%s comes to more than %zu bytes", a->name, a->most);
            }
            size_t next = room ? room * 2 : 65536;
            if (next > a->most + 1 || next < room) next = a->most + 1;
            unsigned char* grown = realloc(a->bytes, next ? next : 1);
            if (!grown) fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
            a->bytes = grown;
            room = next;
        }
        size_t n = fz_read(ctx, a->stm, a->bytes + a->len, room - a->len);
        if (n == 0) break;
        a->len += n;
    }
}

static void within_done(fz_context* ctx, void* p) {
    within_args* a = p;
    fz_drop_stream(ctx, a->stm);
}

int mu_archive_read_within(mu_engine* e, mu_archive* a, const char* name, int look_up, size_t most,
                           unsigned char** bytes, size_t* len, int* past, char* err) {
    within_args args = {a, name, look_up, most, NULL, NULL, 0, 0};
    int rc = guarded(e->ctx, read_within, within_done, &args, err);
    if (rc) {
        free(args.bytes);
        args.bytes = NULL;
        args.len = 0;
    } else if (!args.bytes) {
        args.bytes = malloc(1);
        if (!args.bytes) {
            put_text(err, "out of memory");
            rc = -1;
        }
    }
    *bytes = args.bytes;
    *len = args.len;
    *past = args.past;
    return rc;
}

/* ---- a ZIP written into memory ---- */

typedef struct zip_args {
    mu_zip* z;
    fz_output* o;
    const char* name;
    const unsigned char* bytes;
    size_t len;
    fz_buffer* b;
    const unsigned char** out;
    size_t* out_len;
} zip_args;

static void zip_new(fz_context* ctx, void* p) {
    zip_args* a = p;
    a->z->buf = fz_new_buffer(ctx, 1 << 20);
    a->o = fz_new_output_with_buffer(ctx, a->z->buf);
    fz_output* taken = a->o;
    a->o = NULL; /* the writer owns it from here, even when it fails */
    a->z->zip = fz_new_zip_writer_with_output(ctx, taken);
}

int mu_zip_new(mu_engine* e, mu_zip** out, char* err) {
    *out = NULL;
    mu_zip* z = calloc(1, sizeof *z);
    if (!z) {
        put_text(err, "out of memory");
        return -1;
    }
    zip_args a = {z, NULL, NULL, NULL, 0, NULL, NULL, NULL};
    if (guarded(e->ctx, zip_new, NULL, &a, err) != 0) {
        fz_drop_output(e->ctx, a.o);
        fz_drop_buffer(e->ctx, z->buf);
        free(z);
        return -1;
    }
    *out = z;
    return 0;
}

static void zip_add(fz_context* ctx, void* p) {
    zip_args* a = p;
    a->b = fz_new_buffer_from_shared_data(ctx, a->bytes, a->len);
    fz_write_zip_entry(ctx, a->z->zip, a->name, a->b, 0);
}

static void zip_add_done(fz_context* ctx, void* p) {
    zip_args* a = p;
    fz_drop_buffer(ctx, a->b);
}

int mu_zip_add(mu_engine* e, mu_zip* z, const char* name, const unsigned char* bytes, size_t len, char* err) {
    zip_args a = {z, NULL, name, bytes, len, NULL, NULL, NULL};
    return guarded(e->ctx, zip_add, zip_add_done, &a, err);
}

static void zip_finish(fz_context* ctx, void* p) {
    zip_args* a = p;
    if (!a->z->finished) {
        fz_close_zip_writer(ctx, a->z->zip);
        a->z->finished = 1;
    }
    unsigned char* data;
    *a->out_len = fz_buffer_storage(ctx, a->z->buf, &data);
    *a->out = data;
}

int mu_zip_finish(mu_engine* e, mu_zip* z, const unsigned char** bytes, size_t* len, char* err) {
    zip_args a = {z, NULL, NULL, NULL, 0, NULL, bytes, len};
    return guarded(e->ctx, zip_finish, NULL, &a, err);
}

void mu_zip_drop(mu_engine* e, mu_zip* z) {
    if (!z) return;
    fz_drop_zip_writer(e->ctx, z->zip);
    fz_drop_buffer(e->ctx, z->buf);
    free(z);
}
