// Positions, moves, text, hit tests, contents and metadata of the
// open book. Position texts come from our own model of the book (dom.h,
// navigation_model.h); MuPDF is asked only which characters a page drew.
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>

#include "hyphenate.h"
#include "shim.h"

namespace crengine_shim {

namespace {

// The grammar of our position texts is the engine's normalized XPointer
// form, first made by DOM version 20200223; the model follows the engine's
// whitespace and element rules as they stand since 20200824, and numbers the
// fragments as 20240114 does (every spine item is one).
constexpr int kPositionVersion = 20240114;

}  // namespace

// A place that names a whole chapter has no point of its own, so it is read as the root before its
// first child. The root's index is taken from dom, so callers check first that the chapter's model
// is there and not empty.
DomPoint point_in(const ChapterDom& dom, const Place& p) { return p.whole_chapter ? DomPoint{dom.root, 0} : p.point; }

// Every call that takes a position text begins here. The failure is already recorded when this
// returns, so a caller only passes the code on; out is written on success alone.
int resolve(cre_view* v, const char* text, Place& out) {
    if (!text || !*text) return record(v, CRE_ERR_ARG, "no position given");
    if (!v->document) return record(v, CRE_ERR_STATE, "no document is open");
    // The text is looked up in the model, not in a layout, so a bad position fails before any page
    // is laid out for it.
    auto p = nav_of(*v->document).place_of(text);
    if (!p) return record(v, CRE_ERR_NOTFOUND, "that position is not in this document: %s", text);
    out = *p;
    return 0;
}

namespace {

// Resolves both ends and orders them.
int resolve_range(cre_view* v, const char* a, const char* b, Place& from, Place& to) {
    if (int rc = resolve(v, a, from); rc != 0) return rc;
    if (int rc = resolve(v, b, to); rc != 0) return rc;
    // Callers count on the order: cre_range_text loops from from.chapter up to to.chapter, and
    // range_boxes builds a half-open span. Ends given backwards, as by a selection dragged
    // upwards, name the same range.
    if (nav_of(*v->document).compare(from, to) > 0) std::swap(from, to);
    return 0;
}

// In an element a point's offset is a child index, so the count of children is one past the last:
// a root with 3 children ends at {root, 3}.
DomPoint chapter_end(const ChapterDom& dom) { return {dom.root, std::uint32_t(dom.nodes[dom.root].children.size())}; }

// The page of a place, or -1 when it has no rendered location.
int page_of(cre_view* v, const Place& p) {
    Document& d = *v->document;
    // Pages count from 0 here, so 0 is a real page and only a negative answer means none. Calls
    // that hand a page number out add 1 to it.
    auto page = nav_of(d).place_page(engine().mu, d.mu, p);
    return page ? *page : -1;
}

// The drawn unit of the current page under a window point.
const DrawnUnit* unit_under(cre_view* v, int x, int y) {
    Document& d = *v->document;
    if (d.page_count <= 0) return nullptr;
    // The pointer returned below leads into this list, which the model holds, so it is to be used
    // before anything that makes the model forget its layout.
    const auto* units = nav_of(d).drawn(engine().mu, d.mu, d.current_page);
    if (!units) return nullptr;
    Placement pl = placement(v);
    // The inverse of the mapping in range_boxes: the page's offset comes off first, then the
    // scale. With dx 20 and scale 2, window x 120 is 50 in the layout.
    const float lx = (float(x) - pl.dx) / pl.scale, ly = (float(y) - pl.dy) / pl.scale;
    for (const auto& u : *units)
        if (lx >= u.x0 && lx <= u.x1 && ly >= u.y0 && ly <= u.y1) return &u;
    return nullptr;
}

// What parts words, which is wider than punctuation: spaces and control characters count too,
// since below 0x80 everything but digits and Latin letters is taken, and the ranges at 0x2000 and
// 0x3000 hold the typographic and ideographic spaces.
bool punctuation(char32_t c) {
    if (c < 0x80) return !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    // A soft hyphen sits inside a word, so it must not part it. It has to be answered before the
    // next line, whose range 0x80 to 0xBF covers it.
    if (c == 0xAD) return false;
    // 0xAA, 0xB5 and 0xBA are letters in the midst of the Latin-1 signs and are left to the words;
    // the multiplication and division signs, 0xD7 and 0xF7, stand among the letters and are taken
    // out.
    return (c >= 0x80 && c <= 0xBF && c != 0xAA && c != 0xB5 && c != 0xBA) || c == 0xD7 || c == 0xF7 ||
           (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFF0F) ||
           c == 0xFFFC || c == 0xFEFF;
}

bool apostrophe(char32_t c) { return c == '\'' || c == 0x2019; }

// The word around offset i of a text: [b, e), empty when none.
std::pair<std::uint32_t, std::uint32_t> word_around(const std::u32string& t, std::uint32_t i) {
    // Any index may be asked for: one past the end is no word, which lets the caller pass an
    // offset that stands at the end of the text.
    auto word = [&](std::size_t k) {
        if (k >= t.size()) return false;
        if (!punctuation(t[k])) return true;
        // An apostrophe between letters belongs to the word.
        return apostrophe(t[k]) && k > 0 && k + 1 < t.size() && !punctuation(t[k - 1]) && !punctuation(t[k + 1]);
    };
    // An empty span tells the caller there is no word. Otherwise it grows both ways from i: in
    // "it's ok" with i at the apostrophe (2), b goes down to 0 and e stops at the space, giving
    // [0, 4).
    if (!word(i)) return {0, 0};
    std::size_t b = i, e = i;
    while (b > 0 && word(b - 1)) --b;
    while (e < t.size() && word(e)) ++e;
    return {std::uint32_t(b), std::uint32_t(e)};
}

// Only for text handed out. Offsets into the node still count the soft hyphens, so positions must
// be made from the untouched text.
std::string without_soft_hyphens(std::u32string s) {
    s.erase(std::remove(s.begin(), s.end(), char32_t(0xAD)), s.end());
    return u32_to_utf8(s);
}

// The character of a chapter's text next to a point, before it (back) or
// at it, as long as the text runs on: none across the edge of a block, a
// line break or the chapter. Hidden elements are not text.
std::optional<char32_t> char_beside(const ChapterDom& dom, DomPoint p, bool back) {
    // Nothing lets the search go on to the next sibling; Edge ends it for good. Were the two one
    // answer, a search past an empty inline element would stop too soon, or one past a line break
    // would run into the next line.
    enum class Found { Char, Nothing, Edge };
    char32_t found = 0;
    // The character of node's subtree nearest the point (its last one
    // looking back, its first looking on).
    auto inside = [&](auto& self, std::uint32_t id, int depth) -> Found {
        const DomNode& n = dom.nodes[id];
        // The depth bound keeps a very deeply nested chapter from exhausting the stack; what lies
        // deeper counts as holding no text.
        if (n.hidden || depth > 1000) return Found::Nothing;
        if (!n.element) {
            if (n.text.empty()) return Found::Nothing;
            found = back ? n.text.back() : n.text.front();
            return Found::Char;
        }
        // A block is an edge without a look inside it, so even an empty one stops the search.
        if (block_element(n.name) || n.name == "br") return Found::Edge;
        const std::size_t count = n.children.size();
        for (std::size_t k = 0; k < count; ++k) {
            // Children are tried from the side nearest the point: the last first when looking
            // back, the first first when looking on.
            const Found f = self(self, n.children[back ? count - 1 - k : k], depth + 1);
            if (f != Found::Nothing) return f;
        }
        return Found::Nothing;
    };
    // From the point as an element and a child index: the children before
    // that index (back) or from it on, then the parent's, up to the block.
    std::uint32_t e = p.node;
    // For a point in an element the offset is already a child index and is used as it is; a point
    // in a text node is turned into one below.
    std::size_t k = p.offset;
    // A point inside a text answers at once. At the text's edge the search moves to the parent: in
    // <p>ab<i>cd</i></p>, looking on from offset 2 of "ab" gives e the p and k 1, and the i then
    // yields 'c'.
    if (!dom.nodes[p.node].element) {
        const std::u32string& t = dom.nodes[p.node].text;
        if (back && p.offset > 0 && p.offset <= t.size()) return t[p.offset - 1];
        if (!back && p.offset < t.size()) return t[p.offset];
        e = dom.nodes[p.node].parent;
        if (e == kNoNode) return std::nullopt;
        const auto& siblings = dom.nodes[e].children;
        // Looking back, k is the node's own index, since the loop below reads children[k - 1];
        // looking on, it is one past it. Either way the node the point came from is not searched
        // again.
        k = std::size_t(std::find(siblings.begin(), siblings.end(), p.node) - siblings.begin()) + (back ? 0 : 1);
    }
    for (;;) {
        const auto& children = dom.nodes[e].children;
        // An offset may lie beyond the children there are; without this bound children[k - 1]
        // would read past the end.
        k = std::min(k, children.size());
        if (back) {
            for (; k > 0; --k) {
                const Found f = inside(inside, children[k - 1], 0);
                if (f == Found::Char) return found;
                if (f == Found::Edge) return std::nullopt;
            }
        } else {
            for (; k < children.size(); ++k) {
                const Found f = inside(inside, children[k], 0);
                if (f == Found::Char) return found;
                if (f == Found::Edge) return std::nullopt;
            }
        }
        const DomNode& up = dom.nodes[e];
        // The children on this side are used up. A block's own edge ends the text, so the climb
        // goes on only out of inline elements, such as from an i to the paragraph around it.
        if (e == dom.root || up.parent == kNoNode || block_element(up.name)) return std::nullopt;
        const auto& siblings = dom.nodes[up.parent].children;
        // The index is found while e still names the child; e may move up to the parent only after
        // it.
        k = std::size_t(std::find(siblings.begin(), siblings.end(), e) - siblings.begin()) + (back ? 0 : 1);
        e = up.parent;
    }
}

// The rectangles of the part of [from, to) drawn on the current page, in
// window pixels, one for each run of a line.
std::vector<std::array<int, 4>> range_boxes(cre_view* v, const Place& from, const Place& to) {
    std::vector<std::array<int, 4>> out;
    Document& d = *v->document;
    if (d.page_count <= 0) return out;
    BookNav& nav = nav_of(d);
    const auto* units = nav.drawn(engine().mu, d.mu, d.current_page);
    const int chapter = nav.page_chapter(engine().mu, d.mu, d.current_page);
    // Without drawn units, or on a page that belongs to no chapter, there is nothing to compare
    // the range with.
    if (!units || chapter < 0) return out;
    // The units of this page's chapter that the range covers, [ua, ub):
    // all of them for a chapter inside the range, none for one outside it.
    // (Signed throughout: a range that ended in an earlier chapter must
    // give an empty span, not one that reaches the chapter's end.)
    const std::int64_t big = std::int64_t(1) << 40;
    // Starts as an empty span, and each end is set only when the range reaches this chapter. For a
    // page of chapter 3 and a range from chapter 1 to 2, ua becomes 0 but ub stays -1, so no unit
    // passes.
    std::int64_t ua = big, ub = -1;
    if (from.chapter < chapter)
        ua = 0;
    else if (from.chapter == chapter)
        ua = std::int64_t(nav.unit_of_place(from));
    if (to.chapter > chapter)
        ub = big;
    else if (to.chapter == chapter)
        ub = std::int64_t(nav.unit_of_place(to));
    Placement pl = placement(v);
    struct Box {
        float x0, y0, x1, y1;
    };
    std::vector<Box> boxes;
    // Each unit either widens the last box or starts a new one. Only the last box is looked at, so
    // the runs follow the order in which the units are listed.
    for (const auto& u : *units) {
        if (u.unit < ua || u.unit >= ub) continue;
        if (!boxes.empty()) {
            Box& b = boxes.back();
            // Negative when the two do not meet in height, which fails the test below for units on
            // separate lines.
            float overlap = std::min(b.y1, u.y1) - std::max(b.y0, u.y0);
            float h = std::min(b.y1 - b.y0, u.y1 - u.y0);
            // The same run when more than half the smaller height is shared and the unit does not
            // begin left of the box by more than 1. A box from 100 to 120 and a unit from 104 to
            // 118 share 14 of 14 and join; a unit from 122 to 142 gives -2 and starts a new box.
            if (overlap > 0.5f * h && u.x0 >= b.x0 - 1) {
                b.x1 = std::max(b.x1, u.x1);
                // The box grows in height as well, so a raised or lowered character in the line
                // stays covered.
                b.y0 = std::min(b.y0, u.y0);
                b.y1 = std::max(b.y1, u.y1);
                continue;
            }
        }
        boxes.push_back({u.x0, u.y0, u.x1, u.y1});
    }
    for (const auto& b : boxes) {
        // The left and top are cut down to whole pixels while the right and bottom are rounded:
        // with dx 0 and scale 1.5, a right edge at 10.4 is 15.6 and becomes 16.
        int x0 = int(pl.dx + b.x0 * pl.scale), y0 = int(pl.dy + b.y0 * pl.scale);
        int x1 = int(pl.dx + b.x1 * pl.scale + 0.5f), y1 = int(pl.dy + b.y1 * pl.scale + 0.5f);
        // A box that reaches outside the page is left out whole, not clipped, and so is one with
        // no width or height in pixels. cre_select counts only what remains.
        if (x0 < 0 || y0 < 0 || x1 > v->page_width || y1 > v->page_height) continue;
        if (x1 - x0 <= 0 || y1 - y0 <= 0) continue;
        // Given as left, top, width and height, the order in which cre_select copies them out.
        out.push_back({x0, y0, x1 - x0, y1 - y0});
    }
    return out;
}

// Any name but the first three gives the description, so a new field needs its own test above the
// last line.
std::string meta(const Book& book, const char* which) {
    if (!std::strcmp(which, "title")) return book.title;
    if (!std::strcmp(which, "authors")) return book.authors;
    if (!std::strcmp(which, "language")) return book.language;
    return book.description;
}

// The move to a place: before the book is counted its chapter alone is
// laid out (in the whole copy when the count has begun, which goes on),
// unless it has no page to show, which leaves the reader where it was.
int go_to_place(cre_view* v, Place p, const char* function) {
    Document& d = *v->document;
    // While only_chapter is set, page_count and current_page speak of that chapter alone, so a
    // place in another one has no page until its chapter is laid out. With a render requested this
    // is skipped, as check_first_page then lays out the whole book.
    if (d.only_chapter >= 0 && !d.render_requested && p.chapter != d.only_chapter) {
        // Checked before any layout, since laying out a chapter opens its copy by its index in the
        // spine.
        if (p.chapter < 0 || p.chapter >= nav_of(d).chapter_count())
            return record(v, CRE_ERR_NOTFOUND, "that position has no rendered location");
        // Kept for the way back: laying out the new chapter overwrites both only_chapter and
        // current_page.
        int was_chapter = d.only_chapter;
        const int was_page = d.current_page;
        // A change in this size shows afterwards that a chapter was cut and the chapter numbers
        // have moved.
        const std::size_t spine = d.book.spine.size();
        // The place moves into its piece when its chapter is cut as it is
        // laid out, and the chapter shown before moves with the cut.
        const std::string was_at = nav_of(d).text_of(Place{was_chapter, {}, true});
        int pages = 0;
        // A count in steps lives in the whole copy. lay_out_chapter would open the chapter's own
        // copy in its stead, and reopen ends the count, so the chapter is shown within the count
        // instead.
        if (d.stepping) {
            if (int rc = show_chapter_in_steps(v, p.chapter, pages, function); rc != 0) return rc;
        } else {
            // Handed over by pointer, because a cut replaces it with the same place under its new
            // chapter number, or empties it when the place is not found again.
            std::optional<Place> at = p;
            if (int rc = lay_out_chapter(v, p.chapter, pages, function, &at); rc != 0) return rc;
            if (!at) return record(v, CRE_ERR_NOTFOUND, "that position has no rendered location");
            p = *at;
        }
        // The chapter holds nothing to show, so the one the reader was in is laid out again and
        // the move fails.
        if (pages <= 0) {
            // The old number may now name another chapter: with two more spine entries put in
            // before it, chapter 5 is chapter 7. The position text taken before the cut finds it
            // again.
            if (d.book.spine.size() != spine)
                if (const auto back = nav_of(d).place_of(was_at)) was_chapter = back->chapter;
            const auto show = d.stepping ? show_chapter_in_steps : [](cre_view* w, int c, int& n, const char* f) {
                return lay_out_chapter(w, c, n, f);
            };
            if (int rc = show(v, was_chapter, pages, function); rc != 0) return rc;
            // Set only after the layout, which puts the reader on page 0 of the chapter.
            d.current_page = was_page;
            return record(v, CRE_ERR_NOTFOUND, "that position has no rendered location");
        }
    }
    // Does nothing when the chapter just laid out is enough; otherwise the layout is brought up to
    // date, so that page_of asks one that stands.
    if (int rc = check_first_page(v, function); rc != 0) return rc;
    int page = page_of(v, p);
    // current_page has not been touched yet, so a place with no page leaves the reader on the same
    // page of this layout.
    if (page < 0) return record(v, CRE_ERR_NOTFOUND, "that position has no rendered location");
    d.current_page = page;
    return 0;
}

}  // namespace

}  // namespace crengine_shim

