/* MuPDF calls of the shim, each in a small fz_try/fz_catch frame. C only:
 * no C++ object may live across MuPDF's longjmp. */
#include "mu.h"

#include <errno.h>
#include <mupdf/fitz.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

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
    char* user_css;
    int use_document_css;
    /* Only this chapter is laid out (mu_lay_out_chapter), and page numbers
     * count within it; -1 when pages are the whole book's. */
    int only_chapter;
};

struct mu_archive {
    fz_archive* arch;
};

struct mu_zip {
    fz_buffer* buf;
    fz_zip_writer* zip;
    int finished;
};

static void put_err(fz_context* ctx, char* err)
{
    if (err) {
        const char* m = fz_caught_message(ctx);
        strncpy(err, m ? m : "unknown MuPDF error", MU_ERR_SIZE - 1);
        err[MU_ERR_SIZE - 1] = 0;
    }
}

static void put_text(char* err, const char* text)
{
    if (err) {
        strncpy(err, text, MU_ERR_SIZE - 1);
        err[MU_ERR_SIZE - 1] = 0;
    }
}

/* The engine singleton for MuPDF's font callback, which carries no user
 * pointer of its own. One engine exists per process. */
static mu_engine* g_engine;

static fz_font* load_fallback(fz_context* ctx, int script, int language, int serif, int bold, int italic)
{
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

static fz_font* load_system(fz_context* ctx, const char* name, int bold, int italic, int exact)
{
    (void)ctx, (void)name, (void)bold, (void)italic, (void)exact;
    return NULL;
}

static size_t g_store_limit = FZ_STORE_DEFAULT;

void mu_set_store_limit(size_t bytes) { g_store_limit = bytes ? bytes : FZ_STORE_DEFAULT; }

mu_engine* mu_engine_new(mu_fallback_fn fallback, void* user)
{
    mu_engine* volatile e = calloc(1, sizeof *e);
    if (!e) return NULL;
    e->ctx = fz_new_context(NULL, NULL, g_store_limit);
    if (!e->ctx) {
        free(e);
        return NULL;
    }
    e->fallback = fallback;
    e->user = user;
    fz_context* ctx = e->ctx;
    int ok = 1;
    fz_try(ctx)
    {
        fz_register_document_handlers(ctx);
        fz_install_load_system_font_funcs(ctx, load_system, NULL, load_fallback);
        /* MuPDF's own warnings are not the reader's diagnostics. */
        fz_set_warning_callback(ctx, NULL, NULL);
        fz_set_error_callback(ctx, NULL, NULL);
    }
    fz_catch(ctx) ok = 0;
    if (!ok) {
        fz_drop_context(ctx);
        free(e);
        return NULL;
    }
    g_engine = e;
    return e;
}

void mu_engine_drop(mu_engine* e)
{
    if (!e) return;
    for (int i = 0; i < FALLBACK_CACHE; i++) {
        free(e->fallback_path[i]);
        fz_drop_font(e->ctx, e->fallback_font[i]);
    }
    fz_drop_context(e->ctx);
    if (g_engine == e) g_engine = NULL;
    free(e);
}

/* A book's styles are read whenever MuPDF parses one of its chapters, which
 * it may do again later when its store dropped the parsed chapter; so the
 * book's own CSS settings are put back before every call on it. */
static void use_doc_css(fz_context* ctx, mu_doc* d)
{
    fz_set_user_css(ctx, d->user_css);
    fz_set_use_document_css(ctx, d->use_document_css);
}

/* A page by its number: the book's, or the one chapter's while only that
 * chapter is laid out (so nothing before it need be). */
static fz_page* load_page(fz_context* ctx, mu_doc* d, int page)
{
    if (d->only_chapter >= 0) return fz_load_chapter_page(ctx, d->doc, d->only_chapter, page);
    return fz_load_page(ctx, d->doc, page);
}

int mu_open(mu_engine* e, const char* path, const char* magic, const unsigned char* bytes, size_t len,
            const char* user_css, int use_document_css, mu_doc** out, char* err)
{
    fz_context* ctx = e->ctx;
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
    fz_stream* volatile stm = NULL;
    fz_document* volatile doc = NULL;
    int rc = 0;
    fz_try(ctx)
    {
        use_doc_css(ctx, d);
        if (bytes) {
            stm = fz_open_memory(ctx, bytes, len);
            doc = fz_open_document_with_stream(ctx, magic, stm);
        } else {
            doc = fz_open_document(ctx, path);
        }
    }
    fz_always(ctx) fz_drop_stream(ctx, stm);
    fz_catch(ctx)
    {
        put_err(ctx, err);
        rc = -1;
    }
    if (rc) {
        free(d->user_css);
        free(d);
        return rc;
    }
    d->doc = doc;
    d->only_chapter = -1;
    *out = d;
    return 0;
}

int mu_open_accelerated(mu_engine* e, const char* magic, const unsigned char* bytes, size_t len,
                        const unsigned char* accel, size_t accel_len, const char* user_css, int use_document_css,
                        mu_doc** out, char* err)
{
    fz_context* ctx = e->ctx;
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
    fz_stream* volatile stm = NULL;
    fz_stream* volatile acc = NULL;
    fz_document* volatile doc = NULL;
    int rc = 0;
    fz_try(ctx)
    {
        use_doc_css(ctx, d);
        stm = fz_open_memory(ctx, bytes, len);
        acc = fz_open_memory(ctx, accel, accel_len);
        doc = fz_open_accelerated_document_with_stream(ctx, magic, stm, acc);
    }
    fz_always(ctx)
    {
        fz_drop_stream(ctx, acc);
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx)
    {
        put_err(ctx, err);
        rc = -1;
    }
    if (rc) {
        free(d->user_css);
        free(d);
        return rc;
    }
    d->doc = doc;
    d->only_chapter = -1;
    *out = d;
    return 0;
}

/* A stream over the pieces: each piece is handed out where it lies, so
 * MuPDF copies the bytes it reads once, as from a memory stream. */
typedef struct pieces_state {
    mu_piece* pieces;
    int64_t* starts; /* where each piece starts in the stream */
    int count;
    int64_t total;
} pieces_state;

static int pieces_next(fz_context* ctx, fz_stream* stm, size_t max)
{
    (void)ctx, (void)max;
    pieces_state* s = stm->state;
    int64_t at = stm->pos;
    if (at >= s->total) return EOF;
    /* The piece holding at: the last one that starts at or before it. */
    int lo = 0, hi = s->count - 1;
    while (lo < hi) {
        int mid = (lo + hi + 1) / 2;
        if (s->starts[mid] <= at) lo = mid;
        else hi = mid - 1;
    }
    while (lo < s->count && s->starts[lo] + (int64_t)s->pieces[lo].len <= at) lo++;
    if (lo >= s->count) return EOF;
    const mu_piece* p = &s->pieces[lo];
    stm->rp = (unsigned char*)p->bytes + (at - s->starts[lo]);
    stm->wp = (unsigned char*)p->bytes + p->len;
    stm->pos = s->starts[lo] + (int64_t)p->len;
    return *stm->rp++;
}

static void pieces_seek(fz_context* ctx, fz_stream* stm, int64_t offset, int whence)
{
    (void)ctx;
    pieces_state* s = stm->state;
    int64_t at = offset;
    if (whence == SEEK_CUR) at = stm->pos - (stm->wp - stm->rp) + offset;
    else if (whence == SEEK_END) at = s->total + offset;
    if (at < 0) at = 0;
    if (at > s->total) at = s->total;
    stm->pos = at;
    stm->rp = stm->wp = NULL;
}

static void pieces_drop(fz_context* ctx, void* state)
{
    pieces_state* s = state;
    fz_free(ctx, s->pieces);
    fz_free(ctx, s->starts);
    fz_free(ctx, s);
}

int mu_open_pieces(mu_engine* e, const char* magic, const mu_piece* pieces, int count, const unsigned char* accel,
                   size_t accel_len, const char* user_css, int use_document_css, mu_doc** out, char* err)
{
    fz_context* ctx = e->ctx;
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
    pieces_state* volatile state = NULL;
    fz_stream* volatile stm = NULL;
    fz_stream* volatile acc = NULL;
    fz_document* volatile doc = NULL;
    int rc = 0;
    fz_try(ctx)
    {
        use_doc_css(ctx, d);
        state = fz_malloc_struct(ctx, pieces_state);
        state->pieces = fz_malloc_array(ctx, count > 0 ? count : 1, mu_piece);
        state->starts = fz_malloc_array(ctx, count > 0 ? count : 1, int64_t);
        state->count = count;
        for (int i = 0; i < count; i++) {
            state->pieces[i] = pieces[i];
            state->starts[i] = state->total;
            state->total += (int64_t)pieces[i].len;
        }
        pieces_state* given = state;
        state = NULL;
        stm = fz_new_stream(ctx, given, pieces_next, pieces_drop);
        stm->seek = pieces_seek;
        if (accel) {
            acc = fz_open_memory(ctx, accel, accel_len);
            doc = fz_open_accelerated_document_with_stream(ctx, magic, stm, acc);
        } else {
            doc = fz_open_document_with_stream(ctx, magic, stm);
        }
    }
    fz_always(ctx)
    {
        fz_drop_stream(ctx, acc);
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx)
    {
        if (state) pieces_drop(ctx, state);
        put_err(ctx, err);
        rc = -1;
    }
    if (rc) {
        free(d->user_css);
        free(d);
        return rc;
    }
    d->doc = doc;
    d->only_chapter = -1;
    *out = d;
    return 0;
}

int mu_accelerator(mu_engine* e, mu_doc* d, unsigned char** bytes, size_t* len, char* err)
{
    fz_context* ctx = e->ctx;
    fz_buffer* volatile buf = NULL;
    fz_output* volatile out = NULL;
    int rc = 0;
    *bytes = NULL;
    *len = 0;
    fz_try(ctx)
    {
        use_doc_css(ctx, d);
        if (!fz_document_supports_accelerator(ctx, d->doc)) fz_throw(ctx, FZ_ERROR_GENERIC, "no accelerator");
        buf = fz_new_buffer(ctx, 1024);
        out = fz_new_output_with_buffer(ctx, buf);
        /* MuPDF's HTML documents close and drop the output themselves. */
        fz_output* given = out;
        out = NULL;
        fz_output_accelerator(ctx, d->doc, given);
        unsigned char* data;
        size_t n = fz_buffer_storage(ctx, buf, &data);
        *bytes = malloc(n ? n : 1);
        if (!*bytes) fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
        memcpy(*bytes, data, n);
        *len = n;
    }
    fz_always(ctx)
    {
        fz_drop_output(ctx, out);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx)
    {
        put_err(ctx, err);
        rc = -1;
    }
    return rc;
}

void mu_doc_drop(mu_engine* e, mu_doc* d)
{
    if (!d) return;
    fz_drop_document(e->ctx, d->doc);
    free(d->user_css);
    free(d);
}

int mu_is_reflowable(mu_engine* e, mu_doc* d)
{
    volatile int r = 0;
    fz_try(e->ctx) r = fz_is_document_reflowable(e->ctx, d->doc);
    fz_catch(e->ctx) r = 0;
    return r;
}

int mu_layout(mu_engine* e, mu_doc* d, float w, float h, float em, int* pages, char* err)
{
    fz_context* ctx = e->ctx;
    int rc = 0;
    fz_try(ctx)
    {
        use_doc_css(ctx, d);
        if (fz_is_document_reflowable(ctx, d->doc)) fz_layout_document(ctx, d->doc, w, h, em);
        d->only_chapter = -1;
        *pages = fz_count_pages(ctx, d->doc);
    }
    fz_catch(ctx)
    {
        put_err(ctx, err);
        rc = -1;
    }
    return rc;
}

int mu_lay_out_chapter(mu_engine* e, mu_doc* d, float w, float h, float em, int chapter, int* pages, char* err)
{
    fz_context* ctx = e->ctx;
    int rc = 0;
    fz_try(ctx)
    {
        use_doc_css(ctx, d);
        if (fz_is_document_reflowable(ctx, d->doc)) fz_layout_document(ctx, d->doc, w, h, em);
        if (chapter < 0 || chapter >= fz_count_chapters(ctx, d->doc))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the book has no chapter %d", chapter);
        /* Counted first, so a chapter MuPDF cannot lay out leaves the one
         * laid out before it in place. */
        int n = fz_count_chapter_pages(ctx, d->doc, chapter);
        d->only_chapter = chapter;
        *pages = n;
    }
    fz_catch(ctx)
    {
        put_err(ctx, err);
        rc = -1;
    }
    return rc;
}

void mu_whole_book(mu_doc* d) { d->only_chapter = -1; }

int mu_chapter_count(mu_engine* e, mu_doc* d, int* chapters, char* err)
{
    fz_context* ctx = e->ctx;
    int rc = 0;
    fz_try(ctx)
    {
        use_doc_css(ctx, d);
        *chapters = fz_count_chapters(ctx, d->doc);
    }
    fz_catch(ctx)
    {
        put_err(ctx, err);
        rc = -1;
    }
    return rc;
}

int mu_count_pages(mu_engine* e, mu_doc* d, int* pages, char* err)
{
    fz_context* ctx = e->ctx;
    int rc = 0;
    fz_try(ctx)
    {
        use_doc_css(ctx, d);
        if (d->only_chapter >= 0)
            *pages = fz_count_chapter_pages(ctx, d->doc, d->only_chapter);
        else
            *pages = fz_count_pages(ctx, d->doc);
    }
    fz_catch(ctx)
    {
        put_err(ctx, err);
        rc = -1;
    }
    return rc;
}

int mu_page_location(mu_engine* e, mu_doc* d, int page, int* chapter, int* page_in_chapter, char* err)
{
    fz_context* ctx = e->ctx;
    int rc = 0;
    fz_try(ctx)
    {
        use_doc_css(ctx, d);
        if (d->only_chapter >= 0) {
            if (page < 0 || page >= fz_count_chapter_pages(ctx, d->doc, d->only_chapter))
                fz_throw(ctx, FZ_ERROR_GENERIC, "page %d is not in the chapter laid out", page);
            *chapter = d->only_chapter;
            *page_in_chapter = page;
        } else {
            fz_location loc = fz_location_from_page_number(ctx, d->doc, page);
            *chapter = loc.chapter;
            *page_in_chapter = loc.page;
        }
    }
    fz_catch(ctx)
    {
        put_err(ctx, err);
        rc = -1;
    }
    return rc;
}

int mu_chapter_pages(mu_engine* e, mu_doc* d, int chapter, int* pages, char* err)
{
    fz_context* ctx = e->ctx;
    int rc = 0;
    fz_try(ctx)
    {
        use_doc_css(ctx, d);
        *pages = fz_count_chapter_pages(ctx, d->doc, chapter);
    }
    fz_catch(ctx)
    {
        put_err(ctx, err);
        rc = -1;
    }
    return rc;
}

int mu_page_from_location(mu_engine* e, mu_doc* d, int chapter, int page_in_chapter, int* page, char* err)
{
    fz_context* ctx = e->ctx;
    int rc = 0;
    fz_try(ctx)
    {
        use_doc_css(ctx, d);
        if (d->only_chapter >= 0) {
            if (chapter != d->only_chapter)
                fz_throw(ctx, FZ_ERROR_GENERIC, "chapter %d is not the one laid out", chapter);
            *page = page_in_chapter;
        } else {
            *page = fz_page_number_from_location(ctx, d->doc, fz_make_location(chapter, page_in_chapter));
        }
    }
    fz_catch(ctx)
    {
        put_err(ctx, err);
        rc = -1;
    }
    return rc;
}

int mu_page_bounds(mu_engine* e, mu_doc* d, int page, float* w, float* h, char* err)
{
    fz_context* ctx = e->ctx;
    fz_page* volatile pg = NULL;
    int rc = 0;
    fz_try(ctx)
    {
        use_doc_css(ctx, d);
        pg = load_page(ctx, d, page);
        fz_rect r = fz_bound_page(ctx, pg);
        *w = r.x1 - r.x0;
        *h = r.y1 - r.y0;
    }
    fz_always(ctx) fz_drop_page(ctx, pg);
    fz_catch(ctx)
    {
        put_err(ctx, err);
        rc = -1;
    }
    return rc;
}

int mu_render(mu_engine* e, mu_doc* d, int page, float scale, float dx, float dy, unsigned char* buf, int w,
              int h, int pitch, char* err)
{
    fz_context* ctx = e->ctx;
    fz_page* volatile pg = NULL;
    fz_pixmap* volatile pix = NULL;
    fz_device* volatile dev = NULL;
    int rc = 0;
    fz_try(ctx)
    {
        use_doc_css(ctx, d);
        pg = load_page(ctx, d, page);
        pix = fz_new_pixmap_with_data(ctx, fz_device_gray(ctx), w, h, NULL, 0, pitch, buf);
        fz_rect r = fz_bound_page(ctx, pg);
        fz_matrix ctm = fz_make_matrix(scale, 0, 0, scale, dx - r.x0 * scale, dy - r.y0 * scale);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        fz_run_page(ctx, pg, dev, ctm, NULL);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
        fz_drop_page(ctx, pg);
    }
    fz_catch(ctx)
    {
        put_err(ctx, err);
        rc = -1;
    }
    return rc;
}

static int is_blank(int c)
{
    return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20 || c == 0xA0 || c == 0xFEFF || c == 0x200B;
}

static unsigned char* grey_of_image(fz_context* ctx, fz_image* img, int* w, int* h)
{
    /* Called inside the caller's fz_try. */
    unsigned char* volatile out = NULL;
    fz_pixmap* volatile pix = NULL;
    fz_pixmap* volatile grey = NULL;
    fz_var(out);
    fz_try(ctx)
    {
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
    fz_always(ctx)
    {
        fz_drop_pixmap(ctx, grey);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx)
    {
        free(out);
        fz_rethrow(ctx);
    }
    return out;
}

int mu_page_facts_of(mu_engine* e, mu_doc* d, int page, int want_first_image, mu_page_facts* out, char* err)
{
    fz_context* ctx = e->ctx;
    fz_page* volatile pg = NULL;
    fz_stext_page* volatile st = NULL;
    memset(out, 0, sizeof *out);
    int rc = 0;
    fz_try(ctx)
    {
        use_doc_css(ctx, d);
        pg = load_page(ctx, d, page);
        fz_stext_options opts;
        memset(&opts, 0, sizeof opts);
        opts.flags = FZ_STEXT_PRESERVE_IMAGES;
        st = fz_new_stext_page_from_page(ctx, pg, &opts);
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
                if (out->images == 0 && want_first_image)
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
    fz_always(ctx)
    {
        fz_drop_stext_page(ctx, st);
        fz_drop_page(ctx, pg);
    }
    fz_catch(ctx)
    {
        free(out->image_rects);
        free(out->first_image);
        memset(out, 0, sizeof *out);
        put_err(ctx, err);
        rc = -1;
    }
    return rc;
}

/* A device that keeps only the boxes of the pictures drawn, as the text
 * device keeps its picture blocks: the unit square through the picture's
 * matrix, for pictures drawn at half opacity or more. */
typedef struct image_box_device {
    fz_device super;
    mu_rect* rects;
    int count, room;
} image_box_device;

static void image_box(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, float alpha,
                      fz_color_params params)
{
    (void)img, (void)params;
    image_box_device* d = (image_box_device*)dev;
    if (alpha < 0.5f) return;
    if (d->count == d->room) {
        int room = d->room ? 2 * d->room : 8;
        mu_rect* grown = realloc(d->rects, (size_t)room * sizeof *grown);
        if (!grown) fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
        d->rects = grown;
        d->room = room;
    }
    fz_rect r = fz_transform_rect(fz_unit_rect, ctm);
    d->rects[d->count++] = (mu_rect){r.x0, r.y0, r.x1, r.y1};
}

static void image_mask_box(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, fz_colorspace* cs,
                           const float* color, float alpha, fz_color_params params)
{
    (void)cs, (void)color;
    image_box(ctx, dev, img, ctm, alpha, params);
}

int mu_page_image_rects(mu_engine* e, mu_doc* d, int page, mu_rect** out, int* count, char* err)
{
    fz_context* ctx = e->ctx;
    fz_page* volatile pg = NULL;
    image_box_device* volatile dev = NULL;
    *out = NULL;
    *count = 0;
    int rc = 0;
    fz_try(ctx)
    {
        use_doc_css(ctx, d);
        pg = load_page(ctx, d, page);
        dev = fz_new_derived_device(ctx, image_box_device);
        dev->super.fill_image = image_box;
        dev->super.fill_image_mask = image_mask_box;
        fz_run_page(ctx, pg, &dev->super, fz_identity, NULL);
        fz_close_device(ctx, &dev->super);
        *out = dev->rects;
        *count = dev->count;
        dev->rects = NULL;
    }
    fz_always(ctx)
    {
        if (dev) free(dev->rects);
        fz_drop_device(ctx, &dev->super);
        fz_drop_page(ctx, pg);
    }
    fz_catch(ctx)
    {
        free(*out);
        *out = NULL;
        *count = 0;
        put_err(ctx, err);
        rc = -1;
    }
    return rc;
}

int mu_page_chars(mu_engine* e, mu_doc* d, int page, mu_char** out, int* count, char* err)
{
    fz_context* ctx = e->ctx;
    fz_page* volatile pg = NULL;
    fz_stext_page* volatile st = NULL;
    mu_char* volatile chars = NULL;
    int rc = 0;
    *out = NULL;
    *count = 0;
    fz_try(ctx)
    {
        use_doc_css(ctx, d);
        pg = load_page(ctx, d, page);
        fz_stext_options opts;
        memset(&opts, 0, sizeof opts);
        opts.flags = FZ_STEXT_PRESERVE_IMAGES | FZ_STEXT_INHIBIT_SPACES;
        st = fz_new_stext_page_from_page(ctx, pg, &opts);
        int n = 0;
        for (fz_stext_block* b = st->first_block; b; b = b->next) {
            if (b->type == FZ_STEXT_BLOCK_IMAGE) {
                n++;
                continue;
            }
            for (fz_stext_line* l = b->u.t.first_line; l; l = l->next)
                for (fz_stext_char* c = l->first_char; c; c = c->next) n++;
        }
        chars = malloc(sizeof(mu_char) * (size_t)(n ? n : 1));
        if (!chars) fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
        int k = 0;
        for (fz_stext_block* b = st->first_block; b; b = b->next) {
            if (b->type == FZ_STEXT_BLOCK_IMAGE) {
                mu_char m = {0xFFFC, b->bbox.x0, b->bbox.y0, b->bbox.x1, b->bbox.y1};
                chars[k++] = m;
                continue;
            }
            for (fz_stext_line* l = b->u.t.first_line; l; l = l->next)
                for (fz_stext_char* c = l->first_char; c; c = c->next) {
                    if (c->c == ' ' || c->c == '\t' || c->c == '\n' || c->c == '\r') continue;
                    fz_rect r = fz_rect_from_quad(c->quad);
                    mu_char m = {c->c, r.x0, r.y0, r.x1, r.y1};
                    chars[k++] = m;
                }
        }
        *count = k;
    }
    fz_always(ctx)
    {
        fz_drop_stext_page(ctx, st);
        fz_drop_page(ctx, pg);
    }
    fz_catch(ctx)
    {
        free(chars);
        chars = NULL;
        put_err(ctx, err);
        rc = -1;
    }
    *out = chars;
    return rc;
}

int mu_page_text(mu_engine* e, mu_doc* d, int page, mu_char** out, int* count, char* err)
{
    fz_context* ctx = e->ctx;
    fz_page* volatile pg = NULL;
    fz_stext_page* volatile st = NULL;
    mu_char* volatile chars = NULL;
    int rc = 0;
    *out = NULL;
    *count = 0;
    fz_try(ctx)
    {
        use_doc_css(ctx, d);
        pg = load_page(ctx, d, page);
        fz_stext_options opts;
        memset(&opts, 0, sizeof opts);
        opts.flags = FZ_STEXT_PRESERVE_IMAGES;
        st = fz_new_stext_page_from_page(ctx, pg, &opts);
        int n = 0;
        for (fz_stext_block* b = st->first_block; b; b = b->next) {
            n += 1;
            if (b->type == FZ_STEXT_BLOCK_IMAGE) continue;
            for (fz_stext_line* l = b->u.t.first_line; l; l = l->next) {
                n += 1;
                for (fz_stext_char* c = l->first_char; c; c = c->next) n++;
            }
        }
        chars = malloc(sizeof(mu_char) * (size_t)(n ? n : 1));
        if (!chars) fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
        int k = 0;
        for (fz_stext_block* b = st->first_block; b; b = b->next) {
            if (b->type == FZ_STEXT_BLOCK_IMAGE) {
                mu_char m = {0xFFFC, b->bbox.x0, b->bbox.y0, b->bbox.x1, b->bbox.y1};
                chars[k++] = m;
                continue;
            }
            for (fz_stext_line* l = b->u.t.first_line; l; l = l->next) {
                for (fz_stext_char* c = l->first_char; c; c = c->next) {
                    fz_rect r = fz_rect_from_quad(c->quad);
                    mu_char m = {c->c, r.x0, r.y0, r.x1, r.y1};
                    chars[k++] = m;
                }
                mu_char nl = {'\n', 0, 0, 0, 0};
                chars[k++] = nl;
            }
            mu_char ps = {0x2029, 0, 0, 0, 0};
            chars[k++] = ps;
        }
        *count = k;
    }
    fz_always(ctx)
    {
        fz_drop_stext_page(ctx, st);
        fz_drop_page(ctx, pg);
    }
    fz_catch(ctx)
    {
        free(chars);
        chars = NULL;
        put_err(ctx, err);
        rc = -1;
    }
    *out = chars;
    return rc;
}

int mu_png_from_argb(mu_engine* e, const unsigned int* pixels, int w, int h, unsigned char** out, size_t* len,
                     char* err)
{
    fz_context* ctx = e->ctx;
    fz_pixmap* volatile pix = NULL;
    fz_buffer* volatile buf = NULL;
    int rc = 0;
    *out = NULL;
    *len = 0;
    fz_try(ctx)
    {
        pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), w, h, NULL, 1);
        for (int y = 0; y < h; y++) {
            unsigned char* row = pix->samples + (size_t)y * pix->stride;
            for (int x = 0; x < w; x++) {
                unsigned int v = pixels[(size_t)y * w + x];
                unsigned a = 255 - (v >> 24);
                /* MuPDF keeps colours multiplied by alpha. */
                row[4 * x] = (unsigned char)(((v >> 16) & 0xFF) * a / 255);
                row[4 * x + 1] = (unsigned char)(((v >> 8) & 0xFF) * a / 255);
                row[4 * x + 2] = (unsigned char)((v & 0xFF) * a / 255);
                row[4 * x + 3] = (unsigned char)a;
            }
        }
        buf = fz_new_buffer_from_pixmap_as_png(ctx, pix, fz_default_color_params);
        unsigned char* data;
        size_t n = fz_buffer_storage(ctx, buf, &data);
        *out = malloc(n ? n : 1);
        if (!*out) fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
        memcpy(*out, data, n);
        *len = n;
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, buf);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx)
    {
        put_err(ctx, err);
        rc = -1;
    }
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

static void* mu_watch_run(void* arg)
{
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

int mu_svg_png(mu_engine* e, const unsigned char* bytes, size_t len, int max_side, long max_area, int ms,
               unsigned char** out, size_t* out_len, char* err)
{
    fz_context* ctx = e->ctx;
    fz_buffer* volatile src = NULL;
    fz_display_list* volatile list = NULL;
    fz_pixmap* volatile pix = NULL;
    fz_device* volatile dev = NULL;
    fz_buffer* volatile png = NULL;
    fz_cookie cookie;
    memset(&cookie, 0, sizeof cookie);
    struct mu_watch watch;
    memset(&watch, 0, sizeof watch);
    watch.cookie = &cookie;
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_mutex_init(&watch.lock, NULL);
    pthread_cond_init(&watch.wake, &attr);
    pthread_condattr_destroy(&attr);
    volatile int watching = 0;
    volatile int rc = 0;
    *out = NULL;
    *out_len = 0;
    fz_try(ctx)
    {
        float w = 0, h = 0;
        src = fz_new_buffer_from_copied_data(ctx, bytes, len);
        list = fz_new_display_list_from_svg(ctx, src, "", NULL, &w, &h);
        int iw = (int)(w + 0.5f), ih = (int)(h + 0.5f);
        if (iw < 1) iw = 1;
        if (ih < 1) ih = 1;
        if (!(w < (float)max_side + 1) || !(h < (float)max_side + 1) || iw > max_side || ih > max_side ||
            (long)iw * (long)ih > max_area)
            fz_throw(ctx, FZ_ERROR_GENERIC, "the picture is too large");
        pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), iw, ih, NULL, 1);
        fz_clear_pixmap(ctx, pix);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        clock_gettime(CLOCK_MONOTONIC, &watch.until);
        watch.until.tv_sec += ms / 1000;
        watch.until.tv_nsec += (long)(ms % 1000) * 1000000L;
        if (watch.until.tv_nsec >= 1000000000L) {
            watch.until.tv_sec += 1;
            watch.until.tv_nsec -= 1000000000L;
        }
        if (pthread_create(&watch.thread, NULL, mu_watch_run, &watch) != 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot watch the drawing's time");
        watching = 1;
        fz_run_display_list(ctx, list, dev, fz_identity, fz_infinite_rect, &cookie);
        fz_close_device(ctx, dev);
        if (cookie.abort) fz_throw(ctx, FZ_ERROR_GENERIC, "the picture took too long to draw");
        png = fz_new_buffer_from_pixmap_as_png(ctx, pix, fz_default_color_params);
        unsigned char* data;
        size_t n = fz_buffer_storage(ctx, png, &data);
        *out = malloc(n ? n : 1);
        if (!*out) fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
        memcpy(*out, data, n);
        *out_len = n;
    }
    fz_always(ctx)
    {
        if (watching) {
            pthread_mutex_lock(&watch.lock);
            watch.stopped = 1;
            pthread_cond_signal(&watch.wake);
            pthread_mutex_unlock(&watch.lock);
            pthread_join(watch.thread, NULL);
        }
        fz_drop_buffer(ctx, png);
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
        fz_drop_display_list(ctx, list);
        fz_drop_buffer(ctx, src);
    }
    fz_catch(ctx)
    {
        put_err(ctx, err);
        rc = -1;
    }
    pthread_cond_destroy(&watch.wake);
    pthread_mutex_destroy(&watch.lock);
    return rc;
}

int mu_decode_grey(mu_engine* e, const unsigned char* bytes, size_t len, unsigned char** pixels, int* w, int* h,
                   char* err)
{
    fz_context* ctx = e->ctx;
    fz_buffer* volatile buf = NULL;
    fz_image* volatile img = NULL;
    int rc = 0;
    *pixels = NULL;
    fz_try(ctx)
    {
        buf = fz_new_buffer_from_shared_data(ctx, bytes, len);
        img = fz_new_image_from_buffer(ctx, buf);
        *pixels = grey_of_image(ctx, img, w, h);
    }
    fz_always(ctx)
    {
        fz_drop_image(ctx, img);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx)
    {
        put_err(ctx, err);
        rc = -1;
    }
    return rc;
}

int mu_image_size(mu_engine* e, const unsigned char* bytes, size_t len, int* w, int* h, char* err)
{
    fz_context* ctx = e->ctx;
    fz_buffer* volatile buf = NULL;
    fz_image* volatile img = NULL;
    int rc = 0;
    fz_try(ctx)
    {
        buf = fz_new_buffer_from_shared_data(ctx, bytes, len);
        img = fz_new_image_from_buffer(ctx, buf);
        *w = img->w;
        *h = img->h;
    }
    fz_always(ctx)
    {
        fz_drop_image(ctx, img);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx)
    {
        put_err(ctx, err);
        rc = -1;
    }
    return rc;
}

int mu_scale_grey(mu_engine* e, const unsigned char* src, int sw, int sh, int dw, int dh, unsigned char** out,
                  char* err)
{
    fz_context* ctx = e->ctx;
    fz_pixmap* volatile pix = NULL;
    fz_pixmap* volatile dst = NULL;
    fz_image* volatile img = NULL;
    fz_device* volatile dev = NULL;
    unsigned char* volatile res = NULL;
    int rc = 0;
    *out = NULL;
    fz_try(ctx)
    {
        /* Drawn through MuPDF's draw device, whose image scaling is smooth. */
        pix = fz_new_pixmap(ctx, fz_device_gray(ctx), sw, sh, NULL, 0);
        for (int y = 0; y < sh; y++) memcpy(pix->samples + (size_t)y * pix->stride, src + (size_t)y * sw, sw);
        img = fz_new_image_from_pixmap(ctx, pix, NULL);
        res = malloc((size_t)dw * (size_t)dh);
        if (!res) fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
        memset(res, 255, (size_t)dw * (size_t)dh);
        dst = fz_new_pixmap_with_data(ctx, fz_device_gray(ctx), dw, dh, NULL, 0, dw, res);
        dev = fz_new_draw_device(ctx, fz_identity, dst);
        fz_fill_image(ctx, dev, img, fz_make_matrix((float)dw, 0, 0, (float)dh, 0, 0), 1, fz_default_color_params);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, dst);
        fz_drop_image(ctx, img);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx)
    {
        free(res);
        res = NULL;
        put_err(ctx, err);
        rc = -1;
    }
    *out = res;
    return rc;
}

