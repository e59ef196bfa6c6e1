/* A page's calls: its bounds, its render into the reader's pixels (with the
 * boxes of the pictures drawn, kept for the next look-up), its facts, the
 * boxes of its pictures, and its characters and text. */
#include "mu_internal.h"

#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>

#include "logical_order.h"
#include "mu_tee.h"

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
    return mu_on_page(e, d, page, page_bounds, NULL, &a, err);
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

static int is_blank(int c) {
    return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20 || c == 0xA0 || c == 0xFEFF || c == 0x200B;
}

/* How a page's characters are read (mu_page_chars): pictures kept, no
 * spaces made up between glyphs. */
#define CHARS_FLAGS (FZ_STEXT_PRESERVE_IMAGES | FZ_STEXT_INHIBIT_SPACES)

/* The text of a page as MuPDF extracts it with flags, for the calls that
 * read a page's characters; dropped by text_done. */
typedef struct text_args {
    int flags;
    fz_stext_page* st;
    void* out; /* what the call makes of it */
    int want_first_image;
    int count;
    int logical; /* a fixed page's text: read in logical order */
    /* The characters drawn as boxes (a reflowable page's, when the engine
     * is told of them). */
    int check_faces;
    int undrawn[MU_UNDRAWN_MOST];
    int undrawn_count;
} text_args;

/* A character drawn from a face that lacks it: MuPDF's fallback chain
 * ended without one that has it, and drew the face's box. Only a
 * reflowable page's: a fixed page's fonts are the file's own subsets,
 * often without a map from characters at all. */
static void note_undrawn(fz_context* ctx, const fz_stext_char* c, text_args* a) {
    if (c->c < 0x80 || !c->font || a->undrawn_count == MU_UNDRAWN_MOST) return;
    for (int i = 0; i < a->undrawn_count; i++)
        if (a->undrawn[i] == c->c) return;
    if (fz_encode_character(ctx, c->font, c->c) == 0) a->undrawn[a->undrawn_count++] = c->c;
}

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
            if (out->images == 0 && a->want_first_image && !mu_left_out(b->u.i.image))
                out->first_image = mu_grey_of_image(ctx, b->u.i.image, &out->first_w, &out->first_h);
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
    text_args a = {FZ_STEXT_PRESERVE_IMAGES, NULL, out, want_first_image, 0, 0, 0, {0}, 0};
    int rc = mu_on_page(e, d, page, page_facts, text_done, &a, err);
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
            mu_put_text(err, "out of memory");
            return -1;
        }
        memcpy(copy, d->drawn.rects, (size_t)d->drawn.count * sizeof *copy);
        *out = copy;
        *count = d->drawn.count;
        return 0;
    }
    boxes_args a = {scale, dx, dy, NULL, NULL, 0};
    int rc = mu_on_page(e, d, page, image_boxes, image_boxes_done, &a, err);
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
                if (a->check_faces) note_undrawn(ctx, c, a);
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

/* ---- the render ---- */

/* Whether a render keeps the page's characters (mu_keep_drawn_text), and
 * how often a page was run for its characters or its text alone
 * (mu_text_runs). */
static atomic_int g_keep_text = 1;
static atomic_ulong g_text_runs;

void mu_keep_drawn_text(int on) { atomic_store_explicit(&g_keep_text, on != 0, memory_order_relaxed); }

unsigned long mu_text_runs(void) { return atomic_load_explicit(&g_text_runs, memory_order_relaxed); }

/* A fixed page read once for both: one text device with the text's
 * options, from whose page both are copied. The characters' options differ
 * from the text's only in that MuPDF makes up no spaces between glyphs
 * for them (FZ_STEXT_INHIBIT_SPACES), and a made-up space changes no block,
 * line or glyph around it: the characters leave every space out, so the
 * text's page without its spaces is the characters' page. */
typedef struct both_args {
    text_args chars, text;
    fz_device* text_dev;
} both_args;

/* The text page and its device. */
static void both_open(fz_context* ctx, fz_page* pg, both_args* a) {
    fz_stext_options opts;
    memset(&opts, 0, sizeof opts);
    opts.flags = a->text.flags;
    a->text.st = fz_new_stext_page(ctx, fz_bound_page(ctx, pg));
    a->text_dev = fz_new_stext_device(ctx, a->text.st, &opts);
}

