/* The tee device: one run of a page handed to two devices. */
#include "mu_tee.h"

/* Gives the matrix the second device is to draw with. fz_concat applies its left matrix first, so
   a point goes through ctm into the first device's space and then through back. With ctm scaling
   by 2 and back by 0.5, the first device draws at double size and the second at the original size.
   While moved is 0, back is not read at all. */
static fz_matrix two_ctm(const tee_device* t, fz_matrix ctm) { return t->moved ? fz_concat(ctm, t->back) : ctm; }

/* The same move for rectangles already in the first device's space. fz_transform_rect gives the
   upright box around the moved corners, so if back turns the page by an odd angle the second's
   rectangle is larger than the turned one, never smaller. */
static fz_rect two_rect(const tee_device* t, fz_rect r) { return t->moved ? fz_transform_rect(r, t->back) : r; }

static void tee_fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm,
                          fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
    /* The cast holds because super is the first member of tee_device, so both pointers have the
       same address. Each callback here depends on it. */
    tee_device* t = (tee_device*)dev;
    /* The first device is called before the second. If this call throws, the error leaves the
       callback and the second device is not given the path. */
    fz_fill_path(ctx, t->one, path, even_odd, ctm, cs, color, alpha, cp);
    fz_fill_path(ctx, t->two, path, even_odd, two_ctm(t, ctm), cs, color, alpha, cp);
}

static void tee_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                            fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
    tee_device* t = (tee_device*)dev;
    fz_stroke_path(ctx, t->one, path, stroke, ctm, cs, color, alpha, cp);
    /* The stroke state goes to both unchanged, since its line width is scaled by the matrix: a
       width of 2 under a ctm scaling by 3 is 6 for the first, and 2 again for the second when back
       scales by a third. */
    fz_stroke_path(ctx, t->two, path, stroke, two_ctm(t, ctm), cs, color, alpha, cp);
}

static void tee_clip_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm,
                          fz_rect scissor) {
    tee_device* t = (tee_device*)dev;
    fz_clip_path(ctx, t->one, path, even_odd, ctm, scissor);
    /* The path is still in its own coordinates and needs only the matrix, while the scissor is
       already in device space and has to be moved by itself. */
    fz_clip_path(ctx, t->two, path, even_odd, two_ctm(t, ctm), two_rect(t, scissor));
}

static void tee_clip_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                                 fz_matrix ctm, fz_rect scissor) {
    tee_device* t = (tee_device*)dev;
    fz_clip_stroke_path(ctx, t->one, path, stroke, ctm, scissor);
    /* As with a plain clip, each device now holds one more clip, which one tee_pop_clip takes off
       both. */
    fz_clip_stroke_path(ctx, t->two, path, stroke, two_ctm(t, ctm), two_rect(t, scissor));
}

static void tee_fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                          const float* color, float alpha, fz_color_params cp) {
    tee_device* t = (tee_device*)dev;
    fz_fill_text(ctx, t->one, text, ctm, cs, color, alpha, cp);
    /* The glyph positions inside text are shared and are not rewritten; the matrix alone decides
       in which space the second device sees the characters. */
    fz_fill_text(ctx, t->two, text, two_ctm(t, ctm), cs, color, alpha, cp);
}

static void tee_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                            fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
    tee_device* t = (tee_device*)dev;
    fz_stroke_text(ctx, t->one, text, stroke, ctm, cs, color, alpha, cp);
    fz_stroke_text(ctx, t->two, text, stroke, two_ctm(t, ctm), cs, color, alpha, cp);
}

static void tee_clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor) {
    tee_device* t = (tee_device*)dev;
    fz_clip_text(ctx, t->one, text, ctm, scissor);
    fz_clip_text(ctx, t->two, text, two_ctm(t, ctm), two_rect(t, scissor));
}

static void tee_clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                                 fz_matrix ctm, fz_rect scissor) {
    tee_device* t = (tee_device*)dev;
    fz_clip_stroke_text(ctx, t->one, text, stroke, ctm, scissor);
    fz_clip_stroke_text(ctx, t->two, text, stroke, two_ctm(t, ctm), two_rect(t, scissor));
}

