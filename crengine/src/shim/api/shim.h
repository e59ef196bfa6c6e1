// Inside of the engine shim: the view record, the engine-wide state and the
// helpers every exported function shares. MuPDF serves as the engine; its
// calls live in mupdf/'s mu_*.c (see mu.h), the book model and the prepared copy that
// MuPDF lays out in book.h.
#pragma once

#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "book.h"
#include "cache.h"
#include "crengine_shim.h"
#include "mu.h"
#include "orvell_platform/fd.h"
#include "navigation_model.h"

namespace crengine_shim {

// One open book of a view: our model of it, the prepared copy MuPDF reads,
// and MuPDF's document with the layout it was last given.
struct Document {
    std::string path;
    // The book's file, opened once by the open: the looks before the load,
    // the cache identity, the load and MuPDF's own reading of a book it
    // reads as it lies all go through it.
    orvell_platform::UniqueFd file;
    Book book;
    mu_doc* mu = nullptr;
    // What the MuPDF document was opened and laid out with; a different
    // stylesheet needs the book opened again, a different page only a new
    // layout.
    std::string opened_css;       // the assembled stylesheet
    std::string opened_user_css;  // the rules that must win over the book's
    bool opened_doc_css = true;
    std::string opened_hyphenation;
    bool hyphenation_chosen = false;  // by the book's language, once
    Extras opened_extras;
    float laid_w = 0, laid_h = 0, laid_em = 0;
    bool render_requested = true;
    int page_count = 0;
    int current_page = 0;  // from 0
    bool reflowable = true;
    bool loaded_from_cache = false;
    bool cacheable = false;
    bool cache_written = false;
    // The cache file's write while it goes in parts (cre_finish_cache_step).
    std::optional<CacheWrite> cache_write;
    // The copy MuPDF reads a prepared book from, alive while it is open,
    // and the chapter it was made for (-1: the whole book).
    PreparedCopy prepared;
    int copy_chapter = -1;
    // The document (and its copy) a relayout's first page took the place of
    // (lay_out_at), let go a part at a time by the count's next steps
    // (let_go_of_retired): dropping every chapter the last count laid out
    // is a walk long enough to hold a key, and that page is wanted first.
    // While lay_out_at runs, retiring asks reopen to set the old one aside.
    mu_doc* retired = nullptr;
    PreparedCopy retired_copy;
    bool retiring = false;
    bool may_have_cache_file = true;
    std::uint32_t identity = 0;  // the cache identity of the book file
    std::uint64_t size = 0;      // the book file's size as the open read it
    // Document flags: the book's internal styles, and footnotes (always off).
    bool embedded_styles = true;
    int min_font_size = 6, max_font_size = 72;
    // Positions, contents and the page map, made when first needed.
    std::unique_ptr<BookNav> nav;
    // Opened at its first page: only this spine item is laid out, on a copy
    // made for it alone, and page_count and current_page count within it
    // until the rest of the book is read and counted (finish_count); -1
    // once the whole book is.
    int only_chapter = -1;
    std::uint64_t first_layout_micros = 0;
    // Counting in steps (cre_count_step): the whole copy is open and the
    // chapter shown is laid out in it alone, so the page on the glass and
    // the pages around it stay as they are while the chapters are counted
    // one after another, count_next the next of them; count_pages pages so
    // far, count_before the pages before the chapter shown once counted
    // past it (-1 until then).
    bool stepping = false;
    // Before that: the entries read and the chapters hyphenated ahead of
    // the whole copy, in steps, up to this entry (the whole copy's making
    // then takes them).
    std::size_t ahead_next = 0;
    bool ahead_done = false;
    int count_next = 0;
    int count_pages = 0;
    int count_before = -1;
    // The pages of each chapter counted so far, in order (count_next of
    // them): a page's chapter while the rest is counted.
    std::vector<int> counted_chapters;
    // What the count's steps have laid out so far, its bytes and time, by
    // which a step tells whether the next chapter would run it past its
    // budget; and each of MuPDF's chapters' bytes (empty until asked).
    std::uint64_t laid_bytes = 0, laid_micros = 0;
    std::vector<std::uint64_t> chapter_bytes;
    // MuPDF's layout did not finish on this book (mu_ran_over): it is laid
    // out with no word broken inside, the one way of breaking it loops on.
    bool words_unbroken = false;
    ~Document();
};

// Where a search in steps stopped inside a chapter (search_calls.cpp).
struct FindCursor;

}  // namespace crengine_shim