/* Both copied from the page read: the characters without its spaces and
 * breaks, the text with them. */
static void both_copy(fz_context* ctx, both_args* a) {
    fz_close_device(ctx, a->text_dev);
    copy_chars(ctx, a->text.st, 0, &a->chars);
    copy_chars(ctx, a->text.st, 1, &a->text);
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
    /* The page's characters read in the same run (with_text): the run is
     * MuPDF's text extraction's, in its own units, and the draw device
     * places what it is given in the pixels (to_pixels). */
    int with_text;
    fz_matrix to_pixels;
    fz_stext_page* st;
    fz_device* text_dev;
    fz_device* tee;
    text_args text;
    /* A fixed page's characters and text read in the same run
     * (mu_read_in_render), as fixed_read reads them. */
    int with_both;
    both_args both;
} render_args;

/* The render under way on this thread: a device call carries no room for
 * the caller's own data. */
static _Thread_local render_args* g_rendering;

static void drawn_image(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, float alpha,
                        fz_color_params params) {
    render_args* a = g_rendering;
    keep_box(ctx, &a->drawn, fz_concat(ctm, a->to_pixels), alpha);
    if (mu_left_out(img)) return;
    a->fill_image(ctx, dev, img, ctm, alpha, params);
}

static void drawn_image_mask(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, fz_colorspace* cs,
                             const float* color, float alpha, fz_color_params params) {
    render_args* a = g_rendering;
    keep_box(ctx, &a->drawn, fz_concat(ctm, a->to_pixels), alpha);
    if (mu_left_out(img)) return;
    a->fill_image_mask(ctx, dev, img, ctm, cs, color, alpha, params);
}

static void render(fz_context* ctx, fz_page* pg, void* p) {
    render_args* a = p;
    a->pix = fz_new_pixmap_with_data(ctx, fz_device_gray(ctx), a->w, a->h, NULL, 0, a->pitch, a->buf);
    fz_matrix ctm = page_ctm(ctx, pg, a->scale, a->dx, a->dy);
    a->to_pixels = a->with_text ? ctm : fz_identity;
    a->dev = fz_new_draw_device(ctx, a->to_pixels, a->pix);
    a->fill_image = a->dev->fill_image;
    a->fill_image_mask = a->dev->fill_image_mask;
    if (a->fill_image) a->dev->fill_image = drawn_image;
    if (a->fill_image_mask) a->dev->fill_image_mask = drawn_image_mask;
    g_rendering = a;
    if (a->with_text) {
        /* As fz_new_stext_page_from_page reads a page: its contents alone,
         * in its own units, with the options mu_page_chars reads with. The
         * draw device's own placement is the one the pixels had when it
         * was handed the matrix with every call. */
        fz_stext_options opts;
        memset(&opts, 0, sizeof opts);
        opts.flags = a->text.flags;
        a->st = fz_new_stext_page(ctx, fz_bound_page(ctx, pg));
        a->text_dev = fz_new_stext_device(ctx, a->st, &opts);
        a->tee = mu_new_tee(ctx, a->dev, a->text_dev);
        fz_run_page_contents(ctx, pg, a->tee, fz_identity, NULL);
        fz_run_page_annots(ctx, pg, a->dev, fz_identity, NULL);
        fz_run_page_widgets(ctx, pg, a->dev, fz_identity, NULL);
        fz_close_device(ctx, a->text_dev);
        copy_chars(ctx, a->st, 0, &a->text);
    } else if (a->with_both) {
        both_args* b = &a->both;
        both_open(ctx, pg, b);
        /* The page run as a render without runs it, in pixels, and what
         * the text device is handed taken back into the page's units: a
         * run in the page's units with the pixels' placement on the draw
         * device sets the glyphs off by a rounding on some pages. */
        a->tee = mu_new_tee(ctx, a->dev, b->text_dev);
        ((tee_device*)a->tee)->moved = 1;
        ((tee_device*)a->tee)->back = fz_invert_matrix(ctm);
        fz_run_page_contents(ctx, pg, a->tee, ctm, NULL);
        fz_run_page_annots(ctx, pg, a->dev, ctm, NULL);
        fz_run_page_widgets(ctx, pg, a->dev, ctm, NULL);
        both_copy(ctx, b);
    } else {
        fz_run_page(ctx, pg, a->dev, ctm, NULL);
    }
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
    if (a->with_text) {
        free(d->text.chars);
        d->text.kept = 1;
        d->text.pages_made = d->pages_made;
        d->text.page = a->page;
        d->text.chars = a->text.out;
        d->text.count = a->text.count;
        a->text.out = NULL;
    }
    if (a->with_both) {
        free(d->read.chars);
        free(d->read.text);
        d->read.kept = 1;
        d->read.pages_made = d->pages_made;
        d->read.page = a->page;
        d->read.chars = a->both.chars.out;
        d->read.chars_count = a->both.chars.count;
        d->read.text = a->both.text.out;
        d->read.text_count = a->both.text.count;
        a->both.chars.out = NULL;
        a->both.text.out = NULL;
    }
}

