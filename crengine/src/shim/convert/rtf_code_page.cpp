/*
 * Picks out the 8-bit bytes of an RTF text, escaped or raw, and hands them to the detector as one
 * sample, giving a name only for a result that would change the reading.
 */
#include "rtf_code_page.h"

#include "encoding.h"

namespace crengine_shim::encoding {

std::string rtf_code_page(std::string_view rtf, std::string_view what) {
    // A zero after the word, as in "\ansicpg0", counts as naming no page, and the search goes on.
    for (auto at = rtf.find("\\ansicpg"); at != std::string_view::npos; at = rtf.find("\\ansicpg", at + 1))
        if (at + 8 < rtf.size() && rtf[at + 8] >= '1' && rtf[at + 8] <= '9') return {};
    // The text's 8-bit bytes in their order, a space for each run of
    // anything else between them, so the detector sees them as words.
    std::string sample;
    auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    bool gap = false;
    for (std::size_t i = 0; i < rtf.size() && sample.size() < 256 * 1024; ++i) {
        const auto c = static_cast<unsigned char>(rtf[i]);
        int byte = -1;
        if (c == '\\' && i + 3 < rtf.size() && rtf[i + 1] == '\'' && hex(rtf[i + 2]) >= 0 && hex(rtf[i + 3]) >= 0) {
            // "\'e9" gives 14 * 16 + 9 = 233; the loop's own step passes the fourth character.
            byte = hex(rtf[i + 2]) * 16 + hex(rtf[i + 3]);
            i += 3;
        } else if (c >= 0x80) {
            byte = c;
        }
        if (byte >= 0x80) {
            if (gap && !sample.empty()) sample += ' ';
            sample += char(byte);
            gap = false;
        } else if (c == ' ' || c == '\n' || c == '\r' || c == '\\') {
            // A high-byte escape never gets here, so "\'cf\'f0" stays one word, while "\'41"
            // leaves a gap.
            gap = true;
        }
    }
    if (sample.empty()) return {};
    Encoding enc = detect(sample, true);
    if (enc.how != "detected" || enc.utf8() || enc.name == "WINDOWS-1252") return {};
    enc.how = "detected; it names no code page";
    log_taken(what, enc);
    return enc.name;
}
}  // namespace crengine_shim::encoding