/* Text that is on the page but not painted, such as an invisible layer over a scan. It is passed
   on because a device that collects characters still needs it. */
static void tee_ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
    tee_device* t = (tee_device*)dev;
    fz_ignore_text(ctx, t->one, text, ctm);
    fz_ignore_text(ctx, t->two, text, two_ctm(t, ctm));
}

static void tee_fill_shade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha,
                           fz_color_params cp) {
    tee_device* t = (tee_device*)dev;
    fz_fill_shade(ctx, t->one, shade, ctm, alpha, cp);
    fz_fill_shade(ctx, t->two, shade, two_ctm(t, ctm), alpha, cp);
}

static void tee_fill_image(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, float alpha,
                           fz_color_params cp) {
    tee_device* t = (tee_device*)dev;
    fz_fill_image(ctx, t->one, img, ctm, alpha, cp);
    /* An image fills the unit square mapped by its matrix, so moving the matrix moves and sizes
       the picture: 200 wide for the first is 100 for the second when back scales by 0.5. */
    fz_fill_image(ctx, t->two, img, two_ctm(t, ctm), alpha, cp);
}

static void tee_fill_image_mask(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, fz_colorspace* cs,
                                const float* color, float alpha, fz_color_params cp) {
    tee_device* t = (tee_device*)dev;
    fz_fill_image_mask(ctx, t->one, img, ctm, cs, color, alpha, cp);
    fz_fill_image_mask(ctx, t->two, img, two_ctm(t, ctm), cs, color, alpha, cp);
}

static void tee_clip_image_mask(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, fz_rect scissor) {
    tee_device* t = (tee_device*)dev;
    fz_clip_image_mask(ctx, t->one, img, ctm, scissor);
    /* Here the image's shape becomes a clip, so this call too must be matched by a pop on both
       devices. */
    fz_clip_image_mask(ctx, t->two, img, two_ctm(t, ctm), two_rect(t, scissor));
}

/* Takes no geometry, but must reach both: a pop given to one alone would leave the other clipping
   whatever is drawn afterwards. */
static void tee_pop_clip(fz_context* ctx, fz_device* dev) {
    tee_device* t = (tee_device*)dev;
    fz_pop_clip(ctx, t->one);
    fz_pop_clip(ctx, t->two);
}

static void tee_begin_mask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs,
                           const float* bc, fz_color_params cp) {
    tee_device* t = (tee_device*)dev;
    fz_begin_mask(ctx, t->one, area, luminosity, cs, bc, cp);
    /* Only the area has a place on the page; the backdrop colour bc and the luminosity flag mean
       the same in either space. */
    fz_begin_mask(ctx, t->two, two_rect(t, area), luminosity, cs, bc, cp);
}

/* Ends the drawing of the mask, which then acts as a clip on what follows until tee_pop_clip
   removes it. */
static void tee_end_mask(fz_context* ctx, fz_device* dev) {
    tee_device* t = (tee_device*)dev;
    fz_end_mask(ctx, t->one);
    fz_end_mask(ctx, t->two);
}

static void tee_begin_group(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated,
                            int knockout, int blendmode, float alpha) {
    tee_device* t = (tee_device*)dev;
    fz_begin_group(ctx, t->one, area, cs, isolated, knockout, blendmode, alpha);
    /* Blend mode, alpha and the group's colour space have no position, so they pass unchanged. */
    fz_begin_group(ctx, t->two, two_rect(t, area), cs, isolated, knockout, blendmode, alpha);
}

static void tee_end_group(fz_context* ctx, fz_device* dev) {
    tee_device* t = (tee_device*)dev;
    fz_end_group(ctx, t->one);
    fz_end_group(ctx, t->two);
}

/* A tile the first device has cached is not run again: the second is
 * given none of its contents, so it is never told it has one. */
