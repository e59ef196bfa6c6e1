// Our own document model of one chapter, from which position texts are
// made and read back. MuPDF keeps its parsed chapters to itself, so the
// shim parses every chapter it needs once more into a small DOM built the
// way the engine's XPointers count it:
//
// - text keeps the engine's whitespace rule: outside preformatted
//   elements, tabs and line ends become spaces and runs of spaces are one
//   space; nothing is trimmed, and offsets count Unicode code points;
// - whitespace-only text is dropped where the engine drops it: in elements
//   that take no text (html, head, table rows and groups, FictionBook
//   containers), as the first child of a block, and at the edges of inline
//   runs inside an element that also holds blocks (where the engine would
//   wrap the run in a box of its own, a box that position texts skip);
// - element names are HTML's in lower case (FictionBook's as written), a
//   step gets "[k]" only when its parent has more than one element of that
//   name (or more than one text node, for "text()").
//
// Where this model and the engine's may still differ: whitespace-only text
// between inline elements that CSS makes blocks (the engine decides with
// the computed display, we with the element's name), elements the engine
// boxes for floats, inline-blocks and ruby (we count through them as the
// engine does, but never create them), and text that sits directly in an
// element that takes none (dropped by both, but MuPDF may still draw it).
//
// Every chapter also gets its "units": the characters a reader sees, in
// document order, without whitespace and soft hyphens and case-folded,
// with U+FFFC for each picture. The page map (navigation_pages.cpp) ties MuPDF's
// characters on a page to these units.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace crengine_shim {

inline constexpr std::uint32_t kNoNode = 0xFFFFFFFFu;
inline constexpr char32_t kPictureUnit = 0xFFFC;

struct DomNode {
    std::uint32_t parent = kNoNode;
    bool element = false;
    bool hidden = false;                                     // not drawn: no units come from it or below it
    bool picture = false;                                    // img, image, svg: one unit of its own
    std::string name;                                        // elements: the name a position text uses
    std::vector<std::pair<std::string, std::string>> attrs;  // local name, value
    std::vector<std::uint32_t> children;
    std::u32string text;  // text nodes
    // Units before this node and up to the end of its subtree.
    std::uint32_t first_unit = 0, end_unit = 0;
    // Where this node sits in document order (its index in the chapter's
    // node list, which is built in that order).
    std::uint32_t order = 0;

    const std::string* attr(std::string_view local) const;
};

enum class DomKind { Xhtml, Html, Fb2 };

struct ChapterDom {
    std::vector<DomNode> nodes;  // nodes[root] is the top element
    std::uint32_t root = kNoNode;
    // What a position text says before the top element: "/body/DocFragment[3]"
    // for an EPUB chapter, empty when the top element is the document's.
    std::string prefix;
    std::u32string units;                                // folded characters, see above
    std::vector<std::uint32_t> unit_node;                // the node each unit comes from
    std::unordered_map<std::string, std::uint32_t> ids;  // id as written -> node

    bool empty() const { return root == kNoNode; }
};

// Parses a chapter. Xhtml: the top element is the body (made empty when
// the chapter has none); Html: the html element; Fb2: FictionBook, without
// its binaries.
ChapterDom parse_chapter(std::string_view bytes, DomKind kind, std::string prefix);

// Case folding used to compare what MuPDF draws with our text.
char32_t fold_char(char32_t c);
bool is_space_char(char32_t c);
// Characters that are no unit of their own (whitespace, soft hyphens,
// zero-width marks).
bool skipped_char(char32_t c);
bool is_list_bullet(char32_t c);
bool is_hyphen(char32_t c);

std::u32string utf8_to_u32(std::string_view s);
std::string u32_to_utf8(std::u32string_view s);
// One character of u32_to_utf8's, appended.
void append_u32_as_utf8(std::string& out, char32_t c);

// A place in a chapter: a text node and a code-point offset, or an element
// and a child index (offset 0 is its start).
struct DomPoint {
    std::uint32_t node = kNoNode;
    std::uint32_t offset = 0;
};

// The position text of a point.
std::string position_text(const ChapterDom& dom, DomPoint p);

// One step of a position text: a name ("text()" for text nodes) and a
// 1-based index (0 when none was written).
struct PathStep {
    std::string name;
    std::uint32_t index = 0;
};
struct ParsedPath {
    std::vector<PathStep> steps;
    std::optional<std::uint32_t> offset;
};
// Splits "/a/b[2]/text()[3].17" into its steps and offset; none when the
// text is not of that form.
std::optional<ParsedPath> parse_path(std::string_view text);
// Follows steps from the chapter's top element (steps[0] names it); none
// when a step names nothing.
std::optional<DomPoint> follow_path(const ChapterDom& dom, const std::vector<PathStep>& steps,
                                    std::optional<std::uint32_t> offset);

// The unit at or after a point (units.size() at the chapter's end).
std::uint32_t unit_of(const ChapterDom& dom, DomPoint p);
// The point of a unit: its text node and offset, or its picture element.
DomPoint point_of_unit(const ChapterDom& dom, std::uint32_t unit);
// The point where a page whose first unit this is starts: the unit's own,
// or before the dashes that open its word (a dialogue's "-", a "-5"): no
// dash is a unit, but one the text starts a word with is the page's, not
// the page before's.
DomPoint point_of_page_unit(const ChapterDom& dom, std::uint32_t unit);
// The point right after a unit: after its character in its text node, or
// after its picture element in its parent.
DomPoint point_after_unit(const ChapterDom& dom, std::uint32_t unit);
// Whether a point lies right after a unit and before anything else: later
// in the unit's own text node, or just after its picture.
bool within_after_unit(const ChapterDom& dom, DomPoint p, std::uint32_t unit);
// Document order of two points of one chapter: <0, 0, >0.
int compare_points(const ChapterDom& dom, DomPoint a, DomPoint b);

// Whether an element is laid out as a block (by its name).
bool block_element(const std::string& name);
// The rules the DOM is built by, for a reader of the same bytes that
// must count its nodes as it does (chapter_cut.h): an element whose text is
// dropped, an HTML element that holds nothing, and an element whose
// text is kept as written (by its name and its style attribute, if any).
bool takes_no_text(const std::string& name);
bool void_element(const std::string& name);
// A heading's level (h1 to h6) by its element's name as the DOM names it; 7
// for any other element. The contents read by headings and the chapter
// cutter, which bounds them, ask the same.
inline int heading_level(std::string_view name) {
    return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6' ? name[1] - '0' : 7;
}
bool preformatted(const std::string& name, const std::string* style);

// Text of an element's subtree, sep between blocks.
std::u32string element_text(const ChapterDom& dom, std::uint32_t node, char32_t sep);
// Text between two points (a before b), sep between blocks.
std::u32string range_text(const ChapterDom& dom, DomPoint a, DomPoint b, char32_t sep);

}  // namespace crengine_shim
