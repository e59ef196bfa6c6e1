// velmar-calculator from start-up to the end: the platform and the window,
// the engine answering the pad, the front light, turns, and the one loop
// (velmar_ui/toolkit/app_loop.h). Nothing is kept on the card: a sleep only
// gives up and takes back the panel.
#pragma once

#include "velmar_ui/toolkit/app_start.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "calculator_window/window.h"
#include "calculator_window/window_view.h"
#include "game/calcengine.h"
#include "layout/calcview.h"
#include "velmar_ui/panel/twotone.h"

namespace velmar_calculator {

namespace tk = velmar_ui::toolkit;

// Where the program finds the device; the defaults are the device's own.
struct Options : tk::AppDevice {};

// What a window callback asks of the loop.
struct UiEvent {
    enum Tag : std::uint8_t { LightToggled = 0, LightDismissed = 1, LightChanged = 2, KeyPressed = 3, Back = 4 };
    Tag tag;
    int index = 0;
    float brightness = 0, warmth = 0;
};

class App : public tk::AppBase<App, Options> {
    friend AppBase;

public:
    // The first full update and the passes until the end: 0 after
    // "closing.", 1 after a failed start or hand-over.
    int run();

private:
    using Clock = std::chrono::steady_clock;

    using AppBase::AppBase;
    bool start();
    void connect();
    void publish();
    void resumed();
    void pass_started();
    const velmar_ui::twotone::Zones* typing_zones();
    tk::Flow actions();
    bool turning(int width, int height);
    void turned(int width, int height);
    tk::Update snapshot();
    void drawn(tk::Update);
    tk::WaitPlan wait() const;

    calcview::PadLayout pad_;
    std::optional<calcview::PadLayout> turned_to_;
    calcengine::Engine engine_;
    ui::CalculatorView view_, written_;
    std::optional<calcview::Shown> last_;
    std::vector<UiEvent> queue_;
    int pressed_ = -1;
    Clock::time_point pressed_until_{};
    std::optional<Clock::time_point> pass_start_;
    bool changed_ = false;
    velmar_ui::twotone::Zones zones_;

    // The frame the app stands on, last and in the order it is made: members
    // go in reverse, so the loop and the window go before the platform under
    // them, and everything above outlives all four.
    std::unique_ptr<tk::AppPlatform> platform_;
    std::optional<orvell_platform_linux::input::Input> input_;
    std::optional<ui::CalculatorWindow> window_;
    std::unique_ptr<tk::AppLoop> loop_;
};

// The program: its exit status.
int main_entry(Options options = {});

}  // namespace velmar_calculator
