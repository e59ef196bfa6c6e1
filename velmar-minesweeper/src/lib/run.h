// velmar-minesweeper from start-up to the end: the saved board, the panel
// turned for the level, the window, the light, the input and the one loop.
#pragma once

#include "velmar_ui/toolkit/app_platform.h"

#include <filesystem>
#include <optional>
#include <utility>

namespace velmar_minesweeper {

struct RunOptions {
    // The panel: VELMAR_FB (else /dev/fb0) when none; a path and an opener
    // in a test that runs the loop in process.
    std::optional<std::pair<std::filesystem::path, velmar_ui::appsleep::PanelOpener>> panel;
};

// The program: 0 after a normal end, 1 after an error (printed after
// "Minesweeper: ").
int main_entry(const RunOptions& options = {});

}  // namespace velmar_minesweeper