int mu_metadata(mu_engine* e, mu_doc* d, const char* key, char* buf, int size)
{
    volatile int r = -1;
    fz_try(e->ctx) r = fz_lookup_metadata(e->ctx, d->doc, key, buf, size);
    fz_catch(e->ctx) r = -1;
    return r < 0 ? -1 : 0;
}

int mu_archive_open(mu_engine* e, const char* path, mu_archive** out, char* err)
{
    fz_context* ctx = e->ctx;
    *out = NULL;
    mu_archive* a = calloc(1, sizeof *a);
    if (!a) {
        put_text(err, "out of memory");
        return -1;
    }
    int rc = 0;
    fz_try(ctx) a->arch = fz_open_archive(ctx, path);
    fz_catch(ctx)
    {
        put_err(ctx, err);
        rc = -1;
    }
    if (rc) {
        free(a);
        return rc;
    }
    *out = a;
    return 0;
}

/* Inside MuPDF's HTML layer, not among its public headers. */
fz_archive* fz_extract_html_from_mobi(fz_context* ctx, fz_buffer* mobi);

int mu_mobi_open(mu_engine* e, const unsigned char* bytes, size_t len, mu_archive** out, char* err)
{
    fz_context* ctx = e->ctx;
    *out = NULL;
    mu_archive* a = calloc(1, sizeof *a);
    if (!a) {
        put_text(err, "out of memory");
        return -1;
    }
    fz_buffer* volatile buf = NULL;
    int rc = 0;
    fz_try(ctx)
    {
        buf = fz_new_buffer_from_copied_data(ctx, bytes, len);
        a->arch = fz_extract_html_from_mobi(ctx, buf);
    }
    fz_always(ctx) fz_drop_buffer(ctx, buf);
    fz_catch(ctx)
    {
        put_err(ctx, err);
        rc = -1;
    }
    if (rc) {
        free(a);
        return rc;
    }
    *out = a;
    return 0;
}

