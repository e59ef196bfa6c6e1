// The language of a Windows language identifier (an LCID, or its low
// 16 bits, a LANGID), as MOBI headers (their locale) and RTF (\lang,
// \deflang) give a book's language: its primary language (the low ten
// bits) as the two-letter tag the hyphenation dictionaries are named by.
#pragma once

#include <cstdint>
#include <string>

namespace crengine_shim {

inline std::string language_of_lcid(std::uint32_t lcid) {
    switch (lcid & 0x3FF) {
        case 0x01:
            return "ar";
        case 0x02:
            return "bg";
        case 0x03:
            return "ca";
        case 0x04:
            return "zh";
        case 0x05:
            return "cs";
        case 0x06:
            return "da";
        case 0x07:
            return "de";
        case 0x08:
            return "el";
        case 0x09:
            return "en";
        case 0x0A:
            return "es";
        case 0x0B:
            return "fi";
        case 0x0C:
            return "fr";
        case 0x0D:
            return "he";
        case 0x0E:
            return "hu";
        case 0x0F:
            return "is";
        case 0x10:
            return "it";
        case 0x11:
            return "ja";
        case 0x12:
            return "ko";
        case 0x13:
            return "nl";
        case 0x14:
            return "nb";
        case 0x15:
            return "pl";
        case 0x16:
            return "pt";
        case 0x18:
            return "ro";
        case 0x19:
            return "ru";
        case 0x1A:
            return "hr";
        case 0x1B:
            return "sk";
        case 0x1C:
            return "sq";
        case 0x1D:
            return "sv";
        case 0x1F:
            return "tr";
        case 0x22:
            return "uk";
        case 0x23:
            return "be";
        case 0x24:
            return "sl";
        case 0x25:
            return "et";
        case 0x26:
            return "lv";
        case 0x27:
            return "lt";
        case 0x2A:
            return "vi";
        case 0x2D:
            return "eu";
        case 0x2F:
            return "mk";
        case 0x36:
            return "af";
        case 0x56:
            return "gl";
        default:
            return {};
    }
}

}  // namespace crengine_shim
