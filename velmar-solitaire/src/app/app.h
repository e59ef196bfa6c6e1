// velmar-solitaire from start-up to the end: the saved hand or a new deal,
// the panel through the app platform, the window, and the one loop with the
// app's hooks (the table's touches, page keys, the queued actions, the save
// after each change, the sleep hand-over with its save). A fatal error is
// said as "Solitaire: {}" and the program ends with status 1.
#pragma once

#include "velmar_ui/toolkit/app_start.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "game/play.h"
#include "game/savehand.h"
#include "solitaire_window/window.h"
#include "solitaire_window/window_view.h"
#include "velmar_ui/panel/twotone.h"

namespace velmar_solitaire {

namespace fs = std::filesystem;
namespace tk = velmar_ui::toolkit;

struct Options : tk::AppDevice {
    // The input layer: none opens every device and watches for new ones
    // once the first frame is up.
    tk::AppStart::InputMaker input = {};
};

// The save's place: VELMAR_DATA_DIR, else VELMAR_STATE_DIR, else the
// working directory.
fs::path save_path();

class App : public tk::AppBase<App, Options> {
    friend AppBase;

public:
    // Start-up to the loop on the app's own start-up lines, ready to start;
    // none when it failed (and said why).
    static std::unique_ptr<App> open(Options options);
    using AppBase::open;

    tk::AppLoop& loop() { return *loop_; }
    tk::AppPlatform& platform() { return *platform_; }
    ui::SolitaireWindow& window() { return *window_; }
    const Play& play() const { return *play_; }
    const Layout& layout() const { return layout_; }
    const fs::path& path() const { return path_; }

    // The loop's start, its passes until the end, then finish(): the exit
    // status.
    int run();
    // After the loop's end: the last save (none after a failed hand-over)
    // and the ending's line; the exit status.
    int finish(const tk::AppLoop::End& end);

private:
    using AppBase::AppBase;
    bool start();
    void connect();
    void relayout();
    void show();
    void save();
    void resumed();
    void page_key(orvell_platform_linux::input::EventKind key, bool long_press);
    bool touch(orvell_platform_linux::input::EventKind phase, QPointF at);
    tk::Flow actions();
    void turned(int width, int height);
    tk::Update snapshot();
    const velmar_ui::twotone::Zones* typing_zones();

    fs::path path_;
    // The hand from the card, read first at start-up.
    std::optional<Play> play_;
    Layout layout_;
    ui::SolitaireView view_;
    std::optional<ui::SolitaireView> shown_;
    std::vector<Action> queue_;
    velmar_ui::twotone::Zones zones_;
    // The finger on the table: where it pressed, and whether it has been
    // more than kTravel px away since (taps and swipes are told apart there).
    static constexpr double kTravel = 32;
    QPointF press_;
    bool travelled_ = false;
    bool full_ = true;
    std::uint32_t changes_ = 0;  // saved changes since the last forced full paint

    // The frame the app stands on, last and in the order it is made: members
    // go in reverse, so the loop and the window go before the platform under
    // them, and everything above outlives all four.
    std::unique_ptr<tk::AppPlatform> platform_;
    std::optional<orvell_platform_linux::input::Input> input_;
    std::optional<ui::SolitaireWindow> window_;
    std::unique_ptr<tk::AppLoop> loop_;
};

// The program: its exit status.
int main_entry(Options options = {});

}  // namespace velmar_solitaire