static int tee_begin_tile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep,
                          fz_matrix ctm, int id) {
    tee_device* t = (tee_device*)dev;
    /* An id of 0 marks the tile as one that cannot be cached, and the second device's answer is
       dropped. */
    fz_begin_tile_id(ctx, t->two, two_rect(t, area), view, xstep, ystep, two_ctm(t, ctm), 0);
    /* The caller acts on this answer alone: nonzero lets it skip the tile's contents. The end call
       still comes in either case, so begin and end stay paired on both devices. */
    return fz_begin_tile_id(ctx, t->one, area, view, xstep, ystep, ctm, id);
}

static void tee_end_tile(fz_context* ctx, fz_device* dev) {
    tee_device* t = (tee_device*)dev;
    fz_end_tile(ctx, t->one);
    fz_end_tile(ctx, t->two);
}

static void tee_render_flags(fz_context* ctx, fz_device* dev, int set, int clear) {
    tee_device* t = (tee_device*)dev;
    fz_render_flags(ctx, t->one, set, clear);
    fz_render_flags(ctx, t->two, set, clear);
}

static void tee_set_default_colorspaces(fz_context* ctx, fz_device* dev, fz_default_colorspaces* cs) {
    tee_device* t = (tee_device*)dev;
    fz_set_default_colorspaces(ctx, t->one, cs);
    fz_set_default_colorspaces(ctx, t->two, cs);
}

static void tee_begin_layer(fz_context* ctx, fz_device* dev, const char* name) {
    tee_device* t = (tee_device*)dev;
    fz_begin_layer(ctx, t->one, name);
    fz_begin_layer(ctx, t->two, name);
}

static void tee_end_layer(fz_context* ctx, fz_device* dev) {
    tee_device* t = (tee_device*)dev;
    fz_end_layer(ctx, t->one);
    fz_end_layer(ctx, t->two);
}

/* Both devices must outlive the tee. No close callback is set, so closing the tee does not close
   them: the caller closes and drops each one itself. */
fz_device* mu_new_tee(fz_context* ctx, fz_device* one, fz_device* two) {
    tee_device* t = fz_new_derived_device(ctx, tee_device);
    t->one = one;
    t->two = two;
    /* A new tee gives both devices the same geometry. To move the second's calls, the caller sets
       back and moved itself before the page is run. */
    t->moved = 0;
    t->back = fz_identity;
    /* A hint set on either device holds for the whole run, as there is only one: 1 and 4 give 5.
       They are copied once here, so a later change to one's or two's hints does not reach the tee. */
    t->super.hints = one->hints | two->hints;
    /* MuPDF skips a callback left null without an error, so an operation missing from this list
       would be lost to both devices. */
    t->super.fill_path = tee_fill_path;
    t->super.stroke_path = tee_stroke_path;
    t->super.clip_path = tee_clip_path;
    t->super.clip_stroke_path = tee_clip_stroke_path;
    t->super.fill_text = tee_fill_text;
    t->super.stroke_text = tee_stroke_text;
    t->super.clip_text = tee_clip_text;
    t->super.clip_stroke_text = tee_clip_stroke_text;
    t->super.ignore_text = tee_ignore_text;
    t->super.fill_shade = tee_fill_shade;
    t->super.fill_image = tee_fill_image;
    t->super.fill_image_mask = tee_fill_image_mask;
    t->super.clip_image_mask = tee_clip_image_mask;
    t->super.pop_clip = tee_pop_clip;
    t->super.begin_mask = tee_begin_mask;
    t->super.end_mask = tee_end_mask;
    t->super.begin_group = tee_begin_group;
    t->super.end_group = tee_end_group;
    t->super.begin_tile = tee_begin_tile;
    t->super.end_tile = tee_end_tile;
    t->super.render_flags = tee_render_flags;
    t->super.set_default_colorspaces = tee_set_default_colorspaces;
    t->super.begin_layer = tee_begin_layer;
    t->super.end_layer = tee_end_layer;
    return &t->super;
}
