// velmar-blocks from start-up to the end: the platform, the saved game, the
// layout, the window, the one loop with the game's hooks, and the last
// save. Returns the exit status (0, or 1 when start-up or the sleep
// hand-over fails).
#pragma once

#include <filesystem>
#include <optional>
#include <utility>

#include "lib/play.h"
#include "velmar_ui/appsleep.h"

namespace velmar_blocks {

struct RunOptions {
    Clocks clocks = {};
    // The front light's class folder.
    std::filesystem::path backlight = "/sys/class/backlight";
    // The panel: none opens VELMAR_FB (else /dev/fb0); a path and opener of
    // its own put it elsewhere (the EPDC calls over a mapped file).
    std::optional<std::pair<std::filesystem::path, velmar_ui::appsleep::PanelOpener>> panel = {};
};

int main(const RunOptions& options = {});

}  // namespace velmar_blocks
