/* What the rooms of the MuPDF layer share, and only they: the engine, the
 * book and the archive as MuPDF holds them, the frames every call runs in,
 * and the few steps one room takes from another. mu.h is the layer's face to
 * the shim; this header is for the C files beside it, which all keep the
 * rule of mu.h: no C++ object alive across MuPDF's longjmp. */
#ifndef CRENGINE_SHIM_MU_INTERNAL_H
#define CRENGINE_SHIM_MU_INTERNAL_H

#include <mupdf/fitz.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "copy_archive.h"
#include "mu.h"

#define FALLBACK_CACHE 16

struct mu_engine {
    fz_context* ctx;
    mu_fallback_fn fallback;
    mu_undrawn_fn undrawn;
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
    /* A fixed book's page the last call on a page loaded, for the next
     * call on the same page: a turn asks for the page's bounds, draws it
     * and may read its characters, and each load of a PDF's page reads
     * its links and walks its drawings' depth again. */
    struct {
        fz_page* pg;
        int page;
        unsigned pages_made;
    } kept_page;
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
    /* The characters of the page mu_render drew last, read from the same
     * run of the page that drew it (a reflowable book's), for
     * mu_page_chars on that page under the same page numbers: a page's
     * place and its marks' boxes need them at every turn, and reading
     * them by a run of their own drew the page twice. */
    struct {
        int kept;
        unsigned pages_made;
        int page;
        mu_char* chars;
        int count;
        /* A page whose characters the shim holds already
         * (mu_text_known): its render reads none. */
        int known_page;
    } text;
    /* A fixed page's characters (mu_page_chars) and its text
     * (mu_page_text), read together in one run of the page for whichever
     * is asked first: its place needs both, its characters matched against
     * its text, and each read by a run of its own ran the page twice after
     * its render. */
    struct {
        int kept;
        unsigned pages_made;
        int page;
        mu_char* chars;
        int chars_count;
        mu_char* text;
        int text_count;
        /* The page whose next render reads both in the same run (-1
         * none): mu_read_in_render. */
        int in_render_page;
    } read;
};

struct mu_archive {
    fz_archive* arch;
};

/* A book's styles are read whenever MuPDF parses one of its chapters, which
 * it may do again later when its store dropped the parsed chapter; so the
 * book's own CSS settings are put back before every call on it. */
static inline void use_doc_css(fz_context* ctx, mu_doc* d) {
    fz_set_user_css(ctx, d->user_css);
    fz_set_use_document_css(ctx, d->use_document_css);
}

/* ---- the link wraps of MuPDF calls (mu_wraps.c) ---- */

/* Each call the shim's link wraps, by the name of its wrap's count; a
 * wrap counts itself each time MuPDF reaches it. */
typedef enum mu_wrap { MU_WRAP_ZIP_ARCHIVE, MU_WRAP_BUILTIN_FONT, MU_WRAP_READ_FILE, MU_WRAP_COUNT } mu_wrap;
void mu_wrap_reached(mu_wrap which);

/* ---- the frames (mu_frames.c) ---- */

/* The frames every MuPDF call runs in. mu_guarded() is the one fz_try of the
 * shim's calls: body inside it, then done (when given) in fz_always, so what
 * the body made is dropped whether or not it threw; on a throw MuPDF's
 * message goes into err (when given) and the answer is -1. A body keeps what
 * it makes in its args, never in locals of the frame, so nothing it set is
 * lost to the longjmp; a caller undoes its outputs itself when the answer
 * is -1. The shapes of call built on it: on a book (mu_on_book), on a page of
 * one (mu_on_page), and making something (mu_make_body): opening a book
 * (open_doc, mu_open.c) or an archive (mu_open_archive). */
typedef void (*mu_step)(fz_context* ctx, void* args);

/* The work of a call on an open book (mu_on_book): its styles are put back
 * first. */
typedef void (*mu_book_step)(fz_context* ctx, mu_doc* d, void* args);
/* A call on one page of an open book: the page loaded (load_page) for body
 * and dropped after done. */
typedef void (*mu_page_step)(fz_context* ctx, fz_page* pg, void* args);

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

int mu_guarded(fz_context* ctx, mu_step body, mu_step done, void* args, char* err);
void mu_make_body(fz_context* ctx, void* p);
void mu_make_done(fz_context* ctx, void* p);
int mu_open_archive(mu_engine* e, mu_make_step body, mu_step done, void* args, mu_archive** out, char* err);
void mu_put_text(char* err, const char* text);
unsigned char* mu_copied(fz_context* ctx, fz_buffer* buf, size_t* len);

/* ---- the bound on a call's work (mu_engine.c) ---- */

void mu_arm(mu_doc* d);
void mu_rearm_for_chapter(mu_doc* d, int chapter);
void mu_disarm(mu_doc* d);

/* ---- how deep a PDF page's drawings nest (mu_depth.c) ---- */

void mu_refuse_deep_page(fz_context* ctx, mu_doc* d, int number);

/* ---- the book, its parts and page numbers, and the calls on it (mu_book.c) ---- */

int mu_book_chapter_count(fz_context* ctx, mu_doc* d);
void mu_book_drop_parts(fz_context* ctx, mu_doc* d);
fz_document* mu_book_chapter_doc(fz_context* ctx, mu_doc* d, int chapter, int* local);
void mu_book_know_starts(fz_context* ctx, mu_doc* d, int upto);
int mu_book_pages_of_chapter(fz_context* ctx, mu_doc* d, int chapter);
fz_location mu_book_location_of_page(fz_context* ctx, mu_doc* d, int page);
int mu_book_count_pages(fz_context* ctx, mu_doc* d);
uint32_t mu_book_css_sum(const mu_doc* d);
int mu_on_book(mu_engine* e, mu_doc* d, mu_book_step body, void* args, char* err);
int mu_on_page(mu_engine* e, mu_doc* d, int page, mu_page_step body, mu_step done, void* args, char* err);

/* ---- pictures (mu_pictures.c) ---- */

int mu_left_out(fz_image* img);
unsigned char* mu_grey_of_image(fz_context* ctx, fz_image* img, int* w, int* h);

#endif
