// velmar-solitaire's timings, each beside its peer:
//
//   cold start  the program started on the test display owner of a
//               reMarkable 2 testbed, from the fork to the owner's first
//               update, against this program started with --alone, from the
//               fork to its word that SolitaireWindow with the same hand is
//               rendered by the toolkit host into a frame of its own;
//   a move      a tap that moves a card, in this process over a panel in
//               memory: the loop's pass from the lift to the changed rows
//               handed to the panel (rules, save with fsync and rename,
//               present, render, send), against the render and send alone
//               of the same change, and the 250 ms bound;
//   the save    of a hand with 128 undo lines (write, fsync, rename through
//               the temporary) against a bare write and fsync of the same
//               bytes.
//
// Medians in milliseconds. Not a test: run
// build/velmar-solitaire/velmar_solitaire_bench [RUNS] (it restarts itself
// under umockdev's preload).
#include "app/app.h"
#include "view/present.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../tests/e2e.h"
#include "velmar_ui/testing/cold_start.h"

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
using solitaire_e2e::recorded_hand;

constexpr int kWidth = 1404, kHeight = 1872;

// The peer: the window with the same hand, rendered alone.
int render_alone() {
    bench::FloorHost floor(kWidth, kHeight, "velmar_solitaire_bench");
    auto window = velmar_solitaire::ui::SolitaireWindow::create(*floor.host);
    if (!window) return 1;
    velmar_solitaire::Play play(recorded_hand());
    velmar_solitaire::ui::SolitaireView view;
    velmar_solitaire::present(play, velmar_solitaire::Layout::make(kWidth, kHeight), view);
    view.apply(*window);
    return floor.first_frame();
}

struct Move {
    double pass_ms = 0, render_ms = 0, worst_ms = 0;
};

Move a_move(const fs::path& dir, int runs) {
    ::setenv("VELMAR_DATA_DIR", (dir / "move").c_str(), 1);
    ::setenv("VELMAR_TOUCH_MIRROR_X", "0", 1);
    ::setenv("VELMAR_TOUCH_MIRROR_Y", "0", 1);
    ::unsetenv("VELMAR_PANEL_FILE");
    fs::create_directories(dir / "move");
    std::ofstream(dir / "move" / "solitaire.save", std::ios::trunc) << recorded_hand().to_save();
    velmar_solitaire::Options o;
    o.panel = {"/dev/fb0", [](const fs::path&) {
                   return orvell_platform::Result<velmar_ui::fb::Framebuffer>(
                       velmar_ui::fb::Framebuffer::over_memory(velmar_ui::fb::Layout{kWidth, kHeight, 16, kWidth * 2}));
               }};
    o.input = []() -> orvell_platform::Result<input::Input> {
        auto in = input::Input::detached(input::InputKind::Basic, nullptr);
        in.x_max = kWidth - 1;
        in.y_max = kHeight - 1;
        return in;
    };
    o.card = dir / "no-card";
    o.mounts = dir / "no-mounts";
    auto opened = velmar_solitaire::App::open(o);
    if (!opened) fail("the app would not open");
    auto& app = *opened;
    if (!app.loop().start()) fail("no first update");
    app.loop().inhibit().until.reset();
    const auto tap = [&](int x, int y) {
        app.loop().inject(input::Event::touch_down(x, y));
        app.loop().inject(input::Event::touch_up(x, y));
        if (app.loop().pass()) fail("the loop ended");
    };
    auto& w = app.window();
    std::vector<double> passes, renders;
    for (int i = 0; i < runs; ++i) {
        tap(332, 823);  // the jack of clubs
        const std::size_t sent = app.platform().shell().panel().sent().size();
        const auto t0 = Clock::now();
        tap(148, 799);  // onto the queen of diamonds
        passes.push_back(ms(Clock::now() - t0));
        if (app.play().game.board.moves != 1 || app.platform().shell().panel().sent().size() == sent)
            fail("the card did not move");
        w.invoke_undo_pressed();
        if (app.loop().pass()) fail("the loop ended");
    }
    // The same change rendered and sent alone: the window's rows set by hand.
    velmar_solitaire::Play before(recorded_hand()), after(recorded_hand());
    after.game.move_cards(velmar_solitaire::Spot::tableau(1, 1), velmar_solitaire::Spot::tableau(0, 0));
    const velmar_solitaire::Layout l = velmar_solitaire::Layout::make(kWidth, kHeight);
    velmar_solitaire::ui::SolitaireView a, b;
    velmar_solitaire::present(before, l, a);
    velmar_solitaire::present(after, l, b);
    a.apply(w);
    app.platform().host().process();
    (void)app.platform().draw(false);
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        b.apply(w, &a);
        app.platform().host().process();
        if (!app.platform().draw(false)) fail("no update");
        renders.push_back(ms(Clock::now() - t0));
        a.apply(w, &b);
        app.platform().host().process();
        (void)app.platform().draw(false);
    }
    return {median(passes), median(renders), *std::max_element(passes.begin(), passes.end())};
}

