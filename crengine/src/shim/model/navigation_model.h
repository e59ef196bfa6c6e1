// The navigation model of an open book: its chapters as our own DOMs
// (dom.h), the places position texts name, the table of contents and the
// publisher's page list, and the page map that ties MuPDF's pages to the
// DOMs.
//
// The page map: MuPDF tells which chapter a page belongs to and which
// characters it drew there, in drawing order (document order, as its HTML
// layout draws). Those characters, without whitespace and case-folded, are
// matched with the chapter's units: an anchor of the page's first
// characters is looked for near where the page should start, then the rest
// of the page follows it, skipping what only one side has (list markers,
// the hyphen drawn at a soft hyphen, text the book hides). Where the page
// before is known, the page goes on where it stopped; a page whose text
// fits at several places (repeated words or headings) has the pages before
// it matched first. A page's place is the first unit it drew. Finding the page of a place is a binary search
// over the chapter's pages, so a position deep in a long chapter costs a few
// pages of text extraction, not all of them; everything is kept until the
// next layout.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "book.h"
#include "dom.h"
#include "mu.h"

namespace crengine_shim {

namespace page_match {
class RunIndex;
}

// A place in the book: a chapter (MuPDF's chapter, our spine index) and a
// point of its DOM. whole_chapter: the chapter as such (its fragment
// element, "/body/DocFragment[3].0").
struct Place {
    int chapter = 0;
    DomPoint point;
    bool whole_chapter = false;
};

struct TocItem {
    int level = 1;
    std::string title;
    std::string path;  // the target as the book wrote it (href or path)
    std::optional<Place> place;
    // An href whose place is found when the entry is first asked for
    // (BookNav::toc_place), from the folder of the list it was read from:
    // finding it parses its chapter, and a list of thousands of chapters
    // would parse them all before its first entry.
    std::string base_dir{};
    bool owed = false;
};

struct PageItem {
    std::string label;
    Place place;
};

// One character or picture MuPDF drew on a page, in layout units, and the
// unit of the chapter it stands for (-1 when none).
struct DrawnUnit {
    char32_t c = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::int64_t unit = -1;
};

struct PageMap {
    bool done = false;
    int chapter = -1;
    std::int64_t first = -1, last = -1;  // units of the chapter, -1 none
};

class BookNav {
public:
    BookNav(const Book& book, std::string path) : book_(book), path_(std::move(path)) {}
    // How many units of parsed chapters to keep (a caller walking the book
    // once needs only the chapters it is in); the chapters kept now shrink
    // to it at the next parse.
    void keep_units(std::size_t units) { kept_units_ = units; }

    // A book without a document structure of its own (PDF, XPS,
    // pictures): each page is a chapter, made from the text MuPDF finds on
    // it (one paragraph a text block, one picture an image).
    struct FixedPages {
        std::function<int()> count;
        std::function<std::string(int page)> xhtml;
        // The book's own outline: level, title and page (from 0) of each
        // item; its contents.
        std::function<std::vector<TocItem>()> outline;
    };
    void set_fixed_pages(FixedPages pages) { fixed_ = std::move(pages); }

    // The chapter a page belongs to.
    int page_chapter(mu_engine* mu, mu_doc* d, int page);

    int chapter_count();
    // The chapter's DOM, parsed when first asked for; null when the book
    // has none (fixed-layout books).
    const ChapterDom* dom(int chapter);
    // Whether dom() has the chapter parsed already, and how many bytes its
    // parse would read, as far as that is known without reading them (0
    // when it is not): so that work in steps can leave a long parse to a
    // step of its own.
    bool parsed(int chapter) const {
        return chapter >= 0 && std::size_t(chapter) < chapters_.size() && chapters_[std::size_t(chapter)].dom;
    }
    std::uint64_t source_size(int chapter);
    // The start of an EPUB chapter's (or a fixed book's page's) position
    // texts, "/body/DocFragment[n]"; empty for other books.
    std::string fragment_prefix(int chapter) const;

    // Position texts.
    std::string text_of(const Place& p);
    // Reads a position text; none when it names nothing in this book.
    std::optional<Place> place_of(const std::string& text);
    int compare(const Place& a, const Place& b);

    // Layout: forget everything tied to pages.
    void forget_layout();
    // The place of a page (from 0) and the page of a place.
    std::optional<Place> page_place(mu_engine* mu, mu_doc* d, int page);
    std::optional<int> place_page(mu_engine* mu, mu_doc* d, const Place& p);
    // The characters of a page matched with their units.
    const std::vector<DrawnUnit>* drawn(mu_engine* mu, mu_doc* d, int page);
    // Whether drawn() has the page's characters without reading them.
    bool has_drawn(int page) const {
        for (const auto& dr : drawn_)
            if (dr.page == page) return true;
        return false;
    }

    // Contents and page list, read from the book once.
    const std::vector<TocItem>& toc();
    // The contents read on a chapter at a time, until `enough` says yes
    // after one (none: to the end); whether they are whole. A one-file
    // book's contents walk every piece's DOM, seconds on a slow core, so a
    // caller between other work reads them so. toc_known() is how many of
    // toc()'s entries are read already and stay as they are.
    bool read_toc_some(const std::function<bool()>& enough);
    std::size_t toc_known() const;
    const std::vector<TocItem>& toc_so_far() const { return toc_; }
    const std::vector<PageItem>& page_list();
    // The place of the contents' entry at index, found now when it is owed
    // (and kept for the next ask).
    std::optional<Place> toc_place(std::size_t index);

