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
        default:
            return Direction::Neutral;
    }
}

}  // namespace

Direction first_strong(std::string_view text, bool markup, std::string_view until) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::int32_t n = std::int32_t(std::min<std::size_t>(text.size(), 4096));
    for (std::int32_t i = 0; i < n;) {
        const char c = text[std::size_t(i)];
        if (markup && c == '<') {
            const std::size_t close = text.find('>', std::size_t(i));
            if (close == std::string_view::npos) return Direction::Neutral;
            const std::string_view tag = text.substr(std::size_t(i), close - std::size_t(i));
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
            i = semi == std::string_view::npos || semi - std::size_t(i) > 12 ? i + 1 : std::int32_t(semi + 1);
            continue;
        }
        UChar32 cp;
        U8_NEXT(s, i, n, cp);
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
    return Direction::Neutral;
}

std::optional<std::string> with_directions(std::string_view page, bool rtl_book) {
    std::optional<std::string> out;
    std::size_t copied = 0;
    auto copy_to = [&](std::size_t at) {
        if (!out) {
            out.emplace();
            out->reserve(page.size() + page.size() / 32);
        }
        out->append(page, copied, at - copied);
        copied = at;
    };
    // Each open element's name and the direction named on it or above it.
    std::vector<std::pair<std::string, Direction>> open;
    xml::Scanner s(page);
    xml::Token t;
    while (s.next(t)) {
        if (t.kind == xml::Kind::End) {
            const std::string n = xml::local_name(t.name);
            for (std::size_t k = open.size(); k > 0; --k)
                if (open[k - 1].first == n) {
                    open.resize(k - 1);
                    break;
                }
            continue;
        }
        if (t.kind != xml::Kind::Start) continue;
        const std::string n = xml::local_name(t.name);
        const Direction around = open.empty() ? Direction::Neutral : open.back().second;
        const Direction named = named_direction(xml::attr(t, "dir"), xml::attr(t, "lang"));
        const Direction here = named != Direction::Neutral ? named : around;
        if (paragraph_element(n) && !t.self_closing) {
            Direction runs = here;
            if (runs == Direction::Neutral)
                runs = rtl_book ? Direction::Rtl : first_strong(page.substr(t.end), true, n);
            if (runs == Direction::Rtl) {
                bool classed = false;
                for (const auto& a : t.attrs)
                    if (xml::local_name(a.name) == "class" && a.name.find(':') == std::string_view::npos) {
                        const std::size_t vend = std::size_t(a.value.data() + a.value.size() - page.data());
                        copy_to(vend);
                        *out += a.value.empty() ? kRtlClass : std::string(" ") + kRtlClass;
                        classed = true;
                        break;
                    }
                copy_to(t.attr_insert);
                if (!classed) *out += std::string(" class=\"") + kRtlClass + "\"";
                // Named on the paragraph itself too where it is named only
                // around it: MuPDF sets no paragraph right to left by the
                // dir of <html> (a page that said so ran left to right).
                if (named == Direction::Neutral) *out += " dir=\"rtl\"";
            }
        }
        if (!t.self_closing && !void_element(n)) open.emplace_back(n, here);
    }
    if (!out) return std::nullopt;
    out->append(page, copied, std::string_view::npos);
    return out;
}

}  // namespace crengine_shim
