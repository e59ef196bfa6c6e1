// Bringing 8-bit grey page images onto the panel's 16 grey levels.
//
// Photographs are ordered-dithered, everything else is rounded to the
// nearest level, so text stays crisp and pictures keep their tones. Both run
// on every rendered page and use only table look-ups and additions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "velmar_ui/panel/fb_rotation.h"

namespace velmar_ui::grey {

// The nearest of the 16 levels (multiples of 17) for every byte value.
extern const std::array<std::uint8_t, 256> kNearestLevel;
// The 8 x 8 ordered-dither offsets, -8 to 8, indexed [row % 8][column % 8].
extern const std::array<std::array<std::int8_t, 8>, 8> kDitherOffset;

// Dithers one rectangle of the image onto the 16 levels. Row and column are
// absolute image coordinates, so the pattern does not shift with the
// rectangle. Nothing happens when x >= stride, stride is 0 or the rectangle
// is empty; the width is cut at the stride and rows past the image's end
// are not touched.
void dither_photo(std::uint8_t* image, std::size_t length, std::size_t stride, fb::Rect rect);

// Rounds every pixel to the nearest level except those inside the given
// rectangles (the photographs dither_photo handled). Only the first 64
// rectangles count. Bytes after the last complete row are rounded as they
// are.
void quantise_body_outside(std::uint8_t* image, std::size_t length, std::size_t stride,
                           std::span<const fb::Rect> photos);

// (used, common): the number of distinct byte values, and of values that
// occur at least length / 2000 times (and at least once).
std::pair<std::uint32_t, std::uint32_t> levels(std::span<const std::uint8_t> image);

// The RGB bytes (three a pixel) of a width x height grey picture: the first
// min(bytes, width x height) pixels take their grey byte as red, green and
// blue; the rest stay black. rgb_buffer (velmar_ui/toolkit/grey_image.h)
// wraps them in an image of the UI toolkit.
std::vector<std::uint8_t> rgb_bytes(std::span<const std::uint8_t> grey, std::uint32_t width, std::uint32_t height);

}  // namespace velmar_ui::grey
