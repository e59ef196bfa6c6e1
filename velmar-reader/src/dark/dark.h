// Dark pages: the engine inverts the whole page, pictures included; the
// pictures are turned back so photographs keep their own look.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "velmar_ui/services/geom.h"

namespace velmar_reader::dark {

// Inverts, once, every byte that at least one box covers, over the rows
// the buffer holds completely; boxes are clipped at the stride.
void preserve_pictures(std::span<std::uint8_t> grey, std::uint32_t stride,
                       const std::vector<velmar_ui::geom::Rect>& pictures);

}  // namespace velmar_reader::dark
