#include "velmar_ui/fuse.h"

#include <algorithm>

namespace velmar_ui::fuse {
namespace {
std::uint32_t sub(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0; }
}  // namespace

Rows rows(const geom::Geom& window, bool header_shown, bool footer_shown, bool compact) noexcept {
    const std::uint32_t h = window.height;
    const std::uint32_t top = std::min<std::uint32_t>(!header_shown ? 48 : compact ? 117 : 221, h);
    const std::uint32_t bottom = sub(h, !footer_shown ? 48 : compact ? 118 : 215);
    return {top, std::max(bottom, top)};
}

bool margins_are_paper(std::span<const std::uint8_t> grey, std::size_t width, std::uint32_t top,
                       std::uint32_t bottom) noexcept {
    if (width == 0) return false;
    const std::size_t rows = grey.size() / width;
    auto white = [&](std::size_t from_row, std::size_t to_row) {
        return std::all_of(grey.begin() + from_row * width, grey.begin() + to_row * width,
                           [](std::uint8_t g) { return g == 255; });
    };
    const std::size_t top_end = std::min<std::size_t>(top, rows);
    const std::size_t bottom_start = std::min<std::size_t>(std::max(bottom, top), rows);
    return white(0, top_end) && white(bottom_start, rows);
}

void fuse(std::span<std::uint8_t> grey, std::span<std::uint16_t> frame, std::size_t width, std::uint32_t top,
          std::uint32_t bottom) noexcept {
    if (width == 0) return;
    const std::size_t rows = std::min(grey.size(), frame.size()) / width;
    const std::size_t from = std::min<std::size_t>(top, rows);
    const std::size_t to = std::min<std::size_t>(std::max(bottom, top), rows);
    for (std::size_t i = from * width; i < to * width; ++i) {
        const unsigned q = 17u * ((grey[i] + 8u) / 17u);
        grey[i] = static_cast<std::uint8_t>(q);
        frame[i] = static_cast<std::uint16_t>(((q >> 3) << 11) | ((q >> 2) << 5) | (q >> 3));
    }
}

}  // namespace velmar_ui::fuse
