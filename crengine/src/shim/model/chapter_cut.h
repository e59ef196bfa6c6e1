// A long chapter laid out in pieces. MuPDF lays a chapter out whole and
// keeps it so while it is shown (some 20 times its text), and our model
// parses a chapter whole for its places (some 12 times more): a book of one
// 25 MB chapter did not fit a 512 MB reader. So a chapter past
// kPiecedAbove is cut, between blocks, into pieces of about kPieceBytes,
// each a chapter of its own for MuPDF and for the model's DOM.
//
// Every piece after the first opens with the chapter's head (its prolog up
// to the body, a FictionBook's stylesheets) and the elements open where it
// is cut, re-opened with the attributes they were written with (their top
// margin, padding and border left out, which were laid out at their start
// already); every piece but the last closes the elements open at its end,
// their bottom margin, padding and border left out too (laid out where
// they end), so that a piece ending near a page's foot does not spill an
// empty page.
// A cut lies only before a block, inside elements that hold blocks and lay
// out as boxes of their own (body, div, section, blockquote, ...), never
// inside a list, a table, a paragraph or preformatted text, so that MuPDF
// begins a new line there anyway; a piece is a chapter of its own, so it
// begins a page. A cut prefers a heading (a FictionBook section) within
// kPieceReach of the piece's length, where a page break is least seen.
//
// Position texts name the book's chapter as a whole, as they did when it
// was laid out in one piece: the cut records, for each element a cut lies
// inside, its place among its parent's children and how many children of
// each name it has before the cut and in all, counted as the chapter's DOM
// counts them (dom.h; both read the chapter by one walk, chapter_walk.h), so
// that a piece's own places are named as the whole chapter's DOM names them
// and back (whole_position_text, piece_path).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dom.h"

namespace crengine_shim {

// A chapter of more bytes than this is cut at the open (piece_sizes).
inline constexpr std::uint64_t kPiecedAbove = 512 * 1024;
// A piece ends before a heading (a FictionBook section) found past this
// many bytes of it and within kPieceReach more, else before the first
// block it may end before past them both. Whenever a chapter is cut, a
// piece is one step of a layout on the slowest reader, so every cut makes
// pieces of this length: about 400 bytes a millisecond on one armhf core,
// a piece of 20 KB with its reach to a heading no more than some 80 ms.
inline constexpr std::uint64_t kPieceBytes = 20 * 1024;
inline constexpr std::uint64_t kPieceReach = 12 * 1024;

// The children of an element as the chapter's DOM counts them: elements
// by name, text nodes, and all of them.
struct ChildCounts {
    std::vector<std::pair<std::string, std::uint32_t>> names;
    std::uint32_t texts = 0;
    std::uint32_t nodes = 0;
    // Of a step's name ("text()" for text nodes).
    std::uint32_t of(std::string_view name) const;
    void add(std::string_view name);
    bool operator==(const ChildCounts&) const = default;
};

// A start tag in the chapter's bytes, and where a style is added to it:
// to its style attribute's value (styled), else as a new attribute at
// attr_insert.
struct StartTag {
    std::uint64_t begin = 0, end = 0, style_begin = 0, style_end = 0, attr_insert = 0;
    bool styled = false;
};

// An element of the chapter a cut lies inside.
struct PieceElement {
    int parent = -1;           // in PiecedChapter::elements; -1 for the root
    std::string name;          // as the DOM names it
    std::string qname;         // as written, for its end tag
    std::uint32_t index = 1;   // among its parent's children of its name, from 1
    ChildCounts all;           // its children in the whole chapter
    // Its start tag in the chapter's bytes.
    StartTag tag;
};

// An element open where a piece begins, and its children begun before
// the piece (the one open there among them).
struct PieceStart {
    std::uint32_t element = 0;
    ChildCounts before;
};

struct Piece {
    // The chapter's bytes the piece holds after its opening.
    std::uint64_t from = 0, to = 0;
    // The elements open at its start, the root first; empty for the first.
    std::vector<PieceStart> open;
    // A FictionBook's binaries (PiecedChapter::binaries) its pictures show.
    std::vector<std::uint32_t> binaries;
};

struct PiecedChapter {
    DomKind kind = DomKind::Xhtml;
    std::vector<PieceElement> elements;  // [0] is the root
    std::vector<Piece> pieces;
    // What every piece after the first opens with before the elements open
    // at its start: the chapter's bytes up to head_end (its root's start tag
    // among them, written again) and head_more; and the root's children
    // these hold (an HTML page's head, a FictionBook's stylesheets), which
    // stand first in the whole root too.
    std::uint64_t head_end = 0;
    std::string head_more;
    ChildCounts carried;
    // The end tags of the elements around the root, innermost first
    // ("</html>" around an EPUB chapter's body).
    std::string outer;
    // A FictionBook's binaries: their bytes in the chapter, by id, in order.
    // The pieces' bytes leave them out: each piece holds those it shows,
    // before its root's end (the last piece's, at root_end).
    struct Binary {
        std::string id;
        std::uint64_t from = 0, to = 0;
    };
    std::vector<Binary> binaries;
    std::uint64_t root_end = 0;
    // Every id (and name) of an element by a hash of it, and the piece it
    // begins in, sorted: a link into the chapter finds its piece without
    // parsing the pieces before it.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> ids;
    // The highest heading (h1 to h6 as the DOM names them) of any element
    // the walk met, hidden or empty ones too; 7 for none. No heading the
    // pieces' DOMs hold is higher, so a walk of their headings that meets a
    // shown one of this level knows the top level before it has read every
    // piece. 1, which bounds nothing, when not known (a cut read back from
    // a cache file, which keeps only an EPUB's: its contents are its own).
    int top_heading = 1;

