// Chapter preparation: what the prepared copy changes in each chapter of a
// book (the engine stylesheet linked first, the prose class on running
// prose), and the stylesheet as MuPDF's selectors read it.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "book.h"
#include "direction.h"
#include "orvell_platform_linux/log.h"
#include "xml.h"

namespace crengine_shim {

std::string prepared_chapter(const std::string& name, const std::string& bytes, bool rtl_book) {
    std::string href;
    for (char c : name)
        if (c == '/') href += "../";
    href += kEngineCss;
    const std::optional<std::string> no_nul = xml::without_nul(bytes);
    const std::string& text = no_nul ? *no_nul : bytes;
    Depth depth;
    auto flat = flatten_deep(text, false, depth);
    if (flat) say_flattened(name, depth);
    const std::string& whole = flat ? *flat : text;
    if (auto set_off = set_off_ruby(whole)) return prepare_chapter(*set_off, href, rtl_book);
    return prepare_chapter(whole, href, rtl_book);
}

namespace {

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool html_void(std::string_view n) {
    static const char* const names[] = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                        "input", "link", "meta", "param", "source", "track", "wbr"};
    for (const char* v : names)
        if (same_name_ignoring_case(n, v)) return true;
    return false;
}

// An HTML element that closes an open one of its own name when it starts.
bool html_closes_own_kind(std::string_view n) {
    for (const char* k : {"p", "li", "dt", "dd", "tr", "td", "th", "option"})
        if (same_name_ignoring_case(n, k)) return true;
    return false;
}

// An HTML element whose start closes an open paragraph, as browsers read it.
bool html_closes_paragraph(std::string_view n) {
    static const char* const names[] = {
        "address", "article", "aside", "blockquote", "details", "div", "dl", "fieldset", "figcaption",
        "figure",  "footer",  "form",  "h1",         "h2",      "h3",  "h4", "h5",       "h6",
        "header",  "hgroup",  "hr",    "main",       "menu",    "nav", "ol", "p",        "pre",
        "section", "table",   "ul",    "li",         "dd",      "dt"};
    for (const char* k : names)
        if (same_name_ignoring_case(n, k)) return true;
    return false;
}

}  // namespace

std::optional<std::string> flatten_deep(std::string_view text, bool html, Depth& depth) {
    // Each open element: its name as written and whether its tags are left
    // out. Only names are compared, as the tag scanner gives them.
    struct Open {
        std::string_view name;
        bool dropped;
    };
    std::vector<Open> open;
    std::size_t kept = 0;  // open elements whose tags stay
    std::optional<std::string> out;
    std::size_t copied = 0;
    auto leave_out = [&](const xml::Token& t) {
        if (!out) {
            out.emplace();
            out->reserve(text.size());
        }
        out->append(text, copied, t.begin - copied);
        copied = t.end;
    };
    auto close_to = [&](std::size_t k) {
        for (std::size_t i = k; i < open.size(); ++i)
            if (!open[i].dropped) --kept;
        open.resize(k);
    };
    xml::Scanner s(text);
    xml::Token t;
    while (s.next(t)) {
        if (t.kind == xml::Kind::Start) {
            if (t.self_closing || (html && html_void(t.name))) continue;
            if (html && !open.empty() &&
                ((html_closes_own_kind(t.name) && same_name_ignoring_case(open.back().name, t.name)) ||
                 (html_closes_paragraph(t.name) && same_name_ignoring_case(open.back().name, "p")))) {
                // The open one ends here: its end tag, when it has one
                // later, closes nothing.
                if (open.back().dropped) {
                    open.pop_back();
                } else {
                    close_to(open.size() - 1);
                }
            }
            const bool drop = kept >= kDeepestElement;
            depth.deepest = std::max(depth.deepest, open.size() + 1);
            open.push_back({t.name, drop});
            if (drop) {
                ++depth.flattened;
                leave_out(t);
            } else {
                ++kept;
            }
        } else if (t.kind == xml::Kind::End) {
            for (std::size_t k = open.size(); k > 0; --k) {
                const bool same = html ? same_name_ignoring_case(open[k - 1].name, t.name) : open[k - 1].name == t.name;
                if (!same) continue;
                if (open[k - 1].dropped) leave_out(t);
                close_to(k - 1);
                break;
            }
        }
    }
    if (!out) return std::nullopt;
    out->append(text, copied, std::string_view::npos);
    return out;
}

void say_flattened(const std::string& what, const Depth& depth) {
    orvell_platform_linux::log::say("crengine: " + what + " nests its markup " + std::to_string(depth.deepest) +
                                    " levels deep; past " + std::to_string(kDeepestElement) + " levels its " +
                                    std::to_string(depth.flattened) +
                                    " deeper elements are laid out as plain content of the level above");
}

bool verse_type(std::string_view type) {
    static const char* const kinds[] = {"verse",  "z3998:verse",  "poem",       "z3998:poem",
                                        "poetry", "z3998:poetry", "bridgehead", "se:bridgehead"};
    std::size_t i = 0;
    while (i < type.size()) {
        while (i < type.size() && static_cast<unsigned char>(type[i]) <= 0x20) ++i;
        std::size_t j = i;
        while (j < type.size() && static_cast<unsigned char>(type[j]) > 0x20) ++j;
        auto token = type.substr(i, j - i);
        for (const char* k : kinds)
            if (!token.empty() && token == k) return true;
        i = j;
    }
    return false;
}

