// velmar-chess from start-up to leaving: the game on the card, the layout,
// the window, GNU Chess as a child, and the apps' one loop (touches, the
// sleep hand-over with the engine stopped, turns, changed-row updates)
// given the game's and the engine's hooks.
#pragma once

#include "velmar_ui/toolkit/app_start.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/opponent.h"
#include "chess_window/window.h"
#include "chess_window/window_view.h"
#include "game/game.h"
#include "game/save.h"
#include "layout/layout.h"
#include "velmar_ui/panel/twotone.h"

namespace velmar_chess {

namespace tk = velmar_ui::toolkit;

// Where the program finds the device. The defaults are the device's own.
struct Options : tk::AppDevice {};

// The layout's rectangles into the view.
void place(ui::ChessView& view, const Layout& layout);
// The game's squares, the layout's controls (the one at `pressed`, if any,
// shown pressed) and the two lines into the view.
void fill(ui::ChessView& view, const Layout& layout, const chessgame::Game& game, int pressed);

// What the window's callbacks queue for the loop.
struct UiEvent {
    enum class Kind : std::uint8_t { PanelOpened, PanelClosed, LightChanged, Square, Control, Leave };
    Kind kind = Kind::Leave;
    int index = 0;  // a square or control; below zero is 0
    float brightness = 0, warmth = 0;
};

class App : public tk::AppBase<App, Options> {
    friend AppBase;

public:
    // The first full update, the passes until the end and leaving: 0 after
    // a stop signal or the back control, 1 when start-up or a sleep
    // hand-over fails, and 1 when the engine failed (the game written
    // first).
    int run();

private:
    using Clock = std::chrono::steady_clock;

    App(tk::AppStart start, Options options);
    bool start();
    void connect();
    // A verdict of the engine's: true when the app leaves for it.
    bool engine_left(Verdict verdict);
    void save();
    void resumed();
    void pass_started();
    void orientation_error(const std::string& error);
    const velmar_ui::twotone::Zones* typing_zones() const;
    tk::Flow actions();
    bool act_on(const UiEvent& e, tk::Flow& flow, bool& tapped);
    bool tap_square(int index, bool& tapped);
    bool tap_control(int index, bool& tapped);
    void relayout_controls();
    bool turning(int width, int height);
    void turned(int width, int height);
    tk::Update snapshot();
    void drawn(tk::Update) const;
    tk::WaitPlan wait() const;

    std::filesystem::path engine_dir_;
    GameFile file_;
    bool auto_rotate_ = false;
    std::optional<chessgame::Game> game_;
    int width_ = 0, height_ = 0;
    std::optional<Layout> lay_;
    std::optional<Layout> turned_to_;
    ui::ChessView view_, shown_view_;
    std::optional<chessgame::View> shown_;
    std::vector<UiEvent> queue_;
    std::optional<Opponent> opponent_;
    int pressed_ = -1;
    Clock::time_point pressed_until_{};
    bool started_ = false;
    Clock::time_point pass_start_ = Clock::now();
    const velmar_ui::twotone::Zones no_zones_;

    // The frame the app stands on, last and in the order it is made: members
    // go in reverse, so the loop and the window go before the platform under
    // them, and everything above outlives all four.
    std::unique_ptr<tk::AppPlatform> platform_;
    std::optional<orvell_platform_linux::input::Input> input_;
    std::optional<ui::ChessWindow> window_;
    std::unique_ptr<tk::AppLoop> loop_;
};

// The program: its exit status.
int main_entry(Options options = {});

}  // namespace velmar_chess