struct cre_view {
    std::unique_ptr<crengine_shim::Document> document;
    // The flattened contents belong to the navigation functions; kept here
    // so every function drops them the same way.
    std::vector<crengine_shim::TocItem> contents_items;
    bool contents_valid = false;
    int page_width = 0, page_height = 0;
    int dpi = 0;
    std::string font_face;
    int face_forced = 0;
    int font_size = 0;
    int line_spacing = 0;
    int margin_left = -1, margin_top = -1, margin_right = -1, margin_bottom = -1;
    int justify = -1;
    int embedded_styles = -1;
    int font_weight = -1;
    int font_gamma = -1;
    std::string hyphenation_language;
    int hyphenation_by_book = 0;
    std::string data_dir;
    std::string format_stylesheet;
    int inline_border_count = 0;
    int document_cache_allowed = 1;
    // A search in steps that ran out of time inside a chapter goes on there
    // at its next step rather than at the chapter's top.
    std::shared_ptr<crengine_shim::FindCursor> find_cursor;
    // The pace at which a search in steps has parsed chapters' text so far
    // (its time and the bytes read), to tell a parse that would run a step
    // past its budget.
    std::uint64_t find_parse_micros = 0, find_parse_bytes = 0;
    char last_error[512] = {0};
};

namespace crengine_shim {

// Engine-wide state (one copy per process).
struct Engine {
    char err[512] = {0};
    int views = 0;
    std::string font_dir, hyph_dir, cache_dir;
    int cache_mb = 0;
    mu_engine* mu = nullptr;  // the font manager and the rest of MuPDF
    int render_dpi = 96;
    int base_weight = 400;
    // Asked between the steps of a count finished for a call (cre_set_count_give_up).
    int (*count_give_up)(void) = nullptr;
    double gamma = 1.0;
};
Engine& engine();

// Formats the message into the view's last-error text (or the engine's for a
// null view), cut to 511 bytes, and answers code.
int record(cre_view* v, int code, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Clears the view's error text and, unless keep_contents, drops the
// flattened contents.
void enter(cre_view* v, bool keep_contents = false);
// The buffer protocol for one text.
int put_text(cre_view* v, const std::string& text, char* buf, std::size_t size, std::size_t* needed);

// What an exported entry point asks of its view before its body runs.
enum class Needs { View, Document };

// The one guard of the exported entry points that take a view: without a
// view, CRE_ERR_ARG "no view"; the view's error text is cleared (and its
// flattened contents dropped unless keep_contents); with Needs::Document,
// CRE_ERR_STATE "no document is open" when no book is open; then body, and
// a C++ exception out of it answers CRE_ERR_INTERNAL "{function} threw", so
// none crosses the C interface; and a call that found the open book's file
// cut short on the card answers CRE_ERR_IO in BookFile::kCutShort's words.
template <class Body>
int guarded(cre_view* v, const char* function, Needs needs, Body&& body, bool keep_contents = false) noexcept {
    if (!v) return record(nullptr, CRE_ERR_ARG, "no view");
    enter(v, keep_contents);
    try {
        if (needs == Needs::Document && !v->document) return record(v, CRE_ERR_STATE, "no document is open");
        const int rc = body();
        // Whatever the call made of a book whose file was cut short under
        // it, it was made of zeros (mapped_file.h).
        if (v->document && v->document->book.file && v->document->book.file->cut_short())
            return record(v, CRE_ERR_IO, "%s", BookFile::kCutShort);
        return rc;
    } catch (...) {
        return record(v, CRE_ERR_INTERNAL, "%s threw", function);
    }
}

// The font manager (fonts.cpp): started by cre_create, ended with the last
// view.
bool font_manager_start();
void font_manager_stop();
bool font_manager_running();
void prefer_face(const std::string& face);
// The fallback list with "Gelasio" first and the rest in their order.
std::string with_gelasio_first(const std::string& list);
// The fallback list with the faces of a "fallback" folder appended, serif
// faces first.
std::string merge_fallback(const std::string& list, const std::vector<std::string>& added);
// @font-face rules for the registered faces whose family (in ASCII lower
// case) is wanted, or for every one without a list.
std::string font_face_rules(const std::vector<std::string>* wanted = nullptr);
// The rules that set the punctuation of a script beside left-to-right text
// (set_marks_in_their_faces, hyphenate.h) in the fallback face MuPDF takes
// for that script's letters, for the scripts whose marks the book holds
// (families names them, collect_families); each face's family (lower case)
// is added to families, whose @font-face rules the book then needs.
std::string mark_face_rules(std::vector<std::string>& families);

// Hyphenation dictionaries (hyphenation_dictionaries.cpp).
bool hyph_dictionaries_present();
bool hyph_init(const std::string& dir);  // false when none was read
void hyph_uninit();
// -1 none found, -2 would not activate, else 0.
int hyph_activate(const std::string& tag);
// No dictionary active: the books laid out next are not hyphenated.
void hyph_deactivate();
// Whether a book's language tag names a language (a subtag of two to eight
// letters, and not one of the tags for none: "und", "mul", "zxx", "mis").
bool names_language(const std::string& language);
// The tag of the dictionary for a book in this language (its primary
// subtag; among several of it, fallback's when it is one of them, else the
// first by file name), or empty when none is of that language.
std::string hyph_tag_for_language(const std::string& language, const std::string& fallback);
// What a book of this language laid out with the tag's patterns says of
// them, and why those: its own language's, the fallback's where none ship
// for its language or it names none (by_book), or the ones set for every
// book. "this book is laid out without hyphenation" for no tag, and why
// when it is for want of its language's patterns (by_book).
std::string hyphenation_reason(const std::string& language, const std::string& tag, bool by_book);

// The stylesheet of a view, exactly as assembled for the book, and its
// last lines: the ones that override the book (forced face, alignment).
std::string assemble_stylesheet(const cre_view* v);
std::string forced_stylesheet_lines(const cre_view* v);

// Layout (layout.cpp; the count, page_count.cpp): brings the open book's layout up to date with the
// view's settings. Answers 0 or a code with the message recorded under the
// function's name.
// A book opened at its first page has only one chapter laid out, on a
// copy of the book holding only what that chapter needs: check_render
// reads the rest, hands MuPDF the whole copy and counts it first
// (finish_count), so every caller sees the whole book's page numbers.
// check_first_page serves the calls that need only the current page
// (rendering it, its position, its pictures) and leaves the rest uncounted;
// lay_out_chapter makes another chapter the one laid out (going to a
// position elsewhere before the count).
int check_render(cre_view* v, const char* function);
int check_first_page(cre_view* v, const char* function);
int finish_count(cre_view* v, const char* function);
// One step of a count in steps: chapters counted until budget_us has
// passed; done once the whole book is.
int count_step(cre_view* v, std::uint64_t budget_us, bool& done, const char* function);
// Lets go of the document a relayout set aside (Document::retired), a part
// at a time for about budget_us (one part at least): true when there was
// one, so the step that called does nothing else.
bool let_go_of_retired(Document& d, std::uint64_t budget_us);
// A chapter too long for a step is cut as it is first laid out
// (cut_when_laid_out): the piece holding the place given (its first when
// none) is laid out, and the place is moved into it.
int lay_out_chapter(cre_view* v, int chapter, int& pages, const char* function,
                    std::optional<Place>* place = nullptr);
// While the rest is counted in steps: the chapter shown becomes another,
// laid out alone in the whole copy already open, so the count goes on from
// where it is; the current page its first.
int show_chapter_in_steps(cre_view* v, int chapter, int& pages, const char* function);
// Lays the book out again for the settings set since, as an open at a page
// does: the place's chapter alone, the rest left to count_step; a book laid
// out whole at its open (one file, fixed pages, a cached layout) whole, on
// the page holding the place.
int lay_out_at(cre_view* v, Place place, const char* function);
void request_render(cre_view* v);

// The place a position text names (CRE_ERR_NOTFOUND, with the text, when
// it names none in this book).
int resolve(cre_view* v, const char* text, Place& out);
// The point of a place in its chapter's DOM: the chapter's start for a
// place that names the whole chapter.
DomPoint point_in(const ChapterDom& dom, const Place& p);

// The navigation model of the open book (pages.cpp).
BookNav& nav_of(Document& d);

// Where the page's layout units lie in the window: the page is drawn at
// the margins at one pixel a unit; fixed pages are fitted.
struct Placement {
    float scale = 1, dx = 0, dy = 0;
};
Placement placement(cre_view* v);

// Counters (counters.cpp).
void note_storage_write(std::uint32_t bytes, std::uint64_t micros);
void note_storage_read(std::uint32_t bytes, std::uint64_t micros);
void get_storage_traffic(NodeStorageTraffic* out);
void reset_storage_traffic();
void set_node_storage_size(std::uint32_t bytes);
std::uint32_t node_storage_size();
void note_render_phase(int phase, std::uint64_t micros);
void get_render_phases(RenderPhases* out);
void reset_render_phases();
std::uint64_t steady_micros();

}  // namespace crengine_shim
