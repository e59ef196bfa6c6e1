// Highlights, the live selection and the bookmark corner, drawn straight
// into the engine's grey page (one byte a pixel, width as stride) so that
// they are part of the page picture and turn with it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "velmar_ui/services/geom.h"

namespace velmar_reader::marks {

using velmar_ui::geom::Rect;

// One box to draw: style 0 a highlight (washed), 1 the selection (inverted).
struct PageOp {
    enum Style : std::uint32_t { Wash = 0, Invert = 1 };
    std::uint32_t style = Wash;
    Rect box;
    bool operator==(const PageOp&) const = default;
};

// Draws every op in order, then the bookmark corner. Draws nothing on a
// bitmap shorter than width x height or of an empty size.
void paint(std::span<std::uint8_t> bitmap, std::uint32_t width, std::uint32_t height, const std::vector<PageOp>& ops,
           bool bookmark);
// The highlight: paper dims to 182 with a dotted lattice at 219, text
// stays dark, every value snapped to the panel's eight greys.
void wash(std::span<std::uint8_t> bitmap, std::uint32_t width, std::uint32_t height, const Rect& box);
void invert(std::span<std::uint8_t> bitmap, std::uint32_t width, std::uint32_t height, const Rect& box);
// The folded corner at the top right; nothing on a page under 115 x 109.
void dog_ear(std::span<std::uint8_t> bitmap, std::uint32_t width, std::uint32_t height);

}  // namespace velmar_reader::marks