void mu_archive_drop(mu_engine* e, mu_archive* a)
{
    if (!a) return;
    fz_drop_archive(e->ctx, a->arch);
    free(a);
}

int mu_archive_count(mu_engine* e, mu_archive* a, int* count, char* err)
{
    int rc = 0;
    fz_try(e->ctx) * count = fz_count_archive_entries(e->ctx, a->arch);
    fz_catch(e->ctx)
    {
        put_err(e->ctx, err);
        rc = -1;
    }
    return rc;
}

int mu_archive_name(mu_engine* e, mu_archive* a, int i, char* buf, size_t size, char* err)
{
    int rc = 0;
    fz_try(e->ctx)
    {
        const char* name = fz_list_archive_entry(e->ctx, a->arch, i);
        if (!name) fz_throw(e->ctx, FZ_ERROR_GENERIC, "no entry %d", i);
        strncpy(buf, name, size - 1);
        buf[size - 1] = 0;
    }
    fz_catch(e->ctx)
    {
        put_err(e->ctx, err);
        rc = -1;
    }
    return rc;
}

static int archive_read(mu_engine* e, mu_archive* a, const char* name, int look_up, unsigned char** bytes,
                        size_t* len, char* err)
{
    fz_context* ctx = e->ctx;
    fz_buffer* volatile buf = NULL;
    int rc = 0;
    *bytes = NULL;
    *len = 0;
    fz_try(ctx)
    {
        if (look_up && !fz_has_archive_entry(ctx, a->arch, name)) fz_throw(ctx, FZ_ERROR_GENERIC, "no entry %s", name);
        buf = fz_read_archive_entry(ctx, a->arch, name);
        unsigned char* data;
        size_t n = fz_buffer_storage(ctx, buf, &data);
        *bytes = malloc(n ? n : 1);
        if (!*bytes) fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
        if (n) memcpy(*bytes, data, n);
        *len = n;
    }
    fz_always(ctx) fz_drop_buffer(ctx, buf);
    fz_catch(ctx)
    {
        put_err(ctx, err);
        rc = -1;
    }
    return rc;
}

