/*
 * Lower-cases text for the library's lists, with a byte loop for pure ASCII and ICU for the rest,
 * and sends prefixed diagnostic lines to the platform log.
 */
#include "text.h"

#include <unicode/unistr.h>
#include <unicode/locid.h>

#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace velmar_launcher::text {

std::string lower(std::string_view s) {
    // ASCII is by far the common case in titles and costs no conversion.
    bool ascii = true;
    for (unsigned char c : s) {
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        std::string out(s);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    const std::string valid = orvell_platform::text::lossy_utf8(s);
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
    // The root locale keeps the result independent of the device language. Turkish rules would
    // turn "I" into a dotless "ı" and disagree with the ASCII path above.
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

void say(std::string_view message) {
    std::string line = "velmar-launcher2: ";
    line += message;
    orvell_platform_linux::log::say(line);
}

}  // namespace velmar_launcher::text
