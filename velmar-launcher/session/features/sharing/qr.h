// The sharing page's QR code: one short text (an address) encoded as a
// symbol in byte mode at error correction level M, versions 1 to 4, with the
// mask chosen by the usual penalty score, and drawn as an 8-bit RGB picture.
// Small on purpose: an address needs nothing more.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_platform/error.h"

namespace velmar_launcher::qr {

// An 8-bit RGB picture, rows top to bottom, three bytes a pixel.
struct RgbImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;

    friend bool operator==(const RgbImage&, const RgbImage&) = default;
};

// The longest text (in bytes) a version 4 symbol at level M holds.
inline constexpr std::size_t max_bytes = 62;

struct QrCode {
    std::vector<std::uint8_t> modules;  // row by row; bit 0 set is dark
    std::uint32_t size = 0;             // modules a side: 4 x version + 17
    std::uint32_t version = 0;          // 1 to 4
    std::uint32_t mask = 0;             // 0 to 7

    // Fails only for a text longer than max_bytes.
    static orvell_platform::Result<QrCode> encode(std::string_view bytes);
    // The same with the mask given rather than chosen (0 to 7), so the
    // choice can be compared with every other.
    static orvell_platform::Result<QrCode> encode_masked(std::string_view bytes, std::uint32_t mask);
    // The picture with a quiet zone of four modules, scale pixels a module.
    RgbImage render(std::uint32_t scale) const;
    // Whether the module is dark; false outside the symbol.
    bool module(std::int64_t row, std::int64_t column) const;
};

// The picture of the text's code, about 396 pixels square; nothing for the
// empty text or a text that does not fit (logged).
std::optional<RgbImage> qr_image(std::string_view text);

// Penalty score of a finished matrix (row by row, bit 0 dark): the four
// rules of the symbol standard with weights 3, 3, 40 and 10.
std::uint32_t penalty(const std::vector<std::uint8_t>& modules, std::uint32_t size);

}  // namespace velmar_launcher::qr
