/*
 * Reads book markup without building a tree, and rewrites HTML pages as XHTML through gumbo, which
 * does build one. Scanner::next cuts the source into tokens whose names and values are views into
 * it, so the source must outlive both scanner and tokens. After a start tag, a caller may arm
 * raw_text, and the following next takes the element's text whole, up to where raw_end finds its
 * end. Attribute values stay raw in a token; attr finds one by local_name and passes it through
 * unescape. xhtml_from_html flattens, parses, then lets write_node print the tree, with escape
 * applied to text and values.
 */
#include "xml.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <cstdint>
#include <utility>

#include "book.h"
#include "encoding.h"
#include "orvell_platform/text.h"

namespace crengine_shim::xml {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
// Defined by what ends a name, so a colon and the bytes of non-ASCII UTF-8 letters count as part
// of it.
bool is_name_char(char c) {
    return !is_space(c) && c != '>' && c != '/' && c != '=' && c != '<' && c != '"' && c != '\'';
}

// The named character references of HTML that books written as XHTML
// still use without declaring them.
struct Named {
    const char* name;
    std::uint32_t cp;
};
// unescape compares these names with case, since "dagger" and "Dagger", or "eacute" and "Eacute",
// are different characters. XML's own five (lt, gt, amp, quot, apos) are handled there before this
// table is searched.
const Named kNamed[] = {
    {"nbsp", 0xA0},    {"shy", 0xAD},      {"mdash", 0x2014},  {"ndash", 0x2013},  {"hellip", 0x2026},
    {"lsquo", 0x2018}, {"rsquo", 0x2019},  {"sbquo", 0x201A},  {"ldquo", 0x201C},  {"rdquo", 0x201D},
    {"bdquo", 0x201E}, {"laquo", 0xAB},    {"raquo", 0xBB},    {"lsaquo", 0x2039}, {"rsaquo", 0x203A},
    {"copy", 0xA9},    {"reg", 0xAE},      {"trade", 0x2122},  {"deg", 0xB0},      {"middot", 0xB7},
    {"bull", 0x2022},  {"dagger", 0x2020}, {"Dagger", 0x2021}, {"sect", 0xA7},     {"para", 0xB6},
    {"times", 0xD7},   {"divide", 0xF7},   {"minus", 0x2212},  {"plusmn", 0xB1},   {"frac12", 0xBD},
    {"frac14", 0xBC},  {"frac34", 0xBE},   {"sup1", 0xB9},     {"sup2", 0xB2},     {"sup3", 0xB3},
    {"iexcl", 0xA1},   {"iquest", 0xBF},   {"cent", 0xA2},     {"pound", 0xA3},    {"euro", 0x20AC},
    {"yen", 0xA5},     {"thinsp", 0x2009}, {"ensp", 0x2002},   {"emsp", 0x2003},   {"zwnj", 0x200C},
    {"zwj", 0x200D},   {"prime", 0x2032},  {"Prime", 0x2033},  {"larr", 0x2190},   {"rarr", 0x2192},
    {"uarr", 0x2191},  {"darr", 0x2193},   {"szlig", 0xDF},    {"aelig", 0xE6},    {"AElig", 0xC6},
    {"oelig", 0x153},  {"OElig", 0x152},   {"agrave", 0xE0},   {"aacute", 0xE1},   {"acirc", 0xE2},
    {"atilde", 0xE3},  {"auml", 0xE4},     {"aring", 0xE5},    {"ccedil", 0xE7},   {"egrave", 0xE8},
    {"eacute", 0xE9},  {"ecirc", 0xEA},    {"euml", 0xEB},     {"igrave", 0xEC},   {"iacute", 0xED},
    {"icirc", 0xEE},   {"iuml", 0xEF},     {"ntilde", 0xF1},   {"ograve", 0xF2},   {"oacute", 0xF3},
    {"ocirc", 0xF4},   {"otilde", 0xF5},   {"ouml", 0xF6},     {"oslash", 0xF8},   {"ugrave", 0xF9},
    {"uacute", 0xFA},  {"ucirc", 0xFB},    {"uuml", 0xFC},     {"yacute", 0xFD},   {"yuml", 0xFF},
    {"Agrave", 0xC0},  {"Aacute", 0xC1},   {"Acirc", 0xC2},    {"Atilde", 0xC3},   {"Auml", 0xC4},
    {"Aring", 0xC5},   {"Ccedil", 0xC7},   {"Egrave", 0xC8},   {"Eacute", 0xC9},   {"Ecirc", 0xCA},
    {"Euml", 0xCB},    {"Igrave", 0xCC},   {"Iacute", 0xCD},   {"Icirc", 0xCE},    {"Iuml", 0xCF},
    {"Ntilde", 0xD1},  {"Ograve", 0xD2},   {"Oacute", 0xD3},   {"Ocirc", 0xD4},    {"Otilde", 0xD5},
    {"Ouml", 0xD6},    {"Oslash", 0xD8},   {"Ugrave", 0xD9},   {"Uacute", 0xDA},   {"Ucirc", 0xDB},
    {"Uuml", 0xDC},    {"Yacute", 0xDD},
};

}  // namespace

