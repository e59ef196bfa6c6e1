// velmar-chess from start-up to leaving: the game on the card, the layout,
// the window, GNU Chess as a child, and the apps' one loop (touches, the
// sleep hand-over with the engine stopped, turns, changed-row updates)
// given the game's and the engine's hooks.
#pragma once

#include "velmar_ui/toolkit/app_platform.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

#include "chessgame/game.h"
#include "lib/layout.h"
#include "velmar_ui/fb.h"

namespace velmar_chess {

namespace ui {
struct ChessView;
}

// Where the program finds the device. The defaults are the device's own.
struct RunOptions {
    // The panel: none opens VELMAR_FB (else /dev/fb0); a path and an opener
    // of its own put it elsewhere (the EPDC calls over a mapped file).
    using PanelOpener = std::function<orvell_platform::Result<velmar_ui::fb::Framebuffer>(const std::filesystem::path&)>;
    std::optional<std::pair<std::filesystem::path, PanelOpener>> panel;
    // The front light's LED controllers.
    std::filesystem::path backlight = "/sys/class/backlight";
    // The card and the mount table the home preferences are found through.
    std::filesystem::path card = "/mnt/onboard";
    std::filesystem::path mounts = "/proc/mounts";
};

// The layout's rectangles into the view.
void place(ui::ChessView& view, const Layout& layout);
// The game's squares, the layout's controls (the one at `pressed`, if any,
// shown pressed) and the two lines into the view.
void fill(ui::ChessView& view, const Layout& layout, const chessgame::Game& game, int pressed);

// The program's life; its exit status: 0 after a stop signal or the back
// control, 1 when start-up or a sleep hand-over fails, and 1 when the
// engine failed (the game written first).
int run(const RunOptions& options);

}  // namespace velmar_chess
