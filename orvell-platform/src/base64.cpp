#include "orvell_platform/base64.h"

#include <array>
#include <cstdint>

namespace orvell_platform {

namespace {

constexpr std::uint8_t kNot = 0xFF;
constexpr std::uint8_t kPad = 0xFE;
constexpr std::uint8_t kSpace = 0xFD;

constexpr std::array<std::uint8_t, 256> kValues = [] {
    std::array<std::uint8_t, 256> v{};
    v.fill(kNot);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) v[static_cast<unsigned char>(alphabet[i])] = std::uint8_t(i);
    v['='] = kPad;
    for (char c : {' ', '\t', '\n', '\v', '\f', '\r'}) v[static_cast<unsigned char>(c)] = kSpace;
    return v;
}();

// One pass over the text for both: the bytes go to `out` when it is given.
// The text is read a character at a time (never copied without its white
// space first), as a book's cover can be tens of megabytes of it.
bool decode(std::string_view text, Base64Spaces spaces, std::string* out) {
    if (out) out->reserve(text.size() / 4 * 3);
    std::uint32_t group = 0;
    int held = 0;        // characters of the group so far, padding included
    int pad = 0;         // '=' among them
    bool ended = false;  // a padded group was the last one
    for (const char c : text) {
        std::uint8_t v = kValues[static_cast<unsigned char>(c)];
        if (v == kSpace) {
            if (spaces == Base64Spaces::skipped) continue;
            return false;
        }
        if (v == kNot || ended) return false;
        if (v == kPad) {
            // Only the third and fourth places of a group may be padding.
            if (held < 2) return false;
            ++pad;
            v = 0;
        } else if (pad > 0) {
            return false;
        }
        group = group << 6 | v;
        if (++held < 4) continue;
        if (out)
            for (int j = 0; j < 3 - pad; ++j) *out += static_cast<char>(group >> (16 - 8 * j) & 0xFF);
        ended = pad > 0;
        group = 0;
        held = 0;
    }
    if (held == 0) return true;
    // A book's or a page's text may leave its padding out (as a browser
    // reads a data URL): a last group of two or three characters still
    // holds whole bytes. One character alone holds none.
    if (spaces == Base64Spaces::refused || pad > 0 || held < 2) return false;
    group <<= 6 * (4 - held);
    if (out)
        for (int j = 0; j < held - 1; ++j) *out += static_cast<char>(group >> (16 - 8 * j) & 0xFF);
    return true;
}

}  // namespace

std::optional<std::string> from_base64(std::string_view text, Base64Spaces spaces) {
    std::string out;
    if (!decode(text, spaces, &out)) return std::nullopt;
    return out;
}

bool is_base64(std::string_view text, Base64Spaces spaces) { return decode(text, spaces, nullptr); }

}  // namespace orvell_platform
