// velmar-chess's cold start on a reMarkable 2 testbed, beside its peer:
//
//   app     the program started on the test display owner with Debian's
//           GNU Chess in its folder, from the fork to the owner's first
//           update: process start, the game read, the layout, the toolkit
//           host, the window, the engine started and the whole frame;
//   alone   this program started with --alone, from the fork to its word
//           that ChessWindow, showing the starting position, is rendered
//           into a frame of its own by the toolkit host: process start, the
//           host, the window and the render, nothing else;
//
// and, in this process on the same testbed and an owner of its own:
//
//   move    with e2 selected, a tap on e4: the pointer through the window
//           to its callback, the rules, the notation, game.save written,
//           the view applied, the changed rows rendered and handed to the
//           owner, until it acknowledges them;
//   render  the same change of view applied, rendered and acknowledged,
//           with no tap, rules or save; both against the 250 ms a tap is
//           answered in.
//
// Medians of the runs in milliseconds and the ratio app / alone.
// Not a test: run build/velmar-chess/bench/velmar_chess_app_bench [RUNS]
// (it restarts itself under umockdev's preload).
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

#include "chess_window/window.h"
#include "chess_window/window_view.h"
#include "layout/layout.h"
#include "app/app.h"
#include "game/save.h"
#include "orvell_testbed/testbed.h"
#include "velmar_ui/testing/cold_start.h"
#include "velmar_ui/testing/display_test_owner.h"
#include "velmar_ui/toolkit/typing_draw.h"

namespace {

namespace fs = std::filesystem;
namespace tk = velmar_ui::toolkit;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace bench = velmar_ui::e2e::bench;
using bench::fail;
using bench::median;
using bench::ms;
using velmar_chess::chessengine::Strength;
using velmar_chess::chessgame::Game;

constexpr int kWidth = 1404;
constexpr int kHeight = 1872;
constexpr double kBudgetMs = 250;
constexpr int kE2 = 12, kE4 = 28;

velmar_chess::Layout layout_of(int w, int h, const Game& game) {
    auto l = velmar_chess::layout(w, h, game.controls(), game.strength());
    if (!l) fail(l.error().text());
    return *l;
}

// The peer: the window showing the starting position as the app starts it,
// rendered by the toolkit host into a frame of its own.
int render_alone() {
    bench::FloorHost floor(kWidth, kHeight, "velmar_chess_app_bench");
    auto window = velmar_chess::ui::ChessWindow::create(*floor.host);
    if (!window) return 1;
    const Game game = Game::new_game(Strength::Steady);
    const velmar_chess::Layout layout = layout_of(kWidth, kHeight, game);
    velmar_chess::ui::ChessView view;
    view.title = "Chess";
    velmar_chess::place(view, layout);
    velmar_chess::fill(view, layout, game, -1);
    view.apply(*window);
    return floor.first_frame();
}

struct Taps {
    double move = 0, slowest = 0, render = 0, rows = 0;
};

Taps moves(const fs::path& dir, int runs) {
    auto owner = velmar_ui::display::TestOwner::start(dir / "tap.sock");
    if (!owner) fail(owner.error().text());
    ::setenv("ORVELL_DISPLAY_SOCKET", (*owner)->socket_path().c_str(), 1);
    auto platform = tk::AppPlatform::open({.log_tag = "velmar_chess_app_bench", .font_dir = {}, .cursor_flash_ms = 0});
    if (!platform) fail(platform.error().text());
    auto& p = **platform;
    auto window = velmar_chess::ui::ChessWindow::create(p.host());
    if (!window) fail(window.error().text());
    std::vector<int> squares;
    window->on_square_tapped([&](int i) { squares.push_back(i); });
    const fs::path save = dir / "game.save";
    const velmar_ui::twotone::Zones no_zones;
    velmar_chess::ui::ChessView view, shown;
    std::size_t updates = (*owner)->updates().size();

    Game game = Game::new_game(Strength::Steady);
    const velmar_chess::Layout layout = layout_of(p.width(), p.height(), game);
    velmar_chess::place(view, layout);
    const auto publish = [&](bool first) {
        velmar_chess::fill(view, layout, game, -1);
        view.apply(*window, first ? nullptr : &shown);
        shown = view;
        p.host().process();
    };
    const auto send = [&] {
        if (!velmar_ui::typing::draw(p.host(), p.shell().panel_mut(), {}, no_zones, false)) fail("nothing was sent");
        if (!(*owner)->wait_for_updates(++updates, 5s)) fail("the owner saw no update");
    };
    // The position with e2 selected, drawn and acknowledged.
    const auto reset = [&](bool first) {
        game = Game::new_game(Strength::Steady);
        (void)game.act(false, kE2);
        publish(first);
        send();
    };
    reset(true);

    const auto& e4 = velmar_chess::square_rows(layout, game)[kE4].drawn;
    const QPointF at(e4.x + e4.width / 2.0, e4.y + e4.height / 2.0);
    std::vector<double> each, alone;
    double rows = 0;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        p.host().pointer_move(at);
        p.host().pointer_press(at);
        p.host().pointer_release(at);
        p.host().pointer_exit();
        p.host().process();
        if (squares.size() != 1 || squares.front() != kE4) fail("the tap reached no e4");
        squares.clear();
        if (game.act(false, kE4).kind != velmar_chess::chessgame::Effect::Kind::Moved) fail("e4 was not played");
        velmar_chess::GameFile(save).save(game);
        publish(false);
        send();
        each.push_back(ms(Clock::now() - t0));
        rows += (*owner)->updates().back().region.height;

        // The same change again with nothing but the render.
        const velmar_chess::ui::ChessView moved = view;
        reset(false);
        const auto t1 = Clock::now();
        moved.apply(*window, &shown);
        shown = moved;
        p.host().process();
        send();
        alone.push_back(ms(Clock::now() - t1));
        view = shown;
        reset(false);
    }
    return {median(each), *std::max_element(each.begin(), each.end()), median(alone), rows / runs};
}

}  // namespace

int main(int argc, char** argv) {
    bench::Opening opening(argc, argv, "velmar-chess", [](const std::string&) { return render_alone(); });
    if (!fs::exists("/usr/games/gnuchess")) fail("Debian's gnuchess is needed");
    const int runs = opening.runs();
    const fs::path& dir = opening.dir();
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "app");
    fs::create_symlink("/usr/games/gnuchess", dir / "app" / "gnuchess");
    ::setenv("VELMAR_DATA_DIR", (dir / "data").c_str(), 1);
    ::setenv("VELMAR_APP_DIR", (dir / "app").c_str(), 1);
    ::setenv("VELMAR_AUTO_ROTATE", "0", 1);

    const bench::ColdStart cold = bench::cold_start(dir, runs, {.app = {VELMAR_CHESS}});
    const Taps tap = moves(dir, std::max(runs, 15));
    std::printf("cold start to the first frame, median of %d runs at %dx%d:\n", runs, kWidth, kHeight);
    bench::print_cold_start(cold);
    std::printf("a tap that plays e2-e4 to its changed rows acknowledged by the owner:\n");
    std::printf("  median (%4.0f rows)         %8.2f ms\n", tap.rows, tap.move);
    std::printf("  slowest                    %8.2f ms\n", tap.slowest);
    std::printf("  the same rows rendered     %8.2f ms\n", tap.render);
    std::printf("  budget of a tap            %8.0f ms (median %.1f%% of it)\n", kBudgetMs, 100 * tap.move / kBudgetMs);
    return 0;
}