static void render_done(fz_context* ctx, void* p) {
    render_args* a = p;
    g_rendering = NULL;
    free(a->drawn.rects);
    free(a->text.out);
    fz_drop_device(ctx, a->tee);
    fz_drop_device(ctx, a->text_dev);
    fz_drop_stext_page(ctx, a->st);
    free(a->both.chars.out);
    free(a->both.text.out);
    fz_drop_device(ctx, a->both.text_dev);
    fz_drop_stext_page(ctx, a->both.text.st);
    fz_drop_device(ctx, a->dev);
    fz_drop_pixmap(ctx, a->pix);
}

int mu_render(mu_engine* e, mu_doc* d, int page, float scale, float dx, float dy, unsigned char* buf, int w, int h,
              int pitch, char* err) {
    render_args a;
    memset(&a, 0, sizeof a);
    a.d = d;
    a.page = page;
    a.scale = scale;
    a.dx = dx;
    a.dy = dy;
    a.buf = buf;
    a.w = w;
    a.h = h;
    a.pitch = pitch;
    /* A reflowable page's place and its marks are read from its
     * characters at every turn; a fixed page's are its own. */
    a.with_text = d->reflowable && page != d->text.known_page &&
                  atomic_load_explicit(&g_keep_text, memory_order_relaxed);
    a.text.flags = CHARS_FLAGS;
    a.text.check_faces = e->undrawn != NULL;
    /* A fixed page's read in the same run, once asked, where none is kept
     * already. */
    a.with_both = !d->reflowable && page == d->read.in_render_page &&
                  atomic_load_explicit(&g_keep_text, memory_order_relaxed) &&
                  !(d->read.kept && d->read.pages_made == d->pages_made && d->read.page == page);
    d->read.in_render_page = -1;
    a.both.chars.logical = 1;
    a.both.text.flags = FZ_STEXT_PRESERVE_IMAGES;
    a.both.text.logical = 1;
    /* Whatever was kept is not this render's until it has drawn whole. */
    d->drawn.kept = 0;
    d->text.kept = 0;
    if (a.with_both) d->read.kept = 0;
    int rc = mu_on_page(e, d, page, render, render_done, &a, err);
    if (rc == 0 && a.text.undrawn_count > 0) e->undrawn(e->user, a.text.undrawn, a.text.undrawn_count);
    return rc;
}

int mu_render_kept_text(const mu_doc* d) { return d->text.kept; }

void mu_text_known(mu_doc* d, int page) { d->text.known_page = page; }

void mu_read_in_render(mu_doc* d, int page) { d->read.in_render_page = page; }

static void page_chars(fz_context* ctx, fz_page* pg, void* p) { copy_chars(ctx, page_text_of(ctx, pg, p), 0, p); }

static void page_text(fz_context* ctx, fz_page* pg, void* p) { copy_chars(ctx, page_text_of(ctx, pg, p), 1, p); }

