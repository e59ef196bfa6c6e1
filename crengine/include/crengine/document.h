// One book open in the engine's main view: pages, rendering, the cover,
// the picture boxes of a page and the engine's counters.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crengine/aside.h"
#include "crengine/engine.h"
#include "crengine/error.h"
#include "crengine_shim.h"

namespace crengine::document {

// A place in the book as the engine's position text, opaque to callers.
class Position {
public:
    explicit Position(std::string text) : text_(std::move(text)) {}
    const std::string& as_str() const { return text_; }

private:
    std::string text_;
};

// A link under a point of the page (link_at).
struct Ancestor {
    std::string position, name, type, classes;
    bool operator==(const Ancestor&) const = default;
};
struct Link {
    std::string href;
    std::string type;
    bool in_sup = false;
    // For a target inside the book: the target element, then each element
    // around it up to the body, innermost first.
    std::vector<Ancestor> ancestors;
};

// The word under a point (word_at).
struct Word {
    Position start, end;
    std::string text;
};

struct TocEntry {
    std::string title;
    std::string position;
    std::uint32_t depth = 0;  // 1 for the top level
    std::uint32_t page = 0;   // from 1; 0 when the engine has none
};

struct PageEntry {
    std::string label;
    std::string position;
    std::uint32_t page = 0;
};

// A part of the contents or of the page list, and the whole list's size;
// while the engine is still reading the list (whole false), size is the
// entries read so far.
template <class Entry>
struct ListPart {
    std::vector<Entry> entries;
    std::uint32_t size = 0;
    bool whole = true;
};

struct Grey {
    std::uint32_t width = 0, height = 0;
    std::vector<unsigned char> data;
    const std::vector<unsigned char>& pixels() const { return data; }
};

struct Rect {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
    // "Rect { x: 1, y: 2, w: 3, h: 4 }"
    std::string debug() const;
};

class Document {
public:
    Document(Document&& other) noexcept : engine_(std::exchange(other.engine_, nullptr)) {}
    Document& operator=(Document&&) = delete;
    ~Document();

    // What is laid out of a book opened at its first page while the rest of
    // it is counted in steps (count_step): the page and the page count of
    // the part laid out, the page's number in the book once the count has
    // come past it (0 before) and the pages counted so far. Once whole, the
    // book's own numbers.
    struct LaidOut {
        std::uint32_t page = 0, pages = 0;
        bool whole = false;
        std::uint32_t book_page = 0, counted = 0;
    };
    // One step of the count, about `budget_ms` long: true once the whole
    // book is counted. The page shown stays the same page. After lay_out_at
    // the first steps let go of the layout it replaced, and count nothing.
    error::Result<bool> count_step(std::uint32_t budget_ms);
    error::Result<LaidOut> laid_out() const;
    // A page of the part laid out, numbered as laid_out numbers it.
    error::Status go_to_laid_out_page(std::uint32_t page);
    // Lays the book out again for the settings set since (its typography,
    // margins, page size) as open_first lays a book out: the chapter of
    // `place` alone now, on the page that holds it, and the rest counted in
    // steps (count_step), a count begun before begun again. A book
    // open_first lays out whole is laid out whole here. The layout this
    // replaces is let go by the count's next steps, after the page is shown.
    error::Status lay_out_at(const Position& place);
    // While the rest is counted: a page by its number in the book, once the
    // count has come past it (its chapter then becomes the part laid out,
    // and the count goes on); a NotFound error before. Once whole, as
    // go_to_page.
    error::Status go_to_book_page(std::uint32_t page);
    // While the rest is counted: a turn past the part laid out, onto the
    // first page of the next chapter with pages (the last of the one
    // before, backward), which becomes the part laid out, the count going
    // on; false past the book's ends. A State error for a book laid out
    // whole.
    error::Result<bool> go_to_next_part(bool backward);
    // Whether the count has come past the chapter of a place (a position
    // text or an internal link, "#...") or the book is whole: a move there
    // lands on a page whose number is known.
    error::Result<bool> counted(const Position& place) const;
    // The page of a place in the part laid out, numbered as laid_out
    // numbers it; a NotFound error when it lies outside that part. Nothing
    // more is counted for it.
    error::Result<std::uint32_t> laid_out_page_of(const Position& place) const;

    error::Result<std::uint32_t> page_count() const;
    error::Result<std::uint32_t> current_page() const;
    error::Status go_to_page(std::uint32_t page);

    // Positions: the engine's position texts, kept across relayouts.
    error::Result<Position> position() const;
    error::Status go_to_position(const Position& position);
    error::Result<std::uint32_t> position_page(const Position& position) const;
    error::Result<std::string> position_text(const Position& position) const;
    // The place just past the book's last character.
    error::Result<Position> end_position() const;
    // Whether the text runs on at a position, with no white space, block
    // edge or line break between the characters on either side of it (a
    // page that begins inside a word).
    error::Result<bool> text_runs_on(const Position& position) const;
    error::Result<std::uint32_t> position_version() const;
    error::Result<std::strong_ordering> compare_positions(const Position& first, const Position& second) const;
    error::Status go_to_link(std::string_view link);

