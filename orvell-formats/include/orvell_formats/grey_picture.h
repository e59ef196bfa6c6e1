// 8-bit grey pictures: the binary PGM reader, area-averaging resampling and
// fitting a picture into a box.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvell_platform/error.h"

namespace orvell_formats::face {

// An 8-bit grey picture: row-major, top row first, 0 black, 255 paper white.
// pixels always holds width × height bytes.
struct Grey {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    // A picture of that size, all paper white.
    static Grey paper(std::uint32_t width, std::uint32_t height);
    // The binary PGM file: "P5\n{width} {height}\n255\n" and the pixels.
    std::string pgm() const;
    // The picture in the panel's 16-bit RGB565, row-major.
    std::vector<std::uint16_t> rgb565() const;

    bool operator==(const Grey&) const = default;
};

// A binary PGM (P5, maxval 255) held whole in memory, or the sentence that
// says which header field is wrong.
orvell_platform::Result<Grey> read_pgm(std::string_view bytes);

// What a binary PGM's header says, read from its first bytes alone (the
// pixels need not follow): its size and where its pixels begin.
struct PgmHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t pixels_at = 0;
};
orvell_platform::Result<PgmHeader> pgm_header(std::string_view bytes);

// The picture scaled to width × height by area averaging, in two separable
// passes (rows, then columns). The same size gives the picture back; a zero
// width or height gives the empty picture.
Grey resample(const Grey& source, std::uint32_t width, std::uint32_t height);
// The same, asking `give_up` between rows: nothing once it says yes.
std::optional<Grey> resample(const Grey& source, std::uint32_t width, std::uint32_t height,
                             const std::function<bool()>& give_up);

// The size at which a w × h picture fits a box keeping its aspect ratio,
// each side at least 1; (0, 0) for an empty picture or box.
std::pair<std::uint32_t, std::uint32_t> fit(std::uint32_t w, std::uint32_t h, std::int32_t box_width,
                                            std::int32_t box_height);

}  // namespace orvell_formats::face
