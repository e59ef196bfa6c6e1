// velmar-2048 from start-up to leaving: the game on the app platform's one
// loop. The platform walks the shared steps (stop flag, sleep hand-over with
// the game saved first, touches through the device's one mapping, turns,
// updates of what changed, the wait); the hooks here are the game's: swipes
// on the board, the "New game" cap, the light panel and the save after
// every move that changed the board.
#pragma once

#include "velmar_ui/toolkit/app_start.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "game/tilesboard.h"
#include "layout/layout.h"
#include "tiles_window/window.h"
#include "view/window_sync.h"

namespace velmar_2048 {

namespace tk = velmar_ui::toolkit;

// Where the program finds the device; the defaults are the device's own.
struct Options : tk::AppDevice {};

// What a window callback asks of the loop.
struct Action {
    enum Kind : std::uint8_t { OpenLight, CloseLight, LightChanged, CapPressed, Back } kind;
    int index = 0;
    float brightness = 0, warmth = 0;
};

class App : public tk::AppBase<App, Options> {
    friend AppBase;

public:
    // The first full update, the passes until the end, the last save: 0
    // after an orderly leave, 1 when start-up or the sleep hand-over fails.
    int run();

private:
    using Clock = std::chrono::steady_clock;

    App(tk::AppStart start, Options options);
    bool start();
    void connect();
    void save();
    void push();
    bool swiped(const tk::Swipe& s);
    void resumed();
    void pass_started();
    bool swipe_may_start(QPointF at) const;
    bool moves_reach_window() const;
    tk::Flow actions();
    bool turning(int width, int height);
    void turned(int width, int height);
    tk::Update snapshot();
    void drawn(tk::Update);
    tk::WaitPlan wait() const;

    std::filesystem::path path_;
    tilesboard::Board board_;
    Layout layout_;
    std::optional<Layout> turning_to_;
    TilesView view_, applied_;
    Shown shown_;
    std::vector<Action> queue_;
    std::optional<std::size_t> pressed_;
    Clock::time_point pressed_until_{};
    Clock::time_point pass_start_ = Clock::now();

    // The frame the app stands on, last and in the order it is made: members
    // go in reverse, so the loop and the window go before the platform under
    // them, and everything above outlives all four.
    std::unique_ptr<tk::AppPlatform> platform_;
    std::optional<orvell_platform_linux::input::Input> input_;
    std::optional<ui::TilesWindow> window_;
    std::unique_ptr<tk::AppLoop> loop_;
};

// The program: its exit status.
int main_entry(Options options = {});

}  // namespace velmar_2048
