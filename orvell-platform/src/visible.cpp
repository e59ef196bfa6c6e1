#include "orvell_platform/visible.h"

#include <unicode/uchar.h>

#include <cstdio>

#include "orvell_platform/text.h"

namespace orvell_platform::text {

bool is_text_mark(char32_t c) noexcept {
    return c == 0x200C || c == 0x200D || c == 0x200E || c == 0x200F || c == 0x061C;
}

bool is_hidden_char(char32_t c) noexcept {
    if (c < 0x20 || (c >= 0x7f && c < 0xa0)) return true;
    if (c == 0x2028 || c == 0x2029) return true;
    const auto u = static_cast<UChar32>(c);
    // The joiners and the direction marks are part of the text they stand
    // in: Persian writes the zero-width non-joiner inside its words, emoji
    // sequences hold the joiner, and a mark only settles the direction of
    // the neutral characters beside it, as a letter would; none of them can
    // turn a run around or hide what follows.
    if (is_text_mark(c)) return false;
    if (u_hasBinaryProperty(u, UCHAR_BIDI_CONTROL)) return true;
    // Format characters that draw nothing; the visible ones (the Arabic
    // number signs, for one) are not ignorable by default.
    return u_charType(u) == U_FORMAT_CHAR && u_hasBinaryProperty(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

std::string reveal_hidden(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        // Printable ASCII is never hidden: a run of it is copied whole, so
        // a text of letters costs a copy, not a look-up a character.
        std::size_t run = i;
        while (run < s.size() && static_cast<unsigned char>(s[run]) >= 0x20 && static_cast<unsigned char>(s[run]) < 0x7f)
            ++run;
        if (run > i) {
            out.append(s, i, run - i);
            i = run;
            continue;
        }
        const char32_t c = decode_utf8(s, i);
        if (!is_hidden_char(c)) {
            append_utf8(out, c);
            continue;
        }
        char buf[16];
        std::snprintf(buf, sizeof buf, "<U+%04X>", static_cast<unsigned>(c));
        out += buf;
    }
    return out;
}

}  // namespace orvell_platform::text
