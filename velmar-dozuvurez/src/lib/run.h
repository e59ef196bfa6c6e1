// The program's entry: run() from start-up to the end; main_entry() prints
// a fatal error as "DozuvUrez: {}" and gives the exit status.
#pragma once

#include <chrono>

#include "lib/app.h"
#include "orvell_platform/error.h"

namespace velmar_dozuvurez {

struct RunOptions {
    SystemPlaces places = SystemPlaces::device();
    fs::path sys_input = "/sys/class/input";
    fs::path dev_input = "/dev/input";
    std::chrono::seconds reconnect_limit{40};
};

orvell_platform::Status run(const RunOptions& options);
int main_entry(const RunOptions& options);

}  // namespace velmar_dozuvurez