int mu_archive_read(mu_engine* e, mu_archive* a, const char* name, unsigned char** bytes, size_t* len, char* err)
{
    return archive_read(e, a, name, 1, bytes, len, err);
}

int mu_archive_read_listed(mu_engine* e, mu_archive* a, const char* name, unsigned char** bytes, size_t* len,
                           char* err)
{
    return archive_read(e, a, name, 0, bytes, len, err);
}

int mu_zip_new(mu_engine* e, mu_zip** out, char* err)
{
    fz_context* ctx = e->ctx;
    *out = NULL;
    mu_zip* z = calloc(1, sizeof *z);
    if (!z) {
        put_text(err, "out of memory");
        return -1;
    }
    fz_output* volatile o = NULL;
    int rc = 0;
    fz_try(ctx)
    {
        z->buf = fz_new_buffer(ctx, 1 << 20);
        o = fz_new_output_with_buffer(ctx, z->buf);
        fz_output* taken = o;
        o = NULL; /* the writer owns it from here, even when it fails */
        z->zip = fz_new_zip_writer_with_output(ctx, taken);
    }
    fz_catch(ctx)
    {
        fz_drop_output(ctx, o);
        fz_drop_buffer(ctx, z->buf);
        put_err(ctx, err);
        rc = -1;
    }
    if (rc) {
        free(z);
        return rc;
    }
    *out = z;
    return 0;
}

