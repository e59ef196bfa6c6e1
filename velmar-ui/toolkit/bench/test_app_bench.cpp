// The test app on the one loop, beside the toolkit rendering its window
// alone, on a reMarkable 2 testbed:
//
//   cold start   the program started on the test display owner, from the
//                fork to the owner's first update (process start, the
//                platform, the window, the input, the loop's start and the
//                frame), against this program started with --alone, from
//                the fork to its word that the same window is rendered into
//                a frame of its own by the toolkit host;
//   tap          in this process, on an owner of its own: one tap on the
//                button through the loop (the touch mapped, delivered, the
//                action, the view applied, the changed rows rendered and
//                sent until the owner acknowledges them), against the same
//                tap handled as the test app did before the loop (delivered
//                through the platform, the count written, drawn and sent)
//                and against the tap given to the host and rendered, nothing
//                sent.
//
// Medians in milliseconds, and the ratios.
// Not a test: run build/velmar-ui/toolkit/velmar_ui_test_app_bench [RUNS] [PROGRAM]
// (PROGRAM: another build of velmar-test-app to time, today's for one; it
// restarts itself under umockdev's preload).
#include "velmar_ui/toolkit/app_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "demo/window.h"
#include "demo/window_view.h"
#include "orvell_testbed/testbed.h"
#include "velmar_ui/testing/cold_start.h"
#include "velmar_ui/testing/display_test_owner.h"

namespace {

namespace fs = std::filesystem;
namespace tk = velmar_ui::toolkit;
namespace input = orvell_platform_linux::input;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace bench = velmar_ui::e2e::bench;
using bench::fail;
using bench::median;
using bench::ms;
using bench::wait_for;
using Child = bench::Piped;

constexpr int kWidth = 1404;
constexpr int kHeight = 1872;

tk::demo::TestAppView first_view() {
    tk::demo::TestAppView v;
    v.surface_width = kWidth;
    v.surface_height = kHeight;
    v.title = "Toolkit";
    return v;
}

// The window alone: the host, the window, its first render.
int render_alone() {
    bench::FloorHost floor(kWidth, kHeight, "velmar_ui_test_app_bench");
    auto window = tk::demo::TestAppWindow::create(*floor.host);
    if (!window) return 1;
    first_view().apply(*window);
    return floor.first_frame();
}

struct Tap {
    double loop_ms = 0, by_hand_ms = 0, alone_ms = 0;
};

// The button's middle (702, 1472), as the reMarkable 2's touchscreen
// reports it: y runs against the panel.
constexpr int kButtonX = 702, kButtonY = 1472, kRawY = kHeight - 1 - kButtonY;

Tap taps(const fs::path& dir, int runs) {
    auto owner = velmar_ui::display::TestOwner::start(dir / "tap.sock");
    if (!owner) fail(owner.error().text());
    ::setenv("ORVELL_DISPLAY_SOCKET", (*owner)->socket_path().c_str(), 1);
    ::setenv("VELMAR_TOUCH_MIRROR_X", "0", 1);
    ::setenv("VELMAR_TOUCH_MIRROR_Y", "1", 1);
    auto platform = tk::AppPlatform::open({.log_tag = "velmar_ui_test_app_bench"});
    if (!platform) fail(platform.error().text());
    auto& p = **platform;
    auto window = tk::demo::TestAppWindow::create(p.host());
    if (!window) fail(window.error().text());
    bool tapped = false;
    window->on_button_tapped([&] { tapped = true; });
    tk::demo::TestAppView view = first_view(), shown = view;
    view.apply(*window);
    auto in = input::Input::detached(input::InputKind::Basic, nullptr);
    in.x_max = kWidth - 1;
    in.y_max = kHeight - 1;
    tk::AppLoop loop(p, in, {.tag = "velmar_ui_test_app_bench", .auto_rotate = false});
    loop.hooks.actions = [&]() -> tk::Flow {
        if (!std::exchange(tapped, false)) return {};
        ++view.taps;
        return {.update = tk::Update::Fast};
    };
    loop.hooks.snapshot = [&] {
        view.apply(*window, &shown);
        shown = view;
        return tk::Update::Fast;
    };
    if (!loop.start()) fail("the first update failed");
    std::size_t updates = 1;
    if (!(*owner)->wait_for_updates(updates, 5s)) fail("the owner saw no first update");
    loop.inhibit().until.reset();

    Tap t;
    std::vector<double> through_loop, alone;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        loop.inject(input::Event::touch_down(kButtonX, kRawY));
        loop.inject(input::Event::touch_up(kButtonX, kRawY));
        if (loop.pass()) fail("the loop ended");
        if (view.taps != i + 1) fail("the tap did not land");
        if (!(*owner)->wait_for_updates(++updates, 5s)) fail("the owner saw no update of the tap");
        through_loop.push_back(ms(Clock::now() - t0));
    }
    // The same tap as the test app handled it by hand before the loop.
    std::vector<double> by_hand;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        p.deliver(input::Event::touch_down(kButtonX, kRawY), in);
        p.deliver(input::Event::touch_up(kButtonX, kRawY), in);
        p.host().process();
        if (!std::exchange(tapped, false)) fail("the tap by hand did not land");
        window->set_taps(++view.taps);
        shown = view;
        if (auto drawn = p.draw(false); !drawn || !*drawn) fail("the tap by hand drew nothing");
        if (!(*owner)->wait_for_updates(++updates, 5s)) fail("the owner saw no update of the tap by hand");
        by_hand.push_back(ms(Clock::now() - t0));
    }
    // The same tap given to the host and rendered, nothing sent.
    const QPointF at(kButtonX, kButtonY);
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        p.host().touch(tk::TouchPhase::Down, at);
        p.host().touch(tk::TouchPhase::Up, at);
        p.host().process();
        if (tapped) {
            tapped = false;
            ++view.taps;
        }
        view.apply(*window, &shown);
        shown = view;
        if (!p.host().render()) fail("the render failed");
        alone.push_back(ms(Clock::now() - t0));
    }
    t.loop_ms = median(through_loop);
    t.alone_ms = median(alone);
    t.by_hand_ms = median(by_hand);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--alone") == 0) return render_alone();
    orvell_testbed::ensure_preload(argv);
    orvell_testbed::Testbed tb("remarkable2");
    if (!tb.ok()) fail(tb.error());
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::string program = argc > 2 ? argv[2] : VELMAR_TEST_APP;
    char name[] = "/tmp/velmar-test-app-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(name);

    const bench::ColdStart cold = bench::cold_start(dir, runs, {.app = {program}});
    const Tap t = taps(dir, std::max(runs, 15));
    std::error_code ec;
    fs::remove_all(dir, ec);
    std::printf("%s\ncold start to the first frame, median of %d runs at %dx%d:\n", program.c_str(), runs, kWidth,
                kHeight);
    bench::print_cold_start(cold);
    std::printf("a tap on the button:\n");
    std::printf("  one pass of the loop, sent %8.2f ms\n", t.loop_ms);
    std::printf("  by hand, as before, sent   %8.2f ms\n", t.by_hand_ms);
    std::printf("  the host alone, rendered   %8.2f ms\n", t.alone_ms);
    std::printf("  ratio loop / alone         %8.2f\n", t.alone_ms > 0 ? t.loop_ms / t.alone_ms : 0.0);
    return 0;
}
