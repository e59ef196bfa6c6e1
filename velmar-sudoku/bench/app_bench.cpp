// velmar-sudoku's cold start on a reMarkable 2 testbed, beside its peer:
//
//   app     the program started on the test display owner (a Steady puzzle
//           of seed 1 on the card), from the fork to the owner's first
//           update: process start, the puzzle read and made, the layout,
//           the toolkit host, the window and the whole frame;
//   alone   this program started with --alone, from the fork to its word
//           that SudokuWindow, showing the same puzzle, is rendered into a
//           frame of its own by the toolkit host: process start, the host,
//           the window and the render, nothing else;
//
// and, in this process on the same testbed and an owner of its own:
//
//   digit   a tap on a digit key with a cell selected: the pointer through
//           the window to its callback, the game, the save written, the
//           view applied, the changed rows rendered and handed to the
//           owner, until it acknowledges them; against the 250 ms a tap is
//           answered in.
//
// Medians of the runs in milliseconds and the ratio app / alone.
// Not a test: run build/velmar-sudoku/bench/velmar_sudoku_app_bench [RUNS]
// (it restarts itself under umockdev's preload). The generator's share of
// New and Level is velmar_sudoku_bench's.
#include "velmar_ui/toolkit/app_platform.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "game/puzzlefile.h"
#include "layout/layout.h"
#include "sudoku_window/window.h"
#include "sudoku_window/window_view.h"
#include "velmar_ui/testing/cold_start.h"
#include "velmar_ui/testing/display_test_owner.h"
#include "velmar_ui/toolkit/typing_draw.h"
#include "view/present.h"

namespace {

namespace fs = std::filesystem;
namespace tk = velmar_ui::toolkit;
namespace gen = velmar_ui::sudokugen;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace bench = velmar_ui::e2e::bench;
using bench::fail;
using bench::median;
using bench::ms;
using velmar_sudoku::sudokugame::Game;

constexpr int kWidth = 1404;
constexpr int kHeight = 1872;
constexpr double kBudgetMs = 250;

Game seed1() { return Game::from_puzzle(gen::generate(gen::Level::Steady, 1)); }

// The peer: the window showing the puzzle as the app starts it, rendered by
// the toolkit host into a frame of its own.
int render_alone() {
    bench::FloorHost floor(kWidth, kHeight, "velmar_sudoku_app_bench");
    auto window = velmar_sudoku::ui::SudokuWindow::create(*floor.host);
    if (!window) return 1;
    const Game game = seed1();
    const auto layout = velmar_sudoku::sudokugame::layout(kWidth, kHeight, game.level(), game.pencil());
    if (!layout) return 1;
    velmar_sudoku::ui::SudokuView view;
    view.title = "Sudoku";
    velmar_sudoku::place(view, *layout);
    velmar_sudoku::paint(view, *layout, game, std::nullopt);
    view.apply(*window);
    return floor.first_frame();
}

struct Tap {
    double ms = 0, slowest = 0, rows = 0;
};

// Digit taps on a selected cell, each answered with its changed rows.
Tap digit_taps(const fs::path& dir, int runs) {
    bench::OwnedPlatform owned(dir / "tap.sock", "velmar_sudoku_app_bench");
    auto& p = owned.platform();
    auto window = velmar_sudoku::ui::SudokuWindow::create(p.host());
    if (!window) fail(window.error().text());
    Game game = seed1();
    const auto layout = velmar_sudoku::sudokugame::layout(p.width(), p.height(), game.level(), game.pencil());
    if (!layout) fail(layout.error());
    velmar_sudoku::PuzzleKeeper keeper(dir / "puzzle.save");
    std::vector<int> caps;
    window->on_cap_tapped([&](int i) { caps.push_back(i); });
    velmar_sudoku::ui::SudokuView view, shown;
    const auto publish = [&](bool first) {
        velmar_sudoku::paint(view, *layout, game, std::nullopt);
        view.apply(*window, first ? nullptr : &shown);
        shown = view;
        p.host().process();
    };
    game.handle(velmar_sudoku::sudokugame::Input::cell(0));
    velmar_sudoku::place(view, *layout);
    publish(true);
    owned.sent(true);

    const velmar_ui::twotone::Zones no_zones;
    std::vector<double> each;
    double rows = 0;
    for (int i = 0; i < runs; ++i) {
        const auto& key = layout->caps[static_cast<std::size_t>(i % 9)].drawn;
        const QPointF at(key.x + key.width / 2.0, key.y + key.height / 2.0);
        const auto t0 = Clock::now();
        p.host().pointer_move(at);
        p.host().pointer_press(at);
        p.host().pointer_release(at);
        p.host().pointer_exit();
        p.host().process();
        if (caps.size() != 1) fail("the tap reached no key");
        const auto cap = layout->caps[static_cast<std::size_t>(caps.front())].cap;
        caps.clear();
        keeper.after_input(game, game.handle(velmar_sudoku::sudokugame::Input::from_cap(cap)));
        publish(false);
        if (!velmar_ui::typing::draw(p.host(), p.shell().panel_mut(), {}, no_zones, false)) fail("nothing was sent");
        owned.acknowledged();
        each.push_back(ms(Clock::now() - t0));
        rows += owned.last_rows();
    }
    return {median(each), *std::max_element(each.begin(), each.end()), rows / runs};
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Opening opening(argc, argv, "velmar-sudoku", [](const std::string&) { return render_alone(); });
    const int runs = opening.runs();
    const fs::path& dir = opening.dir();
    fs::create_directories(dir / "data");
    std::ofstream(dir / "data" / "puzzle.save") << seed1().to_text();
    ::setenv("VELMAR_DATA_DIR", (dir / "data").c_str(), 1);
    ::setenv("VELMAR_AUTO_ROTATE", "0", 1);
    const bench::ColdStart cold = bench::cold_start(dir, runs, {.app = {VELMAR_SUDOKU}});
    const Tap tap = digit_taps(dir, std::max(runs, 15));
    std::printf("cold start to the first frame, median of %d runs at %dx%d:\n", runs, kWidth, kHeight);
    bench::print_cold_start(cold);
    std::printf("a digit tap to its changed rows acknowledged by the owner:\n");
    std::printf("  median (%4.0f rows)         %8.2f ms\n", tap.rows, tap.ms);
    std::printf("  slowest                    %8.2f ms\n", tap.slowest);
    std::printf("  budget of a tap            %8.0f ms (median %.1f%% of it)\n", kBudgetMs, 100 * tap.ms / kBudgetMs);
    return 0;
}
