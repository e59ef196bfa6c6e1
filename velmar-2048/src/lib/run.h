// velmar-2048 from start-up to leaving: the game on the app platform's one
// loop. Returns the exit status (0 after an orderly leave, 1 when start-up
// or the sleep hand-over fails).
#pragma once

#include <filesystem>
#include <optional>
#include <utility>

#include "velmar_ui/appsleep.h"

namespace velmar_2048 {

struct RunOptions {
    // The panel: none opens VELMAR_FB (else /dev/fb0) as the device's; a
    // test gives its own path and opener (a mapped file, where no panel is).
    std::optional<std::pair<std::filesystem::path, velmar_ui::appsleep::PanelOpener>> panel;
};

int main_entry(const RunOptions& options = {});

}  // namespace velmar_2048
