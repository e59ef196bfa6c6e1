/*
 * Decides paragraph by paragraph whether markup reads right to left, and writes that into the
 * start tags of those that do. with_directions feeds the scanner's tags to a DirectionWalk, whose
 * stack of open elements carries the direction each one passes on; a start tag the walk answers
 * true for goes to mark_start, which copies the page up to it and adds a class and a dir. A
 * direction named on the element wins over the one around it, and the text's first strong letter
 * counts only where neither says anything. Tags must come in page order, since the stack mirrors
 * their nesting and the copied offset runs forward.
 */
#include "direction.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "book.h"
#include "xml.h"

namespace crengine_shim {

namespace {

std::string lowered(std::string_view s) {
    std::string out(s);
    // The cast matters: tolower is undefined for a negative char, which a UTF-8 byte can be.
    for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The elements whose text is one paragraph of its own: what gets a
// direction (a FictionBook's verse lines, subtitles and text authors among
// them).
bool paragraph_element(std::string_view n) {
    static constexpr std::string_view kNames[] = {"p",  "li", "v",  "subtitle", "text-author", "dt",
                                                  "dd", "td", "th", "h1",       "h2",          "h3",
                                                  "h4", "h5", "h6", "caption",  "figcaption"};
    return std::find(std::begin(kNames), std::end(kNames), n) != std::end(kNames);
}

// Elements that get no end tag. Kept on the walk's stack, a "br" with a dir would pass its
// direction on to the siblings after it.
bool void_element(std::string_view n) {
    static constexpr std::string_view kNames[] = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                                  "input", "link", "meta", "param", "source", "track", "wbr"};
    return std::find(std::begin(kNames), std::end(kNames), n) != std::end(kNames);
}

Direction of_character(UChar32 c) {
    switch (u_charDirection(c)) {
        case U_LEFT_TO_RIGHT:
            return Direction::Ltr;
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
            return Direction::Rtl;
        // Digits, spaces and punctuation decide nothing, so a paragraph that opens with "12. " is
        // judged by the first letter after it.
        default:
            return Direction::Neutral;
    }
}

}  // namespace

Direction first_strong(std::string_view text, bool markup, std::string_view until) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    // The caller may pass the whole rest of a page, so at most 4096 bytes are searched for a
    // letter. A character cut by that limit decodes as an error and ends the search as Neutral.
    const std::int32_t n = std::int32_t(std::min<std::size_t>(text.size(), 4096));
    for (std::int32_t i = 0; i < n;) {
        const char c = text[std::size_t(i)];
        if (markup && c == '<') {
            const std::size_t close = text.find('>', std::size_t(i));
            if (close == std::string_view::npos) return Direction::Neutral;
            const std::string_view tag = text.substr(std::size_t(i), close - std::size_t(i));
            // The paragraph's own end tag stops the search, so an empty paragraph does not take
            // its direction from the next one. For "</P >" the name is cut at the space and
            // lowered to "p"; with no space, substr clamps the huge length to the tag's end.
            if (!until.empty() && tag.starts_with("</") &&
                lowered(xml::local_name(tag.substr(2, tag.find_first_of(" \t\r\n") - 2))) == until)
                return Direction::Neutral;
            i = std::int32_t(close + 1);
            continue;
        }
        if (markup && c == '&') {
            // A reference: neutral (one that names a letter is rare in a
            // paragraph's first word).
            const std::size_t semi = text.find(';', std::size_t(i));
            // A ";" more than 12 bytes on belongs to later text, so the "&" is then a plain
            // character and only it is skipped. In "&nbsp;" the ";" is 5 bytes on, and the whole
            // reference is passed.
            i = semi == std::string_view::npos || semi - std::size_t(i) > 12 ? i + 1 : std::int32_t(semi + 1);
            continue;
        }
        UChar32 cp;
        U8_NEXT(s, i, n, cp);
        // Ill-formed bytes give a negative value; U8_NEXT has already moved i past them, so the
        // loop still advances.
        if (cp < 0) continue;
        if (const Direction d = of_character(cp); d != Direction::Neutral) return d;
    }
    return Direction::Neutral;
}

bool rtl_language(std::string_view tag) {
    const std::string t = lowered(tag);
    std::string_view primary = t;
    primary = primary.substr(0, primary.find_first_of("-_"));
    // A script subtag says more than the language: Azerbaijani and Kurdish
    // are written in either script.
    if (t.find("-arab") != std::string::npos || t.find("_arab") != std::string::npos ||
        t.find("-hebr") != std::string::npos || t.find("-syrc") != std::string::npos ||
        t.find("-thaa") != std::string::npos || t.find("-nkoo") != std::string::npos)
        return true;
    // Tested before the language list, so "ar-Latn" is not right to left although "ar" alone is.
    if (t.find("-latn") != std::string::npos || t.find("-cyrl") != std::string::npos) return false;
    static constexpr std::string_view kRtl[] = {"ar", "arc", "ckb", "dv",  "fa",  "he",  "iw",  "ji",
                                                "ks", "ku",  "mzn", "nqo", "pnb", "ps",  "sd",  "syr",
                                                "ug", "ur",  "yi",  "lrc", "glk", "bal", "azb", "prs"};
    // Kurdish is written in Latin letters by most of its readers and in
    // Arabic ones by Sorani's (ckb): "ku" alone says Kurmanji.
    if (primary == "ku") return false;
    return std::find(std::begin(kRtl), std::end(kRtl), primary) != std::end(kRtl);
}