// Reads one token from pos_ and leaves pos_ at its end, so tokens follow each other without gaps.
// Broken markup is no failure: whatever has no end runs to the end of the source, and false is
// returned only once nothing is left.
bool Scanner::next(Token& t) {
    // Reset field by field: the attribute list keeps its storage, so a
    // chapter's tags are scanned without an allocation each.
    t.kind = Kind::Other;
    t.begin = t.end = 0;
    t.name = {};
    t.attrs.clear();
    t.self_closing = false;
    t.attr_insert = 0;
    // The flag is dropped before reading, so raw_text holds for one call. When the element is
    // empty (end equals pos_) no token is made of it, and the same call goes on to read the tag
    // that stands there.
    if (raw_) {
        raw_ = false;
        const std::size_t end = raw_end();
        if (end > pos_) {
            t.kind = Kind::Text;
            t.begin = pos_;
            t.end = pos_ = end;
            return true;
        }
    }
    if (pos_ >= src_.size()) return false;
    t.begin = pos_;
    if (src_[pos_] != '<') {
        std::size_t lt = src_.find('<', pos_);
        pos_ = lt == std::string_view::npos ? src_.size() : lt;
        t.kind = Kind::Text;
        t.end = pos_;
        return true;
    }
    auto rest = src_.substr(pos_);
    auto skip_to = [&](std::string_view closer) {
        std::size_t e = src_.find(closer, pos_);
        pos_ = e == std::string_view::npos ? src_.size() : e + closer.size();
        t.kind = Kind::Other;
        t.end = pos_;
        return true;
    };
    // The order matters: comments and CDATA sections begin with "<!" as well, and the last test
    // would end them at their first ">". skip_to looks from the token's own start and takes the
    // closer into the token.
    if (rest.starts_with("<!--")) return skip_to("-->");
    if (rest.starts_with("<![CDATA[")) {
        // skip_to has marked the token as Other, so its kind is set again after it. The token's
        // bytes include the "<![CDATA[" and "]]>" markers.
        skip_to("]]>");
        t.kind = Kind::Text;  // character data: text for our purposes
        return true;
    }
    if (rest.starts_with("<?")) return skip_to("?>");
    if (rest.starts_with("<!")) return skip_to(">");
    std::size_t p = pos_ + 1;
    bool closing = false;
    if (p < src_.size() && src_[p] == '/') {
        closing = true;
        ++p;
    }
    std::size_t n0 = p;
    while (p < src_.size() && is_name_char(src_[p])) ++p;
    t.name = src_.substr(n0, p - n0);
    // Taking the one byte as text moves pos_ on, so the scan cannot stall here. "a < b" comes out
    // as three text tokens: "a ", "<" and " b".
    if (t.name.empty()) {
        // A stray "<": text.
        pos_ = pos_ + 1;
        t.kind = Kind::Text;
        t.end = pos_;
        return true;
    }
    if (closing) {
        // Anything between an end tag's name and its ">" is passed over; end tags carry no
        // attributes.
        std::size_t gt = src_.find('>', p);
        pos_ = gt == std::string_view::npos ? src_.size() : gt + 1;
        t.kind = Kind::End;
        t.end = pos_;
        return true;
    }
    t.kind = Kind::Start;
    // Each turn either leaves the loop or moves p forward, so a damaged tag cannot hold the scan.
    // p runs ahead while pos_ stays at the "<" until the tag is done.
    while (p < src_.size()) {
        while (p < src_.size() && is_space(src_[p])) ++p;
        if (p >= src_.size()) break;
        if (src_[p] == '>') {
            t.attr_insert = p;
            ++p;
            break;
        }
        // A "/" counts as closing only right before ">". Elsewhere, as in "<a / b>", it is skipped
        // below as a stray character and b is read as an attribute.
        if (src_[p] == '/' && p + 1 < src_.size() && src_[p + 1] == '>') {
            t.attr_insert = p;
            t.self_closing = true;
            p += 2;
            break;
        }
        std::size_t a0 = p;
        while (p < src_.size() && is_name_char(src_[p])) ++p;
        if (p == a0) {
            ++p;  // a stray character inside the tag
            continue;
        }
        Attr a{src_.substr(a0, p - a0), {}};
        // q looks ahead over spaces for a "=" while p stays behind the name. In "<input checked
        // disabled>" it finds none, so checked gets an empty value and the next turn starts from
        // p, at disabled.
        std::size_t q = p;
        while (q < src_.size() && is_space(src_[q])) ++q;
        if (q < src_.size() && src_[q] == '=') {
            ++q;
            while (q < src_.size() && is_space(src_[q])) ++q;
            if (q < src_.size() && (src_[q] == '"' || src_[q] == '\'')) {
                char quote = src_[q];
                std::size_t e = src_.find(quote, q + 1);
                // A value whose quote is never closed takes the rest of the source, and p stops at
                // the end instead of one past it.
                if (e == std::string_view::npos) e = src_.size();
                a.value = src_.substr(q + 1, e - q - 1);
                p = e < src_.size() ? e + 1 : e;
            } else {
                // An unquoted value ends at a space or ">" but not at "/": "<a href=x/>" gives the
                // value "x/" and the tag is not self-closing.
                std::size_t v0 = q;
                while (q < src_.size() && !is_space(src_[q]) && src_[q] != '>') ++q;
                a.value = src_.substr(v0, q - v0);
                p = q;
            }
        }
        // Attributes keep their order and repeated ones are all kept; attr returns the first that
        // matches.
        t.attrs.push_back(a);
    }
    // Zero can mean "not set" because an insert place lies after "<" and a name, so at 2 or later.
    // It is still zero here when the source ended inside the tag.
    if (t.attr_insert == 0) t.attr_insert = p;
    pos_ = p;
    t.end = pos_;
    return true;
}

