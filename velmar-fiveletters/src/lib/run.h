// velmar-fiveletters from start-up to the end: the word list, the day's
// round, the panel, the window and the one loop.
#pragma once

#include <filesystem>
#include <optional>
#include <utility>

#include "velmar_ui/appsleep.h"

namespace velmar_fiveletters {

struct RunOptions {
    // The panel and how to open it; none: VELMAR_FB (else "/dev/fb0") as
    // the device says (tests hand a mapped file over the EPDC calls).
    std::optional<std::pair<std::filesystem::path, velmar_ui::appsleep::PanelOpener>> panel;
};

// The whole program; the exit status (0 after a normal close, 1 when
// start-up or the sleep hand-over fails).
int run(const RunOptions& options);
int main();

}  // namespace velmar_fiveletters
