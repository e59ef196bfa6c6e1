// velmar-calculator on a reMarkable 2 testbed, beside the toolkit rendering
// its window alone:
//
//   cold start   the program started on the test display owner, from the
//                fork to the owner's first update, against this program
//                started with --alone, from the fork to its word that the
//                same window (header, texts and the 24 keys) is rendered
//                into a frame of its own by the toolkit host;
//   key press    the program running on the owner: a recorded tap on the
//                key "1" (testdata/devices/events/calculator-one-rm2),
//                from the lift written to the touch node to the owner's
//                next update (the loop's pass: the touch mapped, the key
//                applied to the engine, the view and the changed key rows
//                written, the changed rows rendered and sent), against the
//                250 ms a tap is to be answered in and against a full render
//                of the window in this process (every pixel recoloured), and
//                the same key press rendered in this process, nothing sent.
//
// Medians in milliseconds, and the ratios.
// Not a test: run build/velmar-calculator/velmar_calculator_bench [RUNS]
// (it restarts itself under umockdev's preload).
#include "velmar_ui/toolkit/app_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "layout/calcview.h"
#include "view/window_sync.h"
#include "orvell_testbed/testbed.h"
#include "velmar_ui/testing/cold_start.h"

namespace {

namespace fs = std::filesystem;
namespace bench = velmar_ui::e2e::bench;
namespace tk = velmar_ui::toolkit;
namespace cv = velmar_calculator::calcview;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using bench::fail;
using bench::median;
using bench::ms;
using bench::wait_for;
using Child = bench::Piped;

constexpr int kWidth = 1404;
constexpr int kHeight = 1872;

// The window in a host of its own at the reMarkable 2's size.
struct Alone {
    std::unique_ptr<tk::Host> host;
    std::vector<std::uint16_t> frame = std::vector<std::uint16_t>(std::size_t{kWidth} * kHeight, 0xFFFF);
    std::optional<velmar_calculator::ui::CalculatorWindow> window;
    velmar_calculator::ui::CalculatorView view;
    cv::PadLayout pad = *cv::layout(kWidth, kHeight);
    cv::Engine engine;

    bool open() {
        tk::HostOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.log_tag = "velmar_calculator_bench";
        auto h = tk::Host::create(options);
        if (!h) return false;
        host = std::move(*h);
        if (!host->attach_frame({frame.data(), kWidth, kHeight, kWidth})) return false;
        auto w = velmar_calculator::ui::CalculatorWindow::create(*host);
        if (!w) return false;
        window.emplace(std::move(*w));
        view.title = "Calculator";
        cv::push_pad(view, pad);
        cv::push_texts(view, engine);
        view.apply(*window);
        cv::push_keys(*window, pad, -1);
        host->process();
        return static_cast<bool>(host->render());
    }
};

int render_alone() {
    Alone a;
    if (!a.open()) return 1;
    bench::say_rendered();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bench::Opening opening(argc, argv, "velmar-calculator", [](const std::string&) { return render_alone(); });
    const int runs = opening.runs();
    const fs::path& dir = opening.dir();

    // Cold start.
    const bench::ColdStart cold = bench::cold_start(dir, runs, {.app = {VELMAR_CALCULATOR}});

    // A key press through the running program, tap by tap.
    std::vector<double> press;
    {
        const fs::path socket = dir / "press.sock", ready = dir / "press.ready";
        Child owner({VELMAR_TEST_OWNER, "--socket", socket.string(), "--ready", ready.string(), "--timeout", "120"});
        if (!wait_for(ready, 10s)) fail("the test owner did not start");
        Child a({VELMAR_CALCULATOR}, {{"ORVELL_DISPLAY_SOCKET", socket.string()}});
        if (!owner.line_starting("update ", 20s)) fail("no first frame from the app");
        std::this_thread::sleep_for(900ms);  // the start's touch inhibit
        for (int i = 0; i < runs; ++i) {
            std::this_thread::sleep_for(400ms);  // the last key's pressed look is gone
            owner.drain();
            if (!opening.testbed().send("touch", "calculator-one-rm2")) fail(opening.testbed().error());
            const auto t0 = Clock::now();
            if (!owner.line_starting("update ", 5s)) fail("no update after a key press");
            press.push_back(ms(Clock::now() - t0));
        }
    }

    // The same window in this process: a full render, and a key press.
    Alone w;
    if (!w.open()) fail("the window alone did not open");
    std::vector<double> full, pressed_alone;
    for (int i = 0; i < runs; ++i) {
        w.view.dark_mode = !w.view.dark_mode;
        auto t0 = Clock::now();
        w.view.apply(*w.window);
        w.host->process();
        if (!w.host->render()) fail("the render failed");
        full.push_back(ms(Clock::now() - t0));
    }
    w.view.dark_mode = false;
    w.view.apply(*w.window);
    w.host->process();
    (void)w.host->render();
    for (int i = 0; i < runs; ++i) {
        const velmar_calculator::ui::CalculatorView before = w.view;
        const auto t0 = Clock::now();
        w.engine.press(w.pad.keys[16].key);
        cv::push_texts(w.view, w.engine);
        w.view.apply(*w.window, &before);
        cv::push_keys(*w.window, w.pad, i % 2 == 0 ? 16 : 17);
        w.host->process();
        if (!w.host->render()) fail("the render failed");
        pressed_alone.push_back(ms(Clock::now() - t0));
    }
    const double p = median(press), f = median(full), k = median(pressed_alone);
    std::printf("velmar-calculator, median of %d runs at %dx%d:\n", runs, kWidth, kHeight);
    std::printf("cold start to the first frame:\n");
    bench::print_cold_start(cold);
    std::printf("a key press:\n");
    std::printf("  lift to the owner's update     %8.2f ms  (budget 250 ms: %s)\n", p, p <= 250 ? "within" : "OVER");
    std::printf("  full render of the window      %8.2f ms\n", f);
    std::printf("  the press rendered alone       %8.2f ms\n", k);
    std::printf("  ratio press / full render      %8.2f\n", f > 0 ? p / f : 0.0);
    return 0;
}
