/* A PDF page whose drawings nest deeper than MuPDF may draw them is refused
 * before MuPDF loads it. The walk of a page's forms is its own room: it reads
 * PDF objects, as nothing else of the pages does, and every page call asks it
 * (mu_book.c's mu_on_page). */
#include "mu_internal.h"

#include <mupdf/pdf.h>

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
void mu_refuse_deep_page(fz_context* ctx, mu_doc* d, int number) {
    pdf_document* pdf = pdf_specifics(ctx, d->doc);
    if (!pdf || d->only_chapter >= 0) return;
    pdf_obj* page = pdf_lookup_page_obj(ctx, pdf, number);
    depth_args a = {page, {NULL, 0, 0, 0}};
    char why[MU_ERR_SIZE];
    if (mu_guarded(ctx, check_depth, depth_done, &a, why) != 0) fz_throw(ctx, FZ_ERROR_GENERIC, "%s", why);
}
