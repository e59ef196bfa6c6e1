/* The MuPDF layer of the shim. Every MuPDF call lives in the mu_*.c files
 * beside this header (mu_internal.h ties them), inside its own small
 * fz_try/fz_catch frame, and no C++ object is ever alive across one:
 * MuPDF reports errors with longjmp, which must not cross a C++ frame. The
 * functions answer 0 on success or -1 with MuPDF's message in err. */
#ifndef CRENGINE_SHIM_MU_H
#define CRENGINE_SHIM_MU_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MU_ERR_SIZE 256

typedef struct mu_engine mu_engine;
typedef struct mu_doc mu_doc;
typedef struct mu_archive mu_archive;

/* The bound every road that decodes a picture asks first (the system's
 * one rule, orvell_formats::coverfile::too_large): 0 when a picture of
 * width x height may be decoded, else 1 with the sentence that says why
 * not in why (room bytes, cut to fit). Safe inside a MuPDF frame: it
 * throws nothing. */
int orvell_picture_refused(long long width, long long height, char* why, size_t room);
/* Says in the log that a page's picture was left out, and why. */
void orvell_picture_left_out(const char* why);

/* Fallback faces for characters the chosen face lacks: called with MuPDF's
 * script number and whether a serif face is wanted; answers a font file path
 * (owned by the callee, valid until the next call) or null. */
typedef const char* (*mu_fallback_fn)(void* user, int script, int serif, int bold, int italic);

/* The bytes MuPDF's store may hold (laid-out chapters, decoded pictures)
 * in engines made from now on; 0 puts back the default. MuPDF's own
 * default (256 MB) is half a Kobo's memory: counting a long book's pages
 * lays every chapter out, and MuPDF kept them all (185 MB for 9,000 pages
 * of Debian's policy manual). A reader needs the chapter it shows and its
 * neighbours; a chapter dropped is laid out again when it is asked for. A
 * chapter bigger than the store is still kept while it is in use. */
#define MU_STORE_DEFAULT ((size_t)64 << 20)
void mu_set_store_limit(size_t bytes);
mu_engine* mu_engine_new(mu_fallback_fn fallback, void* user);
void mu_engine_drop(mu_engine* e);
/* Told the characters a page of a reflowable book was drawn or read with
 * (mu_render, its characters or text asked for) that MuPDF drew as boxes: the face it drew
 * each from, the last of its fallback chain, lacks it. Called after the
 * page's call, outside MuPDF's frames, with the engine's user; each
 * character once a page, at most MU_UNDRAWN_MOST of them. */
#define MU_UNDRAWN_MOST 64
typedef void (*mu_undrawn_fn)(void* user, const int* chars, int count);
void mu_engine_on_undrawn(mu_engine* e, mu_undrawn_fn undrawn);

/* A font file's bytes already in memory (the font manager's faces, mapped):
 * MuPDF's reading of a font file (a stylesheet's @font-face, a fallback
 * face) takes them as they lie, where it would read the file into a buffer
 * of its own for every document it opens. Answers the bytes of path, which
 * stay valid until the engine is dropped, or NULL for MuPDF to read the
 * file itself. The link wraps MuPDF's fz_read_file for this (mu_faces.c). */
typedef const unsigned char* (*mu_face_bytes_fn)(void* user, const char* path, size_t* len);
void mu_engine_on_face_bytes(mu_engine* e, mu_face_bytes_fn face_bytes, void* user);
/* How many font files MuPDF was handed from memory since the start;
 * mu_map_faces(0) has MuPDF read every one itself, as without the wrap
 * (tests compare the two). */
unsigned long mu_faces_handed(void);
void mu_map_faces(int on);

/* MuPDF's built-in faces are looked up by name once a thread (mu_faces.c):
 * how often MuPDF asked since the start, and how often its own table was
 * walked for the answer. An asked count that stays at 0 while books are
 * laid out means the link's wrap is not in force. mu_remember_faces(0) has
 * every question walk MuPDF's table again, as without the wrap (tests
 * compare the two). */
void mu_face_lookups(unsigned long* asked, unsigned long* looked_up);
void mu_remember_faces(int on);