// Must be called right after next has returned the start tag, while pos_ is just past it. The name
// is kept as a view until the following next, so it must not come from a temporary string; the
// token's own name, a view into the source, will do.
void Scanner::raw_text(std::string_view name, bool sections) {
    raw_ = true;
    raw_name_ = name;
    raw_sections_ = sections;
}

namespace {

// Whether s at "at" is "<" or "</" (closing) and name in any case, then a
// space, "/" or ">".
bool tag_here(std::string_view s, std::size_t at, std::string_view name, bool closing) {
    const std::size_t from = at + (closing ? 2 : 1);
    // The length test comes first and asks for one byte past the name, which makes the reads of
    // s[at], s[at + 1] and the byte after the name stay inside s. That last byte keeps
    // "</scripts>" from ending a script.
    if (s.size() < from + name.size() + 1 || s[at] != '<' || (closing && s[at + 1] != '/')) return false;
    for (std::size_t k = 0; k < name.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(s[from + k])) != std::tolower(static_cast<unsigned char>(name[k])))
            return false;
    const char after = s[from + name.size()];
    return is_space(after) || after == '/' || after == '>';
}

}  // namespace

// Gives the place of the end tag's "<", not the place after it, so that next reads the end tag as
// an ordinary token. Without an end tag the text runs to the end of the source.
std::size_t Scanner::raw_end() const {
    if (raw_name_.empty()) return src_.size();
    if (!raw_sections_ && local_name(raw_name_) == "script") {
        // HTML's script: within "<!--" and "-->" a "<script" begins a part
        // that its own "</script>" ends, not the script's.
        enum { Data, Escaped, Double } state = Data;
        // In "<!-- <script> </script> --> </script>" the state goes Escaped, Double, back to
        // Escaped at the first "</script>", then Data at "-->", and the second "</script>" is the
        // one returned. A "-->" leads back to Data from any state.
        for (std::size_t at = pos_; at < src_.size(); ++at) {
            if (src_[at] == '-' && src_.compare(at, 3, "-->") == 0) {
                state = Data;
            } else if (src_[at] != '<') {
                continue;
            } else if (state == Data && src_.compare(at, 4, "<!--") == 0) {
                state = Escaped;
                at += 3;
            } else if (state == Escaped && tag_here(src_, at, "script", false)) {
                state = Double;
            } else if (state == Double && tag_here(src_, at, "script", true)) {
                state = Escaped;
            } else if (state != Double && tag_here(src_, at, "script", true)) {
                return at;
            }
        }
        return src_.size();
    }
    // "at" is where the search resumes and lt the "<" under test. A closed section moves "at" past
    // its end, beyond lt, and the search starts over from there; with an unclosed one "at" stays
    // at or before lt, and the "<" is tested like any other.
    for (std::size_t at = pos_; at < src_.size();) {
        const std::size_t lt = src_.find('<', at);
        if (lt == std::string_view::npos) break;
        const std::string_view rest = src_.substr(lt);
        if (raw_sections_) {
            for (const auto& [open, close] : {std::pair<std::string_view, std::string_view>{"<![CDATA[", "]]>"},
                                              std::pair<std::string_view, std::string_view>{"<!--", "-->"}})
                if (rest.starts_with(open)) {
                    // (One that never ends is no XML, and HTML's reading holds.)
                    const std::size_t e = src_.find(close, lt + open.size());
                    if (e != std::string_view::npos) at = e + close.size();
                    break;
                }
            if (at > lt) continue;
        }
        at = lt + 1;
        if (tag_here(src_, lt, raw_name_, true)) return lt;
    }
    return src_.size();
}

