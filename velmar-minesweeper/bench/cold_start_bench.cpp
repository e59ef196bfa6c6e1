// velmar-minesweeper's timings on a reMarkable 2 testbed:
//
//   app     the program started on the test display owner, from the fork
//           to the owner's first update: process start, the saved board
//           (none: a fresh Small one), the host, the window, the frame;
//   alone   this program started with --alone, from the fork to its word
//           that the same window showing the same fresh board is rendered
//           by the toolkit host into a frame of its own;
//
// and, in this process with an owner of its own, the window turned to
// landscape as the app turns it for a Large board:
//
//   flood   a first tap in the middle of a fresh Large board (480 cells):
//           the tap, the rows written through the view's apply, the
//           changed rows rendered and sent the way the app sends them
//           (two tones over the board and counters), until acknowledged;
//   full    the same window's whole frame rendered and sent.
//
// Medians in milliseconds, the ratios app / alone and flood / full, and
// the flood against the 250 ms a tap is answered in.
// Not a test: run build/velmar-minesweeper/velmar_minesweeper_cold_start_bench [RUNS]
// (it restarts itself under umockdev's preload).
#include "app/play.h"
#include "view/cells.h"
#include "velmar_ui/toolkit/app_platform.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "minesweeper_window/window.h"
#include "minesweeper_window/window_view.h"
#include "velmar_ui/testing/cold_start.h"
#include "velmar_ui/testing/display_test_owner.h"
#include "velmar_ui/toolkit/typing_draw.h"

namespace {

namespace fs = std::filesystem;
namespace tk = velmar_ui::toolkit;
namespace ms = velmar_minesweeper;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace bench = velmar_ui::e2e::bench;
using bench::fail;
using bench::median;

constexpr int kWidth = 1404;
constexpr int kHeight = 1872;

// What the app shows of a board on a surface.
ms::ui::MinesweeperView view_of(const ms::game::Game& g, int w, int h) {
    ms::ui::MinesweeperView v;
    const auto geo =
        ms::layout::BoardGeometry::of(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), g.level);
    v.surface_width = static_cast<float>(w);
    v.surface_height = static_cast<float>(h);
    v.title = "Minesweeper";
    v.level = g.level;
    v.cells = ms::cell_views(g, geo);
    v.message = ms::outcome_message(g.outcome());
    v.timer_text = ms::clock_text(g.time);
    v.mines_text = ms::mines_text(g.mines_left());
    return v;
}

int render_alone() {
    bench::FloorHost floor(kWidth, kHeight, "velmar_minesweeper_cold_start_bench");
    auto window = ms::ui::MinesweeperWindow::create(*floor.host);
    if (!window) return 1;
    view_of(ms::game::Game::make(0, 5), kWidth, kHeight).apply(*window);
    return floor.first_frame();
}

struct Flood {
    double flood_ms = 0, full_ms = 0, rows = 0;
};

Flood flood(const fs::path& dir, int runs) {
    bench::OwnedPlatform owned(dir / "flood.sock", "velmar_minesweeper_cold_start_bench");
    auto& p = owned.platform();
    // Turned as the app turns the panel for a Large board.
    auto& panel = p.shell().panel_mut();
    panel.set_rotation(ms::choose_rotation(2, false, panel.rotation(), orvell_platform::native_portrait()));
    const auto size = panel.logical_size();
    p.resize(static_cast<int>(size.x), static_cast<int>(size.y));
    auto window = ms::ui::MinesweeperWindow::create(p.host());
    if (!window) fail(window.error().text());
    const auto acknowledged = [&] { owned.acknowledged(); };
    Flood f;
    std::vector<double> floods, fulls;
    double rows = 0;
    ms::ui::MinesweeperView shown;
    for (int i = 0; i < runs; ++i) {
        ms::game::Game g = ms::game::Game::make(2, 1000 + static_cast<std::uint64_t>(i));
        shown = view_of(g, p.width(), p.height());
        shown.apply(*window);
        p.host().process();
        if (!p.draw(true)) fail("nothing was drawn");
        acknowledged();
        const auto geo = ms::layout::BoardGeometry::of(static_cast<std::uint32_t>(p.width()),
                                                       static_cast<std::uint32_t>(p.height()), 2);
        const auto t0 = Clock::now();
        if (!g.tap(8 * 30 + 15)) fail("the tap changed nothing");
        const ms::ui::MinesweeperView v = view_of(g, p.width(), p.height());
        v.apply(*window, &shown);
        p.host().process();
        velmar_ui::twotone::Zones zones;
        zones.add({geo.left, geo.top, geo.columns * geo.size, geo.rows * geo.size});
        zones.add({geo.width - 364, 344, 300, 48});
        zones.add({64, 344, 300, 48});
        if (!velmar_ui::typing::draw(p.host(), p.shell().panel_mut(), {}, zones, false)) fail("no changed rows");
        acknowledged();
        floods.push_back(bench::ms(Clock::now() - t0));
        rows += owned.last_rows();
    }
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        p.host().invalidate();
        if (!p.draw(true)) fail("nothing was drawn");
        acknowledged();
        fulls.push_back(bench::ms(Clock::now() - t0));
    }
    f.flood_ms = median(floods);
    f.full_ms = median(fulls);
    f.rows = rows / runs;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Opening opening(argc, argv, "velmar-minesweeper", [](const std::string&) { return render_alone(); });
    const int runs = opening.runs();
    const fs::path& dir = opening.dir();
    // A fresh data folder for each start: a new board.
    const fs::path data = dir / "data";
    ::setenv("VELMAR_DATA_DIR", data.c_str(), 1);
    ::setenv("VELMAR_AUTO_ROTATE", "0", 1);
    const auto fresh = [&] {
        fs::remove_all(data);
        fs::create_directories(data);
    };
    fresh();
    const bench::ColdStart cold = bench::cold_start(dir, runs, {.app = {VELMAR_MINESWEEPER}, .between = fresh});
    const Flood f = flood(dir, std::max(runs, 15));
    std::printf("cold start to the first frame, median of %d runs at %dx%d:\n", runs, kWidth, kHeight);
    bench::print_cold_start(cold);
    std::printf("a first tap flooding a Large board (480 cells), sent until acknowledged:\n");
    std::printf("  changed rows (%4.0f rows)    %8.2f ms (a tap is answered within 250 ms)\n", f.rows, f.flood_ms);
    std::printf("  full frame                 %8.2f ms\n", f.full_ms);
    std::printf("  ratio changed / full       %8.2f\n", f.full_ms > 0 ? f.flood_ms / f.full_ms : 0.0);
    return 0;
}
