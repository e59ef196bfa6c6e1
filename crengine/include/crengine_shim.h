/* The engine shim: the C interface through which the binding drives the
 * document engine. The engine underneath is MuPDF (see crengine/README.md);
 * nothing of it crosses this boundary: arguments are ints, NUL-terminated
 * UTF-8 texts and caller-owned buffers, results an int code and
 * out-parameters. No exception and no MuPDF error jump ever leaves a
 * function declared here.
 *
 * Every function that takes a view clears the view's last-error text on
 * entry; a failure leaves its sentence there (cre_last_error). Texts come
 * back through one buffer protocol: the needed size (bytes + terminator) is
 * stored first when a slot is given, a null buffer answers CRE_ERR_ARG, a
 * short one CRE_ERR_RANGE, and nothing is written unless it all fits.
 * Pages are counted from 1. Rasters are 8-bit grey, 0 black, 255 white,
 * rows `pitch` bytes apart; only the first `width` bytes of a row are
 * written. All calls come from one thread. */
#ifndef CRENGINE_SHIM_H
#define CRENGINE_SHIM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CRE_ERR_ARG (-1)
#define CRE_ERR_STATE (-2)
#define CRE_ERR_IO (-3)
#define CRE_ERR_FORMAT (-4)
#define CRE_ERR_RANGE (-5)
#define CRE_ERR_NOTFOUND (-6)
#define CRE_ERR_INTERNAL (-7)
#define CRE_ERR_NO_COVER (-8)
#define CRE_ERR_NOT_ONE_IMAGE (-9)

typedef struct cre_view cre_view;

/* Storage traffic of the engine's cache files, process-wide totals. */
typedef struct NodeStorageTraffic {
    uint64_t writes;
    uint64_t writeBytes;
    uint64_t writeMicros;
    uint64_t reads;
    uint64_t readBytes;
    uint64_t readMicros;
} NodeStorageTraffic;

/* Layout phase totals, process-wide. pageTextRuns: the pages run again
 * for their characters alone (their place, marks or hit tests asked with
 * none kept from the page's render) since the start; a reset keeps it. */
typedef struct RenderPhases {
    uint64_t formatCount;
    uint64_t stylesMicros;
    uint64_t methodsMicros;
    uint64_t formatMicros;
    uint64_t pagesMicros;
    uint64_t pageTextRuns;
} RenderPhases;

/* lifecycle and errors */
int cre_engine_version(char* buf, size_t size, size_t* needed);
int cre_create(cre_view** out);
void cre_destroy(cre_view* v);
int cre_close(cre_view* v);
const char* cre_last_error(cre_view* v);

/* settings of a view */
int cre_set_page_size(cre_view* v, int width, int height);
int cre_set_dpi(cre_view* v, int dpi);
int cre_set_font_face(cre_view* v, const char* face, int forced);
int cre_set_font_size(cre_view* v, int size);
int cre_set_line_spacing(cre_view* v, int percent);
int cre_set_margins(cre_view* v, int left, int top, int right, int bottom);
int cre_set_justify(cre_view* v, int mode);
int cre_set_embedded_styles(cre_view* v, int on);
int cre_set_font_weight(cre_view* v, int weight);
int cre_set_font_gamma(cre_view* v, int gamma_hundredths);
int cre_set_document_cache(cre_view* v, int on);
int cre_set_storage_mb(cre_view* v, int megabytes);

/* engine-wide directories */
int cre_set_data_dir(cre_view* v, const char* dir);
int cre_set_hyphenation_language(cre_view* v, const char* tag);
/* On (non-zero): each book opened afterwards is hyphenated by the
 * dictionary of its own language's primary subtag ("de" of "de-AT"), where
 * one is in the data folder (the one set by cre_set_hyphenation_language
 * when it shares that subtag, else the first by file name); a book in
 * another language, or naming none, by the one set by
 * cre_set_hyphenation_language. Off by default. */
int cre_set_hyphenation_by_book(cre_view* v, int on);
/* The tag of the dictionary the open book is hyphenated by ("de-DE"),
 * empty when it is not hyphenated. */
int cre_get_hyphenation_language(cre_view* v, char* buf, size_t size, size_t* needed);
/* What the open book's hyphenation is and why, as one lower-case clause for
 * the log ("this book is hyphenated by the ru-RU patterns, its language
 * being \"ru\"", "... as none ship for its language, \"ja\"", "... as it
 * names no language", "this book is laid out without hyphenation"). */