static int chars_of(mu_engine* e, mu_doc* d, int page, int flags, mu_page_step body, mu_char** out, int* count,
                    char* err) {
    text_args a = {flags, NULL, NULL, 0, 0, !d->reflowable, d->reflowable && e->undrawn, {0}, 0};
    int rc = mu_on_page(e, d, page, body, text_done, &a, err);
    if (rc == 0 && a.undrawn_count > 0) e->undrawn(e->user, a.undrawn, a.undrawn_count);
    if (rc) {
        free(a.out);
        a.out = NULL;
        a.count = 0;
    }
    *out = a.out;
    *count = a.count;
    return rc;
}

/* A copy of n characters for the caller (malloc'd, never null). */
static mu_char* chars_copy(const mu_char* from, int n, char* err) {
    mu_char* copy = malloc(sizeof(mu_char) * (size_t)(n > 0 ? n : 1));
    if (!copy) {
        mu_put_text(err, "out of memory");
        return NULL;
    }
    if (n > 0) memcpy(copy, from, sizeof(mu_char) * (size_t)n);
    return copy;
}

static void page_both(fz_context* ctx, fz_page* pg, void* p) {
    both_args* a = p;
    both_open(ctx, pg, a);
    fz_run_page_contents(ctx, pg, a->text_dev, fz_identity, NULL);
    both_copy(ctx, a);
}

static void both_done(fz_context* ctx, void* p) {
    both_args* a = p;
    fz_drop_device(ctx, a->text_dev);
    fz_drop_stext_page(ctx, a->text.st);
}

/* A fixed page's characters (want_text 0) or its text (1): from the pair
 * read with the other when that was this page's, else both read now and
 * kept for the other. */
static int fixed_read(mu_engine* e, mu_doc* d, int page, int want_text, mu_char** out, int* count, char* err) {
    *out = NULL;
    *count = 0;
    if (!(d->read.kept && d->read.pages_made == d->pages_made && d->read.page == page)) {
        atomic_fetch_add_explicit(&g_text_runs, 1, memory_order_relaxed);
        both_args a;
        memset(&a, 0, sizeof a);
        a.chars.logical = 1;
        a.text.flags = FZ_STEXT_PRESERVE_IMAGES;
        a.text.logical = 1;
        /* Until it is read whole, nothing kept is this page's. */
        d->read.kept = 0;
        if (mu_on_page(e, d, page, page_both, both_done, &a, err) != 0) {
            free(a.chars.out);
            free(a.text.out);
            return -1;
        }
        free(d->read.chars);
        free(d->read.text);
        d->read.kept = 1;
        d->read.pages_made = d->pages_made;
        d->read.page = page;
        d->read.chars = a.chars.out;
        d->read.chars_count = a.chars.count;
        d->read.text = a.text.out;
        d->read.text_count = a.text.count;
    }
    const int n = want_text ? d->read.text_count : d->read.chars_count;
    mu_char* copy = chars_copy(want_text ? d->read.text : d->read.chars, n, err);
    if (!copy) return -1;
    *out = copy;
    *count = n;
    return 0;
}

int mu_page_chars(mu_engine* e, mu_doc* d, int page, mu_char** out, int* count, char* err) {
    if (d->text.kept && d->text.pages_made == d->pages_made && d->text.page == page) {
        mu_char* copy = chars_copy(d->text.chars, d->text.count, err);
        if (!copy) return -1;
        *out = copy;
        *count = d->text.count;
        return 0;
    }
    if (!d->reflowable && atomic_load_explicit(&g_keep_text, memory_order_relaxed))
        return fixed_read(e, d, page, 0, out, count, err);
    atomic_fetch_add_explicit(&g_text_runs, 1, memory_order_relaxed);
    return chars_of(e, d, page, CHARS_FLAGS, page_chars, out, count, err);
}

int mu_page_text(mu_engine* e, mu_doc* d, int page, mu_char** out, int* count, char* err) {
    if (!d->reflowable && atomic_load_explicit(&g_keep_text, memory_order_relaxed))
        return fixed_read(e, d, page, 1, out, count, err);
    atomic_fetch_add_explicit(&g_text_runs, 1, memory_order_relaxed);
    return chars_of(e, d, page, FZ_STEXT_PRESERVE_IMAGES, page_text, out, count, err);
}