using namespace crengine_shim;

// For calls that need the whole book's pages: check_render also finishes a count still under way,
// which check_first_page does not. It returns from the function it stands in, here the lambda
// given to guarded, so it must come before any output that a failure should leave alone.
#define RENDER(v, name) \
    if (int rc_ = check_render((v), name); rc_ != 0) return rc_

extern "C" {

// The number is the same for every book and needs no layout, though a document must be open.
int cre_position_version(cre_view* v, int* version) {
    return guarded(v, "cre_position_version", Needs::Document, [&] {
        if (!version) return record(v, CRE_ERR_ARG, "position version needs an output");
        *version = kPositionVersion;
        return 0;
    });
}

// Answers with the place where the current page starts, in a text cre_go_to_position takes back.
// The chapter being shown is enough, so a book still being counted is not counted for it.
int cre_get_position(cre_view* v, char* buf, size_t size, size_t* needed) {
    return guarded(v, "cre_get_position", Needs::Document, [&] {
        if (int rc = check_first_page(v, "cre_get_position"); rc != 0) return rc;
        Document& d = *v->document;
        if (d.page_count <= 0) return record(v, CRE_ERR_NOTFOUND, "the engine has no position for this page");
        auto p = nav_of(d).page_place(engine().mu, d.mu, d.current_page);
        // A page whose start has no place, and a place that has no text, both end in the same
        // not-found answer below.
        std::string text = p ? nav_of(d).text_of(*p) : std::string();
        if (text.empty()) return record(v, CRE_ERR_NOTFOUND, "the engine has no position for this page");
        return put_text(v, text, buf, size, needed);
    });
}

// Moves within what is laid out, or lays out the one chapter the position is in, so it does not
// wait for the count of the book as cre_position_page does.
int cre_go_to_position(cre_view* v, const char* position) {
    return guarded(v, "cre_go_to_position", Needs::Document, [&] {
        Place p;
        if (int rc = resolve(v, position, p); rc != 0) return rc;
        return go_to_place(v, p, "cre_go_to_position");
    });
}

int cre_position_page(cre_view* v, const char* position, int* page) {
    return guarded(v, "cre_position_page", Needs::Document, [&] {
        if (!page) return record(v, CRE_ERR_ARG, "no output given");
        Place p;
        if (int rc = resolve(v, position, p); rc != 0) return rc;
        // A page number means something only in the whole book, so the count is finished here
        // first.
        RENDER(v, "cre_position_page");
        int n = page_of(v, p);
        // Tested before 1 is added, or a place with no page would come out as page 0.
        if (n < 0) return record(v, CRE_ERR_NOTFOUND, "that position has no rendered location");
        *page = n + 1;
        return 0;
    });
}

// The order comes from the model alone, above 0 when a comes after b, so a book being counted is
// not counted for it.
int cre_compare_positions(cre_view* v, const char* a, const char* b, int* order) {
    return guarded(v, "cre_compare_positions", Needs::Document, [&] {
        if (!order) return record(v, CRE_ERR_ARG, "no output given");
        // The fixed pages of a book opened unlaid are known only once it
        // is laid out.
        if (!v->document->mu) RENDER(v, "cre_compare_positions");
        Place pa, pb;
        if (int rc = resolve(v, a, pa); rc != 0) return rc;
        if (int rc = resolve(v, b, pb); rc != 0) return rc;
        *order = nav_of(*v->document).compare(pa, pb);
        return 0;
    });
}

int cre_position_text(cre_view* v, const char* position, char* buf, size_t size, size_t* needed) {
    return guarded(v, "cre_position_text", Needs::Document, [&] {
        Place p;
        if (int rc = resolve(v, position, p); rc != 0) return rc;
        // The text of an element is our model's: a book being counted is
        // not counted for it (see find_in_chapters).
        if (!v->document->mu) RENDER(v, "cre_position_text");
        const ChapterDom* dom = nav_of(*v->document).dom(p.chapter);
        if (!dom || dom->empty()) return record(v, CRE_ERR_NOTFOUND, "that position names no node");
        std::uint32_t node = point_in(*dom, p).node;
        // A point in a text node stands for the element around it, so the answer is that element's
        // whole text and not only the text from the position on.
        if (!dom->nodes[node].element) node = dom->nodes[node].parent;
        if (node == kNoNode) return record(v, CRE_ERR_NOTFOUND, "that position has no element above it");
        return put_text(v, u32_to_utf8(element_text(*dom, node, U' ')), buf, size, needed);
    });
}

// Tells whether a position falls inside running text: 1 between the o and b of "foobar", 0 before
// the space in "foo bar" and 0 at the start of a paragraph, where char_beside finds nothing before
// it. Punctuation counts as text here, so "end" followed by a full stop runs on.
int cre_text_runs_on(cre_view* v, const char* position, int* runs_on) {
    return guarded(v, "cre_text_runs_on", Needs::Document, [&] {
        if (!runs_on) return record(v, CRE_ERR_ARG, "no output given");
        Place p;
        if (int rc = resolve(v, position, p); rc != 0) return rc;
        // Our model's text: a book being counted is not counted for it.
        if (!v->document->mu) RENDER(v, "cre_text_runs_on");
        const ChapterDom* dom = nav_of(*v->document).dom(p.chapter);
        *runs_on = 0;
        // A whole chapter stands for its start, with nothing before it, so the 0 already written
        // is the answer.
        if (!dom || dom->empty() || p.whole_chapter) return 0;
        const DomPoint at = point_in(*dom, p);
        // A no-break space is named apart from is_space_char, so that it parts the text as other
        // spaces do; a missing character counts as no letter.
        auto letter = [](std::optional<char32_t> c) { return c && !is_space_char(*c) && *c != 0xA0; };
        *runs_on = letter(char_beside(*dom, at, true)) && letter(char_beside(*dom, at, false)) ? 1 : 0;
        return 0;
    });
}

int cre_end_position(cre_view* v, char* buf, size_t size, size_t* needed) {
    return guarded(v, "cre_end_position", Needs::Document, [&] {
        RENDER(v, "cre_end_position");
        BookNav& nav = nav_of(*v->document);
        // The end of the last chapter that holds anything.
        for (int c = nav.chapter_count() - 1; c >= 0; --c) {
            // The search goes backwards, so closing chapters with an empty model, or none, are
            // passed over.
            const ChapterDom* dom = nav.dom(c);
            if (!dom || dom->empty()) continue;
            // The end is a point in the chapter's root, after its last child. If it has no text
            // the search stops with not found and does not try an earlier chapter.
            const std::string text = nav.text_of(Place{c, chapter_end(*dom), false});
            if (text.empty()) break;
            return put_text(v, text, buf, size, needed);
        }
        return record(v, CRE_ERR_NOTFOUND, "this book holds no text to end in");
    });
}

// In hundredths of a percent, by pages after the first: current_page 49 of 99 pages is 49 * 10000
// / 98, or 5000. The last page gives 10000, and a book of one page or none gives 0. The product is
// made in 64 bits, as an int would overflow above some 214,000 pages.
int cre_percent_read(cre_view* v, int* percent) {
    return guarded(v, "cre_percent_read", Needs::Document, [&] {
        if (!percent) return record(v, CRE_ERR_ARG, "no output given");
        RENDER(v, "cre_percent_read");
        const Document& d = *v->document;
        *percent = d.page_count > 1 ? int(std::int64_t(d.current_page) * 10000 / (d.page_count - 1)) : 0;
        return 0;
    });
}

// Goes from a window point to a drawn unit, from the unit to a text node and offset in the model,
// and from there to the word around it. The positions handed back are the word's start and the
// point just after its last character.
int cre_word_at(cre_view* v, int x, int y, char* start_buf, size_t start_size, size_t* start_needed, char* end_buf,
                size_t end_size, size_t* end_needed, char* text_buf, size_t text_size, size_t* text_needed) {
    return guarded(v, "cre_word_at", Needs::Document, [&] {
        if (!start_buf || !end_buf || !text_buf) return record(v, CRE_ERR_ARG, "cre_word_at wants all three buffers");
        // The page shown is enough: a book still being counted is not
        // counted for it.
        if (int rc = check_first_page(v, "cre_word_at"); rc != 0) return rc;
        const DrawnUnit* u = unit_under(v, x, y);
        if (!u) return record(v, CRE_ERR_NOTFOUND, "nothing is under %d,%d on this page", x, y);
        Document& d = *v->document;
        BookNav& nav = nav_of(d);
        const int chapter = nav.page_chapter(engine().mu, d.mu, d.current_page);
        const ChapterDom* dom = nav.dom(chapter);
        // Checked before the unit is used as an index: a negative one has no counterpart in the
        // model, and a picture has one but holds no word.
        if (u->unit < 0 || !dom || u->c == kPictureUnit)
            return record(v, CRE_ERR_NOTFOUND, "what is under %d,%d is not text", x, y);
        DomPoint p = point_of_unit(*dom, std::uint32_t(u->unit));
        const DomNode& node = dom->nodes[p.node];
        if (node.element) return record(v, CRE_ERR_NOTFOUND, "what is under %d,%d is not text", x, y);
        // The word is sought within this one text node, so b and e are both offsets into it and
        // both positions name the same node.
        auto [b, e] = word_around(node.text, p.offset);
        if (b >= e) return record(v, CRE_ERR_NOTFOUND, "no word around %d,%d", x, y);
        std::string word = without_soft_hyphens(node.text.substr(b, e - b));
        // Reached when the word was made of soft hyphens alone, which word_around takes as part of
        // a word.
        if (word.empty()) return record(v, CRE_ERR_NOTFOUND, "the word around %d,%d is empty", x, y);
        // All three are tried even when the first does not fit, so one call can tell the caller
        // the size each buffer needs.
        int rs = put_text(v, nav.text_of({chapter, {p.node, b}, false}), start_buf, start_size, start_needed);
        int re = put_text(v, nav.text_of({chapter, {p.node, e}, false}), end_buf, end_size, end_needed);
        int rt = put_text(v, word, text_buf, text_size, text_needed);
        // The message left is the one of the code answered.
        if (rt != 0) return put_text(v, word, text_buf, text_size, text_needed);
        // The text's failure is answered before the end's, and the end's before the start's. Each
        // is written again because a later put_text may have recorded a message of its own.
        if (re != 0) return put_text(v, nav.text_of({chapter, {p.node, e}, false}), end_buf, end_size, end_needed);
        // Needs no second try: with the other two written, the start's failure is the only one
        // there was.
        return rs;
    });
}

// Gives the rectangles of the range on the current page only; a range that lies on other pages
// answers 0 with a count of 0.
int cre_select(cre_view* v, const char* start, const char* end, int* rects, int room, int* count) {
    return guarded(v, "cre_select", Needs::Document, [&] {
        if (!count) return record(v, CRE_ERR_ARG, "no count given");
        if (room < 0) return record(v, CRE_ERR_ARG, "max_rects is %d", room);
        // No buffer is allowed with room 0, which asks for the count alone.
        if (room > 0 && !rects) return record(v, CRE_ERR_ARG, "room for %d rectangles and no buffer", room);
        Place a, b;
        if (int rc = resolve_range(v, start, end, a, b); rc != 0) return rc;
        // The page shown is enough: a book still being counted is not
        // counted for it.
        if (int rc = check_first_page(v, "cre_select"); rc != 0) return rc;
        auto boxes = range_boxes(v, a, b);
        int n = 0;
        for (const auto& bx : boxes) {
            // Goes on counting past the room, so *count is always what a full answer needs: with
            // room 2 and 3 boxes, two are written, *count is 3 and the range error is returned.
            if (n < room) std::memcpy(rects + 4 * n, bx.data(), sizeof(int) * 4);
            ++n;
        }
        *count = n;
        if (n > room) return record(v, CRE_ERR_RANGE, "room for %d rectangles, %d are needed", room, n);
        return 0;
    });
}

// Fills the model's list of drawn units for a page, counted from 1, ahead of the calls that look
// it up, such as cre_word_at. Only books of fixed pages are read; for others it answers 0 and does
// nothing.
int cre_read_page_characters(cre_view* v, int page) {
    return guarded(v, "cre_read_page_characters", Needs::Document, [&] {
        if (int rc = check_first_page(v, "cre_read_page_characters"); rc != 0) return rc;
        Document& d = *v->document;
        if (page < 1 || page > d.page_count) return record(v, CRE_ERR_NOTFOUND, "page %d of %d", page, d.page_count);
        if (d.book.format != Format::Fixed) return 0;
        BookNav& nav = nav_of(d);
        // Called for what the model keeps of it, so the list itself is dropped here, and a page
        // that yields none is not reported as a failure.
        if (!nav.has_drawn(page - 1)) (void)nav.drawn(engine().mu, d.mu, page - 1);
        return 0;
    });
}

int cre_read_characters_in_render(cre_view* v) {
    return guarded(v, "cre_read_characters_in_render", Needs::Document, [&] {
        if (int rc = check_first_page(v, "cre_read_characters_in_render"); rc != 0) return rc;
        Document& d = *v->document;
        if (d.book.format != Format::Fixed || d.page_count <= 0) return 0;
        // Asked for only when the model lacks this page's units, as they would otherwise be
        // gathered a second time.
        if (!nav_of(d).has_drawn(d.current_page)) mu_read_in_render(d.mu, d.current_page);
        return 0;
    });
}

// Answered from the format found when the book was opened, so it needs no layout.
int cre_fixed_pages(cre_view* v, int* fixed) {
    return guarded(v, "cre_fixed_pages", Needs::Document, [&] {
        if (!fixed) return record(v, CRE_ERR_ARG, "no output given");
        *fixed = v->document->book.format == Format::Fixed ? 1 : 0;
        return 0;
    });
}

int cre_range_text(cre_view* v, const char* start, const char* end, char* buf, size_t size, size_t* needed) {
    return guarded(v, "cre_range_text", Needs::Document, [&] {
        Place a, b;
        if (int rc = resolve_range(v, start, end, a, b); rc != 0) return rc;
        RENDER(v, "cre_range_text");
        BookNav& nav = nav_of(*v->document);
        std::u32string text;
        // Runs upwards only, which resolve_range has made sure of by ordering the ends.
        for (int c = a.chapter; c <= b.chapter; ++c) {
            const ChapterDom* dom = nav.dom(c);
            if (!dom || dom->empty()) continue;
            // The first chapter begins at a and the last ends at b; those between are taken whole.
            // From chapter 2 to 4, chapter 3 runs from its root's first child to its end, and
            // within one chapter both tests hold.
            DomPoint from = c == a.chapter ? point_in(*dom, a) : DomPoint{dom->root, 0};
            DomPoint to = c == b.chapter ? point_in(*dom, b) : chapter_end(*dom);
            std::u32string part = range_text(*dom, from, to, U'\n');
            // A line break goes only between two parts that hold text, so an empty chapter adds no
            // blank line.
            if (!text.empty() && !part.empty()) text += U'\n';
            text += part;
        }
        return put_text(v, u32_to_utf8(text), buf, size, needed);
    });
}

// Writes fields that each end in a zero byte: the link, its type, and 1 or 0 for superscript. A
// link to a point inside the book adds four more for each element around its target: position,
// name, type and class. A link #n1 of type noteref in superscript begins with 4 + 8 + 2 = 14
// bytes.
int cre_link_at(cre_view* v, int x, int y, char* buf, size_t size, size_t* needed) {
    return guarded(v, "cre_link_at", Needs::Document, [&] {
        // The page shown is enough: a book still being counted is not
        // counted for it.
        if (int rc = check_first_page(v, "cre_link_at"); rc != 0) return rc;
        const DrawnUnit* u = unit_under(v, x, y);
        if (!u) return record(v, CRE_ERR_NOTFOUND, "nothing is under %d,%d on this page", x, y);
        Document& d = *v->document;
        BookNav& nav = nav_of(d);
        const int chapter = nav.page_chapter(engine().mu, d.mu, d.current_page);
        const ChapterDom* dom = nav.dom(chapter);
        // A picture is let through here, unlike in cre_word_at, since a link may hold one.
        if (u->unit < 0 || !dom) return record(v, CRE_ERR_NOTFOUND, "what is under %d,%d is not a link", x, y);
        std::uint32_t a = kNoNode;
        // Climbs from the node drawn under the point to the nearest link around it. An a without
        // an href, such as a bare anchor, is passed over and the climb goes on.
        for (std::uint32_t cur = dom->unit_node[std::size_t(u->unit)]; cur != kNoNode; cur = dom->nodes[cur].parent) {
            const DomNode& n = dom->nodes[cur];
            if (n.element && (n.name == "body" || n.name == "DocFragment")) break;
            if (n.element && n.name == "a" && n.attr("href") && !n.attr("href")->empty()) {
                a = cur;
                break;
            }
        }
        if (a == kNoNode) return record(v, CRE_ERR_NOTFOUND, "what is under %d,%d is not a link", x, y);
        const DomNode& link = dom->nodes[a];
        // Resolved against the chapter it stands in, since an href in the book's own markup is
        // relative to that chapter. The result is what the tests for '#' below and in
        // cre_go_to_link look at.
        const std::string href = nav.engine_href(chapter, *link.attr("href"));
        auto attr_or = [](const DomNode& n, const char* name) {
            const std::string* s = n.attr(name);
            return s ? *s : std::string();
        };
        bool sup = false;
        // Superscript either way round: the link inside a sup at any height below the body, or a
        // sup directly inside the link. A sup deeper within the link is not looked for.
        for (std::uint32_t cur = a; cur != kNoNode && !sup; cur = dom->nodes[cur].parent) {
            const DomNode& n = dom->nodes[cur];
            if (n.element && (n.name == "body" || n.name == "DocFragment")) break;
            sup = n.element && n.name == "sup";
        }
        for (auto c : link.children) sup = sup || (dom->nodes[c].element && dom->nodes[c].name == "sup");
        std::string out;
        auto field = [&](const std::string& s) {
            out += s;
            out += '\0';
        };
        field(href);
        field(attr_or(link, "type"));
        field(sup ? "1" : "0");
        if (href.size() >= 2 && href[0] == '#') {
            // A target that is a whole chapter has no element to describe, so only the first three
            // fields are given for it.
            if (auto target = nav.link_target(href); target && !target->whole_chapter) {
                const ChapterDom* td = nav.dom(target->chapter);
                // From the target outwards, the innermost element first, ending below the body. A
                // text node at the start of the climb is stepped over.
                for (std::uint32_t cur = target->point.node; td && cur != kNoNode; cur = td->nodes[cur].parent) {
                    const DomNode& n = td->nodes[cur];
                    if (!n.element) continue;
                    if (n.name == "body" || n.name == "DocFragment") break;
                    field(nav.text_of({target->chapter, {cur, 0}, false}));
                    field(n.name);
                    field(attr_or(n, "type"));
                    field(attr_or(n, "class"));
                }
            }
        }
        // Set before the buffer is looked at, so a call without a buffer still learns the size.
        // The fields hold zero bytes between them, so the caller must read by this length and not
        // as one C string.
        if (needed) *needed = out.size();
        if (!buf) return record(v, CRE_ERR_ARG, "no output buffer given");
        if (size < out.size())
            return record(v, CRE_ERR_RANGE, "buffer is %lu bytes, %lu are needed", (unsigned long)size,
                          (unsigned long)out.size());
        std::memcpy(buf, out.data(), out.size());
        return 0;
    });
}

int cre_go_to_link(cre_view* v, const char* href) {
    return guarded(v, "cre_go_to_link", Needs::Document, [&] {
        if (!href || !*href) return record(v, CRE_ERR_ARG, "no link given");
        // The second test refuses a lone "#", which names no target; reading href[1] is in bounds
        // because the text is not empty.
        if (href[0] != '#' || href[1] == 0)
            return record(v, CRE_ERR_ARG, "%s does not name a place in this book, so it is not followed here", href);
        // A book opened unlaid has its fixed pages only once laid out.
        if (!v->document->mu) RENDER(v, "cre_go_to_link");
        auto target = nav_of(*v->document).link_target(href);
        const int rc = target ? go_to_place(v, *target, "cre_go_to_link") : CRE_ERR_NOTFOUND;
        // A missing target and one with no page get the same message, which names the link in
        // place of the position go_to_place spoke of. Other failures keep their own code and
        // message.
        if (rc == CRE_ERR_NOTFOUND)
            return record(v, CRE_ERR_NOTFOUND, "this book has no rendered location at %s", href);
        return rc;
    });
}

int cre_toc_count(cre_view* v, int* count) {
    return guarded(v, "cre_toc_count", Needs::Document, [&] {
        if (!count) return record(v, CRE_ERR_ARG, "no output given");
        RENDER(v, "cre_toc_count");
        // Replaces the view's list whole, so the places cre_toc_entry had found for its entries
        // are looked up again when next asked for.
        v->contents_items = nav_of(*v->document).toc();
        v->contents_valid = true;
        *count = int(v->contents_items.size());
        return 0;
    });
}

// The contents read a bit at a time: the caller calls again until *whole is 1, and *count grows
// meanwhile. The budget covers this reading alone, not the render before it, which finishes any
// count of pages.
int cre_toc_count_step(cre_view* v, int budget_ms, int* count, int* whole) {
    return guarded(v, "cre_toc_count_step", Needs::Document, [&] {
        if (!count || !whole) return record(v, CRE_ERR_ARG, "no output given");
        RENDER(v, "cre_toc_count_step");
        BookNav& nav = nav_of(*v->document);
        // In microseconds, so a budget of 5 gives 5000. A negative one is taken as 0, which would
        // otherwise turn into a huge unsigned number.
        const std::uint64_t deadline = steady_micros() + std::uint64_t(std::max(budget_ms, 0)) * 1000;
        const bool done = v->contents_valid || nav.read_toc_some([&] { return steady_micros() >= deadline; });
        // The entries read so far are final: the view takes those it lacks,
        // keeping the places it found for those it has.
        const auto& items = nav.toc_so_far();
        if (!v->contents_valid) {
            // Until the reading is done only the first toc_known() items are settled; those after
            // them are not handed out.
            const std::size_t known = done ? items.size() : nav.toc_known();
            // More entries than are known now come from an earlier reading, so the view starts
            // afresh.
            if (v->contents_items.size() > known) v->contents_items.clear();
            // Only the missing tail is added: with 40 entries held and 60 known, 40 to 59 are
            // copied, and the first 40 keep what cre_toc_entry stored in them.
            v->contents_items.insert(v->contents_items.end(), items.begin() + std::ptrdiff_t(v->contents_items.size()),
                                     items.begin() + std::ptrdiff_t(known));
            v->contents_valid = done;
        }
        *count = int(v->contents_items.size());
        *whole = done ? 1 : 0;
        return 0;
    });
}

int cre_toc_entry(cre_view* v, int index, int* level, char* title_buf, size_t title_size, size_t* title_needed,
                  int* page, char* pos_buf, size_t pos_size, size_t* pos_needed) {
    return guarded(
        v, "cre_toc_entry", Needs::Document,
        [&] {
            RENDER(v, "cre_toc_entry");
            // The entries a read in steps has given stand; one past them
            // reads the rest.
            if (!v->contents_valid && (index < 0 || std::size_t(index) >= v->contents_items.size())) {
                // Reads the whole list at once, so an index past the end also pays for the full
                // reading before it is refused.
                v->contents_items = nav_of(*v->document).toc();
                v->contents_valid = true;
            }
            const int n = int(v->contents_items.size());
            if (index < 0 || index >= n) return record(v, CRE_ERR_NOTFOUND, "toc entry %d of %d", index, n);
            TocItem& item = v->contents_items[std::size_t(index)];
            // An entry's place is looked up when it is first asked for and stored in the view, so
            // later calls for the same entry skip the search.
            if (item.owed) {
                item.place = nav_of(*v->document).toc_place(std::size_t(index));
                item.owed = false;
            }
            // An entry without a place, or whose place has no page, still answers: its page is 0
            // and its position is the path it was listed with.
            int at = item.place ? page_of(v, *item.place) : -1;
            if (level) *level = item.level;
            if (page) *page = at >= 0 ? at + 1 : 0;
            int rt = 0, rp = 0;
            // Each output is optional; a text is written when either its buffer or its size is
            // asked for.
            if (title_buf || title_needed) rt = put_text(v, item.title, title_buf, title_size, title_needed);
            if (pos_buf || pos_needed) {
                std::string pos = at >= 0 ? nav_of(*v->document).text_of(*item.place) : item.path;
                rp = put_text(v, pos, pos_buf, pos_size, pos_needed);
            }
            // The position was written last, so its message stands. The title's failure is
            // answered only after it, and is written again to leave its own message.
            if (rp != 0) return rp;
            if (rt != 0) return put_text(v, item.title, title_buf, title_size, title_needed);
            return 0;
        },
        true);
}

int cre_page_list_count(cre_view* v, int* count) {
    return guarded(v, "cre_page_list_count", Needs::Document, [&] {
        if (!count) return record(v, CRE_ERR_ARG, "no output given");
        RENDER(v, "cre_page_list_count");
        *count = int(nav_of(*v->document).page_list().size());
        return 0;
    });
}

int cre_page_list_entry(cre_view* v, int index, char* label_buf, size_t label_size, size_t* label_needed, int* page,
                        char* pos_buf, size_t pos_size, size_t* pos_needed) {
    return guarded(v, "cre_page_list_entry", Needs::Document, [&] {
        RENDER(v, "cre_page_list_entry");
        const auto& list = nav_of(*v->document).page_list();
        const int n = int(list.size());
        if (index < 0 || index >= n) return record(v, CRE_ERR_NOTFOUND, "page list entry %d of %d", index, n);
        const PageItem& item = list[std::size_t(index)];
        // An entry with no rendered location answers page 1 here, where cre_toc_entry answers 0.
        if (page) *page = std::max(0, page_of(v, item.place)) + 1;
        int rl = 0, rp = 0;
        if (label_buf || label_needed) rl = put_text(v, item.label, label_buf, label_size, label_needed);
        if (pos_buf || pos_needed)
            rp = put_text(v, nav_of(*v->document).text_of(item.place), pos_buf, pos_size, pos_needed);
        if (rp != 0) return rp;
        // Written again so the message left belongs to the label, as cre_toc_entry does for its
        // title.
        if (rl != 0) return put_text(v, item.label, label_buf, label_size, label_needed);
        return 0;
    });
}

// These read the book's own fields and ask for no layout. For a book of fixed pages an empty title
// or author is filled in from MuPDF when reopen opens it, so the answer can change after the first
// layout.
#define META_FUNCTION(fn, which)                                                                        \
    int fn(cre_view* v, char* buf, size_t size, size_t* needed) {                                       \
        return guarded(v, #fn, Needs::Document,                                                         \
                       [&] { return put_text(v, meta(v->document->book, which), buf, size, needed); }); \
    }

META_FUNCTION(cre_get_title, "title")
META_FUNCTION(cre_get_author, "authors")
META_FUNCTION(cre_get_language, "language")
META_FUNCTION(cre_get_description, "description")

namespace {

// The tag the open book is laid out with; before its first layout, the
// one it would be laid out with now.
std::string laid_out_tag(const cre_view* v) {
    // Once opened, the tag is the one kept at the last opening. A dictionary changed since then
    // shows here only after the book is laid out again.
    const Document& d = *v->document;
    return d.mu ? d.opened_hyphenation : active_hyphenation_tag();
}

}  // namespace

int cre_get_hyphenation_language(cre_view* v, char* buf, size_t size, size_t* needed) {
    return guarded(v, "cre_get_hyphenation_language", Needs::Document,
                   [&] { return put_text(v, laid_out_tag(v), buf, size, needed); });
}

int cre_get_hyphenation_reason(cre_view* v, char* buf, size_t size, size_t* needed) {
    // Explains the same tag cre_get_hyphenation_language answers with, so the two agree even while
    // a new dictionary waits for the next layout.
    return guarded(v, "cre_get_hyphenation_reason", Needs::Document, [&] {
        return put_text(v, hyphenation_reason(v->document->book.language, laid_out_tag(v), v->hyphenation_by_book != 0),
                        buf, size, needed);
    });
}

}  // extern "C"
