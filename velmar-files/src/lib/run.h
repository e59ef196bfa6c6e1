// velmar-files from start-up to the end: the card root, the journal's
// recovery, the installed apps, the panel, the window, the input and the
// one loop; leaving hands a chosen file to the session through the ask file.
#pragma once

// Before any Qt header (see app_platform.h).
#include "velmar_ui/toolkit/app_platform.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "velmar_ui/appsleep.h"

namespace velmar_files {

struct RunOptions {
    // The panel: none opens VELMAR_FB (else /dev/fb0) as the device's; a
    // test gives its own path and opener (a mapped file, where no panel is).
    std::optional<std::pair<std::filesystem::path, velmar_ui::appsleep::PanelOpener>> panel;
};

// The program: 0 after a stop, back at the root or a file handed over; 1
// after a start-up failure, a failed sleep hand-over or a file that could
// not be handed over.
int main_entry(const RunOptions& options = {});

}  // namespace velmar_files
