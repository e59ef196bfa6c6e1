// velmar-fiveletters from start-up to the end: the word list, the day's
// round, the panel, the window and the one loop
// (velmar_ui/toolkit/app_loop.h) with this game's hooks: the window's
// requests queued and acted on once a pass, pressed caps shown for 250 ms,
// the summary of the screen deciding between no update, a fast one within a
// round and a full one for a new round, and the day's round saved after each
// accepted guess, before sleep and on closing.
#pragma once

#include "velmar_ui/toolkit/app_start.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "fiveletters_window/window.h"
#include "fiveletters_window/window_view.h"
#include "game/fivegame.h"
#include "game/fivewords.h"
#include "game/savegame.h"
#include "layout/fiveview.h"
#include "velmar_ui/panel/twotone.h"
#include "velmar_ui/services/keyboard.h"
#include "view/fivepaint.h"

namespace velmar_fiveletters {

namespace tk = velmar_ui::toolkit;

// Where the program finds the device; the defaults are the device's own
// (tests hand a mapped panel over the EPDC calls).
struct Options : tk::AppDevice {};

// One request of the window, queued by its callback.
struct Event {
    enum Kind : std::uint8_t { LightClicked, LightDismissed, LightChanged, ActionTapped, KeyTapped, Back } kind;
    int value = 0;
    float brightness = 0, warmth = 0;
};

class App : public tk::AppBase<App, Options> {
    friend AppBase;

public:
    // The first full update, the passes until the end, the last save: 0
    // after a normal close, 1 when start-up or the sleep hand-over fails.
    int run();

private:
    using Clock = std::chrono::steady_clock;

    App(tk::AppStart start, Options options);
    bool load_words();
    bool start();
    void connect();
    void publish();
    void mark_zone();
    void clear_pressed();
    void press_for(int action, int key);
    void new_round(std::size_t action);
    void key(std::size_t index);
    void save();
    void resumed();
    void pass_started();
    const velmar_ui::twotone::Zones* typing_zones() const;
    tk::Flow actions();
    bool turning(int width, int height);
    void turned(int width, int height);
    tk::Update snapshot();
    void drawn(tk::Update) const;
    tk::WaitPlan wait() const;
    fivepaint::Frame capture() const;

    Log log_;
    std::optional<fivewords::WordList> words_;
    std::filesystem::path saved_;
    // Fixed for the whole run: the day turns only when the app starts again.
    std::int64_t day_ = 0;
    std::optional<fivegame::Game> game_;
    std::optional<fiveview::Layout> layout_;
    std::optional<fiveview::Layout> turn_;  // the layout a turn was accepted with
    std::optional<velmar_ui::keyboard::Keyboard> keyboard_;
    std::vector<velmar_ui::keyboard::Cap> caps_;
    ui::FiveLettersView view_, shown_;
    std::optional<fivepaint::Frame> kept_;
    std::vector<Event> queue_;
    int pressed_action_ = -1, pressed_key_ = -1;
    Clock::time_point pressed_until_{};
    tk::Update level_ = tk::Update::None;  // what this pass's requests asked for
    std::optional<Clock::time_point> pass_start_;
    velmar_ui::twotone::Zones zones_;

    // The frame the app stands on, last and in the order it is made: members
    // go in reverse, so the loop and the window go before the platform under
    // them, and everything above outlives all four.
    std::unique_ptr<tk::AppPlatform> platform_;
    std::optional<orvell_platform_linux::input::Input> input_;
    std::optional<ui::FiveLettersWindow> window_;
    std::unique_ptr<tk::AppLoop> loop_;
};

// The program: its exit status.
int main_entry(Options options = {});

}  // namespace velmar_fiveletters