int cre_get_hyphenation_reason(cre_view* v, char* buf, size_t size, size_t* needed);
int cre_set_cache_dir(cre_view* v, const char* dir, int budget_mb);
int cre_set_font_dir(cre_view* v, const char* dir);
int cre_fallback_faces(cre_view* v, char* buf, size_t size, size_t* needed);

/* opening, rendering, pictures */
int cre_open_file(cre_view* v, const char* path);
/* Opens a book as cre_open_file does, but reads only the book's own model
 * (metadata and cover): nothing is laid out until a call needs pages, and
 * that call opens and lays the book out as cre_open_file would have. The
 * same checks, errors and open-stages log line. */
int cre_open_file_unlaid(cre_view* v, const char* path);
/* Opens a book at its first page: only what that page needs is laid out
 * (for an EPUB the first spine item with a page; a cached layout, a book of
 * one file and fixed pages are laid out whole). Rendering the current page,
 * its position and its picture boxes, and going to a position (which lays
 * out that position's spine item alone) count within the one item laid
 * out; search and an element's text (cre_find, cre_find_step,
 * cre_position_text) read the book's text without a count; every other
 * call first counts the rest of the book, after which every page number and
 * position is as after cre_open_file. */
int cre_open_file_first(cre_view* v, const char* path);
/* Counts the rest of a book opened at its first page in steps of about
 * budget_ms (a spine item at least once begun), so a caller can do other
 * work between them. Between the steps the page shown and the pages of its
 * spine item are served as before (cre_laid_out, cre_go_to_laid_out_page,
 * rendering, positions); *done is 1 once the whole book is counted, the
 * page shown the same and every page number the whole book's. A book laid
 * out whole is done at once. After cre_lay_out_at the first steps let go of
 * the layout it replaced, a part of it a step, and count nothing. Any call
 * that needs the whole book counts the rest first, as it would have without
 * the steps. */
int cre_count_step(cre_view* v, int budget_ms, int* done);
/* What is laid out: the current page and the page count of the part laid
 * out (the whole book once counted, *whole 1), the current page's number in
 * the book when the count has come past it (0 until then) and the pages
 * counted so far. */
int cre_laid_out(cre_view* v, int* page, int* pages, int* whole, int* book_page, int* counted);
/* Goes to a page of the part laid out, numbered as cre_laid_out numbers it. */
int cre_go_to_laid_out_page(cre_view* v, int page);
/* Lays the open book out again for the settings set since (type, margins,
 * page size) as cre_open_file_first lays a book out: only the chapter of
 * the position now, the current page the one that holds it, and the rest
 * counted by cre_count_step (a count begun before is begun again, at these
 * settings). A book cre_open_file_first lays out whole is laid out whole
 * here, on the page that holds the position. The layout it replaces is set
 * aside, not dropped in this call, and let go by the cre_count_step calls
 * that follow (or by a call that lays the whole book out, or the close). */
int cre_lay_out_at(cre_view* v, const char* position);
/* While the rest is counted: goes to a page by its number in the book once
 * the count has come past it (its chapter becomes the part laid out, the
 * count going on); CRE_ERR_NOTFOUND before. Once whole, cre_go_to_page. */
int cre_go_to_book_page(cre_view* v, int page);
/* While the rest is counted (or before it is): a turn past the part laid
 * out, to the first page of the next chapter with pages (the last of the
 * one before, with backward), which becomes the part laid out, the count
 * going on; *moved is 0 past the book's ends, the page then as it was.
 * CRE_ERR_STATE for a book laid out whole (its pages are turned by number). */
int cre_go_to_next_part(cre_view* v, int backward, int* moved);
/* *counted is 1 when the count has come past the chapter of the position
 * (a position text, or an internal link "#...") or the book is whole: a
 * move there lands on a page whose number in the book is known. */
int cre_position_counted(cre_view* v, const char* position, int* counted);
/* The page of a position in the part laid out, numbered as cre_laid_out
 * numbers it (the book's page once whole); CRE_ERR_NOTFOUND when the
 * position lies outside that part. Nothing more is counted for it. */
int cre_laid_out_page_of(cre_view* v, const char* position, int* page);
int cre_finish_cache(cre_view* v, int* loaded_from_cache);
/* The same a part at a time, for at most about budget_ms (at least one
 * part): *done is 1 once the cache file is written (or there is none to
 * write), 0 while parts remain. A failure ends it, as cre_finish_cache's. */