/* Opens a book: from bytes when given (magic names the format), else from
 * the path (the tests' way: the shim opens a book's file once, and MuPDF
 * reads it through mu_open_file). user_css and use_document_css are
 * applied to this open. */
int mu_open(mu_engine* e, const char* path, const char* magic, const unsigned char* bytes, size_t len,
            const char* user_css, int use_document_css, mu_doc** out, char* err);
/* Whether the last call of this thread that failed ran out of memory (a
 * picture whose decoded pixels would not fit, among others). */
int mu_failed_for_memory(void);
/* Whether the PDF open on fd (read as a PDF, whatever its name) is locked by
 * a password MuPDF cannot open it without (a user password; the empty
 * password, which an owner password alone leaves, opens it): 1 locked,
 * with its encryption as MuPDF names it in method (MU_ERR_SIZE bytes), 0
 * not, -1 when it would not open at all (err says why). */
int mu_locked(mu_engine* e, int fd, char* method, char* err);
/* The archive of a book's file whose bytes are in memory already (read once
 * by the shim's own reader, which left the book to MuPDF's): read in place,
 * so the bytes must stay as they are until the archive is dropped. */
int mu_archive_open_memory(mu_engine* e, const unsigned char* bytes, size_t len, mu_archive** out, char* err);
/* One member of a ZIP as the shim knows it (an EPUB copy it wrote, or a
 * book's ZIP whose directory it read): its name (name_len bytes, not ended
 * by a zero), where its bytes start in the ZIP (or, at_header set, where
 * its local header starts, whose lengths say where its bytes do), how many
 * they are, its size inflated and its method (0 stored, 8 deflated). An
 * EPUB copy given with its members goes to MuPDF in parts over them
 * (copy_archive.h); given with none, MuPDF reads it whole. */
typedef struct mu_member {
    const char* name;
    size_t name_len;
    uint64_t data, stored, size;
    int method;
    int at_header;
} mu_member;
/* Opens the book whose file is open on fd (path names it, and picks its
 * format as fz_open_document would): MuPDF reads it through a descriptor
 * of its own on the same open file, never by opening the path again.
 * members, when given, are the book's ZIP members as the shim read its
 * directory (a comic's): MuPDF's reader of the book looks its files up in
 * them by hash, not by a walk of the directory for each. */
int mu_open_file(mu_engine* e, const char* path, int fd, const mu_member* members, int member_count,
                 const char* user_css, int use_document_css, mu_doc** out, char* err);
/* The same from bytes, with MuPDF's accelerator data of an earlier layout
 * (page counts per chapter), which spares laying the whole book out when
 * the layout is the same. */
int mu_open_accelerated(mu_engine* e, const char* magic, const unsigned char* bytes, size_t len,
                        const unsigned char* accel, size_t accel_len, const char* user_css, int use_document_css,
                        mu_doc** out, char* err);
/* The same from bytes that lie in pieces, read one after another as one
 * file, with the accelerator data when accel is given. The pieces' bytes
 * are read in place: they must stay as they are until the document is
 * dropped. A piece with a path is the first len bytes of that file
 * instead, read only when MuPDF reads that part (a picture beside an HTML
 * page is not read before the page shows it). The file is opened without
 * waiting and without following a link in its place, and read only when it
 * is the regular file of device dev and inode ino, the one the piece was
 * made from; one that is not, or has become shorter, reads as zero bytes
 * where it cannot be read (its member damaged, the rest of the copy whole). */
/* The regular file at an absolute path that is no link anywhere (a path
 * as realpath gives it, or as a walk found it), opened for reading: each
 * folder of the path opened beneath the one before it, none followed where
 * it has become a link, and the file itself opened without waiting (a FIFO
 * put in its place opens at once) and without following a link; only when
 * what opened is the regular file of dev and ino. The descriptor, or -1. */
int mu_open_found(const char* path, uint64_t dev, uint64_t ino);
typedef struct mu_piece {
    const unsigned char* bytes;
    size_t len;
    const char* path;
    uint64_t dev, ino;
} mu_piece;
int mu_open_pieces(mu_engine* e, const char* magic, const mu_piece* pieces, int count, const mu_member* members,
                   int member_count, const unsigned char* accel, size_t accel_len, const char* user_css,
                   int use_document_css, mu_doc** out, char* err);