// Cuts at the last colon, so "a:b:c" gives "c". Only A to Z are changed, whatever the locale,
// which leaves UTF-8 bytes whole.
std::string local_name(std::string_view name) {
    auto colon = name.rfind(':');
    if (colon != std::string_view::npos) name = name.substr(colon + 1);
    std::string out(name);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// The name looked for must be in lower case already, as only the token's side is lowered. An
// absent attribute and an empty one give the same result; has_attr tells them apart.
std::string attr(const Token& t, std::string_view local) {
    for (const auto& a : t.attrs)
        if (local_name(a.name) == local) return unescape(a.value);
    return {};
}

bool has_attr(const Token& t, std::string_view local) {
    for (const auto& a : t.attrs)
        if (local_name(a.name) == local) return true;
    return false;
}

// One pass from left to right, so what a reference yields is not read again: "&amp;lt;" becomes
// "&lt;", not "<". A reference that is not known or not valid is copied as written.
std::string unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] != '&') {
            out += s[i++];
            continue;
        }
        std::size_t semi = s.find(';', i);
        // A ";" more than 12 bytes on belongs to later text, and the "&" is taken as a bare one.
        // The longest number a character can need in hex, "&#x10FFFF;", has its ";" 9 bytes after
        // the "&".
        if (semi == std::string_view::npos || semi - i > 12) {
            out += s[i++];
            continue;
        }
        auto ent = s.substr(i + 1, semi - i - 1);
        if (ent == "lt")
            out += '<';
        else if (ent == "gt")
            out += '>';
        else if (ent == "amp")
            out += '&';
        else if (ent == "quot")
            out += '"';
        else if (ent == "apos")
            out += '\'';
        else if (auto named =
                     std::find_if(std::begin(kNamed), std::end(kNamed), [&](const Named& n) { return ent == n.name; });
                 named != std::end(kNamed))
            orvell_platform::text::append_utf8(out, named->cp);
        else if (!ent.empty() && ent[0] == '#') {
            std::uint32_t c = 0;
            bool hex = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X');
            // Asks for at least one digit, so "&#;" and "&#x;" stay as written.
            bool ok = ent.size() > (hex ? 2u : 1u);
            for (std::size_t k = hex ? 2 : 1; k < ent.size() && ok; ++k) {
                char d = ent[k];
                int v = std::isdigit(static_cast<unsigned char>(d)) ? d - '0'
                        : hex && std::isxdigit(static_cast<unsigned char>(d))
                            ? std::tolower(static_cast<unsigned char>(d)) - 'a' + 10
                            : -1;
                // The bound is tested before multiplying: c is at most 0x10FFFF here, and 0x10FFFF
                // * 16 + 15 is 0x10FFFFF, which fits in 32 bits. However many digits follow, c
                // cannot wrap round to a valid value.
                if (v < 0 || c > 0x10FFFF)
                    ok = false;
                else
                    c = c * (hex ? 16 : 10) + std::uint32_t(v);
            }
            // The last digit can still carry c past the bound, hence the second test. Surrogates
            // (0xD800 to 0xDFFF) are no characters and have no UTF-8 form.
            if (!ok || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
                out.append(s.substr(i, semi - i + 1));
            } else {
                orvell_platform::text::append_utf8(out, c);
            }
        } else {
            out.append(s.substr(i, semi - i + 1));
        }
        i = semi + 1;
    }
    return out;
}

