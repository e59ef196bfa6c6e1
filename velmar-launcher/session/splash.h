// The splash: the install root's "splash.pgm" on the glass before the window
// exists, so the panel shows the session coming rather than whatever the
// last owner left. A picture of any other size is refused, never scaled or
// turned.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "velmar_ui/panel/fb.h"

namespace velmar_launcher::slate_session {

// The RGB565 pixel of a grey byte.
constexpr std::uint16_t splash_pixel(std::uint8_t g) noexcept {
    return static_cast<std::uint16_t>(((g >> 3) << 11) | ((g >> 2) << 5) | (g >> 3));
}

// Reads, checks and draws the picture as one full update, waiting for it;
// every outcome is said in one line and none ends the session.
void show_splash(velmar_ui::fb::Framebuffer& framebuffer, std::span<std::uint16_t> pixels, std::uint32_t width,
                 std::uint32_t height, const std::filesystem::path& path);

}  // namespace velmar_launcher::slate_session
