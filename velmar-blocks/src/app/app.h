// velmar-blocks from start-up to the end: the platform, the saved game, the
// layout, the window, the platform's one loop (velmar_ui/toolkit/app_loop.h)
// given the game's hooks, and the last save. The window's callbacks only
// queue commands; the game changes only in the loop's pass (app/play.h).
#pragma once

#include "velmar_ui/toolkit/app_start.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/play.h"
#include "blocks_window/window.h"
#include "blocks_window/window_view.h"
#include "velmar_ui/panel/twotone.h"

namespace velmar_blocks {

namespace tk = velmar_ui::toolkit;

// Where the program finds the device, and the game's clocks; the defaults
// are the device's own.
struct Options : tk::AppDevice {
    Clocks clocks = {};
};

class App : public tk::AppBase<App, Options> {
    friend AppBase;

public:
    // The first full update, the passes until the end, the last save: 0,
    // or 1 when start-up, the sleep hand-over or an update fails.
    int run();

private:
    App(tk::AppStart start, Options options);
    bool start();
    void connect();
    void publish();
    bool swiped(const tk::Swipe& s);
    void pass_started();
    void save();
    void resumed();
    bool swipe_may_start(QPointF at) const;
    bool moves_reach_window() const;
    void page_key(orvell_platform_linux::input::EventKind key, bool long_press);
    const velmar_ui::twotone::Zones* typing_zones() const;
    tk::WaitPlan wait() const;
    void orientation_error(const std::string& error);
    tk::Flow actions();
    bool turning(int width, int height);
    void turned(int width, int height);
    tk::Update snapshot();
    void drawn(tk::Update) const;

    std::filesystem::path save_;
    std::optional<Play> play_;
    ui::BlocksView view_, shown_;
    velmar_ui::twotone::Zones zones_;
    std::vector<Queued> queue_;
    bool drop_ = false;
    bool wake_pending_ = false;
    bool first_ = true;
    // Start-up has read the orientation file already and said what it found.
    bool starting_ = true;
    std::chrono::steady_clock::time_point pass_start_{};

    // The frame the app stands on, last and in the order it is made: members
    // go in reverse, so the loop and the window go before the platform under
    // them, and everything above outlives all four.
    std::unique_ptr<tk::AppPlatform> platform_;
    std::optional<orvell_platform_linux::input::Input> input_;
    std::optional<ui::BlocksWindow> window_;
    std::unique_ptr<tk::AppLoop> loop_;
};

// The program: its exit status.
int main_entry(Options options = {});

}  // namespace velmar_blocks
