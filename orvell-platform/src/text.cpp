/*
 * Decodes, checks, quotes and trims UTF-8 text. The functions that look at characters go through
 * decode_utf8(), which moves the caller's index on at every call, even over broken bytes, so their
 * loops always end. Broken input becomes U+FFFD and is never an error in itself.
 */
#include "orvell_platform/text.h"

#include <cstdio>

#include "orvell_platform/visible.h"

namespace orvell_platform::text {
namespace {

// Characters that print nothing visible: shown escaped so a quoted text in
// a log line says exactly what it holds.
bool is_invisible(char32_t c) noexcept {
    if (is_hidden_char(c)) return true;
    if (c < 0x20 || c == 0x7f) return true;
    if (c >= 0x80 && c < 0xa0) return true;
    if (c == 0xad) return true;
    if (c >= 0x200b && c <= 0x200f) return true;
    if (c == 0x061c) return true;  // the Arabic letter mark, a text's own on a screen
    if (c >= 0x2028 && c <= 0x202e) return true;
    if (c >= 0x2060 && c <= 0x206f) return true;
    if (c == 0xfeff) return true;
    if (c >= 0xfff9 && c <= 0xfffb) return true;
    if (c >= 0xe000 && c <= 0xf8ff) return true;    // private use
    if (c >= 0xe0000 && c <= 0xe0fff) return true;  // tags and variation selectors supplement
    // Masking out the plane and the lowest bit catches the last two code points of each plane,
    // such as U+FFFE and U+1FFFF.
    if ((c & 0xfffe) == 0xfffe) return true;        // noncharacters
    if (c >= 0xfdd0 && c <= 0xfdef) return true;
    return false;
}

}  // namespace

// Needs i < s.size(). On success i moves past the whole sequence; on failure it moves one byte and
// U+FFFD is returned, so the next call tries again at the following byte. E2 82 AC gives U+20AC,
// while E2 82 at the end of the text gives U+FFFD twice.
char32_t decode_utf8(std::string_view s, std::size_t& i) noexcept {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t c = 0;
    // The smallest value that needs this length; a lower one is an overlong form, such as C0 80
    // for NUL, and is refused below.
    char32_t min = 0;
    if ((b0 & 0xe0) == 0xc0) {
        len = 2;
        c = b0 & 0x1f;
        min = 0x80;
    } else if ((b0 & 0xf0) == 0xe0) {
        len = 3;
        c = b0 & 0x0f;
        min = 0x800;
    } else if ((b0 & 0xf8) == 0xf0) {
        len = 4;
        c = b0 & 0x07;
        min = 0x10000;
    } else {
        ++i;
        return 0xfffd;
    }
    if (i + static_cast<std::size_t>(len) > s.size()) {
        ++i;
        return 0xfffd;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xc0) != 0x80) {
            ++i;
            return 0xfffd;
        }
        c = (c << 6) | (b & 0x3f);
    }
    // Surrogates and values past U+10FFFF fit the bit pattern but are not characters.
    if (c < min || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
        ++i;
        return 0xfffd;
    }
    i += static_cast<std::size_t>(len);
    return c;
}

// Does not check c: the caller must pass a valid code point, as decode_utf8() returns.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

// Each byte that fails to decode becomes a three-byte U+FFFD, so the result can be up to three
// times as long as s.
std::string lossy_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        // A run of ASCII, most of any text, copied as it stands.
        std::size_t ascii = i;
        while (ascii < s.size() && static_cast<unsigned char>(s[ascii]) < 0x80) ++ascii;
        if (ascii > i) {
            out.append(s, i, ascii - i);
            i = ascii;
            continue;
        }
        append_utf8(out, decode_utf8(s, i));
    }
    return out;
}

bool is_valid_utf8(std::string_view s) noexcept {
    for (std::size_t i = 0; i < s.size();) {
        // ASCII, most of any text, without the call (a dictionary entry
        // may be megabytes).
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t start = i;
        char32_t c = decode_utf8(s, i);
        // U+FFFD written out is three bytes; a decoding failure advances one.
        if (c == 0xfffd && i - start != 3) return false;
    }
    return true;
}

namespace {

// One character of a quoted form: the quote in use and the backslash
// escaped, the common control characters by name, the rest of the
// invisible ones as \u{hex}.
void append_quoted(std::string& out, char32_t c, char32_t quote) {
    // Only the quote in use is escaped: a double quote inside quoted_char() stays as it is. The
    // cast holds because both callers pass an ASCII quote.
    if (c == quote || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
        return;
    }
    switch (c) {
        case '\t':
            out += "\\t";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\n':
            out += "\\n";
            return;
        case 0:
            out += "\\0";
            return;
        default:
            break;
    }
    if (is_invisible(c)) {
        // Room for the longest form: three characters, eight hex digits, the brace and the NUL
        // make 13.
        char buf[16];
        std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
        out += buf;
    } else {
        append_utf8(out, c);
    }
}

}  // namespace

std::string quoted(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < s.size();) append_quoted(out, decode_utf8(s, i), '"');
    out += '"';
    return out;
}

std::string quoted_char(char32_t c) {
    std::string out = "'";
    append_quoted(out, c, '\'');
    out += '\'';
    return out;
}

bool is_unicode_space(char32_t c) noexcept {
    switch (c) {
        case 0x09:
        case 0x0a:
        case 0x0b:
        case 0x0c:
        case 0x0d:
        case 0x20:
        case 0x85:
        case 0xa0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202f:
        case 0x205f:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200a;
    }
}

std::string_view trim_start(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        // Decoded through a copy of the index, so that i stays at the first character that is not
        // a space.
        std::size_t j = i;
        char32_t c = decode_utf8(s, j);
        if (!is_unicode_space(c)) break;
        i = j;
    }
    return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
    std::size_t end = s.size();
    while (end > 0) {
        // Step back to the start of the last sequence.
        std::size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xc0) == 0x80 && end - start < 4) --start;
        std::size_t j = start;
        char32_t c = decode_utf8(s, j);
        // If the decoded character stops short of end, the tail is broken and is kept: in a space
        // followed by a stray 0x80, the space is decoded but nothing is trimmed.
        if (j != end || !is_unicode_space(c)) break;
        end = start;
    }
    return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

// Runs of white space become one space and those at either end vanish: "  a \n b " gives "a b".
// Other bytes are copied from s unchanged, broken ones included.
std::string collapse_spaces(std::string_view s) {
    std::string out;
    bool gap = false;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t at = i;
        if (is_unicode_space(decode_utf8(s, i))) {
            // Only noted here and written before the next character, so a trailing gap is never
            // output; while out is empty there is no gap to note.
            gap = !out.empty();
            continue;
        }
        if (gap) out += ' ';
        gap = false;
        out.append(s.substr(at, i - at));
    }
    return out;
}

// Only exactly 1 takes the singular; 0 and negative numbers take many.
std::string counted(std::int64_t n, std::string_view one, std::string_view many) {
    std::string out = std::to_string(n);
    out += ' ';
    out += n == 1 ? one : many;
    return out;
}

}  // namespace orvell_platform::text