/* The accelerator data of the laid-out book, malloc'd; -1 when the format
 * has none. */
int mu_accelerator(mu_engine* e, mu_doc* d, unsigned char** bytes, size_t* len, char* err);
void mu_doc_drop(mu_engine* e, mu_doc* d);
/* Drops one of the open parts of a book read in parts (with every chapter
 * MuPDF laid out in it), so a document with many laid out can be let go a
 * part at a time before mu_doc_drop: 1 when one was dropped, 0 when none
 * is left open. The document is for dropping only afterwards. */
int mu_doc_drop_a_part(mu_engine* e, mu_doc* d);
/* Whether a call on the book was stopped because MuPDF's layout went on
 * past its bound (mu_engine.c says why there is one): that layout does not finish
 * with the styles the book was opened with. The call answered -1. */
int mu_ran_over(mu_doc* d);
/* The bound of one call on a reflowable book, in seconds of the calling
 * thread's CPU time: a base plus a share per byte of the book as MuPDF
 * reads it. Nonpositive values put back the defaults (2 s, 20 us a byte). */
void mu_set_layout_bound(double base_seconds, double seconds_per_byte);
/* The bytes of each chapter of the book as MuPDF reads it (an EPUB's
 * spine items): a count that lays the chapters out bounds each by its own
 * bytes rather than the whole book's. */
void mu_set_chapter_bytes(mu_doc* d, const size_t* bytes, int count);
int mu_is_reflowable(mu_engine* e, mu_doc* d);
/* Lays a reflowable book out for a page of w x h units at a base size of em
 * (a no-op for fixed-layout books) and counts its pages. */
int mu_layout(mu_engine* e, mu_doc* d, float w, float h, float em, int* pages, char* err);
/* Lays the book out as mu_layout does but counts the pages of one chapter
 * only (MuPDF lays out no other): from then on page numbers count within
 * that chapter, until mu_whole_book or mu_layout. */
int mu_lay_out_chapter(mu_engine* e, mu_doc* d, float w, float h, float em, int chapter, int* pages, char* err);
/* Page numbers are the whole book's again (counting them lays out every
 * chapter). */
void mu_whole_book(mu_doc* d);
int mu_chapter_count(mu_engine* e, mu_doc* d, int* chapters, char* err);
/* The book's pages, or the one chapter's while only it is laid out. */
int mu_count_pages(mu_engine* e, mu_doc* d, int* pages, char* err);
/* Chapter and page within it of a page, and the page count of a chapter. */
int mu_page_location(mu_engine* e, mu_doc* d, int page, int* chapter, int* page_in_chapter, char* err);
int mu_chapter_pages(mu_engine* e, mu_doc* d, int chapter, int* pages, char* err);
int mu_page_from_location(mu_engine* e, mu_doc* d, int chapter, int page_in_chapter, int* page, char* err);
/* Bounds of a page in layout units. */
int mu_page_bounds(mu_engine* e, mu_doc* d, int page, float* w, float* h, char* err);

/* Draws page into the grey raster buf (w x h, rows pitch bytes apart),
 * which the caller has already cleared, scaled by scale with the page's
 * corner at (dx, dy); nothing outside the first w bytes of a row is
 * touched. The boxes of the pictures it draws are kept with the book for
 * mu_page_image_rects_at; a reflowable page's characters are read in the
 * same run of the page and kept for mu_page_chars on that page. */
int mu_render(mu_engine* e, mu_doc* d, int page, float scale, float dx, float dy, unsigned char* buf, int w, int h,
              int pitch, char* err);

