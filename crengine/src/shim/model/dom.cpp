/*
 * Turns a chapter's markup into a flat list of nodes and numbers its visible characters as units,
 * then converts between position texts, points in the tree and units. parse_chapter must run
 * first; the functions that take a ChapterDom only read it and rely on the child lists, node
 * orders and unit ranges it settled. A stored position goes through parse_path and follow_path to
 * a DomPoint and through unit_of to a unit; point_of_unit and position_text lead back. Both
 * directions count with skipped_char, so a change to that rule moves units and points together.
 * Range texts and comparisons rest on node order instead of units.
 */
#include "dom.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "chapter_walk.h"
#include "xml.h"
#include "orvell_platform/text.h"

namespace crengine_shim {

namespace {

// The names as views, so that most of them are told apart by their length
// alone: every element of every chapter parsed is asked about several of
// these lists.
bool in_list(const std::string& name, std::initializer_list<std::string_view> list) {
    const std::string_view n(name);
    return std::any_of(list.begin(), list.end(), [&](std::string_view m) { return n == m; });
}

// Judges the element by its own name and attributes alone. Hiding that comes from an element above
// is added by parse_chapter, which also looks at the parent's flag.
bool hidden_element(const DomNode& e, DomKind kind) {
    if (in_list(e.name, {"head", "script", "style", "template", "title", "stylesheet"})) {
        // FictionBook's section titles are text.
        return !(kind == DomKind::Fb2 && e.name == "title");
    }
    if (kind == DomKind::Fb2 && e.name == "description") return true;
    // The attribute's presence is enough: attr gives a pointer even for an empty value, so
    // hidden="" hides too.
    if (e.attr("hidden")) return true;
    const std::string* style = e.attr("style");
    if (style) {
        // Blanks are removed and letters lowered before the search, so "Display : None" is found
        // as "display:none". Only the style attribute is read here, no stylesheet.
        std::string s;
        for (char c : *style)
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') s += char(std::tolower(static_cast<unsigned char>(c)));
        if (s.find("display:none") != std::string::npos) return true;
    }
    return false;
}

// True for an empty string as well. A form feed or a no-break space is not counted as space here,
// so a text holding just a no-break space survives the whitespace rules of parse_chapter.
bool all_space(const std::u32string& s) {
    return std::all_of(s.begin(), s.end(), [](char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace

// Elements whose text the engine drops (they take none).
bool takes_no_text(const std::string& n) {
    // The names are matched with their case, so FictionBook's must stand here as the markup writes
    // them. parse_chapter asks this of a text's direct parent only: text of a td is kept although
    // the tr around it takes none.
    return in_list(n, {"html",     "head",    "table",       "colgroup",   "col",    "thead",     "tbody",    "tfoot",
                       "tr",       "img",     "image",       "object",     "applet", "audio",     "source",   "track",
                       "embed",    "input",   "param",       "area",       "keygen", "base",      "meta",     "link",
                       "basefont", "bgsound", "FictionBook", "annotation", "author", "coverpage", "epigraph", "part",
                       "poem",     "stanza",  "description", "DocFragment"});
}

bool void_element(const std::string& n) {
    return in_list(n, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
                       "track", "wbr", "basefont", "bgsound", "keygen"});
}

bool preformatted(const std::string& name, const std::string* style) {
    if (in_list(name, {"pre", "listing", "textarea", "plaintext", "xmp"})) return true;
    // A search for the start of the value, so "white-space:pre-wrap" counts as well. It knows no
    // space or one space after the colon, and lower case only.
    return style && (style->find("white-space:pre") != std::string::npos ||
                     style->find("white-space: pre") != std::string::npos);
}

namespace {

// Looks at this element alone. That preformatting reaches the elements inside it is the work of
// pre_stack in parse_chapter.
bool preformatted(const DomNode& e) { return crengine_shim::preformatted(e.name, e.attr("style")); }

}  // namespace

// Null means the attribute is absent, which callers tell apart from an empty value. Where two
// attributes share a local name, as lang and xml:lang do, the first one written wins.
const std::string* DomNode::attr(std::string_view local) const {
    for (const auto& a : attrs)
        if (a.first == local) return &a.second;
    return nullptr;
}

// Decides by name where parse_chapter drops whitespace and where collect_text puts a separator.
// Adding a name therefore changes which text nodes exist, and with them the "text()[k]" indexes of
// position texts.
bool block_element(const std::string& n) {
    return in_list(
        n,
        {"body",       "p",           "div",        "h1",          "h2",        "h3",      "h4",         "h5",
         "h6",         "li",          "ul",         "ol",          "dl",        "dt",      "dd",         "blockquote",
         "section",    "article",     "aside",      "header",      "footer",    "nav",     "figure",     "figcaption",
         "address",    "center",      "main",       "hr",          "pre",       "table",   "caption",    "thead",
         "tbody",      "tfoot",       "tr",         "td",          "th",        "form",    "fieldset",   "legend",
         "hgroup",     "details",     "summary",    "dialog",      "noscript",  "listing", "xmp",        "html",
         "svg",        "title",       "subtitle",   "v",           "stanza",    "poem",    "epigraph",   "cite",
         "annotation", "text-author", "empty-line", "FictionBook", "coverpage", "date",    "DocFragment"});
}

bool is_space_char(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// parse_chapter, unit_of and point_of_unit must all skip the same characters: a unit's number is a
// count of those not skipped, and a differing test in one of them would shift every later offset
// in the text node.
bool skipped_char(char32_t c) {
    // Most of a page is letters of ASCII: two comparisons for them.
    if (c > ' ' && c < 0x7F) return c == '-';
    return is_space_char(c) || c == 0xA0 || c == 0xAD || c == 0x200B || c == 0x200C || c == 0x200D || c == 0xFEFF ||
           c == 0x2009 || c == 0x2002 || c == 0x2003 || c == 0x202F || c == 0x2060 || c == 0x3000 || is_hyphen(c) ||
           is_list_bullet(c);
}

// MuPDF draws a hyphen where it breaks a line at a soft hyphen, a hyphen
// the chapter's text does not hold: were hyphens units, the page's text
// would differ from the chapter's at every such line end (every line or
// two in a narrow column or at a large size). So no hyphen is a unit, the
// book's own or the drawn one.
bool is_hyphen(char32_t c) { return c == '-' || c == 0x2010 || c == 0x2011; }

// The markers MuPDF draws in front of list items (disc, circle, square and
// their kin) are not the book's text; left in, a page of short items has no
// run of characters long enough to be found in the chapter.
bool is_list_bullet(char32_t c) {
    return c == 0x2022 || c == 0x25CB || c == 0x25A0 || c == 0x25E6 || c == 0x25AA || c == 0x2023 || c == 0x2043 ||
           c == 0x25CF;
}

// Gives exactly one character for one, so folding never changes how many units a text has. A
// letter whose lower case is not covered here comes back unchanged.
char32_t fold_char(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    // Capitals of Latin-1 lie 32 below their small letters; 0xD7 among them is the multiplication
    // sign and has no case.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs upper and lower case, mostly even/odd.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        // Here the even code point is the capital: 0x100 becomes 0x101 and 0x101 stays. In the two
        // ranges tested above it is the odd one: 0x139 becomes 0x13A.
        return (c & 1) ? c : c + 1;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    // The Cyrillic capitals before 0x410 lie 80 from their small letters, not 32: 0x401 becomes
    // 0x451.
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    // Dashes and quotes MuPDF may draw from other code points.
    if (c == 0x2010 || c == 0x2011) return '-';
    return c;
}

std::u32string utf8_to_u32(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    // The loop has no step of its own: decode_utf8 moves i past what it read. The byte count
    // reserved above is enough, since a character takes at least one byte.
    for (std::size_t i = 0; i < s.size();) out += orvell_platform::text::decode_utf8(s, i);
    return out;
}

void append_u32_as_utf8(std::string& out, char32_t c) {
    // Surrogates have no UTF-8 form, so a lone one is written as the replacement character U+FFFD.
    orvell_platform::text::append_utf8(out, c >= 0xD800 && c < 0xE000 ? 0xFFFD : c);
}

std::string u32_to_utf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) append_u32_as_utf8(out, c);
    return out;
}

// Works in three passes: build the nodes from ChapterWalk's steps, take stray whitespace out of
// the child lists, then number the units. The order matters, because units and position indexes
// must be counted on the final child lists. The result has a root even for input with no element.
ChapterDom parse_chapter(std::string_view bytes, DomKind kind, std::string prefix) {
    ChapterDom dom;
    dom.prefix = std::move(prefix);
    const std::string top = kind == DomKind::Xhtml ? "body" : kind == DomKind::Html ? "html" : "FictionBook";
    // The open elements, as indexes and not pointers, because dom.nodes may move its contents as
    // it grows.
    std::vector<std::uint32_t> stack;
    // Whether each open element's text is kept as written.
    std::vector<bool> pre_stack;

    // Links the node to the innermost open element and appends it. Its index is taken before the
    // append, so order equals its place in dom.nodes. References into dom.nodes held by a caller
    // may dangle afterwards.
    auto add_node = [&](DomNode n) {
        n.order = std::uint32_t(dom.nodes.size());
        if (!stack.empty()) {
            n.parent = stack.back();
            dom.nodes[stack.back()].children.push_back(n.order);
        }
        dom.nodes.push_back(std::move(n));
        return dom.nodes.back().order;
    };

    ChapterWalk elements(bytes, kind);
    WalkStep w;
    while (elements.next(w)) {
        if (w.kind == WalkStep::Kind::Start) {
            DomNode n;
            n.element = true;
            n.name = std::string(w.name);
            for (const auto& a : w.tag->attrs) {
                std::string an = xml::local_name(a.name);
                // Namespace declarations are no attributes of the model. The full name is tested
                // too, since the local name of "xmlns:l" is just "l" and would pass for an
                // attribute.
                if (an == "xmlns" || a.name.starts_with("xmlns:")) continue;
                n.attrs.emplace_back(std::move(an), xml::unescape(a.value));
            }
            std::uint32_t id = add_node(std::move(n));
            if (dom.root == kNoNode) dom.root = id;
            DomNode& e = dom.nodes[id];
            // The parent was added earlier and its flag is already settled, so one look upwards is
            // enough to inherit hiding from any depth.
            e.hidden = hidden_element(e, kind) || (e.parent != kNoNode && dom.nodes[e.parent].hidden);
            e.picture = e.name == "img" || e.name == "image" || e.name == "svg";
            // Either attribute can be the target of a link. emplace keeps an entry that exists, so
            // of several elements with one id the first in the document is found.
            for (const char* idname : {"id", "name"})
                if (const std::string* v = e.attr(idname); v && !v->empty()) dom.ids.emplace(*v, id);
            // An element that is empty is not opened, so no End step may follow for it. Both
            // stacks are pushed and popped together and must stay the same length.
            if (!w.empty) {
                bool pre = (!pre_stack.empty() && pre_stack.back()) || preformatted(e);
                stack.push_back(id);
                pre_stack.push_back(pre);
            }
        } else if (w.kind == WalkStep::Kind::End) {
            stack.pop_back();
            pre_stack.pop_back();
        } else if (w.kind == WalkStep::Kind::Text) {
            // Needs an open element: the walk must hand out text only between a Start and its End.
            DomNode& parent = dom.nodes[stack.back()];
            if (takes_no_text(parent.name)) continue;
            std::u32string u = utf8_to_u32(w.text);
            const bool pre = pre_stack.back();
            if (!pre) {
                std::u32string c;
                c.reserve(u.size());
                for (char32_t ch : u) {
                    if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
                    // Runs become one space as they are copied: "a", a line end, a tab and "b"
                    // give "a b". No-break spaces are left alone.
                    if (ch == ' ' && !c.empty() && c.back() == ' ') continue;
                    c += ch;
                }
                u = std::move(c);
                // The first whitespace of a block is not kept.
                if (all_space(u) && parent.children.empty() && block_element(parent.name)) continue;
            }
            if (u.empty()) continue;
            // Text split by a comment or CDATA is one node.
            if (!parent.children.empty() && !dom.nodes[parent.children.back()].element) {
                DomNode& prev = dom.nodes[parent.children.back()];
                prev.text += u;
                if (!pre && prev.text.size() >= 2 && prev.text.back() == ' ' && prev.text[prev.text.size() - 2] == ' ')
                    prev.text.pop_back();
                continue;
            }
            DomNode n;
            n.text = std::move(u);
            // Copied onto the text node so that later code can ask the node itself, without going
            // up to its parent.
            n.hidden = parent.hidden;
            add_node(std::move(n));
        }
    }
    // Nothing was parsed, so an element with the expected top name is made. Paths to the chapter's
    // start can still be followed, and point_of_unit has a root to give.
    if (dom.root == kNoNode) {
        DomNode n;
        n.element = true;
        n.name = top;
        dom.nodes.push_back(n);
        dom.root = 0;
    }

    // Whitespace at the edges of inline runs in an element that also holds
    // blocks goes, as the engine drops it when it boxes the run.
    for (auto& e : dom.nodes) {
        if (!e.element || e.children.empty() || preformatted(e)) continue;
        bool has_block = std::any_of(e.children.begin(), e.children.end(), [&](std::uint32_t c) {
            return dom.nodes[c].element && block_element(dom.nodes[c].name);
        });
        if (!has_block) continue;
        std::vector<std::uint32_t> kept;
        for (std::size_t i = 0; i < e.children.size(); ++i) {
            const DomNode& c = dom.nodes[e.children[i]];
            if (!c.element && all_space(c.text)) {
                bool edge = i == 0 || i + 1 == e.children.size();
                auto is_block = [&](std::size_t k) {
                    const DomNode& x = dom.nodes[e.children[k]];
                    return x.element && block_element(x.name);
                };
                // The edge test comes first because i - 1 and i + 1 are valid only away from the
                // edges. Neighbours are read from the old list, not from kept. In a div holding a
                // p, a space and an i, the space touches the p and goes.
                if (edge || is_block(i - 1) || is_block(i + 1)) continue;
            }
            kept.push_back(e.children[i]);
        }
        // Dropped nodes leave the child list only and stay in dom.nodes, so indexes and orders
        // already given out hold. No walk from the root reaches them any more.
        e.children = std::move(kept);
    }

    // Units, in document order.
    std::vector<std::pair<std::uint32_t, bool>> walk{{dom.root, false}};
    // A walk with its own stack, so deep nesting cannot exhaust the call stack. A node is visited
    // once before its children, to set first_unit, and again after them, to set end_unit; a
    // picture gets both at once.
    while (!walk.empty()) {
        auto [id, done] = walk.back();
        walk.pop_back();
        DomNode& n = dom.nodes[id];
        if (done) {
            n.end_unit = std::uint32_t(dom.units.size());
            continue;
        }
        n.first_unit = std::uint32_t(dom.units.size());
        if (!n.hidden) {
            if (n.element && n.picture) {
                // units and unit_node grow in step: entry k of one belongs to entry k of the
                // other.
                dom.units += kPictureUnit;
                dom.unit_node.push_back(id);
                n.end_unit = std::uint32_t(dom.units.size());
                // What is inside a picture is no text of the page.
                std::vector<std::uint32_t> inner(n.children.begin(), n.children.end());
                while (!inner.empty()) {
                    std::uint32_t k = inner.back();
                    inner.pop_back();
                    // Nodes inside a picture get an empty range just behind its unit, so a point
                    // in an svg's inner text leads to the unit that follows the picture.
                    dom.nodes[k].first_unit = dom.nodes[k].end_unit = n.end_unit;
                    for (auto c : dom.nodes[k].children) inner.push_back(c);
                }
                continue;
            }
            if (!n.element) {
                // "Well-known" adds nine units, "wellknown", each noting this text node as its
                // source.
                for (char32_t c : n.text)
                    if (!skipped_char(c)) {
                        dom.units += fold_char(c);
                        dom.unit_node.push_back(id);
                    }
            }
        }
        // The closing visit is pushed below the children, and the children in reverse, so that
        // they come off the stack in document order with the closing visit last.
        walk.push_back({id, true});
        for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) walk.push_back({*it, false});
    }
    // Hidden subtrees keep the unit where they stand.
    for (auto& n : dom.nodes)
        if (n.end_unit < n.first_unit) n.end_unit = n.first_unit;
    return dom;
}

// Climbs from the node to the root, putting each step in front of the path. With the prefix
// "/body/DocFragment[3]", offset 5 in the only text of the body's second p gives
// "/body/DocFragment[3]/body/p[2]/text().5". A node out of range gives an empty string.
std::string position_text(const ChapterDom& dom, DomPoint p) {
    if (p.node == kNoNode || p.node >= dom.nodes.size()) return {};
    std::string path;
    std::uint32_t cur = p.node;
    while (cur != kNoNode) {
        const DomNode& n = dom.nodes[cur];
        std::string step = n.element ? n.name : "text()";
        if (n.parent != kNoNode) {
            const DomNode& parent = dom.nodes[n.parent];
            std::uint32_t count = 0, index = 0;
            for (auto c : parent.children) {
                const DomNode& s = dom.nodes[c];
                // The same test as in follow_path. The two must agree on which siblings count, or
                // a position written here would be read back at another node.
                bool same = n.element ? (s.element && s.name == n.name) : !s.element;
                if (!same) continue;
                ++count;
                if (c == cur) index = count;
            }
            if (count > 1) step += "[" + std::to_string(index) + "]";
        }
        path = "/" + step + path;
        cur = n.parent;
    }
    return dom.prefix + path + "." + std::to_string(p.offset);
}

// Reads one step per slash and accepts the text only when all of it is used. The result still
// holds any prefix steps, since nothing here knows the chapter.
std::optional<ParsedPath> parse_path(std::string_view text) {
    ParsedPath out;
    if (text.empty() || text[0] != '/') return std::nullopt;
    std::size_t i = 0;
    while (i < text.size() && text[i] == '/') {
        ++i;
        std::size_t j = i;
        // A step runs to the next "/", "[" or "." (but "text()" keeps its
        // parentheses).
        while (j < text.size() && text[j] != '/' && text[j] != '[' && text[j] != '.') ++j;
        PathStep step{std::string(text.substr(i, j - i)), 0};
        // Refuses a doubled slash and one at the end.
        if (step.name.empty()) return std::nullopt;
        if (j < text.size() && text[j] == '[') {
            std::size_t close = text.find(']', j);
            if (close == std::string_view::npos) return std::nullopt;
            std::uint32_t v = 0;
            auto r = std::from_chars(text.data() + j + 1, text.data() + close, v);
            // The digits must fill the brackets: "[]", "[2x]", "[0]" and a number too large for 32
            // bits are all refused.
            if (r.ec != std::errc() || r.ptr != text.data() + close || v == 0) return std::nullopt;
            step.index = v;
            j = close + 1;
        }
        out.steps.push_back(std::move(step));
        i = j;
        if (i < text.size() && text[i] == '.') {
            std::uint32_t v = 0;
            auto r = std::from_chars(text.data() + i + 1, text.data() + text.size(), v);
            // The offset must be the last thing in the text, so a dot followed by anything but
            // digits up to the end makes the whole path invalid.
            if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
            out.offset = v;
            i = text.size();
        }
    }
    // Catches leftovers after a step: in "/a[2]b" the loop stops at the "b", which starts with no
    // slash.
    if (i != text.size() || out.steps.empty()) return std::nullopt;
    return out;
}

std::optional<DomPoint> follow_path(const ChapterDom& dom, const std::vector<PathStep>& steps,
                                    std::optional<std::uint32_t> offset) {
    if (dom.empty() || steps.empty()) return std::nullopt;
    // The top element has no siblings, so only no index or [1] can name it. A chapter's prefix
    // must be gone from the steps by now.
    if (steps[0].name != dom.nodes[dom.root].name || steps[0].index > 1) return std::nullopt;
    std::uint32_t cur = dom.root;
    for (std::size_t k = 1; k < steps.size(); ++k) {
        const PathStep& st = steps[k];
        const bool text = st.name == "text()";
        // A step without an index means the first match, which fits position_text leaving the
        // index out where there is only one.
        const std::uint32_t want = st.index ? st.index : 1;
        std::uint32_t count = 0, found = kNoNode;
        for (auto c : dom.nodes[cur].children) {
            const DomNode& n = dom.nodes[c];
            bool same = text ? !n.element : (n.element && n.name == st.name);
            if (same && ++count == want) {
                found = c;
                break;
            }
        }
        if (found == kNoNode) {
            // A last "text()" step the element does not have that many of:
            // the engine that wrote it kept a whitespace-only text node
            // this model drops. The place is then the element's start.
            if (text && k + 1 == steps.size() && count > 0) return DomPoint{cur, 0};
            return std::nullopt;
        }
        cur = found;
    }
    DomPoint p{cur, offset.value_or(0)};
    const DomNode& n = dom.nodes[cur];
    // An offset beyond the text is pulled back to its end, so a position from a slightly different
    // text still lands in the right node: 17 in a text of 5 becomes 5.
    if (!n.element && p.offset > n.text.size()) p.offset = std::uint32_t(n.text.size());
    if (n.element && p.offset > n.children.size()) p.offset = std::uint32_t(n.children.size());
    return p;
}

// p.node must be a real node of this chapter; it is not checked. For an element the offset picks a
// child, whose first unit is the answer, and an offset past the last child gives the end of the
// subtree.
std::uint32_t unit_of(const ChapterDom& dom, DomPoint p) {
    const DomNode& n = dom.nodes[p.node];
    if (n.element) {
        if (p.offset == 0 || n.picture) return n.first_unit;
        if (p.offset < n.children.size()) return dom.nodes[n.children[p.offset]].first_unit;
        return n.end_unit;
    }
    // Hidden text has characters but no units, so counting them would run into the units of the
    // text behind it.
    if (n.hidden) return n.first_unit;
    std::uint32_t u = n.first_unit;
    // In "a -b" offset 3 gives first_unit + 1: only the "a" before it counts, the space and the
    // hyphen do not.
    for (std::uint32_t i = 0; i < p.offset && i < n.text.size(); ++i)
        if (!skipped_char(n.text[i])) ++u;
    return u;
}

// The reverse of unit_of. A unit past the end gives the end of the last text, skipped characters
// included, or the last picture; a chapter without units gives its root's start.
DomPoint point_of_unit(const ChapterDom& dom, std::uint32_t unit) {
    if (dom.units.empty()) return {dom.root, 0};
    if (unit >= dom.units.size()) {
        // The end of the last text.
        std::uint32_t id = dom.unit_node.back();
        const DomNode& n = dom.nodes[id];
        return n.element ? DomPoint{id, 0} : DomPoint{id, std::uint32_t(n.text.size())};
    }
    std::uint32_t id = dom.unit_node[unit];
    const DomNode& n = dom.nodes[id];
    if (n.element) return {id, 0};
    // How many counted characters of this node come before the one wanted. For the "b" of "a -b"
    // it is 1, used up by the "a", so the loop returns offset 3.
    std::uint32_t k = unit - n.first_unit;
    for (std::uint32_t i = 0; i < n.text.size(); ++i) {
        if (skipped_char(n.text[i])) continue;
        if (k-- == 0) return {id, i};
    }
    return {id, std::uint32_t(n.text.size())};
}

// Steps back from the unit over spaces, then over dashes and bullets. In "- Yes" the "Y" at 2
// leads to 0, and in "go -5" the "5" at 4 leads to 3. In "well-known" the "k" stays at 5, because
// a letter stands before the hyphen.
DomPoint point_of_page_unit(const ChapterDom& dom, std::uint32_t unit) {
    DomPoint p = point_of_unit(dom, unit);
    if (unit >= dom.units.size()) return p;
    const DomNode& n = dom.nodes[p.node];
    if (n.element) return p;
    auto space = [&](std::uint32_t k) { return is_space_char(n.text[k]) || n.text[k] == 0xA0; };
    std::uint32_t dashed = p.offset;
    while (dashed > 0 && space(dashed - 1)) --dashed;
    // Remembers where the dashes would end. If the next loop finds none, the spaces passed over
    // are not taken either and the unit's own point stands.
    const std::uint32_t after = dashed;
    while (dashed > 0 && (is_hyphen(n.text[dashed - 1]) || is_list_bullet(n.text[dashed - 1]))) --dashed;
    // Only where the dashes open a word, at the text's start or after a
    // space: after a letter ("well-known" cut at its hyphen) the dash ended
    // the page before.
    if (dashed == after || (dashed > 0 && !space(dashed - 1))) return p;
    return {p.node, dashed};
}

DomPoint point_after_unit(const ChapterDom& dom, std::uint32_t unit) {
    if (dom.units.empty() || unit >= dom.units.size()) return point_of_unit(dom, unit);
    const std::uint32_t id = dom.unit_node[unit];
    const DomNode& n = dom.nodes[id];
    if (n.element) {
        // A picture that is itself the top element has no parent to stand in, so the point is the
        // end of its own children.
        if (n.parent == kNoNode) return {id, std::uint32_t(n.children.size())};
        const auto& siblings = dom.nodes[n.parent].children;
        const auto at = std::find(siblings.begin(), siblings.end(), id);
        // The child index behind the picture: for a picture that is child 2 this is offset 3 in
        // the parent.
        return {n.parent, std::uint32_t(at - siblings.begin()) + 1};
    }
    const DomPoint p = point_of_unit(dom, unit);
    return {p.node, p.offset + 1};
}

bool within_after_unit(const ChapterDom& dom, DomPoint p, std::uint32_t unit) {
    const DomPoint a = point_after_unit(dom, unit);
    if (p.node != a.node) return false;
    // In a text any offset from there on will do. In the parent element only the exact index will,
    // as a higher one lies behind further children.
    return dom.nodes[a.node].element ? p.offset == a.offset : p.offset >= a.offset;
}

namespace {

// A point as a key in document order: the node it stands before and an
// offset (-1 before the node itself).
std::pair<std::uint64_t, std::int64_t> order_key(const ChapterDom& dom, DomPoint p) {
    // Pairs compare by node order first, then by offset. An element's start and the place before a
    // child both use -1, which sorts ahead of offset 0 in a text.
    const DomNode& n = dom.nodes[p.node];
    if (!n.element) return {n.order, p.offset};
    if (p.offset == 0) return {n.order, -1};
    if (p.offset < n.children.size()) return {dom.nodes[n.children[p.offset]].order, -1};
    // After the last descendant.
    std::uint32_t last = p.node;
    while (!dom.nodes[last].children.empty()) last = dom.nodes[last].children.back();
    const DomNode& l = dom.nodes[last];
    // The end of an element must sort after every place inside it: with a last text of 5
    // characters, its end has offset 5 and the element's end gets 6.
    return {l.order, l.element ? 0x7FFFFFFF : std::int64_t(l.text.size()) + 1};
}

// Elements nested deeper than this are left out of texts: no book nests
// so deep, and the walk is recursive.
constexpr int kDeepest = 1000;

// Walks the subtree in document order and appends the text between the two keys; a null key leaves
// that side open. A block's bounds only note that a separator is due, and the next text writes it,
// so separators do not pile up or stand at either end.
void collect_text(const ChapterDom& dom, std::uint32_t id, char32_t sep, std::u32string& out, bool& pending_sep,
                  const std::pair<std::uint64_t, std::int64_t>* from, const std::pair<std::uint64_t, std::int64_t>* to,
                  int depth = 0) {
    const DomNode& n = dom.nodes[id];
    if (n.hidden || depth > kDeepest) return;
    if (!n.element) {
        std::size_t b = 0, e = n.text.size();
        if (from && n.order == from->first && from->second > 0) b = std::min<std::size_t>(e, std::size_t(from->second));
        if (to && n.order == to->first)
            e = std::min<std::size_t>(e, std::size_t(std::max<std::int64_t>(0, to->second)));
        if (from && n.order < from->first) return;
        // A second part below 0 means the end point stands before this very node, so none of its
        // text belongs to the range.
        if (to && (n.order > to->first || (n.order == to->first && to->second < 0))) return;
        if (b >= e) return;
        if (pending_sep && !out.empty()) out += sep;
        pending_sep = false;
        out.append(n.text, b, e - b);
        return;
    }
    // A br separates texts here though it is no block for the whitespace rules.
    const bool block = block_element(n.name) || n.name == "br";
    if (block) pending_sep = true;
    for (auto c : n.children) collect_text(dom, c, sep, out, pending_sep, from, to, depth + 1);
    if (block) pending_sep = true;
}

}  // namespace

// Different points can compare equal: the place before a child element and that element's own
// start have the same key.
int compare_points(const ChapterDom& dom, DomPoint a, DomPoint b) {
    auto ka = order_key(dom, a), kb = order_key(dom, b);
    if (ka < kb) return -1;
    if (kb < ka) return 1;
    return 0;
}

std::u32string element_text(const ChapterDom& dom, std::uint32_t node, char32_t sep) {
    std::u32string out;
    bool pending = false;
    collect_text(dom, node, sep, out, pending, nullptr, nullptr);
    return out;
}

// Walks the whole chapter from its root, however short the range. The end offset is exclusive: 3
// to 7 in one text gives four characters. Points in the wrong order give an empty text.
std::u32string range_text(const ChapterDom& dom, DomPoint a, DomPoint b, char32_t sep) {
    std::u32string out;
    bool pending = false;
    auto ka = order_key(dom, a), kb = order_key(dom, b);
    collect_text(dom, dom.root, sep, out, pending, &ka, &kb);
    return out;
}

}  // namespace crengine_shim
