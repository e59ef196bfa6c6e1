// The focus timer on a reMarkable 2 testbed:
//
//   cold start   velmar-pomodoro started on the test display owner, from the
//                fork to the owner's first update (preferences, boot id,
//                timer, panel, window, input, first frame), against this
//                program started with --alone, from the fork to its word
//                that TimerWindow is rendered by the toolkit host alone;
//   one second   in this process, on an owner of its own, a running focus
//                one second on (the countdown and one ring segment): the
//                changed rows sent as the app sends them (fast, two tones in
//                the zones) against the same second sent as a full update
//                of the whole frame; rows sent, and the time from the render
//                until the owner has the (first) update.
//
// Medians in milliseconds, and the ratios.
// Not a test: run build/velmar-pomodoro/velmar_pomodoro_bench [RUNS]
// (it restarts itself under umockdev's preload).
#include "app/app.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "view/view.h"
#include "layout/layout.h"
#include "orvell_testbed/testbed.h"
#include "velmar_ui/testing/cold_start.h"
#include "pomodoro_window/window.h"
#include "velmar_ui/testing/display_test_owner.h"

namespace {

namespace fs = std::filesystem;
namespace bench = velmar_ui::e2e::bench;
namespace tk = velmar_ui::toolkit;
using namespace velmar_pomodoro;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using bench::fail;
using bench::median;
using bench::ms;
using bench::wait_for;
using Child = bench::Piped;

constexpr int kWidth = 1404;
constexpr int kHeight = 1872;

const Now kStart{.wall = 100000, .boot = 1000, .offset = 0, .boot_id = "id\n"};

TimerView first_view(const Timer& t, const Now& now) {
    TimerView v;
    v.surface_width = kWidth;
    v.surface_height = kHeight;
    v.title = "Pomodoro";
    v.ring_paths = ring_segment_paths();
    update_view(v, t, now);
    return v;
}

int render_alone() {
    bench::FloorHost floor(kWidth, kHeight, "velmar_pomodoro_bench");
    auto window = ui::TimerWindow::create(*floor.host);
    if (!window) return 1;
    first_view(Timer::make(kStart), kStart).apply(*window);
    return floor.first_frame();
}

struct Second {
    double fast_ms = 0, full_ms = 0;
    std::uint64_t fast_rows = 0, full_rows = 0;
};

Second seconds(const fs::path& dir, int runs) {
    auto owner = velmar_ui::display::TestOwner::start(dir / "second.sock");
    if (!owner) fail(owner.error().text());
    ::setenv("ORVELL_DISPLAY_SOCKET", (*owner)->socket_path().c_str(), 1);
    auto platform = tk::AppPlatform::open({.log_tag = "velmar_pomodoro_bench"});
    if (!platform) fail(platform.error().text());
    auto& p = **platform;
    auto window = ui::TimerWindow::create(p.host());
    if (!window) fail(window.error().text());
    Timer t = Timer::make(kStart);
    t.toggle(kStart);
    // 24:36 left: the next second also puts out segment 59 of the ring.
    Now now = kStart;
    now.boot += 24;
    TimerView view = first_view(t, now), shown = view;
    view.apply(*window);
    if (!send_update(p, Redraw::Full, false, false)) fail("the first update failed");
    std::size_t updates = 1;
    if (!(*owner)->wait_for_updates(updates, 5s)) fail("the owner saw no first update");

    const auto rows_since = [&](std::size_t from) {
        std::uint64_t rows = 0;
        const auto all = (*owner)->updates();
        for (std::size_t i = from; i < all.size(); ++i) rows += all[i].region.height;
        return rows;
    };
    Second s;
    std::vector<double> fast, full;
    for (int i = 0; i < runs; ++i) {
        // One second on, sent as the app sends it; then back, sent whole:
        // each renders the same change.
        for (const int step : {1, -1}) {
            now.boot += step;
            update_view(view, t, now);
            view.apply(*window, &shown);
            shown = view;
            const std::size_t before = (*owner)->updates().size();
            const Redraw kind = step == 1 ? Redraw::Fast : Redraw::Full;
            const auto t0 = Clock::now();
            if (!send_update(p, kind, false, false)) fail("the second drew nothing");
            if (!(*owner)->wait_for_updates(before + 1, 5s)) fail("the owner saw no update of the second");
            (step == 1 ? fast : full).push_back(ms(Clock::now() - t0));
            // The rows of every part, once all have come.
            std::this_thread::sleep_for(20ms);
            (step == 1 ? s.fast_rows : s.full_rows) = rows_since(before);
        }
    }
    s.fast_ms = median(fast);
    s.full_ms = median(full);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    bench::Opening opening(argc, argv, "velmar-pomodoro", [](const std::string&) { return render_alone(); });
    const int runs = opening.runs();
    const fs::path& dir = opening.dir();

    const bench::ColdStart cold =
        bench::cold_start(dir, runs, {.app = {VELMAR_POMODORO}, .env = {{"VELMAR_DATA_DIR", (dir / "data").string()}}});
    const Second s = seconds(dir, std::max(runs, 15));
    std::printf("cold start to the first frame, median of %d runs at %dx%d:\n", runs, kWidth, kHeight);
    bench::print_cold_start(cold);
    std::printf("one running second (countdown and a ring segment):\n");
    std::printf("  changed rows, fast, sent     %8.2f ms  %6llu rows\n", s.fast_ms,
                static_cast<unsigned long long>(s.fast_rows));
    std::printf("  whole frame, full, sent      %8.2f ms  %6llu rows\n", s.full_ms,
                static_cast<unsigned long long>(s.full_rows));
    std::printf("  ratio fast / full            %8.2f time, %.3f rows\n", s.full_ms > 0 ? s.fast_ms / s.full_ms : 0.0,
                s.full_rows ? static_cast<double>(s.fast_rows) / static_cast<double>(s.full_rows) : 0.0);
    return 0;
}