std::string prepare_chapter(const std::string& text, const std::string& css_href, bool rtl_book) {
    // The void elements, by length: every start tag is checked.
    auto is_void = [](std::string_view n) {
        switch (n.size()) {
            case 2:
                return n == "br" || n == "hr";
            case 3:
                return n == "col" || n == "img" || n == "wbr";
            case 4:
                return n == "area" || n == "base" || n == "link" || n == "meta";
            case 5:
                return n == "embed" || n == "input" || n == "param" || n == "track";
            case 6:
                return n == "source";
            default:
                return false;
        }
    };
    std::string out;
    // Room for the link and the classes of a chapter of prose, and no more:
    // the copy keeps every chapter, and a book of thousands of small ones
    // kept four kilobytes of room each.
    out.reserve(text.size() + text.size() / 8 + 160);
    std::size_t copied = 0;
    const std::string link = "<link rel=\"stylesheet\" type=\"text/css\" href=\"" + xml::escape(css_href) + "\"/>";
    bool linked = false;
    // For each open element: whether it or one above it keeps its
    // paragraphs out of the prose class.
    std::vector<std::pair<std::string, bool>> stack;
    DirectionWalk directions(rtl_book);
    xml::Scanner s(text);
    xml::Token t;
    while (s.next(t)) {
        if (t.kind == xml::Kind::Start) {
            // Compared as a view: its length first, no strlen of the literal.
            const std::string lowered = xml::local_name(t.name);
            const std::string_view n = lowered;
            bool above = !stack.empty() && stack.back().second;
            const bool rtl = directions.start(t, n, std::string_view(text).substr(t.end));
            bool blocks = above || n == "header" || n == "hgroup" || n == "table";
            if (!blocks)
                for (const auto& a : t.attrs)
                    if (xml::local_name(a.name) == std::string_view("type") && verse_type(xml::unescape(a.value)))
                        blocks = true;
            const bool prose = (n == "p" || n == "li") && !blocks;
            if (prose || rtl) mark_start(text, t, prose ? kProseClass : "", rtl, out, copied);
            if (n == "head" && !linked && !t.self_closing) {
                out.append(text, copied, t.end - copied);
                out += link;
                copied = t.end;
                linked = true;
            } else if (n == "body" && !linked) {
                // No head: one is made in front of the body.
                out.append(text, copied, t.begin - copied);
                out += "<head>" + link + "</head>";
                copied = t.begin;
                linked = true;
            }
            if (!t.self_closing && !is_void(n)) stack.emplace_back(n, blocks);
        } else if (t.kind == xml::Kind::End) {
            const std::string n = xml::local_name(t.name);
            directions.end(n);
            for (std::size_t k = stack.size(); k > 0; --k)
                if (stack[k - 1].first == n) {
                    stack.resize(k - 1);
                    break;
                }
        }
    }
    out.append(text, copied, std::string::npos);
    return out;
}

std::optional<std::string> set_off_ruby(std::string_view text) {
    if (text.find("<ruby") == std::string_view::npos && text.find(":ruby") == std::string_view::npos)
        return std::nullopt;
    std::optional<std::string> out;
    std::size_t copied = 0;
    auto put = [&](std::size_t at, std::string_view what) {
        if (!out) {
            out.emplace();
            out->reserve(text.size() + 1024);
        }
        out->append(text, copied, at - copied);
        *out += what;
        copied = at;
    };
    // For each open ruby: whether it names no parentheses of its own.
    std::vector<bool> bare;
    xml::Scanner s(text);
    xml::Token t;
    while (s.next(t)) {
        if (t.kind != xml::Kind::Start && t.kind != xml::Kind::End) continue;
        const std::string n = xml::local_name(t.name);
        if (n == "ruby" && t.kind == xml::Kind::Start && !t.self_closing) {
            const std::size_t end = text.find("ruby>", t.end);
            const std::string_view inside = text.substr(t.end, end == std::string_view::npos ? end : end - t.end);
            bare.push_back(inside.find("<rp") == std::string_view::npos &&
                           inside.find(":rp") == std::string_view::npos);
        } else if (n == "ruby" && t.kind == xml::Kind::End && !bare.empty()) {
            bare.pop_back();
        } else if (n == "rt" && !bare.empty() && bare.back()) {
            // The element's own prefix, so that an XHTML chapter's
            // namespace holds for what goes in.
            const std::string_view name = t.name.substr(0, t.name.size() - 2);
            if (t.kind == xml::Kind::Start && !t.self_closing)
                put(t.begin, "<" + std::string(name) + "rp>(</" + std::string(name) + "rp>");
            else if (t.kind == xml::Kind::End)
                put(t.end, "<" + std::string(name) + "rp>)</" + std::string(name) + "rp>");
        }
    }
    if (!out) return std::nullopt;
    out->append(text, copied, std::string_view::npos);
    return out;
}

std::string css_for_mupdf(const std::string& stylesheet) {
    std::string out = stylesheet;
    const std::string from = ":-velmar-prose";
    const std::string to = std::string(".") + kProseClass;
    for (std::size_t p = out.find(from); p != std::string::npos; p = out.find(from, p + to.size()))
        out.replace(p, from.size(), to);
    return out;
}

}  // namespace crengine_shim
