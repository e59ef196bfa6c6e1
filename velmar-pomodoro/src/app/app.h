// velmar-pomodoro from start-up to the way out: the one loop on the main
// thread (the shared app loop, given this app's steps as hooks) over the
// Controller (app/controller.h).
//
// The app paints by itself rather than through the loop's default draw: its
// updates carry their own waveform codes (2 and 257, 9 and 10 in dark
// mode), and a running countdown is painted as changed rows, in two tones
// inside the dial's texts and the controls.
#pragma once

#include "velmar_ui/toolkit/app_start.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/controller.h"
#include "pomodoro_window/window.h"
#include "velmar_ui/device/clock.h"

namespace velmar_pomodoro {

namespace tk = velmar_ui::toolkit;

// Renders the window and sends it: the whole frame (waveform 2, 9 in dark
// mode), or only the rows that changed (257, or 10), the parts inside the
// screen's two-tone zones in two tones. Whether an update went out.
bool send_update(tk::AppPlatform& platform, Redraw kind, bool dark, bool settings_open);

// Where the program finds the device; the defaults are the device's own.
struct Options : tk::AppDevice {};

class App : public tk::AppBase<App, Options> {
    friend AppBase;

public:
    // The first full update, the passes until the end and the last save: 0
    // after back or a stop signal with the timer saved, 1 after a fatal
    // error (logged).
    int run();

private:
    using Clock = std::chrono::steady_clock;

    using AppBase::AppBase;
    bool start();
    bool load_timer();
    void save();
    void resumed();
    void pass_started();
    tk::Update snapshot();
    tk::WaitPlan wait() const;
    Now now() const { return Now::read(boot_id_, offset_); }
    void paint(Redraw kind);
    void redraw(bool forced);
    tk::Flow actions();

    bool dark_ = false;
    velmar_ui::clock::Page page_;
    std::string boot_id_;
    std::int64_t offset_ = 0;
    Controller c_;
    bool rotation_watch_ = false;
    bool orientation_seen_ = false;
    TimerView view_, shown_;
    Clock::time_point last_full_ = Clock::now();
    std::optional<Now> pass_now_;

    // The frame the app stands on, last and in the order it is made: members
    // go in reverse, so the loop and the window go before the platform under
    // them, and everything above outlives all four.
    std::unique_ptr<tk::AppPlatform> platform_;
    std::optional<orvell_platform_linux::input::Input> input_;
    std::optional<ui::TimerWindow> window_;
    std::unique_ptr<tk::AppLoop> loop_;
};

// The program: its exit status.
int main_entry(Options options = {});

}  // namespace velmar_pomodoro
