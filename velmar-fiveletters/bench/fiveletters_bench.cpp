// velmar-fiveletters' timings on a reMarkable 2 testbed:
//
//   app      the program started on the test display owner, from the fork
//            to the owner's first update: process start, words.txt read
//            and parsed, the saved game, the toolkit host, the window and
//            the first full frame;
//   alone    this program started with --alone, from the fork to its word
//            that the same window, with the same first screen, is rendered
//            into a frame of its own by the toolkit host: process start,
//            the host, the window and the render, nothing else;
//
// and, in this process on an owner of its own:
//
//   tap      a tap on a letter key: the pointer events, the key's callback,
//            the letter typed into the round, the view published and
//            applied, the changed rows rendered and handed to the panel
//            with the keyboard band in two tones, until the owner
//            acknowledges them;
//   full     the same window's whole frame rendered and sent.
//
// Medians in milliseconds, the ratios app / alone and tap / full, and the
// tap against the 250 ms a finger is answered in.
// Not a test: run build/velmar-fiveletters/velmar_fiveletters_bench [RUNS]
// (it restarts itself under umockdev's preload).
#include "velmar_ui/toolkit/app_platform.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fiveletters_window/window.h"
#include "view/fivepaint.h"
#include "orvell_testbed/testbed.h"
#include "velmar_ui/testing/cold_start.h"
#include "view/publish.h"
#include "velmar_ui/panel/twotone.h"
#include "velmar_ui/services/keyboard.h"
#include "velmar_ui/testing/display_test_owner.h"
#include "velmar_ui/toolkit/typing_draw.h"

