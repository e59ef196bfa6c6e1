/*
 * Measures a program's start time and peak memory against a test display owner. The owner comes up
 * first, since the program needs its display variable to attach; then the first frame, the page
 * turns and the stop follow in turn. Progress is judged by the owner's list of shown updates, not
 * by anything the program reports.
 */
#include "velmar_ui/testing/peak_run.h"

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "orvell_testing/files.h"
#include "velmar_ui/testing/cold_start.h"

namespace velmar_ui::e2e::bench {

using namespace std::chrono_literals;

PeakRun peak_run(const fs::path& dir, const std::vector<std::string>& argv, const Env& env,
                 const std::function<bool()>& turn, int turns, std::chrono::seconds first_frame_limit) {
    fs::create_directories(dir);
    Owner owner;
    if (const auto up = owner.start(dir, {}, static_cast<int>(first_frame_limit.count()) + 120); !up)
        fail(up.message());
    Child app;
    Env all = env;
    all.push_back(owner.display());
    const fs::path log = dir / "app.log";
    // Taken before the launch, so start_ms includes creating the process as well as drawing.
    const auto t0 = Clock::now();
    if (!app.start(argv, all, log)) fail(argv.front() + " would not start");
    if (!within(
            first_frame_limit, [&] { return !owner.shown().empty(); }, 2ms))
        fail("no first frame: " + orvell_testing::slurp(log));
    PeakRun r;
    r.start_ms = ms(Clock::now() - t0);
    r.first_mb = peak_mb(app.pid);
    std::this_thread::sleep_for(900ms);  // past the start's 800 ms
    for (int i = 0; i < turns; ++i) {
        // Counted before the swipe goes out, so a page that is shown at once still counts as new.
        const std::size_t before = owner.shown().size();
        if (!turn()) fail("the swipe was not sent");
        if (!within(
                30s, [&] { return owner.shown().size() > before; }, 2ms))
            fail("a swipe turned no page");
    }
    // Read while the program still runs, before SIGTERM ends the process that the pid names.
    r.turned_mb = peak_mb(app.pid);
    app.signal(SIGTERM);
    if (app.exit_status(10s) != 0) fail(argv.front() + " did not stop: " + orvell_testing::slurp(log));
    return r;
}

}  // namespace velmar_ui::e2e::bench