int cre_finish_cache_step(cre_view* v, int budget_ms, int* loaded_from_cache, int* done);
/* *written is 1 once this open has put the book's cache file in place, 0
 * when it wrote none (the cache is off, or the book is of a kind or a size
 * it keeps no file for, or its file was read back rather than written). */
int cre_cache_written(cre_view* v, int* written);
int cre_render_page(cre_view* v, unsigned char* buf, size_t size, int width, int height, int pitch);
int cre_cover_image(cre_view* v, unsigned char* buf, size_t size, int width, int height, int pitch, int* drawn_width,
                    int* drawn_height);
int cre_page_sole_image(cre_view* v, unsigned char* buf, size_t size, int width, int height, int pitch,
                        int* drawn_width, int* drawn_height);
int cre_fit_image(cre_view* v, const char* path, unsigned char* buf, size_t size, int width, int height);
int cre_page_image_rects(cre_view* v, int* rects, int room, int* count);
int cre_inline_borders(cre_view* v, int* count);
int cre_storage_traffic(cre_view* v, NodeStorageTraffic* out, int reset);
int cre_render_phases(cre_view* v, RenderPhases* out, int reset);

/* pages */
int cre_page_count(cre_view* v, int* count);
int cre_current_page(cre_view* v, int* page);
int cre_go_to_page(cre_view* v, int page);

/* positions: the engine's XPointer texts ("/body/DocFragment[3]/body/p[4]/text().17") */
int cre_position_version(cre_view* v, int* version);
int cre_get_position(cre_view* v, char* buf, size_t size, size_t* needed);
int cre_go_to_position(cre_view* v, const char* position);
int cre_position_page(cre_view* v, const char* position, int* page);
int cre_compare_positions(cre_view* v, const char* a, const char* b, int* order);
int cre_position_text(cre_view* v, const char* position, char* buf, size_t size, size_t* needed);
/* The place just past the book's last character: a range from a page's start
 * to it holds everything from that page on (the last page's whole text). */
int cre_end_position(cre_view* v, char* buf, size_t size, size_t* needed);
/* Whether the text runs on at a position: the characters just before it
 * and at it are neither white space nor parted by the edge of a block or a
 * line break (a page that begins inside a word, the rest of a word
 * hyphenated on the page before). */
int cre_text_runs_on(cre_view* v, const char* position, int* runs_on);
int cre_percent_read(cre_view* v, int* percent);

/* text, search, hit tests */
int cre_find(cre_view* v, const char* text, const char* from, int forward, char* buf, size_t size, size_t* needed);
/* cre_find in steps, for a caller that does other work between them: the
 * same answers, the book searched a chapter at a time until about budget_ms
 * have passed (at least one chapter a call). *chapter is -1 on a search's
 * first call. When the time runs out before an answer, the call answers 0
 * with nothing in buf and *chapter the chapter the next call goes on at,
 * given the same text and way (its from position is then not read again);
 * with an answer *chapter is -1. Neither cre_find nor this counts a book
 * opened at its first page: they search its text as it is. */
int cre_find_step(cre_view* v, const char* text, const char* from, int forward, int budget_ms, int* chapter, char* buf,
                  size_t size, size_t* needed);
int cre_word_at(cre_view* v, int x, int y, char* start_buf, size_t start_size, size_t* start_needed, char* end_buf,
                size_t end_size, size_t* end_needed, char* text_buf, size_t text_size, size_t* text_needed);
int cre_select(cre_view* v, const char* start, const char* end, int* rects, int room, int* count);
/* Reads the characters of a page of a fixed-layout book (from 1) now, so
 * that when it is shown its marks' boxes, its place and its hit tests run
 * it no second time: for a caller with time between two pages (its frame
 * out), where a mark is on the page it may show next. Nothing for a
 * reflowable book, whose render reads them, or a page whose characters are
 * at hand. */
int cre_read_page_characters(cre_view* v, int page);
/* Has the next cre_render_page of the current page of a fixed-layout book
 * read its characters in the run that draws it, so that its marks' boxes,
 * its place and its hit tests run it no second time: for a caller that
 * knows before the render that a mark may be on the page (a jump, which no
 * read ahead reached). The pixels are those of a render without. Nothing
 * for a reflowable book, whose render reads them, or a page whose
 * characters are at hand. */
int cre_read_characters_in_render(cre_view* v);
/* *fixed is 1 for a book of fixed pages (PDF, XPS, pictures), whose
 * places name their pages without a run of them, 0 for a reflowable one. */
