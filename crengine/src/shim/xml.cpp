/*
 * Splits markup held in memory into tokens, one per call of next, and offers helpers for the names
 * and values found in them. It doesn't check nesting or pairing, so malformed markup still gives
 * tokens up to the end of the source. Names and attribute values point into the source and stay
 * raw; attr is where a value gets its references resolved. Offsets in a token count from the start
 * of the source, which lets a caller copy the text and splice in changes.
 */
#include "xml.h"

#include <cctype>
#include <cstdint>

namespace crengine_shim::xml {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
// A colon counts as part of a name, so a prefixed name is read in one piece and local_name cuts it
// later.
bool is_name_char(char c) { return !is_space(c) && c != '>' && c != '/' && c != '=' && c != '<' && c != '"' && c != '\''; }

// Does no range check: unescape rejects surrogates and values above 0x10FFFF before calling. For
// example 0xA0 becomes the bytes C2 A0.
void append_utf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

}  // namespace

// Tokens join without gaps: each begins where the last one ended and takes at least one byte, so a
// loop over next ends.
bool Scanner::next(Token& t)
{
    t = Token{};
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
    // Without its closer the construct takes the rest of the source as one token.
    auto skip_to = [&](std::string_view closer) {
        std::size_t e = src_.find(closer, pos_);
        pos_ = e == std::string_view::npos ? src_.size() : e + closer.size();
        t.kind = Kind::Other;
        t.end = pos_;
        return true;
    };
    // The longer openers must be tried before the plain "<!", or a ">" inside a comment or
    // character data would end the token early.
    if (rest.starts_with("<!--")) return skip_to("-->");
    if (rest.starts_with("<![CDATA[")) {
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
    if (t.name.empty()) {
        // A stray "<": text.
        pos_ = pos_ + 1;
        // Just the "<" is taken, so "a < b" comes out as three text tokens.
        t.kind = Kind::Text;
        t.end = pos_;
        return true;
    }
    if (closing) {
        std::size_t gt = src_.find('>', p);
        pos_ = gt == std::string_view::npos ? src_.size() : gt + 1;
        t.kind = Kind::End;
        t.end = pos_;
        return true;
    }
    t.kind = Kind::Start;
    while (p < src_.size()) {
        while (p < src_.size() && is_space(src_[p])) ++p;
        if (p >= src_.size()) break;
        if (src_[p] == '>') {
            // Where a further attribute can be inserted: in "<br/>" at offset 0 this is 3, before
            // the slash.
            t.attr_insert = p;
            ++p;
            break;
        }
        if (src_[p] == '/' && p + 1 < src_.size() && src_[p + 1] == '>') {
            t.attr_insert = p;
            t.self_closing = true;
            p += 2;
            break;
        }
        std::size_t a0 = p;
        while (p < src_.size() && is_name_char(src_[p])) ++p;
        if (p == a0) {
            // Stepping over it keeps the loop moving.
            ++p;  // a stray character inside the tag
            continue;
        }
        // The value stays empty when no "=" follows the name.
        Attr a{src_.substr(a0, p - a0), {}};
        std::size_t q = p;
        while (q < src_.size() && is_space(src_[q])) ++q;
        if (q < src_.size() && src_[q] == '=') {
            ++q;
            while (q < src_.size() && is_space(src_[q])) ++q;
            if (q < src_.size() && (src_[q] == '"' || src_[q] == '\'')) {
                char quote = src_[q];
                std::size_t e = src_.find(quote, q + 1);
                // An unclosed quote makes the value run to the end of the source.
                if (e == std::string_view::npos) e = src_.size();
                a.value = src_.substr(q + 1, e - q - 1);
                p = e < src_.size() ? e + 1 : e;
            } else {
                std::size_t v0 = q;
                while (q < src_.size() && !is_space(src_[q]) && src_[q] != '>') ++q;
                a.value = src_.substr(v0, q - v0);
                p = q;
            }
        }
        t.attrs.push_back(a);
    }
    // Zero means unset, since a tag's name always comes before this point; here the source ended
    // inside the tag.
    if (t.attr_insert == 0) t.attr_insert = p;
    pos_ = p;
    t.end = pos_;
    return true;
}

// Drops everything up to the last colon and lowers ASCII case: "svg:Image" gives "image".
std::string local_name(std::string_view name)
{
    auto colon = name.rfind(':');
    if (colon != std::string_view::npos) name = name.substr(colon + 1);
    std::string out(name);
    for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The first match wins, and local must be lower case to match. A missing attribute and an empty
// one both give an empty string; has_attr tells them apart.
std::string attr(const Token& t, std::string_view local)
{
    for (const auto& a : t.attrs)
        if (local_name(a.name) == local) return unescape(a.value);
    return {};
}

bool has_attr(const Token& t, std::string_view local)
{
    for (const auto& a : t.attrs)
        if (local_name(a.name) == local) return true;
    return false;
}

// Works in a single pass, so "&amp;lt;" becomes "&lt;" and no further. References it doesn't know
// are kept as written.
std::string unescape(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] != '&') {
            out += s[i++];
            continue;
        }
        std::size_t semi = s.find(';', i);
        // A semicolon more than 12 characters on is taken as unrelated, and the "&" as a plain
        // character.
        if (semi == std::string_view::npos || semi - i > 12) {
            out += s[i++];
            continue;
        }
        auto ent = s.substr(i + 1, semi - i - 1);
        if (ent == "lt") out += '<';
        else if (ent == "gt") out += '>';
        else if (ent == "amp") out += '&';
        else if (ent == "quot") out += '"';
        else if (ent == "apos") out += '\'';
        else if (ent == "nbsp") append_utf8(out, 0xA0);
        else if (!ent.empty() && ent[0] == '#') {
            std::uint32_t c = 0;
            bool hex = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X');
            // At least one digit is required, so "&#;" and "&#x;" stay as they are.
            bool ok = ent.size() > (hex ? 2u : 1u);
            for (std::size_t k = hex ? 2 : 1; k < ent.size() && ok; ++k) {
                char d = ent[k];
                int v = std::isdigit(static_cast<unsigned char>(d)) ? d - '0'
                        : hex && std::isxdigit(static_cast<unsigned char>(d))
                            ? std::tolower(static_cast<unsigned char>(d)) - 'a' + 10
                            : -1;
                // Testing c before it is multiplied keeps it within 32 bits however many digits
                // follow.
                if (v < 0 || c > 0x10FFFF) ok = false;
                else c = c * (hex ? 16 : 10) + std::uint32_t(v);
            }
            if (!ok || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
                out.append(s.substr(i, semi - i + 1));
            } else {
                append_utf8(out, c);
            }
        } else {
            out.append(s.substr(i, semi - i + 1));
        }
        i = semi + 1;
    }
    return out;
}

// Apostrophes pass unchanged, so the result fits an attribute in double quotes but not one in
// single quotes.
std::string escape(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace crengine_shim::xml