    // Text, search, selection, hit tests.
    error::Result<std::string> range_text(const Position& start, const Position& end) const;
    // Keeps at most `units` characters' worth of parsed chapters (positions
    // and text parse a chapter on first use and keep it): a walk through
    // the whole book once needs only the chapter it is in.
    error::Status keep_parsed_chapters(std::size_t units);
    // The start of the next match towards the book's end (forward) or
    // start; none when there is no further match.
    error::Result<std::optional<Position>> find(std::string_view text, const std::optional<Position>& from,
                                                bool forward) const;
    // find a part at a time, for a caller with other work between the
    // parts: the book searched chapter by chapter until about `budget_ms`
    // have passed (at least one chapter a part), from where the part before
    // stopped (`at`, none for the first part; the same text, from position
    // and way each time). The same matches as find; neither a match nor
    // where to go on: no further match.
    struct FindPart {
        std::optional<Position> found;
        std::optional<std::uint32_t> goes_on_at;  // the chapter the next part begins in
    };
    error::Result<FindPart> find_part(std::string_view text, const std::optional<Position>& from, bool forward,
                                      std::optional<std::uint32_t> at, std::uint32_t budget_ms) const;
    // The boxes of the range's part on the current page, in page pixels.
    error::Result<std::vector<Rect>> select(const Position& start, const Position& end) const;
    // A fixed-layout page's characters read now (from 1), for its marks
    // when it is shown: nothing for a reflowable book or a page read.
    error::Status read_page_characters(std::uint32_t page) const;
    // The next render of the current page of a fixed-layout book reads its
    // characters in the run that draws it (the same pixels), for a page
    // shown with marks that no read ahead reached: nothing for a
    // reflowable book or a page read.
    error::Status read_characters_in_render() const;
    // Whether the book's pages are fixed (PDF, XPS, pictures): a place's
    // page is then known without a run of the page.
    error::Result<bool> fixed_pages() const;
    error::Result<std::optional<Link>> link_at(std::uint32_t x, std::uint32_t y) const;
    error::Result<std::optional<Word>> word_at(std::uint32_t x, std::uint32_t y) const;

    // Contents, the publisher's page list, metadata. Each entry of the two
    // lists is placed on its page, which adds up over a long list: when
    // `give_up` is given, it is asked before each entry, and once it says
    // yes the list is given up with a State error that says how far it
    // came (a program asked to stop does not wait for the rest).
    error::Result<std::vector<TocEntry>> toc(const std::function<bool()>& give_up = {}) const;
    error::Result<std::vector<PageEntry>> page_list(const std::function<bool()>& give_up = {}) const;
    // The same lists read in parts, between other work: the entries from
    // `from` on, until `enough` says yes after one of them (so each part
    // holds at least one) or the list ends. A one-file book's contents are
    // themselves read a chapter at a time, `enough` asked after each: such
    // a part may end before an entry, with the list not yet whole.
    error::Result<ListPart<TocEntry>> toc_part(std::uint32_t from, const std::function<bool()>& enough) const;
    error::Result<ListPart<PageEntry>> page_list_part(std::uint32_t from, const std::function<bool()>& enough) const;
    error::Result<std::string> title() const;
    error::Result<std::string> author() const;
    error::Result<std::string> language() const;
    // The tag of the hyphenation dictionary the book is laid out with
    // ("de-DE"), empty when it is not hyphenated.
    error::Result<std::string> hyphenation_language() const;
    // What the engine chose to hyphenate the book by and why, for the log:
    // "this book is hyphenated by the ru-RU patterns, its language being
    // \"ru\"", "this book is laid out without hyphenation".
    error::Result<std::string> hyphenation_reason() const;
    error::Result<std::string> description() const;

    // Renders the current page into bytes, rows pitch bytes apart, at the
    // page size the main view last accepted.
    error::Status render_page(std::span<unsigned char> bytes, std::uint32_t pitch);
    // The cover fitted into width x height, cut to the size drawn; none
    // when the book names no cover.
    error::Result<std::optional<Grey>> cover(std::uint32_t width, std::uint32_t height);
    error::Result<std::vector<Rect>> page_image_rects();
    error::Result<RenderPhases> render_phases(bool reset);
    error::Result<NodeStorageTraffic> storage_traffic(bool reset);
    // Finishes the book's cache file; whether the book came from it.
    error::Result<bool> finish_cache();
    // The same a part at a time, for about budget: none while parts remain,
    // then whether the book came from the cache.
    error::Result<std::optional<bool>> finish_cache_part(std::chrono::milliseconds budget);
    // Whether this open has put the book's cache file in place: none is
    // written where the cache keeps no file for the book (its kind, its
    // size, a book laid out in pieces).
    error::Result<bool> cache_written() const;

    error::Status set_page_size(std::uint32_t width, std::uint32_t height) {
        return engine_->set_page_size(width, height);
    }
    error::Status set_font_face(std::string_view face, bool forced) { return engine_->set_font_face(face, forced); }
    error::Status set_font_size(std::uint32_t size) { return engine_->set_font_size(size); }
    error::Status set_font_weight(std::uint32_t weight) { return engine_->set_font_weight(weight); }
    error::Status set_font_gamma(std::uint32_t gamma) { return engine_->set_font_gamma(gamma); }
    error::Status set_line_spacing(std::uint32_t percent) { return engine_->set_line_spacing(percent); }
    error::Status set_margins(std::uint32_t l, std::uint32_t t, std::uint32_t r, std::uint32_t b) {
        return engine_->set_margins(l, t, r, b);
    }
    error::Status set_justify(engine::Justify j) { return engine_->set_justify(j); }

    // The second layout: make it, reach it (none without one), swap it
    // with the main one, or close it.
    error::Result<aside::Aside> start_aside();
    std::optional<aside::Aside> aside();
    error::Status swap_aside() { return engine_->swap_aside(); }
    void close_aside() { engine_->close_aside(); }

private:
    explicit Document(engine::Engine& engine) : engine_(&engine) {}
    const crengine_sys::view::View& view() const { return engine_->main_; }
    engine::Engine* engine_;
    friend class engine::Engine;
};

}  // namespace crengine::document
