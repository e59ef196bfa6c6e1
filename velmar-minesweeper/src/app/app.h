// velmar-minesweeper from start-up to the end: the saved board, the panel
// turned for the level, the window, the light, the input and the one loop.
// Touches on the board are decided here from the board's geometry; every
// other touch goes to the window.
#pragma once

#include "velmar_ui/toolkit/app_start.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/play.h"
#include "minesweeper_window/window.h"
#include "minesweeper_window/window_view.h"
#include "velmar_ui/panel/twotone.h"

namespace velmar_minesweeper {

namespace tk = velmar_ui::toolkit;

// Where the program finds the device; the defaults are the device's own.
struct Options : tk::AppDevice {};

class App : public tk::AppBase<App, Options> {
    friend AppBase;

public:
    // The loop and the last save: 0 after a normal end, 1 after an error.
    int run();

private:
    using AppBase::AppBase;
    bool start();
    bool turn_for_level();
    void connect();
    void hook();
    void show();
    bool touch(orvell_platform_linux::input::EventKind phase, QPointF at);
    tk::Flow actions();
    tk::Update snapshot();
    void drawn(tk::Update);
    const velmar_ui::twotone::Zones* typing_zones();
    tk::WaitPlan wait();
    int finish(const tk::AppLoop::End& end);

    // The board from the card, read first at start-up.
    std::optional<Play> play_;
    bool auto_rotate_ = false;
    ui::MinesweeperView view_, shown_;
    std::vector<Action> queue_;
    bool full_ = false;
    bool board_changed_ = false;
    velmar_ui::twotone::Zones zones_;

    // The frame the app stands on, last and in the order it is made: members
    // go in reverse, so the loop and the window go before the platform under
    // them, and everything above outlives all four.
    std::unique_ptr<tk::AppPlatform> platform_;
    std::optional<orvell_platform_linux::input::Input> input_;
    std::optional<ui::MinesweeperWindow> window_;
    std::unique_ptr<tk::AppLoop> loop_;
};

// The program: its exit status.
int main_entry(Options options = {});

}  // namespace velmar_minesweeper