/* What a page holds, in layout units. */
typedef struct mu_rect {
    float x0, y0, x1, y1;
} mu_rect;
typedef struct mu_page_facts {
    int carries_text;     /* a character other than white space */
    int images;           /* image blocks, in page order */
    mu_rect* image_rects; /* malloc'd, images entries; the caller frees */
    /* The first image decoded to grey when want_first_image was asked:
     * malloc'd, first_w x first_h, or null when it would not decode. */
    unsigned char* first_image;
    int first_w, first_h;
} mu_page_facts;
int mu_page_facts_of(mu_engine* e, mu_doc* d, int page, int want_first_image, mu_page_facts* out, char* err);

/* The boxes of a page's pictures alone, in page order: those
 * mu_page_facts_of finds (a picture drawn at half opacity or more), placed
 * as mu_render places the page at that scale and corner: the ones the last
 * render kept when it drew this page so, otherwise from a run of the page
 * that draws nothing (far less than reading its text). malloc'd (null for
 * none); the caller frees. */
int mu_page_image_rects_at(mu_engine* e, mu_doc* d, int page, float scale, float dx, float dy, mu_rect** out,
                           int* count, char* err);

/* The characters and pictures of a page in the order MuPDF drew them, in
 * layout units: whitespace left out, ligatures split into their letters,
 * each picture as U+FFFC with its box. malloc'd; the caller frees. */
typedef struct mu_char {
    int c;
    float x0, y0, x1, y1;
} mu_char;
int mu_page_chars(mu_engine* e, mu_doc* d, int page, mu_char** out, int* count, char* err);
/* Whether mu_render keeps a reflowable page's characters, and a fixed
 * page's characters and text are read in one run (on by default); off,
 * mu_page_chars and mu_page_text read every page by a run of their own
 * (tests compare the two). */
void mu_keep_drawn_text(int on);
/* Whether the last mu_render of the book kept its page's characters. */
int mu_render_kept_text(const mu_doc* d);
/* The page whose characters the caller holds already (-1 none): its
 * renders read none (a page turned back to, or drawn again). */
void mu_text_known(mu_doc* d, int page);
/* A fixed page whose next mu_render reads its characters and its text in
 * the run that draws it, kept for mu_page_chars and mu_page_text (-1
 * none): for a page shown with marks on it that no read ahead reached (a
 * jump). Its pixels are those of a render without. */
void mu_read_in_render(mu_doc* d, int page);
/* How many times since the start mu_page_chars or mu_page_text ran a page
 * for its characters or its text alone, there being none kept (from its
 * render, or a fixed page's from the run that read the other). */
unsigned long mu_text_runs(void);
/* How many times since the start a call on a page loaded it from the
 * book: a fixed book's page is loaded once for the calls on it in a row. */
unsigned long mu_page_loads(void);

/* All the text of a page, spaces included, '\n' after each line and
 * U+2029 after each block, U+FFFC for each picture (for books without a
 * document structure of their own: PDF, XPS, pictures). A fixed page's
 * text and its characters are read in one run of the page, and the one
 * not asked for is kept for the page's next call. */
int mu_page_text(mu_engine* e, mu_doc* d, int page, mu_char** out, int* count, char* err);

/* A PNG of 32-bit pixels given as (255 - alpha) << 24 | r << 16 | g << 8 | b,
 * straight (not premultiplied); malloc'd. */
int mu_png_from_argb(mu_engine* e, const unsigned int* pixels, int w, int h, unsigned char** out, size_t* len,
                     char* err);

/* An SVG picture drawn by MuPDF's own SVG code, at its own size, as a PNG
 * (malloc'd): for pictures the engine draws itself. Refused when a side is
 * over max_side, the area over max_area, or the drawing takes longer than
 * ms milliseconds (a watcher aborts it). The caller bounds what the
 * picture's <use> elements expand to before: MuPDF expands them while it
 * reads the picture, and that cannot be interrupted. */
int mu_svg_png(mu_engine* e, const unsigned char* bytes, size_t len, int max_side, long max_area, int ms,
               unsigned char** out, size_t* out_len, char* err);

/* Decodes a picture (any format MuPDF reads) into 8-bit grey, malloc'd. */
int mu_decode_grey(mu_engine* e, const unsigned char* bytes, size_t len, unsigned char** pixels, int* w, int* h,
                   char* err);