    std::size_t count() const { return pieces.size(); }
    // The pieces that may hold an element of this id, first first.
    std::vector<std::uint32_t> pieces_of_id(std::string_view id) const;
};

// The lengths a chapter is cut by: kPiecedAbove, kPieceBytes and
// kPieceReach (others only where a fuzz target cuts small inputs often).
struct PieceSizes {
    std::uint64_t above = kPiecedAbove, piece = kPieceBytes, reach = kPieceReach;
};

// The lengths the open cuts a book's long chapters by (and a cache file
// names, so that one cut by others is stale). A chapter is cut at the open
// only past kPiecedAbove: the open walks the whole text of every chapter
// long enough to cut, so a lower mark there would have an ordinary book's
// first page wait for its whole text. (A book of one file, a FictionBook
// or an HTML page, is its one chapter, which its first page lays out: it
// is cut at the open by first_layout_sizes.)
PieceSizes piece_sizes();

// A chapter the slowest reader lays out for longer than a key may wait is
// cut when it is first read for a layout of the whole book (the count's
// steps read every chapter then anyway), into pieces of kPieceBytes, which
// it lays out well inside that wait. By bytes, not by a measured time:
// MuPDF's layout takes a steady time a byte on one core, and a cut by the
// clock would place the pieces, and so the pages, by the load of the
// moment, differently at each open and on each device, and name a cache
// file's pieces by it. About 400 bytes a millisecond on one armhf core: a
// chapter of 36 KB takes some 90 ms.
inline constexpr std::uint64_t kCutWhenLaidOutAbove = 36 * 1024;
PieceSizes first_layout_sizes();

// The pieces of a chapter's bytes as its DOM of this kind reads them
// (EPUB chapters: their prepared copy); none when it is not longer than
// sizes.above or has nowhere to be cut.
std::optional<PiecedChapter> cut_chapter(std::string_view bytes, DomKind kind, const PieceSizes& sizes = {});

// Piece k's bytes, made from the chapter's.
std::string piece_bytes(const PiecedChapter& c, std::string_view chapter, std::size_t k);

// A point of piece k's DOM as the whole chapter's DOM names it: its
// position text (after the DOM's prefix, as position_text writes it).
std::string whole_position_text(const PiecedChapter& c, std::size_t k, const ChapterDom& piece, DomPoint p);

// The nodes of piece k's DOM that are elements begun in an earlier piece
// and opened again at its start, the root first (only the root for the
// first piece).
std::vector<std::uint32_t> opened_again(const PiecedChapter& c, std::size_t k, const ChapterDom& piece);

// Where the whole chapter's path (its steps from the root, and its
// offset) lies: the piece and the path within it (its offset changed when
// it counts an element's children); none when the path names no place
// the pieces hold.
struct PiecePath {
    std::size_t piece = 0;
    std::vector<PathStep> steps;
    std::optional<std::uint32_t> offset;
};
std::optional<PiecePath> piece_path(const PiecedChapter& c, const std::vector<PathStep>& steps,
                                    std::optional<std::uint32_t> offset);

}  // namespace crengine_shim