std::pair<double, double> the_save(const fs::path& dir, int runs) {
    velmar_solitaire::Play play(velmar_solitaire::game::Game::deal(42, 1, 0));
    for (int i = 0; i < 140; ++i) {
        const velmar_solitaire::Action a{.kind = velmar_solitaire::Action::Tap,
                                         .spot = velmar_solitaire::Spot::stock()};
        play.act({&a, 1});
    }
    if (play.game.history.size() != 128) fail("not 128 undo lines");
    const fs::path path = dir / "save" / "solitaire.save";
    fs::create_directories(path.parent_path());
    const std::string bytes = play.game.to_save();
    std::vector<double> saves, bare;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        if (!velmar_solitaire::save_hand(path, play.game)) fail("the save failed");
        saves.push_back(ms(Clock::now() - t0));
        t0 = Clock::now();
        const int fd = ::open((dir / "save" / "bare").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || ::fsync(fd) != 0)
            fail("the bare write failed");
        ::close(fd);
        bare.push_back(ms(Clock::now() - t0));
    }
    std::printf("the save of a hand with 128 undo lines (%zu bytes), median of %d:\n", bytes.size(), runs);
    return {median(saves), median(bare)};
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Opening opening(argc, argv, "velmar-solitaire", [](const std::string&) { return render_alone(); });
    const int runs = opening.runs();
    const fs::path& dir = opening.dir();

    // The recorded hand on the card before each start.
    const auto deal = [&] {
        fs::create_directories(dir / "data");
        std::ofstream(dir / "data" / "solitaire.save", std::ios::trunc) << recorded_hand().to_save();
    };
    deal();
    const bench::ColdStart cold = bench::cold_start(
        dir, runs, {.app = {VELMAR_SOLITAIRE}, .env = {{"VELMAR_DATA_DIR", (dir / "data").string()}}, .between = deal});
    std::printf("cold start to the first frame, median of %d runs at %dx%d:\n", runs, kWidth, kHeight);
    bench::print_cold_start(cold);
    const auto [save, bare] = the_save(dir, std::max(runs, 25));
    std::printf("  write, fsync, rename       %8.2f ms\n", save);
    std::printf("  bare write and fsync       %8.2f ms\n", bare);
    std::printf("  ratio                      %8.2f\n", bare > 0 ? save / bare : 0.0);
    const Move m = a_move(dir, std::max(runs, 25));
    std::printf("a tap that moves a card, to the changed rows handed to the panel:\n");
    std::printf("  the whole pass             %8.2f ms (worst %.2f; bound 250)\n", m.pass_ms, m.worst_ms);
    std::printf("  the render and send alone  %8.2f ms\n", m.render_ms);
    std::printf("  ratio                      %8.2f\n", m.render_ms > 0 ? m.pass_ms / m.render_ms : 0.0);
    return 0;
}