/* Size of a picture without decoding its pixels. */
int mu_image_size(mu_engine* e, const unsigned char* bytes, size_t len, int* w, int* h, char* err);
/* Scales a grey picture with MuPDF's smooth scaler; the result, malloc'd,
 * is dw x dh. */
int mu_scale_grey(mu_engine* e, const unsigned char* src, int sw, int sh, int dw, int dh, unsigned char** out,
                  char* err);

/* Metadata of the open book ("info:Title", "format", ...): 0 and the text in
 * buf (cut to size), or -1 when the book has none. */
int mu_metadata(mu_engine* e, mu_doc* d, const char* key, char* buf, int size);

/* The book's own outline (a PDF's bookmarks), in reading order, flattened:
 * each item's level from 1, its title (malloc'd) and its page from 0 (-1
 * when it leads to no page of the book). malloc'd; mu_outline_free frees
 * it. Count 0 when the book has none. Entries deeper than 64 levels are
 * left out, and *left_out says whether any were. */
typedef struct mu_outline_item {
    int level;
    char* title;
    int page;
} mu_outline_item;
int mu_outline(mu_engine* e, mu_doc* d, mu_outline_item** out, int* count, int* left_out, char* err);
void mu_outline_free(mu_outline_item* items, int count);

/* A name as MuPDF looks it up in a book's archive: its %-escapes decoded,
 * then "." and ".." parts and doubled slashes taken out (fz_urldecode,
 * fz_cleanname), in place. */
void mu_clean_name(char* name);

/* Archives (the EPUB container). */
int mu_archive_open(mu_engine* e, const char* path, mu_archive** out, char* err);
void mu_archive_drop(mu_engine* e, mu_archive* a);
/* The text and pictures of a MOBI book as MuPDF extracts them: an archive
   holding "index.html" (the book's own markup, its filepos offsets intact)
   and the picture records as "00001", "00002", ... (recindex numbers). */
int mu_mobi_open(mu_engine* e, const unsigned char* bytes, size_t len, mu_archive** out, char* err);
int mu_archive_count(mu_engine* e, mu_archive* a, int* count, char* err);
/* Name of entry i: copied into buf (cut to size). */
int mu_archive_name(mu_engine* e, mu_archive* a, int i, char* buf, size_t size, char* err);
/* Bytes of an entry, malloc'd (the caller frees); -1 when missing. */
int mu_archive_read(mu_engine* e, mu_archive* a, const char* name, unsigned char** bytes, size_t* len, char* err);
/* The same for a name the archive's own listing gave: no look-up of the name
 * before the read (each look-up walks the whole directory). */
int mu_archive_read_listed(mu_engine* e, mu_archive* a, const char* name, unsigned char** bytes, size_t* len,
                           char* err);
/* The same read as it inflates, to no more than most bytes: an entry that
 * comes to more is not held past most + 1 bytes, and answers -1 with *past
 * set (an archive's directory may claim any size, or none). look_up: the
 * name is looked up first (one not from the listing). */
int mu_archive_read_within(mu_engine* e, mu_archive* a, const char* name, int look_up, size_t most,
                           unsigned char** bytes, size_t* len, int* past, char* err);

/* Whether the link wrap of the MuPDF function name is in force: MuPDF is
 * made to call it from inside itself, and 1 when the wrap was reached; 0
 * with the reason in err when MuPDF called its own (linked as a shared
 * library, or the link option missing); -1 when the shim knows no such
 * wrap (mu_wraps.c). */
int mu_wrap_in_force(mu_engine* e, const char* name, char* err);

/* A ZIP written into memory: entries stored uncompressed. */
typedef struct mu_zip mu_zip;
int mu_zip_new(mu_engine* e, mu_zip** out, char* err);
int mu_zip_add(mu_engine* e, mu_zip* z, const char* name, const unsigned char* bytes, size_t len, char* err);
/* Finishes the archive; *bytes points into z and lives until mu_zip_drop. */
int mu_zip_finish(mu_engine* e, mu_zip* z, const unsigned char** bytes, size_t* len, char* err);
void mu_zip_drop(mu_engine* e, mu_zip* z);

#ifdef __cplusplus
}
#endif

#endif
