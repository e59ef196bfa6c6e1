/* Pictures apart from pages: the bound every road that decodes one asks
 * (also for a page's pictures), a picture decoded to grey, scaled, sized,
 * written as PNG, and an SVG drawn under a watch on its time. */
#include "mu_internal.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <zlib.h>

/* Whether a page's picture is past the bound every decoding road asks:
 * then it is not drawn (its place stays blank) and the log says why. */
int mu_left_out(fz_image* img) {
    char why[MU_ERR_SIZE];
    if (!orvell_picture_refused(img->w, img->h, why, sizeof why)) return 0;
    orvell_picture_left_out(why);
    return 1;
}

unsigned char* mu_grey_of_image(fz_context* ctx, fz_image* img, int* w, int* h) {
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
    a->out = mu_copied(ctx, a->buf, &a->len);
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
    int rc = mu_guarded(e->ctx, png_from_argb, png_done, &a, err);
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
    if (!mu_left_out(img)) g_svg_fill_image(ctx, dev, img, ctm, alpha, params);
}

static void svg_drawn_image_mask(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, fz_colorspace* cs,
                                 const float* color, float alpha, fz_color_params params) {
    if (!mu_left_out(img)) g_svg_fill_image_mask(ctx, dev, img, ctm, cs, color, alpha, params);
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
    a->out = mu_copied(ctx, a->png, &a->out_len);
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
    int rc = mu_guarded(e->ctx, svg_png, svg_done, &a, err);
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
    a->pixels = mu_grey_of_image(ctx, a->img, a->w, a->h);
}

int mu_decode_grey(mu_engine* e, const unsigned char* bytes, size_t len, unsigned char** pixels, int* w, int* h,
                   char* err) {
    image_args a = {bytes, len, NULL, NULL, NULL, w, h};
    int rc = mu_guarded(e->ctx, decode_grey, image_done, &a, err);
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
    return mu_guarded(e->ctx, image_size, image_done, &a, err);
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
    int rc = mu_guarded(e->ctx, scale_grey, scale_done, &a, err);
    if (rc) {
        free(a.res);
        a.res = NULL;
    }
    *out = a.res;
    return rc;
}
