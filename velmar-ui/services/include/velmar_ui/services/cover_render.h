// Covers for the e-ink panel: a grey picture scaled (bilinear) and put on
// the 16 grey levels the panel shows well (0, 17, ..., 255), with the
// rounding error spread by serpentine Floyd-Steinberg diffusion.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace velmar_ui::cover_render {

// source holds source_width × source_height grey bytes, row-major. Returns
// width × height bytes, every one a multiple of 17; empty when the source's
// length is not its size or any size is 0.
std::vector<std::uint8_t> render(std::span<const std::uint8_t> source, std::uint32_t source_width,
                                 std::uint32_t source_height, std::uint32_t width, std::uint32_t height);
// The same, asking `give_up` between rows: empty once it says yes.
std::vector<std::uint8_t> render(std::span<const std::uint8_t> source, std::uint32_t source_width,
                                 std::uint32_t source_height, std::uint32_t width, std::uint32_t height,
                                 const std::function<bool()>& give_up);

}  // namespace velmar_ui::cover_render
