// The statistics app's state and steps between the platform and the loop:
// its window, the model of the last load, the page shown, the covers, the
// action queue and the loop's hooks. main_entry walks the start-up order
// around it (velmar_ui/toolkit/app_start.h); tests drive it over an
// in-memory panel.
#pragma once

#include "velmar_ui/toolkit/app_start.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "view/covers.h"
#include "view/show.h"
#include "game/statsmodel.h"
#include "stats_window/window.h"

namespace velmar_stats {

// One action of the window's callbacks: a page step, or leaving.
struct Action {
    enum Kind : std::int32_t { Step = 0, Leave = 1 } kind = Step;
    std::int32_t value = 0;
};

// Start-up's auto-rotation: with VELMAR_AUTO_ROTATE exactly "1", a
// portrait word of the orientation file turns the panel (and logs it); a
// landscape word changes nothing; an unreadable file is logged.
void follow_orientation_at_start(velmar_ui::toolkit::AppPlatform& platform);

class StatsApp {
public:
    // Start-up from the orientation file to the first page (the window, the
    // scale, dark mode, the callbacks, the back label, the load and its
    // line, the covers). An error is the window's.
    static orvell_platform::Result<std::unique_ptr<StatsApp>> open(velmar_ui::toolkit::AppPlatform& platform);

    // The loop over this input, its hooks set; start() is the caller's.
    velmar_ui::toolkit::AppLoop& attach(orvell_platform_linux::input::Input& input);

    ui::StatsWindow& window() noexcept { return window_; }
    velmar_ui::toolkit::AppLoop& loop() noexcept { return *loop_; }
    std::uint32_t page() const noexcept { return page_; }
    const statsmodel::StatsModel& model() const noexcept { return model_; }

private:
    StatsApp(velmar_ui::toolkit::AppPlatform& platform, ui::StatsWindow window);
    void rescale();
    void reload();
    void step(std::int32_t delta);

    velmar_ui::toolkit::AppPlatform& platform_;
    ui::StatsWindow window_;
    Shown shown_;
    statsmodel::StatsModel model_;
    std::optional<CoverCache> covers_;
    std::uint32_t page_ = 0;
    std::vector<Action> queue_;
    bool changed_ = false;
    std::optional<velmar_ui::toolkit::AppLoop> loop_;
    std::chrono::steady_clock::time_point pass_start_ = std::chrono::steady_clock::now();
};

// The program: its exit status. It writes nothing: every figure comes from
// the reader's records, read again after each wake.
int main_entry();

}  // namespace velmar_stats
