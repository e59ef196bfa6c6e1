// The page preview: one page of a book as the reading view shows it, chrome
// included, drawn without a panel into an 8-bit grey PNG.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "modes/app.h"
#include "orvell_platform/layout.h"

namespace velmar_reader::app {

inline constexpr std::uint32_t kPreviewWidth = orvell_platform::kLayoutWidth;
inline constexpr std::uint32_t kPreviewHeight = 1680;

// The mode itself (the arguments after --preview): 0 when the picture was
// written, 2 when the book is not a file, 1 otherwise.
int preview_window(const Args& args);

// One RGB565 pixel as the grey the PNG holds; a dark frame is inverted
// first.
std::uint8_t grey_of(std::uint16_t pixel, bool dark) noexcept;
std::vector<std::uint8_t> frame_to_grey(std::span<const std::uint16_t> frame, bool dark);

}  // namespace velmar_reader::app