    // An internal link ("#..."): its target element or chapter; none when
    // nothing in the book carries it.
    std::optional<Place> link_target(const std::string& href);
    // An href as the engine hands it out from a chapter (EPUB hrefs are
    // rewritten to the engine's fragment names).
    std::string engine_href(int chapter, const std::string& href);

    // Units of a place in its chapter.
    std::uint32_t unit_of_place(const Place& p);

    const Book& book() const { return book_; }

private:
    struct Chapter {
        std::string name;  // file in the container (EPUB)
        int fragment = 0;  // 1-based DocFragment number, 0 none
        // A piece of a chapter laid out in pieces (Book::pieced): its
        // position texts name the chapter's places, and its fragment is the
        // chapter's.
        int pieced = -1;
        std::uint32_t piece = 0;
        std::unique_ptr<ChapterDom> dom;
        std::uint64_t used = 0;  // when the DOM was last asked for
    };
    // Parsed chapters are kept up to this many units together; the least
    // recently used go first (a chapter parses the same every time, so
    // places into it stay valid).
    static constexpr std::size_t kKeptUnits = 2000000;
    std::size_t kept_units_ = kKeptUnits;
    std::uint64_t clock_ = 0;
    // The parsed chapters by when they were last asked for, and their units
    // together: a book of thousands of chapters drops the oldest without a
    // walk over every chapter for each one it parses.
    std::set<std::pair<std::uint64_t, int>> parsed_;
    std::size_t parsed_units_ = 0;
    // Chapters by their file's name, and the book's entries by theirs (made
    // once): a look-up for every chapter parsed, link and contents entry
    // had walked them all.
    std::unordered_map<std::string, int> chapter_of_name_;
    std::unordered_map<std::string, std::size_t> entry_of_name_;
    // Each fragment's first chapter (a chapter in pieces is one fragment).
    std::vector<int> fragment_first_;
    // The chapter of a fragment (1-based), -1 when the book has none so.
    int chapter_of_fragment(int fragment);
    // The element of an id in a chapter laid out in pieces, from its first
    // piece's chapter: in the piece that holds its element.
    std::optional<Place> pieced_id(int first, const std::string& id);
    // An id in a chapter (its first piece, when in pieces).
    std::optional<Place> id_in(int chapter, const std::string& id);
    const Entry* entry_named(const std::string& name);
    int chapter_named(const std::string& name);
    void build();
    std::string chapter_bytes(int chapter);
    PageMap& map_page(mu_engine* mu, mu_doc* d, int page);
    bool chapter_pages(mu_engine* mu, mu_doc* d, int chapter, int& first, int& count);
    std::optional<Place> resolve_href(const std::string& base_dir, const std::string& href);
    void read_toc();
    // The parts of read_toc: an EPUB's or a fixed book's contents (at once),
    // and one chapter's titled sections (a FictionBook) or headings.
    void whole_toc();
    void sections_of(int chapter);
    void headings_of(int chapter);
    int heading_bound() const;
    // Position texts of a plain-text book (Book::text_parts).
    std::string text_book_text(const ChapterDom& d, const Place& p);
    std::optional<Place> text_book_place(const ParsedPath& path);

    const Book& book_;
    std::string path_;
    FixedPages fixed_;
    bool built_ = false;
    std::vector<Chapter> chapters_;
    int fragments_ = 0;

    std::vector<PageMap> pages_;
    // A page whose text repeats is matched after the pages before it, up
    // to this many of them; chaining_ while those are matched.
    static constexpr int kChainedPages = 128;
    bool chaining_ = false;
    // The characters of the pages matched last, for hit tests and boxes.
    struct Drawn {
        int page = -1;
        std::vector<DrawnUnit> units;
    };
    Drawn drawn_[3];
    int drawn_next_ = 0;
    // The runs of the chapters whose pages were matched last, kept while
    // their pages are (a turn goes on in the same chapter, a look-up of a
    // place goes back and forth between two).
    struct Runs {
        int chapter = -1;
        std::shared_ptr<const page_match::RunIndex> index;
    };
    Runs runs_[2];
    std::shared_ptr<const page_match::RunIndex> run_index(int chapter, const std::u32string& units);

    bool toc_read_ = false;
    // Where a contents read in steps is: which walk (none begun, a
    // FictionBook's sections, the headings), the next chapter, the bodies
    // met so far and the highest heading (1 to 6, 7 before any): the
    // headings' levels count from it, so they are known only once one of
    // the bound's level (heading_bound: none is higher) is met or the walk
    // ends.
    enum class TocWalk { None, Sections, Headings };
    TocWalk toc_walk_ = TocWalk::None;
    int toc_chapter_ = 0;
    int toc_bodies_ = 0;
    int toc_top_ = 7;
    int toc_bound_ = 1;
    std::vector<TocItem> toc_;
    std::vector<PageItem> page_list_;
};

}  // namespace crengine_shim
