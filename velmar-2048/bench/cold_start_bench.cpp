// velmar-2048's cold start on a reMarkable 2 testbed, beside its peer:
//
//   app     the program started on the test display owner, from the fork
//           to the owner's first update (the first whole frame sent,
//           blitted and acknowledged): process start, the platform, the
//           saved game, the layout, the window and the frame;
//   alone   this program started with --alone, from the fork to its word
//           that the same window with the same board is rendered into a
//           frame of its own by the toolkit host, nothing else;
//
// and, in this process on the same testbed and an owner of its own:
//
//   swipe   one swipe's pass: Board::play, game.save written, the rows that
//           changed pushed (show_state and the view's apply), rendered and
//           sent to the owner until it acknowledges them;
//   full    the same window's whole frame rendered and sent.
//
// Medians in milliseconds, the ratios app / alone and swipe / full, and the
// slowest swipe against the 250 ms a finger is answered in.
// Not a test: run build/velmar-2048/velmar_2048_cold_start_bench [RUNS]
// (it restarts itself under umockdev's preload).
#include "velmar_ui/toolkit/app_platform.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "layout/layout.h"
#include "view/window_sync.h"
#include "velmar_ui/testing/cold_start.h"
#include "tiles_window/window.h"
#include "game/tilesgame.h"
#include "velmar_ui/testing/display_test_owner.h"

namespace {

namespace fs = std::filesystem;
namespace tk = velmar_ui::toolkit;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace bench = velmar_ui::e2e::bench;
using bench::fail;
using bench::median;
using bench::ms;
using velmar_2048::Board;
using velmar_2048::tilesboard::Direction;

constexpr int kWidth = 1404;
constexpr int kHeight = 1872;
constexpr double kBudgetMs = 250;

Board start_board() { return Board::make(0, 0xB0A2Dull); }

// The peer: the same board in the window, rendered by the toolkit host into
// a frame of its own.
int render_alone() {
    bench::FloorHost floor(kWidth, kHeight, "velmar_2048_cold_start_bench");
    auto window = velmar_2048::ui::TilesWindow::create(*floor.host);
    if (!window) return 1;
    auto layout = velmar_2048::Layout::for_surface(kWidth, kHeight);
    if (!layout) return 1;
    velmar_2048::TilesView view;
    view.title = "2048";
    velmar_2048::show_layout(view, *layout);
    velmar_2048::show_state(view, *layout, start_board(), std::nullopt);
    view.apply(*window);
    return floor.first_frame();
}

struct Passes {
    double swipe_ms = 0, slowest_ms = 0, full_ms = 0, swipe_rows = 0;
};

Passes passes(const fs::path& dir, int runs) {
    bench::OwnedPlatform owned(dir / "passes.sock", "velmar_2048_cold_start_bench");
    auto& p = owned.platform();
    auto window = velmar_2048::ui::TilesWindow::create(p.host());
    if (!window) fail(window.error().text());
    auto layout = velmar_2048::Layout::for_surface(p.width(), p.height());
    if (!layout) fail(layout.error());
    Board board = start_board();
    velmar_2048::TilesView view, shown;
    view.title = "2048";
    velmar_2048::show_layout(view, *layout);
    const auto push = [&] {
        velmar_2048::show_state(view, *layout, board, std::nullopt);
        view.apply(*window, &shown);
        shown = view;
    };
    velmar_2048::show_state(view, *layout, board, std::nullopt);
    view.apply(*window);
    shown = view;
    p.host().process();
    const auto sent = [&](bool full) { owned.sent(full); };
    sent(true);
    const fs::path save = dir / "game.save";
    const auto quiet = [](std::string_view) {};
    std::mt19937 random(2048);
    std::vector<double> swipes, full;
    double rows = 0;
    for (int i = 0; i < runs; ++i) {
        // A direction that moves the board (a new game when none does).
        Direction d{};
        Board next = board;
        for (int tries = 0;; ++tries) {
            d = static_cast<Direction>(random() % 4);
            next = board;
            if (next.play(d)) break;
            if (tries > 16) {
                board = Board::make(board.best, random());
                next = board;
            }
        }
        const auto t0 = Clock::now();
        board.play(d);
        velmar_2048::save_game(save, board, quiet);
        push();
        p.host().process();
        sent(false);
        swipes.push_back(ms(Clock::now() - t0));
        rows += owned.last_rows();
    }
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        p.host().invalidate();
        sent(true);
        full.push_back(ms(Clock::now() - t0));
    }
    Passes r;
    r.swipe_ms = median(swipes);
    r.slowest_ms = *std::max_element(swipes.begin(), swipes.end());
    r.full_ms = median(full);
    r.swipe_rows = rows / runs;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Opening opening(argc, argv, "velmar-2048", [](const std::string&) { return render_alone(); });
    const int runs = opening.runs();
    const fs::path& dir = opening.dir();
    fs::create_directories(dir / "data");
    ::setenv("VELMAR_DATA_DIR", (dir / "data").c_str(), 1);
    const bench::ColdStart cold = bench::cold_start(dir, runs, {.app = {VELMAR_2048}});
    const Passes r = passes(dir, std::max(runs, 30));
    std::printf("cold start to the first frame, median of %d runs at %dx%d:\n", runs, kWidth, kHeight);
    bench::print_cold_start(cold);
    std::printf("a swipe's pass (play, save, changed rows, render, sent until acknowledged):\n");
    std::printf("  swipe (%4.0f rows)           %8.2f ms, slowest %.2f ms\n", r.swipe_rows, r.swipe_ms, r.slowest_ms);
    std::printf("  full frame (%d rows)      %8.2f ms\n", kHeight, r.full_ms);
    std::printf("  ratio swipe / full         %8.2f\n", r.full_ms > 0 ? r.swipe_ms / r.full_ms : 0.0);
    std::printf("  budget                     %8.0f ms (slowest swipe uses %.0f%%)\n", kBudgetMs,
                100 * r.slowest_ms / kBudgetMs);
    return 0;
}