int cre_fixed_pages(cre_view* v, int* fixed);
int cre_range_text(cre_view* v, const char* start, const char* end, char* buf, size_t size, size_t* needed);
/* Keep at most `units` characters' worth of parsed chapters for positions
 * and text (the least recently used go first); 0 keeps only the chapter in
 * use. For one walk through the book, which needs no chapter twice. */
int cre_keep_parsed_chapters(cre_view* v, size_t units);
/* Process-wide, before the engine starts: the bytes of laid-out chapters and
 * decoded pictures MuPDF keeps for reuse (the least recently used go first;
 * dropped ones are made again when asked for); 0 is the default, 64 MB. */
void cre_set_layout_store_limit(size_t bytes);
/* Process-wide: the card's Books folder, which every file an HTML page
 * names (its pictures, stylesheets, fonts) must lie in: its ".." climbs no
 * higher, and a link is followed only where it leads inside. A page outside
 * it, or any page while none is set (NULL or ""), is held to its own folder. */
void cre_set_books_folder(const char* folder);
/* Process-wide: asked between the steps of a count in steps that a call
 * needing the whole book finishes; once it answers non-zero that call gives
 * up with CRE_ERR_STATE, the count kept as far as it came. None: never. */
void cre_set_count_give_up(int (*give_up)(void));
/* The link under a point: NUL-ended fields (href, type, "1"/"0" for
 * superscript, then position, name, type, class of the target and each
 * element above it for an internal link); *needed is the record's size. */
int cre_link_at(cre_view* v, int x, int y, char* buf, size_t size, size_t* needed);
int cre_go_to_link(cre_view* v, const char* href);

/* contents, page list, metadata */
int cre_toc_count(cre_view* v, int* count);
int cre_toc_entry(cre_view* v, int index, int* level, char* title_buf, size_t title_size, size_t* title_needed,
                  int* page, char* pos_buf, size_t pos_size, size_t* pos_needed);
/* cre_toc_count in steps, for a caller that does other work between them:
 * the contents read on a chapter at a time until about budget_ms have
 * passed (at least one chapter a call, so 0 reads one). *count is the
 * entries read so far, each as cre_toc_entry answers it once the whole is
 * read (a later step only adds to them); *whole says whether they are all.
 * A one-file book's contents are spread over all its pieces; an EPUB's are
 * whole after the first call. */
int cre_toc_count_step(cre_view* v, int budget_ms, int* count, int* whole);
int cre_page_list_count(cre_view* v, int* count);
int cre_page_list_entry(cre_view* v, int index, char* label_buf, size_t label_size, size_t* label_needed, int* page,
                        char* pos_buf, size_t pos_size, size_t* pos_needed);
int cre_get_title(cre_view* v, char* buf, size_t size, size_t* needed);
int cre_get_author(cre_view* v, char* buf, size_t size, size_t* needed);
int cre_get_language(cre_view* v, char* buf, size_t size, size_t* needed);
int cre_get_description(cre_view* v, char* buf, size_t size, size_t* needed);

/* The SVG renderer hook. While a renderer is installed, every SVG picture
 * of a book goes to it instead of the engine's own decoder: first with a
 * null pixel buffer to learn the size (width and height out, in pixels),
 * then with a zeroed buffer of width x height words, each
 * (255 - alpha) << 24 | r << 16 | g << 8 | b, straight colours. Non-zero is
 * success. data has one zero byte after its size; name is the picture's
 * path in the book ("" for SVG written into a chapter). The resource reader
 * answers files of the book by path relative to its container (or font file
 * number index with a null path): their size, or 0 when not available,
 * copying them when a buffer of enough capacity is given. */
typedef unsigned (*orvell_svg_resource_reader)(void* context, const char* path, int index, unsigned char* buf,
                                               unsigned capacity);
typedef int (*orvell_svg_renderer)(const unsigned char* data, int size, const char* name, void* context,
                                   orvell_svg_resource_reader reader, int* width, int* height, uint32_t* pixels,
                                   unsigned buf_size);
/* Installs a renderer, or goes back to the engine's own with null. */
void orvell_set_svg_renderer(orvell_svg_renderer renderer);

/* Scaled JPEG decoding: 32-bit 0x00RRGGBB pixels upright, freed by the
 * caller with free(); null on failure, with *width -1 (failed) or 0 (a JPEG
 * this decoder leaves to the general one). */
unsigned char* orvell_jpeg_scaled(const char* path, int box_width, int box_height, int* width, int* height,
                                  int* orientation);

#ifdef __cplusplus
}
#endif

#endif