namespace {

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The encoding named in the first bytes: the XML declaration's, else a
// meta element's charset.
std::string declared_encoding(std::string_view bytes) {
    // Lowered once, so the searches below and the names to_utf8 compares with need lower case
    // only. Only the first 2048 bytes are looked at.
    auto head = lower_ascii(bytes.substr(0, std::min<std::size_t>(bytes.size(), 2048)));
    // Skips the "=", spaces and quotes after the keyword, then takes letters, digits, "-" and "_".
    // From encoding="windows-1251" it returns windows-1251.
    auto value_after = [&](std::size_t at) -> std::string {
        std::size_t i = at;
        while (i < head.size() && (head[i] == ' ' || head[i] == '=' || head[i] == '"' || head[i] == '\'')) ++i;
        std::size_t j = i;
        while (j < head.size() &&
               (std::isalnum(static_cast<unsigned char>(head[j])) || head[j] == '-' || head[j] == '_'))
            ++j;
        return head.substr(i, j - i);
    };
    if (head.starts_with("<?xml")) {
        auto end = head.find("?>");
        auto enc = head.find("encoding");
        // The word must stand before the declaration's "?>", or an "encoding" in the page's text
        // would be taken for it. The 8 is the length of "encoding", as the 7 below is that of
        // "charset".
        if (enc != std::string::npos && (end == std::string::npos || enc < end)) return value_after(enc + 8);
    }
    if (auto cs = head.find("charset"); cs != std::string::npos && head.rfind("<meta", cs) != std::string::npos)
        return value_after(cs + 7);
    return {};
}

}  // namespace

std::string to_utf8(std::string_view bytes) {
    std::string from;
    // The byte order mark goes first and wins over a declaration: in UTF-16 each ASCII letter has
    // a zero byte beside it, so declared_encoding would not find its words there. The mark itself
    // is not passed on to the conversion.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        from = "UTF-16LE", bytes.remove_prefix(2);
    else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
             static_cast<unsigned char>(bytes[1]) == 0xFF)
        from = "UTF-16BE", bytes.remove_prefix(2);
    else
        from = declared_encoding(bytes);
    if (from.empty() || from == "utf-8" || from == "utf8" || from == "us-ascii" || from == "ascii")
        return std::string(bytes);
    std::string out;
    // An encoding that cannot be converted is no error for the caller, who gets the bytes
    // unconverted.
    if (!encoding::to_utf8(bytes, from, out)) return std::string(bytes);
    return out;
}

std::string escape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\0':
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Copies in stretches: "copied" is the first byte of markup not yet copied or left out, and the
// result is only made at the first omission, so markup without a NUL costs no copy. In "a", NUL,
// "b&#0;c", the first omission appends "a", the second "b", and the end appends "c".
std::optional<std::string> without_nul(std::string_view markup) {
    // Markup in UTF-16 (its mark, or a first "<" of two bytes), which MuPDF
    // reads as such: its zero bytes are its text's.
    if (markup.starts_with("\xFE\xFF") || markup.starts_with("\xFF\xFE") ||
        markup.starts_with(std::string_view("<\0", 2)) || markup.starts_with(std::string_view("\0<", 2)))
        return std::nullopt;
    // Where a reference to NUL ends ("&#", "x", zeros alone, ";"), or 0.
    auto reference_end = [&](std::size_t at) -> std::size_t {
        // Called only where "&#" stands, so at + 2 is within the markup or at its end. Zeros must
        // be followed directly by ";": "&#00;" is a NUL, while "&#01;" and "&#10;" give 0 and are
        // kept.
        std::size_t end = at + 2;
        if (end < markup.size() && (markup[end] == 'x' || markup[end] == 'X')) ++end;
        const std::size_t digits = end;
        while (end < markup.size() && markup[end] == '0') ++end;
        return end > digits && end < markup.size() && markup[end] == ';' ? end + 1 : 0;
    };
    std::optional<std::string> out;
    std::size_t copied = 0;
    auto leave_out = [&](std::size_t from, std::size_t to) {
        if (!out) {
            out.emplace();
            out->reserve(markup.size());
        }
        out->append(markup, copied, from - copied);
        copied = to;
    };
    // Each of the two looked for on its own (a search for one byte is a
    // fast scan; one for either of two tried both at every byte).
    std::size_t nul = markup.find('\0'), amp = markup.find('&');
    // npos is the largest value, so min takes whichever of the two is still found, and the loop
    // ends when both are gone. Only the one just handled is searched for again, which keeps the
    // omissions in order, as leave_out needs.
    for (std::size_t at = std::min(nul, amp); at != std::string_view::npos; at = std::min(nul, amp)) {
        if (at == nul) {
            leave_out(at, at + 1);
            nul = markup.find('\0', at + 1);
            continue;
        }
        if (markup.compare(at, 2, "&#") == 0)
            if (const std::size_t end = reference_end(at)) leave_out(at, end);
        amp = markup.find('&', at + 1);
    }
    if (out) out->append(markup, copied, std::string_view::npos);
    return out;
}

