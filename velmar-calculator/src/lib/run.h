// velmar-calculator's entry: start-up, the loop and the end, on the apps'
// one loop (velmar_ui/toolkit/app_loop.h).
#pragma once

#include <filesystem>
#include <optional>
#include <utility>

#include "velmar_ui/appsleep.h"

namespace velmar_calculator {

struct RunOptions {
    // Where the Home preferences are (their dark-mode flag).
    std::filesystem::path card = "/mnt/onboard";
    std::filesystem::path mounts = "/proc/mounts";
    // The front light's LED controllers.
    std::filesystem::path backlight = "/sys/class/backlight";
    // The panel: none opens VELMAR_FB (else /dev/fb0); a path and opener of
    // its own put it elsewhere (a test's panel).
    std::optional<std::pair<std::filesystem::path, velmar_ui::appsleep::PanelOpener>> panel;
};

// The whole program: 0 after "closing.", 1 after a failed start or hand-over.
int run(const RunOptions& options);

}  // namespace velmar_calculator