namespace {

namespace fs = std::filesystem;
namespace tk = velmar_ui::toolkit;
using namespace velmar_fiveletters;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace bench = velmar_ui::e2e::bench;
using bench::fail;
using bench::median;
using bench::ms;

constexpr int kWidth = 1404, kHeight = 1872;

fivewords::WordList words() {
    std::ifstream in(fs::path(VELMAR_FIVELETTERS_APP_DIR) / "words.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    auto list = fivewords::WordList::parse(s.str());
    if (!list) fail(list.error());
    return std::move(*list);
}

std::int64_t today() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
               .count() /
           86400;
}

// The first screen of a new day, rendered by the host into a frame of its
// own (the word list is the program's work, not the window's: it is built
// in from the list's first word).
int render_alone() {
    bench::FloorHost floor(kWidth, kHeight, "velmar_fiveletters_bench");
    auto window = ui::FiveLettersWindow::create(*floor.host);
    if (!window) return 1;
    const auto list = *fivewords::WordList::parse("crane\n");
    const auto layout = *fiveview::Layout::for_surface(kWidth, kHeight);
    const auto caps = velmar_ui::keyboard::Keyboard::on_surface("Enter", kWidth, kHeight).caps();
    ui::FiveLettersView view;
    ui::publish_layout(view, layout);
    ui::publish(view, fiveview::screen(layout, caps, fivegame::Game::today(list, 0, {}), -1, -1));
    view.apply(*window);
    return floor.first_frame();
}

struct Taps {
    double tap_ms = 0, full_ms = 0, tap_rows = 0, worst_ms = 0;
};

// Letter taps through the window to the owner, against whole frames.
Taps taps(const fs::path& dir, int runs) {
    auto owner = velmar_ui::display::TestOwner::start(dir / "taps.sock");
    if (!owner) fail(owner.error().text());
    ::setenv("ORVELL_DISPLAY_SOCKET", (*owner)->socket_path().c_str(), 1);
    auto platform = tk::AppPlatform::open({.log_tag = "velmar_fiveletters_bench"});
    if (!platform) fail(platform.error().text());
    auto& p = **platform;
    auto window = ui::FiveLettersWindow::create(p.host());
    if (!window) fail(window.error().text());
    const auto list = words();
    const auto layout = *fiveview::Layout::for_surface(p.width(), p.height());
    velmar_ui::keyboard::Keyboard keyboard = velmar_ui::keyboard::Keyboard::on_surface(
        "Enter", static_cast<std::uint32_t>(p.width()), static_cast<std::uint32_t>(p.height()));
    const auto caps = keyboard.caps();
    fivegame::Game game = fivegame::Game::today(list, today(), {});
    int pressed = -1;
    std::vector<int> queue;
    window->on_key_tapped([&](int i) { queue.push_back(i); });
    ui::FiveLettersView view, shown;
    ui::publish_layout(view, layout);
    const auto publish = [&] {
        ui::publish(view, fiveview::screen(layout, caps, game, -1, pressed));
        view.apply(*window, &shown);
        shown = view;
    };
    ui::publish(view, fiveview::screen(layout, caps, game, -1, -1));
    view.apply(*window);
    shown = view;
    p.host().process();
    velmar_ui::twotone::Zones zones;
    zones.add({0, static_cast<std::uint32_t>(p.height() - 520), static_cast<std::uint32_t>(p.width()), 520});
    std::size_t updates = (*owner)->updates().size();
    const auto acknowledged = [&] {
        if (!(*owner)->wait_for_updates(++updates, 5s)) fail("the owner saw no update");
    };
    if (auto drawn = p.draw(true); !drawn || !*drawn) fail("nothing was drawn");
    acknowledged();

    // The five letters of a word, typed and rubbed out again in turn.
    const std::string word = "crane";
    std::vector<int> keys;
    for (char c : word)
        for (std::size_t i = 0; i < caps.size(); ++i)
            if (caps[i].text == std::string(1, c)) keys.push_back(static_cast<int>(i));
    std::vector<double> tap, full;
    double rows = 0;
    for (int i = 0; i < runs; ++i) {
        if (game.typed.size() == 5) game.typed.clear();
        const auto& cap = caps[static_cast<std::size_t>(keys[game.typed.size()])];
        const QPointF at(cap.touch.x + cap.touch.width / 2.0, cap.touch.y + cap.touch.height / 2.0);
        const auto t0 = Clock::now();
        p.host().pointer_move(at);
        p.host().pointer_press(at);
        p.host().pointer_release(at);
        p.host().pointer_exit();
        p.host().process();
        for (int k : std::exchange(queue, {})) {
            pressed = k;
            game.type_letter(static_cast<char32_t>(keyboard.press(static_cast<std::size_t>(k)).text[0]));
        }
        publish();
        p.host().process();
        if (!velmar_ui::typing::draw(p.host(), p.shell().panel_mut(), {}, zones, false)) fail("nothing was drawn");
        acknowledged();
        tap.push_back(ms(Clock::now() - t0));
        rows += (*owner)->updates().back().region.height;
        pressed = -1;  // the highlight's clearing, outside the timing
        publish();
        p.host().process();
        if (velmar_ui::typing::draw(p.host(), p.shell().panel_mut(), {}, zones, false)) acknowledged();
    }
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        p.host().invalidate();
        if (auto drawn = p.draw(true); !drawn || !*drawn) fail("nothing was drawn");
        acknowledged();
        full.push_back(ms(Clock::now() - t0));
    }
    Taps t;
    t.tap_ms = median(tap);
    t.worst_ms = *std::max_element(tap.begin(), tap.end());
    t.full_ms = median(full);
    t.tap_rows = rows / runs;
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    bench::Opening opening(argc, argv, "velmar-fiveletters", [](const std::string&) { return render_alone(); });
    const int runs = opening.runs();
    const fs::path& dir = opening.dir();
    fs::create_directories(dir / "data");
    ::setenv("VELMAR_APP_DIR", VELMAR_FIVELETTERS_APP_DIR, 1);
    ::setenv("VELMAR_DATA_DIR", (dir / "data").c_str(), 1);
    const bench::ColdStart cold = bench::cold_start(dir, runs, {.app = {VELMAR_FIVELETTERS}});
    const Taps t = taps(dir, std::max(runs, 15));
    std::printf("cold start to the first frame, median of %d runs at %dx%d:\n", runs, kWidth, kHeight);
    bench::print_cold_start(cold);
    std::printf("a letter key tapped, the changed rows handed to the panel until acknowledged:\n");
    std::printf("  changed rows (%4.0f rows)    %8.2f ms (worst %.2f)\n", t.tap_rows, t.tap_ms, t.worst_ms);
    std::printf("  full frame (%d rows)      %8.2f ms\n", kHeight, t.full_ms);
    std::printf("  ratio changed / full       %8.2f\n", t.full_ms > 0 ? t.tap_ms / t.full_ms : 0.0);
    std::printf("  share of the 250 ms budget %8.2f\n", t.tap_ms / 250.0);
    return 0;
}
