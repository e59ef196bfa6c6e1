// An app's peak resident memory as the benchmarks measure it: the program
// started on a fresh test display owner, its first frame waited for, then
// page turns by a recorded swipe, each until the owner has its update; the
// kernel's high-water mark of the program's resident set (VmHWM) read at
// the first frame and after the turns.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "velmar_ui/testing/app_e2e.h"
#include "velmar_ui/testing/cold_start.h"  // peak_mb

namespace velmar_ui::e2e::bench {

struct PeakRun {
    double start_ms = 0;   // fork to the owner's first update
    double first_mb = 0;   // VmHWM then
    double turned_mb = 0;  // VmHWM after the swipes
};

// Runs argv with env (and the owner's socket) in dir, its log in
// dir/app.log, turns a page `turns` times with `turn` (which sends the
// recorded swipe to the testbed), and stops it with SIGTERM; fails the
// benchmark when any step does not come.
PeakRun peak_run(const fs::path& dir, const std::vector<std::string>& argv, const Env& env,
                 const std::function<bool()>& turn, int turns,
                 std::chrono::seconds first_frame_limit = std::chrono::seconds(120));

}  // namespace velmar_ui::e2e::bench
