// velmar-blocks's timings, medians of RUNS runs in milliseconds:
//
//   cold      the program started on a reMarkable 2 testbed against a test
//             display owner in this process, from the fork to the owner's
//             first update (process start, the platform, the saved game,
//             the layout, the window, the first whole frame sent);
//   alone     this program started with --alone, from the fork to its word
//             that BlocksWindow, with the same game painted on it, was
//             rendered by the toolkit host into a frame of its own;
//   fall      one fall step at level 9 in this process: Game::fall, the
//             window's rows painted and applied, the changed rows rendered
//             and sent to a panel in memory with the field in two tones;
//   full      the same window's whole frame rendered;
//
// with the ratios cold / alone and fall / full, and fall against the 200 ms
// a row takes at level 9.
// Not a test: run build/velmar-blocks/velmar_blocks_bench [RUNS] (it
// restarts itself under umockdev's preload).
#include "velmar_ui/toolkit/app_platform.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "blocks_window/window.h"
#include "blocks_window/window_view.h"
#include "game/blocksgame.h"
#include "layout/blockslayout.h"
#include "view/show.h"
#include "orvell_testbed/testbed.h"
#include "velmar_ui/panel/fb.h"
#include "velmar_ui/testing/cold_start.h"
#include "velmar_ui/testing/display_test_owner.h"
#include "velmar_ui/toolkit/typing_draw.h"

namespace {

namespace fs = std::filesystem;
namespace tk = velmar_ui::toolkit;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace velmar_blocks;
namespace bench = velmar_ui::e2e::bench;
using bench::fail;
using bench::median;
using bench::ms;

constexpr int kWidth = 1404, kHeight = 1872;

blocksgame::Game level_nine() {
    auto g = blocksgame::Game::make(1, 0);
    g.lines = 90;
    return g;
}

struct Window {
    std::unique_ptr<tk::Host> host;
    std::vector<std::uint16_t> frame = std::vector<std::uint16_t>(std::size_t{kWidth} * kHeight, 0xFFFF);
    std::optional<ui::BlocksWindow> window;
    ui::BlocksView view, shown;
    blockslayout::Layout layout = *blockslayout::layout(kWidth, kHeight);

    Window() {
        tk::HostOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.log_tag = "velmar_blocks_bench";
        auto h = tk::Host::create(options);
        if (!h) fail(h.error().text());
        host = std::move(*h);
        if (!host->attach_frame({frame.data(), kWidth, kHeight, kWidth})) fail("the frame would not attach");
        auto w = ui::BlocksWindow::create(*host);
        if (!w) fail(w.error().text());
        window.emplace(std::move(*w));
        blockspaint::place(view, layout);
    }
    void paint(const blocksgame::Game& g, bool first) {
        blockspaint::paint(view, layout, g, std::nullopt);
        view.apply(*window, first ? nullptr : &shown);
        shown = view;
        host->process();
    }
};

// The peer of the cold start: the window alone, rendered once.
int render_alone() {
    Window w;
    w.paint(level_nine(), true);
    if (!w.host->render()) return 1;
    bench::say_rendered();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bench::Opening opening(
        argc, argv, "velmar-blocks", [](const std::string&) { return render_alone(); }, 7);
    const int runs = opening.runs();
    const fs::path& dir = opening.dir();

    const bench::ColdStart start = bench::cold_start(
        dir, runs,
        {.app = {VELMAR_BLOCKS}, .env = {{"VELMAR_DATA_DIR", (dir / "data").string()}, {"VELMAR_AUTO_ROTATE", "0"}}});

    // One fall step against a whole frame, in this process.
    Window w;
    auto panel = velmar_ui::fb::Framebuffer::over_memory(
        velmar_ui::fb::Layout{kWidth, kHeight, 16, kWidth * 2, velmar_ui::fb::Rotation::None});
    const auto zones = blockslayout::two_tone_zones(w.layout, velmar_ui::twotone::shipped());
    auto game = level_nine();
    w.paint(game, true);
    (void)w.host->render();
    std::vector<double> fall, full;
    for (int i = 0; i < runs * 10; ++i) {
        if (game.over) {
            game = level_nine();
            w.paint(game, false);
            (void)w.host->render();
        }
        const auto t0 = Clock::now();
        game.fall();
        w.paint(game, false);
        (void)velmar_ui::typing::draw(*w.host, panel, {velmar_ui::fb::kWaveformAuto, 0, true}, zones, false);
        fall.push_back(ms(Clock::now() - t0));

        const auto t1 = Clock::now();
        w.host->invalidate();
        (void)w.host->render();
        full.push_back(ms(Clock::now() - t1));
    }
    const double c = start.app_ms(), a = start.floor_ms(), f = median(fall), r = median(full);
    std::printf("cold start to the first frame  %8.1f ms\n", c);
    std::printf("BlocksWindow rendered alone    %8.1f ms   ratio %.2f\n", a, a > 0 ? c / a : 0);
    std::printf("one fall step at level 9       %8.2f ms   %.1f%% of the 200 ms pace\n", f, f / 2);
    std::printf("a whole frame rendered         %8.2f ms   fall / full %.2f\n", r, r > 0 ? f / r : 0);
    return 0;
}