int mu_zip_add(mu_engine* e, mu_zip* z, const char* name, const unsigned char* bytes, size_t len, char* err)
{
    fz_context* ctx = e->ctx;
    fz_buffer* volatile b = NULL;
    int rc = 0;
    fz_try(ctx)
    {
        b = fz_new_buffer_from_shared_data(ctx, bytes, len);
        fz_write_zip_entry(ctx, z->zip, name, b, 0);
    }
    fz_always(ctx) fz_drop_buffer(ctx, b);
    fz_catch(ctx)
    {
        put_err(ctx, err);
        rc = -1;
    }
    return rc;
}

int mu_zip_finish(mu_engine* e, mu_zip* z, const unsigned char** bytes, size_t* len, char* err)
{
    fz_context* ctx = e->ctx;
    int rc = 0;
    fz_try(ctx)
    {
        if (!z->finished) {
            fz_close_zip_writer(ctx, z->zip);
            z->finished = 1;
        }
        unsigned char* data;
        *len = fz_buffer_storage(ctx, z->buf, &data);
        *bytes = data;
    }
    fz_catch(ctx)
    {
        put_err(ctx, err);
        rc = -1;
    }
    return rc;
}

void mu_zip_drop(mu_engine* e, mu_zip* z)
{
    if (!z) return;
    fz_drop_zip_writer(e->ctx, z->zip);
    fz_drop_buffer(e->ctx, z->buf);
    free(z);
}