namespace {

// Stricter than XML: a name with a colon fails too, so prefixed names, "xmlns:..." among them, are
// not written and need no namespace declared.
bool writable_name(std::string_view n) {
    if (n.empty() || !(std::isalpha(static_cast<unsigned char>(n[0])) || n[0] == '_')) return false;
    for (char c : n)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) return false;
    return true;
}

std::string lowered(std::string_view n) {
    std::string out(n);
    for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Appends the node and what is below it to out. Nodes deeper than the limit are left out, but
// their parents still get their end tags, so the result stays balanced.
void write_node(const GumboNode* node, std::string& out, int depth) {
    if (depth > 512) return;  // past any real page's nesting
    switch (node->type) {
        case GUMBO_NODE_DOCUMENT:
            for (unsigned i = 0; i < node->v.document.children.length; ++i)
                write_node(static_cast<const GumboNode*>(node->v.document.children.data[i]), out, depth + 1);
            return;
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            // gumbo has already replaced the character references, so the text holds the
            // characters themselves and only the markup ones need escaping again. Text of scripts
            // and styles is escaped too, since XML reads it like any other text.
            out += escape(node->v.text.text);
            return;
        case GUMBO_NODE_COMMENT:
            return;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement& e = node->v.element;
            std::string name;
            // gumbo has a normalized name only for tags it knows. For others the name is cut from
            // the tag as it stands in the source, so the parsed buffer must still exist while the
            // tree is written.
            if (e.tag != GUMBO_TAG_UNKNOWN) {
                name = gumbo_normalized_tagname(e.tag);
            } else {
                GumboStringPiece piece = e.original_tag;
                gumbo_tag_from_original_text(&piece);
                name = lowered(std::string_view(piece.data, piece.length));
            }
            // An element whose name cannot be written loses only its tags; its children are still
            // written, in its place.
            const bool keep = writable_name(name);
            if (keep) {
                out += '<' + name;
                if (name == "html") out += " xmlns=\"http://www.w3.org/1999/xhtml\"";
                for (unsigned i = 0; i < e.attributes.length; ++i) {
                    const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
                    const std::string an = lowered(a->name);
                    // The page's own xmlns is dropped because html is given one above, and the
                    // same attribute twice in a tag is not well-formed XML.
                    if (!writable_name(an) || an == "xmlns") continue;
                    out += ' ' + an + "=\"" + escape(a->value) + '"';
                }
                if (e.children.length == 0) {
                    out += "/>";
                    return;
                }
                out += '>';
            }
            for (unsigned i = 0; i < e.children.length; ++i)
                write_node(static_cast<const GumboNode*>(e.children.data[i]), out, depth + 1);
            if (keep) out += "</" + name + '>';
            return;
        }
    }
}

}  // namespace

std::string xhtml_from_html(std::string_view page) {
    // gumbo builds and frees its tree recursively: a page nested deeper
    // than MuPDF lays out is flattened before gumbo reads it.
    Depth depth;
    const std::optional<std::string> flat = flatten_deep(page, true, depth);
    if (flat) say_flattened("a page", depth);
    // gumbo's tree points into these bytes, which is why flat lives until the function returns.
    const std::string_view html = flat ? std::string_view(*flat) : page;
    GumboOutput* parsed = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    if (!parsed) return std::string(html);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    write_node(parsed->document, out, 0);
    // Comes after write_node, which reads names, texts and values owned by the tree.
    gumbo_destroy_output(&kGumboDefaultOptions, parsed);
    return out + "\n";
}

}  // namespace crengine_shim::xml
