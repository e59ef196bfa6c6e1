// velmar-notes: the program's whole life, from the card check to "closing.".
#pragma once

// Before any Qt header (see app_platform.h).
#include "velmar_ui/toolkit/app_platform.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "velmar_ui/appsleep.h"

namespace velmar_notes {

struct RunOptions {
    // The panel: none opens VELMAR_FB (else /dev/fb0) as the device's; a
    // test gives its own path and opener (a mapped file, where no panel is).
    std::optional<std::pair<std::filesystem::path, velmar_ui::appsleep::PanelOpener>> panel;
};

// The exit status: 0 after "closing.", 1 when start-up fails or the sleep
// hand-over does.
int main_entry(const RunOptions& options = {});

}  // namespace velmar_notes
