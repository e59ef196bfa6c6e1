// The statistics app from start-up to leaving: its window, the model of the
// last load, the page shown, the covers, the action queue and the loop's
// hooks, on the apps' one start-up (velmar_ui/toolkit/app_start.h); tests
// drive it over an in-memory panel.
#pragma once

#include "velmar_ui/toolkit/app_start.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "game/statsmodel.h"
#include "stats_window/window.h"
#include "view/covers.h"
#include "view/show.h"

namespace velmar_stats {

namespace tk = velmar_ui::toolkit;

// One action of the window's callbacks: a page step, or leaving.
struct Action {
    enum Kind : std::int32_t { Step = 0, Leave = 1 } kind = Step;
    std::int32_t value = 0;
};

// Start-up's auto-rotation: with VELMAR_AUTO_ROTATE exactly "1", a
// portrait word of the orientation file turns the panel (and logs it); a
// landscape word changes nothing; an unreadable file is logged.
void follow_orientation_at_start(tk::AppPlatform& platform);

// Where the program finds the device; the defaults are the device's own.
struct Options : tk::AppDevice {
    // The input layer: none opens the device's once the first frame is up;
    // one given here is the loop's as it is (a test's, of no devices).
    tk::AppStart::InputMaker input = {};
};

class App : public tk::AppBase<App, Options> {
    friend AppBase;

public:
    // Start-up from the orientation file to the first page and the loop
    // over its hooks, not yet started; none when a step failed (and said
    // why).
    static std::unique_ptr<App> open(Options options);
    using AppBase::open;

    // The loop's start, its passes until the end and leaving: the exit
    // status.
    int run();

    ui::StatsWindow& window() noexcept { return *window_; }
    tk::AppLoop& loop() noexcept { return *loop_; }
    tk::AppPlatform& platform() noexcept { return *platform_; }
    std::uint32_t page() const noexcept { return page_; }
    const statsmodel::StatsModel& model() const noexcept { return model_; }

private:
    using AppBase::AppBase;
    bool start();
    void first_page();
    bool open_loop();
    void rescale();
    void reload();
    void step(std::int32_t delta);
    void resumed();
    void pass_started();
    bool swiped(const tk::Swipe& s);
    void page_key(orvell_platform_linux::input::EventKind key, bool long_press);
    tk::Flow actions();
    static bool turning(int width, int height);
    void turned(int width, int height);
    static tk::Update snapshot();
    void drawn(tk::Update);

    Shown shown_;
    statsmodel::StatsModel model_;
    std::optional<CoverCache> covers_;
    std::uint32_t page_ = 0;
    std::vector<Action> queue_;
    bool changed_ = false;
    std::chrono::steady_clock::time_point pass_start_ = std::chrono::steady_clock::now();

    // The frame the app stands on, last and in the order it is made: members
    // go in reverse, so the loop and the window go before the platform under
    // them, and everything above outlives all four.
    std::unique_ptr<tk::AppPlatform> platform_;
    std::optional<orvell_platform_linux::input::Input> input_;
    std::optional<ui::StatsWindow> window_;
    std::unique_ptr<tk::AppLoop> loop_;
};

// The program: its exit status. It writes nothing: every figure comes from
// the reader's records, read again after each wake.
int main_entry(Options options = {});

}  // namespace velmar_stats
