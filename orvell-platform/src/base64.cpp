#include "orvell_platform/base64.h"

#include <array>
#include <cstdint>

namespace orvell_platform {

namespace {

constexpr std::uint8_t kNot = 0xFF;

constexpr std::array<std::uint8_t, 256> kValues = [] {
    std::array<std::uint8_t, 256> v{};
    v.fill(kNot);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) v[static_cast<unsigned char>(alphabet[i])] = std::uint8_t(i);
    return v;
}();

}  // namespace

std::optional<std::string> from_base64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const bool padding = last && j >= 4 - pad;
            const std::uint8_t v = padding ? 0 : kValues[static_cast<unsigned char>(text[i + j])];
            if (v == kNot) return std::nullopt;
            group = group << 6 | v;
        }
        const std::size_t bytes = last ? 3 - pad : 3;
        for (std::size_t j = 0; j < bytes; ++j) out += static_cast<char>(group >> (16 - 8 * j) & 0xFF);
    }
    return out;
}

}  // namespace orvell_platform
