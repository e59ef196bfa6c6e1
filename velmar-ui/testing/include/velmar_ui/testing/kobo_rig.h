// The Kobo Libra 2 rig of the apps' tests: the loop runs in the test's
// process on the testbed, its panel the EPDC calls over a plain file mapped
// as the framebuffer (umockdev cannot map a framebuffer device), the front
// light the testbed's two LED controllers. Here: that file, the panel's
// memory read back as a picture and as words, and the controllers' levels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "velmar_ui/panel/fb.h"
#include "velmar_ui/testing/app_e2e.h"

namespace velmar_ui::e2e::kobo {

// The Libra 2's panel as it is built (landscape, its long side down).
inline constexpr std::uint32_t kWidth = 1264, kHeight = 1680;

// A framebuffer device that is a plain file of its size, 16 bits a pixel.
velmar_ui::fb::ScreenInfo plain_device(const fs::path& path, std::uint32_t width = kWidth,
                                       std::uint32_t height = kHeight);

// How the panel's memory is read back.
struct PanelRead {
    std::uint32_t width = kWidth, height = kHeight;
    // Half a turn from the memory's order (the app held landscape-buttons-up
    // stands so on the panel).
    bool turned = true;
    // Points of the picture (its own coordinates) painted paper: a board's
    // stipple drowns the words on a page read whole.
    std::function<bool(std::size_t x, std::size_t y)> paper{};
    Ocr ocr{};
    // A variable naming a folder the picture is copied to, as kobo.pgm.
    const char* keep_in = nullptr;
};

// The panel's RGB565 memory as a grey PGM (its green bits); false when the
// file is shorter than the panel.
bool panel_picture(const fs::path& fb0, const fs::path& pgm, const PanelRead& how = {});
// The words on the panel; out names the scratch files.
std::string ocr_panel(const fs::path& fb0, const fs::path& out, const PanelRead& how = {});
// How many pixels of a box of the memory are neither black nor white; -1
// when the file is shorter than the panel.
int greys(const fs::path& fb0, int left, int top, int width, int height, std::uint32_t panel_width = kWidth,
          std::uint32_t panel_height = kHeight);

// The two LED controllers' levels, "white/warm", as the testbed's sysfs
// holds them.
std::string leds();

// A private mount namespace for this process with a tmpfs at /mnt (nothing
// is made on the machine's own /mnt) and the card's tmpfs at
// orvell_platform::kCardRoot with the given mount options; empty when it is up, else why not.
std::string mount_card(const char* options);

}  // namespace velmar_ui::e2e::kobo
