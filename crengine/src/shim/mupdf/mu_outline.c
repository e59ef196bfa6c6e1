/* What a book says of itself: its outline (a PDF's read with a stack of
 * the walk's own, under bounds of count and depth) and its metadata. */
#include "mu_internal.h"

#include <mupdf/pdf.h>
#include <stdlib.h>
#include <string.h>

/* ---- the outline ---- */

typedef struct outline_args {
    fz_outline* root;
    mu_outline_item* items;
    int count, room;
    int left_out; /* entries deeper than OUTLINE_DEPTH_MOST were left out */
    /* The PDF walk's own stack: the next entry after each open parent. */
    pdf_obj** after;
    /* The PDF entries met so far, a bit for each object number. (MuPDF
     * 1.21's own mark list forgets its first eight marks when it grows: a
     * loop back to one of them goes unseen, and the entries are read again
     * after whatever its fresh memory held happens to match.) */
    unsigned char* seen;
    size_t seen_bytes;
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

/* Whether the PDF entry e was met before (the outline loops), marking it
 * met. Only an object of the file's own can be met again: an entry written
 * inside another (a direct object) is that one's alone. */
static int met_before(fz_context* ctx, outline_args* a, pdf_obj* e) {
    const int num = pdf_to_num(ctx, e);
    if (num <= 0) return 0;
    const size_t at = (size_t)num >> 3;
    if (at >= a->seen_bytes) {
        size_t bytes = a->seen_bytes ? 2 * a->seen_bytes : 1024;
        if (bytes <= at) bytes = at + 1;
        a->seen = fz_realloc(ctx, a->seen, bytes);
        memset(a->seen + a->seen_bytes, 0, bytes - a->seen_bytes);
        a->seen_bytes = bytes;
    }
    const unsigned char bit = (unsigned char)(1u << (num & 7));
    if (a->seen[at] & bit) return 1;
    a->seen[at] |= bit;
    return 0;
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
        if (!pdf_is_dict(ctx, e) || met_before(ctx, a, e)) {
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
    outline_args a = {NULL, NULL, 0, 0, 0, NULL, NULL, 0};
    int rc = mu_on_book(e, d, read_outline, &a, err);
    fz_drop_outline(e->ctx, a.root);
    fz_free(e->ctx, a.after);
    fz_free(e->ctx, a.seen);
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
    if (mu_guarded(e->ctx, look_up_metadata, NULL, &a, NULL) != 0) return -1;
    return a.found < 0 ? -1 : 0;
}
