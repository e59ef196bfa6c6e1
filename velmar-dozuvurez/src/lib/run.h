// The program's entry: run() from start-up to the end; main_entry() prints
// a fatal error as "DozuvUrez: {}" and gives the exit status.
#pragma once

#include <chrono>
#include <optional>
#include <utility>

#include "lib/app.h"
#include "orvell_platform/error.h"
#include "velmar_ui/appsleep.h"

namespace velmar_dozuvurez {

struct RunOptions {
    SystemPlaces places = SystemPlaces::device();
    fs::path sys_input = "/sys/class/input";
    fs::path dev_input = "/dev/input";
    std::chrono::seconds reconnect_limit{40};
    // The panel: none opens VELMAR_FB (else /dev/fb0) as the device's; a
    // path and opener of its own put it elsewhere (the EPDC calls over a
    // mapped file, where no panel is).
    std::optional<std::pair<fs::path, velmar_ui::appsleep::PanelOpener>> panel;
};

orvell_platform::Status run(const RunOptions& options);
int main_entry(const RunOptions& options);

}  // namespace velmar_dozuvurez
