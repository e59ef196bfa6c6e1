// velmar-dozuvurez: the UI thread from start-up to the end. The network
// service runs on its own thread; the two meet only in the status record
// (copied once a turn) and the command channel. A fatal error is said as
// "DozuvUrez: {}" and ends the program with 1.
#pragma once

// The network service's headers come before Qt's, whose keyword macros
// (forever, emit) would rewrite them.
#include "app/logic.h"
#include "velmar_ui/toolkit/app_start.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "dozuvurez_window/window.h"
#include "orvell_platform/fd.h"
#include "orvell_platform/lifecycle.h"

namespace velmar_dozuvurez {

namespace tk = velmar_ui::toolkit;

struct Options {
    SystemPlaces places = SystemPlaces::device();
    fs::path sys_input = "/sys/class/input";
    fs::path dev_input = "/dev/input";
    std::chrono::seconds reconnect_limit{40};
    // The panel: none opens VELMAR_FB (else /dev/fb0) as the device's; a
    // path and opener of its own put it elsewhere (the EPDC calls over a
    // mapped file, where no panel is).
    std::optional<std::pair<fs::path, velmar_ui::appsleep::PanelOpener>> panel;
};

class App : public tk::AppBase<App, Options> {
    friend AppBase;

public:
    // The first full update and the passes until the end: 0, or 1 when the
    // first update, the sleep hand-over or an update failed.
    int run();

private:
    using Clock = std::chrono::steady_clock;

    // The transfer's power hold: while it is held the power key, the cover
    // and idle sleep the device.
    struct Hold {
        const tk::AppStart& start;
        orvell_platform::Inhibitor inhibitor;
        bool held = false;
        void take();
        void release();
    };

    using AppBase::AppBase;
    bool start();
    void publish();
    // The service is stopped and the hold released before the panel goes
    // back.
    void leave();
    void pass_started();
    bool swiped(const tk::Swipe& s);
    tk::Flow actions();
    void save();
    void resumed();
    bool swipe_may_start(QPointF at);
    void page_key(orvell_platform_linux::input::EventKind key, bool long_press);
    void power_key();
    bool may_idle_sleep() const;
    void turned(int width, int height);
    tk::Update snapshot();
    tk::WaitPlan wait() const;

    bool dark_ = false;
    std::uint32_t panel_w_ = 0, panel_h_ = 0;
    // What the window shows now; publish() writes what changed since.
    std::optional<WindowView> shown_;
    std::vector<std::int32_t> actions_;
    UiState state_;
    std::optional<Hold> hold_;
    // The cover devices, closed when the app goes.
    std::vector<orvell_platform::UniqueFd> lids_;
    std::optional<Clock::time_point> reconnect_deadline_;
    bool changed_ = false;
    std::uint32_t press_screen_ = 0;

    // The frame the app stands on, last and in the order it is made: members
    // go in reverse, so the loop and the window go before the platform under
    // them, and everything above outlives all four.
    std::unique_ptr<tk::AppPlatform> platform_;
    std::optional<orvell_platform_linux::input::Input> input_;
    std::optional<ui::DozuvUrezWindow> window_;
    std::unique_ptr<tk::AppLoop> loop_;
};

// The program: its exit status.
int main_entry(Options options = {});

}  // namespace velmar_dozuvurez