Direction named_direction(std::string_view dir, std::string_view lang) {
    const std::string d = lowered(dir);
    if (d == "rtl") return Direction::Rtl;
    if (d == "ltr") return Direction::Ltr;
    if (!lang.empty() && rtl_language(lang)) return Direction::Rtl;
    // A left to right language gives Neutral, not Ltr, so the direction around the element stays
    // in force. A dir such as "auto" falls through to the language in the same way.
    return Direction::Neutral;
}

bool DirectionWalk::start(const xml::Token& t, std::string_view name, std::string_view after) {
    const Direction around =
        !open_.empty() ? open_.back().second : rtl_book_ ? Direction::Rtl : Direction::Neutral;
    const Direction named = named_direction(xml::attr(t, "dir"), xml::attr(t, "lang"));
    const Direction here = named != Direction::Neutral ? named : around;
    bool rtl = false;
    if (paragraph_element(name) && !t.self_closing)
        rtl = here == Direction::Rtl || (here == Direction::Neutral && first_strong(after, true, name) == Direction::Rtl);
    // What goes on the stack is the named or inherited direction, not the one found from the text:
    // a paragraph nested in a list item is judged by its own letters.
    if (!t.self_closing && !void_element(name)) open_.emplace_back(std::string(name), here);
    return rtl;
}

void DirectionWalk::end(std::string_view name) {
    // The nearest open element of the name closes, with whatever is still open inside it: with
    // div, p, b open, an end of "p" leaves div. A name that is not open changes nothing.
    for (std::size_t k = open_.size(); k > 0; --k)
        if (open_[k - 1].first == name) {
            open_.resize(k - 1);
            break;
        }
}

namespace {

// Whether a class attribute's value holds the class c.
bool has_class(std::string_view value, std::string_view c) {
    for (std::size_t at = 0; at < value.size();) {
        const std::size_t b = value.find_first_not_of(" \t\r\n", at);
        if (b == std::string_view::npos) break;
        const std::size_t e = std::min(value.find_first_of(" \t\r\n", b), value.size());
        if (value.substr(b, e - b) == c) return true;
        at = e;
    }
    return false;
}

}  // namespace

void mark_start(std::string_view page, const xml::Token& t, std::string_view classes, bool rtl, std::string& out,
                std::size_t& copied) {
    const xml::Attr* class_attr = nullptr;
    const xml::Attr* dir_attr = nullptr;
    for (const auto& a : t.attrs) {
        // A prefixed attribute is another attribute, though its local name may also be "class" or
        // "dir".
        if (a.name.find(':') != std::string_view::npos) continue;
        const std::string n = xml::local_name(a.name);
        if (n == "class" && !class_attr) class_attr = &a;
        if (n == "dir" && !dir_attr) dir_attr = &a;
    }
    std::string wanted;
    auto want = [&](std::string_view c) {
        // Drops the empty names that doubled spaces yield, and names the tag already has or is
        // about to get.
        if (c.empty() || (class_attr && has_class(class_attr->value, c)) || has_class(wanted, c)) return;
        if (!wanted.empty()) wanted += ' ';
        wanted += c;
    };
    for (std::size_t at = 0; at < classes.size();) {
        const std::size_t sp = std::min(classes.find(' ', at), classes.size());
        want(classes.substr(at, sp - at));
        at = sp + 1;
    }
    if (rtl) want(kRtlClass);
    // The edits, each a span of the tag replaced, in the tag's order.
    struct Edit {
        std::size_t from, to;
        std::string text;
    };
    std::vector<Edit> edits;
    // Works by pointer difference, so the token's attribute values must be views into this same
    // page.
    auto offset = [&](std::string_view v) { return std::size_t(v.data() - page.data()); };
    if (!wanted.empty()) {
        if (class_attr) {
            const std::size_t vend = offset(class_attr->value) + class_attr->value.size();
            // Added at the end of the value: "a" with "b" wanted becomes "a b".
            edits.push_back({vend, vend, class_attr->value.empty() ? wanted : " " + wanted});
        } else {
            edits.push_back({t.attr_insert, t.attr_insert, " class=\"" + wanted + "\""});
        }
    }
    if (rtl) {
        if (!dir_attr)
            edits.push_back({t.attr_insert, t.attr_insert, " dir=\"rtl\""});
        else if (lowered(xml::unescape(dir_attr->value)) != "rtl")
            // "auto" or a value MuPDF does not know: the direction found.
            edits.push_back({offset(dir_attr->value), offset(dir_attr->value) + dir_attr->value.size(), "rtl"});
    }
    // Copying runs forward, so edits must be in page order, while the class edit is made first
    // even where dir stands earlier in the tag. When both are inserted at attr_insert, the stable
    // sort keeps class before dir.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.from < b.from; });
    for (const Edit& e : edits) {
        out.append(page, copied, e.from - copied);
        out += e.text;
        copied = e.to;
    }
}

std::optional<std::string> with_directions(std::string_view page, bool rtl_book) {
    std::optional<std::string> out;
    std::size_t copied = 0;
    DirectionWalk walk(rtl_book);
    xml::Scanner s(page);
    xml::Token t;
    while (s.next(t)) {
        if (t.kind == xml::Kind::End) {
            walk.end(xml::local_name(t.name));
            continue;
        }
        if (t.kind != xml::Kind::Start) continue;
        if (!walk.start(t, xml::local_name(t.name), page.substr(t.end))) continue;
        // The copy begins only at the first paragraph to mark; a page without one returns nullopt
        // and costs no allocation for a copy.
        if (!out) {
            out.emplace();
            out->reserve(page.size() + page.size() / 32);
        }
        mark_start(page, t, {}, true, *out, copied);
    }
    if (!out) return std::nullopt;
    // The page after the last edit, which mark_start leaves uncopied.
    out->append(page, copied, std::string_view::npos);
    return out;
}

}  // namespace crengine_shim
