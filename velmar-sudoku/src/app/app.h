// velmar-sudoku from start-up to leaving: the puzzle on the card, the screen
// layout, the window and the one loop of the apps (touches, the sleep
// hand-over, turns, full or changed-row updates) given the game's hooks.
#pragma once

#include "velmar_ui/toolkit/app_start.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/puzzlefile.h"
#include "layout/layout.h"
#include "sudoku_window/window.h"
#include "sudoku_window/window_view.h"
#include "velmar_ui/panel/twotone.h"

namespace velmar_sudoku {

namespace tk = velmar_ui::toolkit;

// What the window's callbacks queue for the loop.
struct Command {
    enum class Kind : std::uint8_t {
        OpenLight = 0,
        CloseLight = 1,
        LightChanged = 2,
        TapCell = 3,
        TapCap = 4,
        Back = 5
    };
    Kind kind = Kind::Back;
    std::uint32_t number = 0;          // the cell or key; below zero is 0
    float brightness = 0, warmth = 0;  // LightChanged: the levels the panel took

    static Command of(Kind kind, int number = 0) {
        return Command{kind, number < 0 ? 0u : static_cast<std::uint32_t>(number), 0, 0};
    }
};

// The save path: puzzle.save in VELMAR_DATA_DIR, else VELMAR_STATE_DIR, else
// in the working directory.
std::filesystem::path save_path();

// Where the program finds the device; the defaults are the device's own.
struct Options : tk::AppDevice {};

class App : public tk::AppBase<App, Options> {
    friend AppBase;

public:
    // The first full update, the passes until the end, the last save: the
    // exit status (0, or 1 when start-up or a sleep hand-over fails).
    int run();

private:
    using Clock = std::chrono::steady_clock;

    App(tk::AppStart start, Options options);
    bool start();
    void connect();
    void save();
    void resumed();
    void pass_started();
    void orientation_error(const std::string& error);
    const velmar_ui::twotone::Zones* typing_zones() const;
    tk::Flow actions();
    void act_on(const Command& c, tk::Flow& flow);
    void relayout_keys();
    bool turning(int width, int height);
    void turned(int width, int height);
    tk::Update snapshot();
    void drawn(tk::Update);
    tk::WaitPlan wait() const;

    PuzzleKeeper keeper_;
    sudokugame::Game game_;
    int width_ = 0, height_ = 0;
    sudokugame::Layout layout_;
    std::optional<sudokugame::Layout> turned_to_;
    ui::SudokuView view_, shown_view_;
    sudokugame::View shown_;
    std::vector<Command> queue_;
    // The cap last tapped shows pressed until 250 ms after the tap.
    std::optional<std::size_t> pressed_;
    Clock::time_point pressed_until_{};
    Clock::time_point press_instant_ = Clock::now();
    bool started_ = false;
    const velmar_ui::twotone::Zones no_zones_;

    // The frame the app stands on, last and in the order it is made: members
    // go in reverse, so the loop and the window go before the platform under
    // them, and everything above outlives all four.
    std::unique_ptr<tk::AppPlatform> platform_;
    std::optional<orvell_platform_linux::input::Input> input_;
    std::optional<ui::SudokuWindow> window_;
    std::unique_ptr<tk::AppLoop> loop_;
};

// The program: its exit status.
int main_entry(Options options = {});

}  // namespace velmar_sudoku
