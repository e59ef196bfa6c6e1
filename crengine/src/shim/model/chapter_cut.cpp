#include "chapter_cut.h"

#include <algorithm>
#include <cctype>

#include "chapter_walk.h"
#include "xml.h"

namespace crengine_shim {

std::uint32_t ChildCounts::of(std::string_view name) const {
    if (name == "text()") return texts;
    for (const auto& [n, k] : names)
        if (n == name) return k;
    return 0;
}

void ChildCounts::add(std::string_view name) {
    ++nodes;
    if (name == "text()") {
        ++texts;
        return;
    }
    for (auto& [n, k] : names)
        if (n == name) {
            ++k;
            return;
        }
    names.emplace_back(name, 1);
}

namespace {

std::uint64_t id_hash(std::string_view s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

bool one_of(std::string_view n, std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), n) != list.end();
}

// The elements a cut may lie inside: those that hold blocks as boxes of
// their own, whose start a later piece may open again without drawing
// anything twice (not a list, whose items are numbered, nor a table, nor
// a paragraph or a list item, whose marker or first line would be drawn
// again).
bool holds_cuts(const std::string& n, DomKind kind) {
    if (kind == DomKind::Fb2) return one_of(n, {"FictionBook", "body", "section"});
    return one_of(n, {"html", "body", "div", "section", "article", "main", "aside", "header", "footer", "nav",
                      "blockquote", "center"});
}

// An element of no name a cut lies inside that its own style lays out as a
// block: a converted book's (a MOBI's guide holds the whole book), which
// otherwise held no cut at all. Not one that numbers or draws what it holds
// as a list, a table or a paragraph does.
bool displayed_as_block(const std::string& n, const std::string& style) {
    if (block_element(n) || n == "a" || n == "span") return false;
    std::string s;
    for (char ch : style)
        if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r') s += char(std::tolower(static_cast<unsigned char>(ch)));
    const std::size_t at = s.rfind("display:");
    return at != std::string::npos && s.compare(at + 8, 5, "block") == 0 &&
           (at + 13 == s.size() || s[at + 13] == ';' || s[at + 13] == '!');
}

// Where a cut is least seen: before a heading, where books begin a new page
// or leave room, or before an element that opens with one (a chapter's
// div or section), and before a FictionBook's section, whose title MuPDF
// sets on a new page anyway. after: the bytes after the element's start tag.
bool cut_before(const std::string& n, DomKind kind, std::string_view after) {
    if (kind == DomKind::Fb2) return n == "section";
    auto heading = [](std::string_view tag) {
        return tag.size() > 3 && tag[0] == '<' && (tag[1] == 'h' || tag[1] == 'H') && tag[2] >= '1' && tag[2] <= '3' &&
               (tag[3] == '>' || tag[3] == ' ' || tag[3] == '\t' || tag[3] == '\n' || tag[3] == '\r' || tag[3] == '/');
    };
    if (one_of(n, {"h1", "h2", "h3"})) return true;
    if (!holds_cuts(n, kind)) return false;
    const std::size_t at = after.find_first_not_of(" \t\r\n");
    return at != std::string_view::npos && heading(after.substr(at, 4));
}

bool space_only(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Whether the block whose start tag is t (in bytes) shows nothing: no
// letter, no picture, before its end (or the next kilobytes, past which it
// is taken to show something).
bool shows_nothing(const xml::Token& t, std::string_view bytes) {
    if (t.self_closing) return true;
    const std::string_view after = bytes.substr(t.end, 2048);
    xml::Scanner s(after);
    int depth = 1;
    for (xml::Token u; s.next(u);) {
        if (u.kind == xml::Kind::Text) {
            if (!space_only(after.substr(u.begin, u.end - u.begin))) return false;
        } else if (u.kind == xml::Kind::Start) {
            if (one_of(xml::local_name(u.name), {"img", "image", "svg", "hr", "table", "object", "video"})) return false;
            if (!u.self_closing) ++depth;
        } else if (u.kind == xml::Kind::End && --depth == 0) {
            return true;
        }
    }
    return false;
}

// Whether a start tag's own style breaks the page before it.
bool breaks_page_before(const xml::Token& t) {
    auto trim = [](std::string_view x) {
        const auto b = x.find_first_not_of(" \t\r\n");
        if (b == std::string_view::npos) return std::string_view();
        return x.substr(b, x.find_last_not_of(" \t\r\n") - b + 1);
    };
    for (const auto& a : t.attrs) {
        if (xml::local_name(a.name) != "style") continue;
        const std::string v = xml::unescape(a.value);
        for (std::size_t at = 0; at < v.size();) {
            std::size_t end = v.find(';', at);
            if (end == std::string::npos) end = v.size();
            const std::string_view declaration = std::string_view(v).substr(at, end - at);
            at = end + 1;
            const auto colon = declaration.find(':');
            if (colon == std::string_view::npos) continue;
            const std::string_view property = trim(declaration.substr(0, colon));
            const std::string_view value = trim(declaration.substr(colon + 1));
            if ((property == "page-break-before" || property == "break-before") &&
                one_of(value, {"always", "page", "left", "right"}))
                return true;
        }
    }
    return false;
}

// The top margin, padding and border of an element opened again at the top
// of a piece were laid out where it began; the bottom ones of an element
// still open at a piece's end are laid out where it ends.
constexpr std::string_view kGoingOn = "margin-top:0;padding-top:0;border-top-width:0";
constexpr std::string_view kGoesOn = "margin-bottom:0;padding-bottom:0;border-bottom-width:0";

// The style an element's start tag gets in a piece: none, or the parts
// of it laid out in another piece left out.
std::string going_style(bool begun_before, bool ends_after) {
    std::string out;
    if (begun_before) out += kGoingOn;
    if (ends_after) out += (out.empty() ? "" : ";") + std::string(kGoesOn);
    return out;
}

// A start tag with that style added, the rest as written.
std::string tag_with(const StartTag& e, std::string_view chapter, const std::string& style) {
    std::string tag(chapter.substr(std::size_t(e.begin), std::size_t(e.end - e.begin)));
    if (style.empty()) return tag;
    if (e.styled) {
        const bool separated = e.style_begin == e.style_end || chapter[std::size_t(e.style_end) - 1] == ';';
        tag.insert(std::size_t(e.style_end - e.begin), (separated ? "" : ";") + style);
    } else {
        tag.insert(std::size_t(e.attr_insert - e.begin), " style=\"" + style + "\"");
    }
    return tag;
}

// A start tag as the scanner read it from bytes that begin at the
// chapter's byte from.
StartTag start_tag(const xml::Token& t, std::string_view bytes, std::uint64_t from) {
    StartTag out{from + t.begin, from + t.end, 0, 0, from + t.attr_insert, false};
    for (const auto& a : t.attrs) {
        if (xml::local_name(a.name) != "style") continue;
        if (a.value.data() >= bytes.data() && a.value.data() <= bytes.data() + bytes.size()) {
            out.styled = true;
            out.style_begin = from + std::uint64_t(a.value.data() - bytes.data());
            out.style_end = out.style_begin + a.value.size();
        }
        break;
    }
    return out;
}

// A page break MuPDF would make before the block a piece begins with (a
// heading's) is at the top of a page already: MuPDF 1.21 makes it before
// the first block of a chapter too, and leaves an empty page; and after a
// page break it sets a block without its top margin, which it keeps at a
// chapter's top. So the block and its first descendants, up to its first
// text (the leading start tags of a piece's own bytes), are set as at a
// page break. (A FictionBook's pieces hold an empty description instead:
// styled so, its pages after the first were laid out otherwise.)
constexpr std::string_view kAtTop = "page-break-before:auto;margin-top:0";
std::vector<StartTag> leading_tags(std::string_view chapter, std::uint64_t from) {
    std::vector<StartTag> out;
    const std::string_view head = chapter.substr(std::size_t(from), 2048);
    xml::Scanner s(head);
    for (xml::Token t; s.next(t);) {
        if (t.kind == xml::Kind::Start) {
            out.push_back(start_tag(t, head, from));
            if (t.self_closing) break;
            continue;
        }
        if (t.kind == xml::Kind::Text && space_only(head.substr(t.begin, t.end - t.begin))) continue;
        if (t.kind == xml::Kind::Other) continue;  // a comment
        break;
    }
    if (!out.empty() && out.back().end > from + head.size()) out.pop_back();
    return out;
}

// An element open on the DOM's stack, with its children counted as the
// DOM keeps them (dom.cpp's parse_chapter and its pass over whitespace at
// the edges of inline runs).
struct Open {
    std::string name;
    std::string_view qname;
    std::size_t tag_begin = 0, tag_end = 0;
    // Its style attribute's value, as written (npos: it has none).
    std::size_t style_begin = std::string::npos, style_end = std::string::npos;
    std::size_t attr_insert = 0;
    bool pre = false;      // its text is kept as written
    bool boxed = false;    // its own style lays it out as a block
    bool own_pre = false;  // it is preformatted itself
    bool no_text = false;
    bool block = false;
    ChildCounts kids;       // its children as far as their fate is known
    std::uint32_t made = 0;  // children made, before whitespace at the edges goes
    bool has_block = false;
    bool last_block = false;  // the last child made is a block
    // The last child made is text: whether it is whitespace only, and
    // whether it came first or after a block.
    bool last_text = false, text_space = false, text_first = false, text_after_block = false;
    // A whitespace-only first text: it goes if the element holds a block.
    bool first_pending = false;
    int element = -1;  // in PiecedChapter::elements, once a cut lies inside it
    std::uint32_t index = 1;
};

// The last text's fate, now that a child follows it (next_block: a block).
void settle_text(Open& p, bool next_block) {
    if (!p.last_text) return;
    p.last_text = false;
    if (p.text_space && !p.own_pre) {
        if (p.text_after_block || next_block) return;
        if (p.text_first) {
            p.first_pending = true;
            return;
        }
    }
    p.kids.add("text()");
}

// Its children once it ends.
void settle_end(Open& p) {
    if (p.last_text) {
        p.last_text = false;
        if (!(p.text_space && !p.own_pre && p.has_block)) p.kids.add("text()");
    }
    if (p.first_pending && !p.has_block) {
        p.first_pending = false;
        p.kids.add("text()");
    }
}

// Its children begun before a cut here, a block coming next.
ChildCounts counts_before_block(const Open& p) {
    ChildCounts c = p.kids;
    if (p.last_text && !(p.text_space && !p.own_pre)) c.add("text()");
    return c;
}

}  // namespace

std::vector<std::uint32_t> PiecedChapter::pieces_of_id(std::string_view id) const {
    std::vector<std::uint32_t> out;
    const std::uint64_t h = id_hash(id);
    auto it = std::lower_bound(ids.begin(), ids.end(), std::make_pair(h, std::uint32_t(0)));
    for (; it != ids.end() && it->first == h; ++it)
        if (out.empty() || out.back() != it->second) out.push_back(it->second);
    return out;
}

PieceSizes piece_sizes() { return PieceSizes{}; }

PieceSizes first_layout_sizes() { return {kCutWhenLaidOutAbove, kPieceBytes, kPieceReach}; }

std::optional<PiecedChapter> cut_chapter(std::string_view bytes, DomKind kind, const PieceSizes& sizes) {
    if (bytes.size() <= sizes.above) return std::nullopt;
    PiecedChapter c;
    c.kind = kind;
    // The shallowest a cut may lie: inside an HTML page's body, anywhere
    // in a chapter's body or a FictionBook.
    const std::size_t shallowest = kind == DomKind::Html ? 2 : 1;
    std::vector<Open> stack;
    std::vector<std::string_view> outer;  // elements open before the root
    std::uint64_t piece_from = 0;
    std::vector<std::pair<std::uint32_t, std::string>> pictures;  // piece, binary id
    c.pieces.emplace_back();

    // Where a cut may lie, the element of one it lies inside, and the end
    // of an element, with its counts kept once a cut lies inside it.
    auto element_of = [&](const Open& o, int parent) {
        PieceElement e;
        e.parent = parent;
        e.name = o.name;
        e.qname = std::string(o.qname);
        e.index = o.index;
        e.tag.begin = o.tag_begin;
        e.tag.end = o.tag_end;
        e.tag.styled = o.style_end != std::string::npos;
        e.tag.style_begin = e.tag.styled ? o.style_begin : 0;
        e.tag.style_end = e.tag.styled ? o.style_end : 0;
        e.tag.attr_insert = o.attr_insert;
        return e;
    };
    auto end_of = [&](Open& o) {
        settle_end(o);
        if (o.element >= 0) c.elements[std::size_t(o.element)].all = o.kids;
    };
    auto pop_to = [&](std::size_t depth) {
        while (stack.size() > depth) {
            end_of(stack.back());
            stack.pop_back();
        }
    };
    auto cut = [&](std::uint64_t at) {
        Piece next;
        next.from = at;
        for (std::size_t level = 0; level < stack.size(); ++level) {
            Open& o = stack[level];
            if (o.element < 0) {
                o.element = int(c.elements.size());
                c.elements.push_back(element_of(o, level == 0 ? -1 : stack[level - 1].element));
            }
            next.open.push_back({std::uint32_t(o.element), counts_before_block(o)});
        }
        c.pieces.back().to = at;
        c.pieces.push_back(std::move(next));
        piece_from = at;
    };
    auto may_cut_inside = [&] {
        if (stack.size() < shallowest || stack.back().pre || !stack.back().has_block) return false;
        // An HTML page's pieces open with its head up to its body: only
        // inside that body (its first) does a cut lie.
        if (kind == DomKind::Html && (stack[1].name != "body" || c.head_end == 0 || stack[1].tag_begin != c.head_end))
            return false;
        return std::all_of(stack.begin(), stack.end(), [&](const Open& o) { return o.boxed || holds_cuts(o.name, kind); });
    };

    // An element as its start tag opens it; its ids (and names) and a
    // FictionBook's pictures noted in the piece it begins in.
    auto opened = [&](const xml::Token& t, std::string name, std::uint32_t piece) {
        Open o;
        o.name = std::move(name);
        o.qname = t.name;
        o.tag_begin = t.begin;
        o.tag_end = t.end;
        o.attr_insert = t.attr_insert;
        o.no_text = takes_no_text(o.name);
        o.block = block_element(o.name);
        bool style_seen = false, id_seen = false, name_seen = false;
        std::string style;
        for (const auto& a : t.attrs) {
            if (a.name == "xmlns" || a.name.starts_with("xmlns:")) continue;
            const std::string an = xml::local_name(a.name);
            const bool here = a.value.data() >= bytes.data() && a.value.data() <= bytes.data() + bytes.size();
            if (an == "style" && !style_seen) {
                style_seen = true;
                style = xml::unescape(a.value);
                if (here) {
                    o.style_begin = std::size_t(a.value.data() - bytes.data());
                    o.style_end = o.style_begin + a.value.size();
                }
            } else if ((an == "id" && !id_seen) || (an == "name" && !name_seen)) {
                (an == "id" ? id_seen : name_seen) = true;
                const std::string v = xml::unescape(a.value);
                if (!v.empty()) c.ids.emplace_back(id_hash(v), piece);
            } else if (kind == DomKind::Fb2 && o.name == "image" && an == "href" && a.value.starts_with("#")) {
                pictures.emplace_back(piece, xml::unescape(a.value.substr(1)));
            }
        }
        o.own_pre = preformatted(o.name, style_seen ? &style : nullptr);
        o.boxed = kind != DomKind::Fb2 && style_seen && displayed_as_block(o.name, style);
        return o;
    };

    int top_heading = 7;
    ChapterWalk walk(bytes, kind);
    for (WalkStep w; walk.next(w);) {
        if (w.kind == WalkStep::Kind::Start) top_heading = std::min(top_heading, heading_level(w.name));
        if (w.kind == WalkStep::Kind::Binary) {
            c.binaries.push_back({std::move(w.id), w.begin, w.end});
        } else if (w.kind == WalkStep::Kind::Outside) {
            // The elements around the root, closed again after each piece.
            const xml::Token& t = *w.tag;
            if (t.kind == xml::Kind::Start) {
                if (!t.self_closing) outer.push_back(t.name);
                continue;
            }
            const std::string name = xml::local_name(t.name);
            for (std::size_t k = outer.size(); k > 0; --k)
                if (xml::local_name(outer[k - 1]) == name) {
                    outer.resize(k - 1);
                    break;
                }
        } else if (w.kind == WalkStep::Kind::Start && w.depth == 0) {
            const xml::Token& t = *w.tag;
            Open root = opened(t, std::string(w.name), 0);
            root.pre = root.own_pre;
            // Every piece after the first opens with the chapter's head
            // (an HTML page's ends where its body begins).
            if (kind != DomKind::Html) c.head_end = t.end;
            for (auto it = outer.rbegin(); it != outer.rend(); ++it) c.outer += "</" + std::string(*it) + ">";
            if (!w.empty) stack.push_back(std::move(root));
        } else if (w.kind == WalkStep::Kind::Start) {
            const xml::Token& t = *w.tag;
            std::string name(w.name);
            const bool block = block_element(name);
            // A cut before this element, when the piece is long enough.
            const std::uint64_t held = t.begin - piece_from;
            // Not before a block that shows nothing, unless it breaks its
            // page (where the piece's own page break stands for it): MuPDF
            // gives it the piece's first page, and a break after it would
            // leave that page empty (a MOBI's page breaks, behind an empty
            // paragraph).
            if (block && held >= sizes.piece &&
                (held >= sizes.piece + sizes.reach || cut_before(name, kind, bytes.substr(t.end, 64))) &&
                may_cut_inside() && (!shows_nothing(t, bytes) || breaks_page_before(t)))
                cut(t.begin);
            Open& parent = stack.back();
            // What an HTML page's later pieces open with: its head, and the
            // root's children before its body.
            if (kind == DomKind::Html && stack.size() == 1 && name == "body" && c.head_end == 0) {
                // (A page whose root holds more than its head before its
                // body is not cut: every piece would show that again.)
                const bool only_head = std::all_of(parent.kids.names.begin(), parent.kids.names.end(),
                                                   [](const auto& n) { return n.first == "head"; });
                c.head_end = only_head ? t.begin : std::uint64_t(-1);
                c.carried = parent.kids;
            }
            // A FictionBook's later pieces hold an empty description where
            // the book has its own (whose cover MuPDF draws first): MuPDF
            // 1.21 sets a section's title on a page of its own after an
            // empty one when it is the first thing the FictionBook holds,
            // and styled otherwise it lays the pages after it out otherwise.
            if (kind == DomKind::Fb2 && stack.size() == 1 && name == "description" && c.pieces.size() == 1 &&
                !c.carried.of("description")) {
                c.head_more += "<description/>";
                c.carried.add("description");
            }
            settle_text(parent, block);
            ++parent.made;
            parent.kids.add(name);
            parent.has_block = parent.has_block || block;
            parent.last_block = block;
            const std::uint32_t index = parent.kids.of(name);
            const std::uint32_t piece = std::uint32_t(c.pieces.size() - 1);
            Open o = opened(t, std::move(name), piece);
            if (w.empty) continue;
            o.pre = parent.pre || o.own_pre;
            o.index = index;
            stack.push_back(std::move(o));
        } else if (w.kind == WalkStep::Kind::End) {
            // A FictionBook's stylesheets go whole at the head of every
            // piece after the first, and its pieces' pictures before its
            // end.
            if (w.tag && kind == DomKind::Fb2 && w.depth == 1 && w.name == "stylesheet" && c.pieces.size() == 1) {
                c.head_more.append(bytes.substr(stack[1].tag_begin, w.tag->end - stack[1].tag_begin));
                c.carried.add("stylesheet");
            }
            if (w.tag && kind == DomKind::Fb2 && w.depth == 0) c.root_end = w.tag->begin;
            pop_to(stack.size() - 1);
        } else if (w.kind == WalkStep::Kind::Text) {
            Open& p = stack.back();
            if (p.no_text) continue;
            const std::string_view raw = w.text;
            if (raw.empty()) continue;
            const bool space = space_only(raw);
            if (!p.pre && space && p.made == 0 && p.block) continue;
            if (p.last_text) {
                p.text_space = p.text_space && space;
                continue;
            }
            ++p.made;
            p.last_text = true;
            p.text_space = space;
            p.text_first = p.made == 1;
            p.text_after_block = p.last_block;
            p.last_block = false;
        }
    }
    pop_to(0);
    if (c.pieces.size() < 2) return std::nullopt;
    Piece& last = c.pieces.back();
    last.to = bytes.size();
    if (c.root_end < last.from) c.root_end = bytes.size();
    // A FictionBook's pictures: each piece holds the binaries it shows.
    for (const auto& [piece, id] : pictures)
        for (std::size_t b = 0; b < c.binaries.size(); ++b) {
            if (c.binaries[b].id != id) continue;
            auto& mine = c.pieces[piece].binaries;
            if (std::find(mine.begin(), mine.end(), std::uint32_t(b)) == mine.end()) mine.push_back(std::uint32_t(b));
            break;
        }
    std::sort(c.ids.begin(), c.ids.end());
    c.top_heading = top_heading;
    return c;
}

std::string piece_bytes(const PiecedChapter& c, std::string_view chapter, std::size_t k) {
    const Piece& p = c.pieces[k];
    const bool last = k + 1 == c.count();
    const std::vector<PieceStart> none;
    const auto& ending = last ? none : c.pieces[k + 1].open;  // the elements open at its end
    auto ends_after = [&](std::uint32_t e) {
        return std::any_of(ending.begin(), ending.end(), [&](const PieceStart& o) { return o.element == e; });
    };
    std::string out;
    out.reserve(std::size_t(p.to - p.from) + std::size_t(c.head_end) + c.head_more.size() + 1024);
    if (k > 0) {
        // The head, its root going on, and the elements open at the cut.
        const StartTag& root = c.elements[0].tag;
        out += chapter.substr(0, std::size_t(root.begin));
        out += tag_with(root, chapter, going_style(true, !last));
        out += chapter.substr(std::size_t(root.end), std::size_t(c.head_end - root.end));
        out += c.head_more;
        for (std::size_t level = 1; level < p.open.size(); ++level)
            out += tag_with(c.elements[p.open[level].element].tag, chapter,
                            going_style(true, ends_after(p.open[level].element)));
    }
    // Its bytes, with a style for the start tags of the elements begun in
    // it that go on past it, and for those it begins with.
    std::vector<std::pair<StartTag, std::string>> styled;
    if (k > 0 && c.kind != DomKind::Fb2)
        for (const StartTag& t : leading_tags(chapter, p.from)) styled.push_back({t, std::string(kAtTop)});
    for (const PieceStart& o : ending) {
        const StartTag& t = c.elements[o.element].tag;
        if (t.begin < p.from || t.begin >= p.to) continue;
        auto same = std::find_if(styled.begin(), styled.end(), [&](const auto& x) { return x.first.begin == t.begin; });
        if (same == styled.end()) same = styled.insert(styled.end(), {t, std::string()});
        same->second += (same->second.empty() ? "" : ";") + going_style(false, true);
    }
    std::sort(styled.begin(), styled.end(), [](const auto& x, const auto& y) { return x.first.begin < y.first.begin; });
    // The chapter's bytes from..to, a FictionBook's binaries left out.
    auto copy = [&](std::uint64_t from, std::uint64_t to) {
        for (const auto& bin : c.binaries) {
            if (bin.to <= from || bin.from >= to) continue;
            if (bin.from > from) out += chapter.substr(std::size_t(from), std::size_t(bin.from - from));
            from = std::max(from, bin.to);
        }
        if (to > from) out += chapter.substr(std::size_t(from), std::size_t(to - from));
    };
    auto pictures = [&] {
        for (std::uint32_t b : p.binaries) {
            const auto& bin = c.binaries[b];
            out += chapter.substr(std::size_t(bin.from), std::size_t(bin.to - bin.from));
        }
    };
    std::uint64_t at = p.from;
    for (const auto& [t, style] : styled) {
        copy(at, t.begin);
        out += tag_with(t, chapter, style);
        at = t.end;
    }
    if (last && c.root_end >= p.to) {
        // A root that does not end: the rest as it is, its binaries where
        // they lie (a cut short tag before them may end in theirs).
        out += chapter.substr(std::size_t(at), std::size_t(p.to - at));
        return out;
    }
    if (last) {
        // The last piece ends as the chapter does, its pictures before the
        // root's end.
        copy(at, std::max(at, c.root_end));
        pictures();
        copy(std::max(at, c.root_end), p.to);
        return out;
    }
    copy(at, p.to);
    for (std::size_t level = ending.size(); level-- > 1;) out += "</" + c.elements[ending[level].element].qname + ">";
    pictures();
    out += "</" + c.elements[0].qname + ">" + c.outer;
    return out;
}

namespace {

// A piece's DOM nodes of the elements open at its start (the root first,
// then each first element after the head's) and of those still open at
// its end (each last element child): as many as its DOM has of them.
std::vector<std::uint32_t> chain_of(const PiecedChapter& c, const ChapterDom& d, const std::vector<PieceStart>& open,
                                    bool at_start, bool after_head) {
    std::vector<std::uint32_t> out;
    if (d.empty() || open.empty()) return out;
    out.push_back(d.root);
    for (std::size_t level = 1; level < open.size(); ++level) {
        const DomNode& parent = d.nodes[out.back()];
        std::uint32_t found = kNoNode;
        if (at_start) {
            const std::size_t skip = level == 1 && after_head ? c.carried.nodes : 0;
            if (skip < parent.children.size()) found = parent.children[skip];
        } else {
            for (auto it = parent.children.rbegin(); it != parent.children.rend(); ++it)
                if (d.nodes[*it].element) {
                    found = *it;
                    break;
                }
        }
        if (found == kNoNode || !d.nodes[found].element || d.nodes[found].name != c.elements[open[level].element].name)
            break;
        out.push_back(found);
    }
    return out;
}

int level_in(const std::vector<std::uint32_t>& chain, std::uint32_t node) {
    const auto it = std::find(chain.begin(), chain.end(), node);
    return it == chain.end() ? -1 : int(it - chain.begin());
}

}  // namespace

std::vector<std::uint32_t> opened_again(const PiecedChapter& c, std::size_t k, const ChapterDom& piece) {
    if (k == 0) return piece.empty() ? std::vector<std::uint32_t>{} : std::vector<std::uint32_t>{piece.root};
    return chain_of(c, piece, c.pieces[k].open, true, true);
}

std::string whole_position_text(const PiecedChapter& c, std::size_t k, const ChapterDom& d, DomPoint p) {
    if (p.node == kNoNode || p.node >= d.nodes.size()) return {};
    const Piece& piece = c.pieces[k];
    const std::vector<std::uint32_t> starts = k > 0 ? chain_of(c, d, piece.open, true, true) : std::vector<std::uint32_t>{};
    const std::vector<std::uint32_t> ends =
        k + 1 < c.count() ? chain_of(c, d, c.pieces[k + 1].open, false, false) : std::vector<std::uint32_t>{};
    std::string path;
    for (std::uint32_t cur = p.node; cur != kNoNode;) {
        const DomNode& n = d.nodes[cur];
        std::string step = n.element ? n.name : "text()";
        if (n.parent != kNoNode) {
            const DomNode& parent = d.nodes[n.parent];
            std::uint32_t count = 0, index = 0, at = 0;
            for (std::size_t i = 0; i < parent.children.size(); ++i) {
                const DomNode& sib = d.nodes[parent.children[i]];
                if (parent.children[i] == cur) at = std::uint32_t(i);
                if (!(n.element ? (sib.element && sib.name == n.name) : !sib.element)) continue;
                ++count;
                if (parent.children[i] == cur) index = count;
            }
            std::uint32_t total = count;
            if (const int level = level_in(starts, n.parent); level >= 0) {
                const PieceStart& open = piece.open[std::size_t(level)];
                const ChildCounts* head = level == 0 ? &c.carried : nullptr;
                if (!(head && at < head->nodes)) {
                    const bool going_on = std::size_t(level) + 1 < piece.open.size() &&
                                          c.elements[piece.open[std::size_t(level) + 1].element].name == step;
                    index = index - (head ? head->of(step) : 0) + open.before.of(step) - (going_on ? 1 : 0);
                }
                total = c.elements[open.element].all.of(step);
            } else if (const int end = level_in(ends, n.parent); end >= 0) {
                total = c.elements[c.pieces[k + 1].open[std::size_t(end)].element].all.of(step);
            }
            if (total > 1) step += "[" + std::to_string(index) + "]";
        }
        path = "/" + step + path;
        cur = n.parent;
    }
    std::uint32_t offset = p.offset;
    if (const int level = d.nodes[p.node].element ? level_in(starts, p.node) : -1; level >= 0) {
        const std::uint32_t head = level == 0 ? c.carried.nodes : 0;
        const std::uint32_t going_on = std::size_t(level) + 1 < piece.open.size() ? 1 : 0;
        if (offset >= head) offset = offset - head + piece.open[std::size_t(level)].before.nodes - going_on;
    }
    return d.prefix + path + "." + std::to_string(offset);
}

std::optional<PiecePath> piece_path(const PiecedChapter& c, const std::vector<PathStep>& steps,
                                    std::optional<std::uint32_t> offset) {
    if (steps.empty() || c.pieces.empty()) return std::nullopt;
    // The element reached (an element of the chapter a cut lies inside),
    // its depth, and the pieces it lies in: it begins in the first.
    std::vector<std::uint32_t> chain{0};
    std::size_t lo = 0, hi = c.count() - 1;
    // An element of the chain is open at piece k's start at its depth.
    auto open_at = [&](std::size_t k, std::size_t level) {
        const auto& open = c.pieces[k].open;
        return level < open.size() && open[level].element == chain[level];
    };
    // The place among its piece's children of its parent (at level - 1)
    // of a child of that name, whole its place in the whole parent.
    auto local = [&](std::size_t k, std::size_t parent_level, const std::string& name, std::uint32_t whole) {
        if (k == 0 || !open_at(k, parent_level)) return whole;
        const auto& open = c.pieces[k].open;
        const std::uint32_t before = open[parent_level].before.of(name);
        const bool going_on = parent_level + 1 < open.size() && c.elements[open[parent_level + 1].element].name == name;
        const std::uint32_t head = parent_level == 0 ? c.carried.of(name) : 0;
        return whole + head + (going_on ? 1 : 0) - std::min(whole, before);
    };
    // The steps down to the chain's last element within piece k.
    auto chain_steps = [&](std::size_t k) {
        std::vector<PathStep> out{steps[0]};
        for (std::size_t level = 1; level < chain.size(); ++level) {
            const PieceElement& e = c.elements[chain[level]];
            out.push_back({e.name, local(k, level - 1, e.name, e.index)});
        }
        return out;
    };
    for (std::size_t s = 1; s < steps.size(); ++s) {
        const std::string& name = steps[s].name;
        const std::uint32_t j = steps[s].index ? steps[s].index : 1;
        const std::size_t level = chain.size() - 1;
        // The piece the child begins in: the last whose count before it is
        // short of it (the element's own first piece counts none before).
        auto before = [&](std::size_t k) -> std::uint32_t {
            return k == lo || !open_at(k, level) ? 0 : c.pieces[k].open[level].before.of(name);
        };
        std::size_t a = lo, b = hi;
        while (a < b) {
            const std::size_t mid = a + (b - a + 1) / 2;
            if (before(mid) < j)
                a = mid;
            else
                b = mid - 1;
        }
        const std::size_t k = a;
        // A child a cut lies inside goes on into the pieces after k.
        std::optional<std::uint32_t> child;
        if (name != "text()")
            for (std::uint32_t e = 0; e < c.elements.size() && !child; ++e)
                if (c.elements[e].parent == int(chain.back()) && c.elements[e].name == name &&
                    c.elements[e].index == j)
                    child = e;
        if (child) {
            std::size_t last = k;
            while (last + 1 <= hi && level + 1 < c.pieces[last + 1].open.size() &&
                   c.pieces[last + 1].open[level + 1].element == *child)
                ++last;
            if (last > k) {
                chain.push_back(*child);
                lo = k;
                hi = last;
                continue;
            }
        }
        PiecePath out{k, chain_steps(k), offset};
        out.steps.push_back({name, local(k, level, name, j)});
        out.steps.insert(out.steps.end(), steps.begin() + std::ptrdiff_t(s) + 1, steps.end());
        return out;
    }
    // A place in an element a cut lies inside, by the index of a child: the
    // last of its pieces whose first own child is at or before it.
    const std::size_t level = chain.size() - 1;
    const std::uint32_t o = offset.value_or(0);
    std::size_t k = lo;
    for (std::size_t q = lo + 1; q <= hi; ++q)
        if (open_at(q, level) && c.pieces[q].open[level].before.nodes <= o) k = q;
    std::uint32_t in_piece = o;
    if (k != lo) {
        const auto& open = c.pieces[k].open;
        const std::uint32_t going_on = level + 1 < open.size() ? 1 : 0;
        const std::uint32_t head = level == 0 ? c.carried.nodes : 0;
        in_piece = o - open[level].before.nodes + going_on + head;
    }
    return PiecePath{k, chain_steps(k), offset ? std::optional<std::uint32_t>(in_piece) : std::nullopt};
}

}  // namespace crengine_shim
