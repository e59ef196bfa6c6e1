// velmar-solitaire from start-up to the end: the saved hand or a new deal,
// the panel through the app platform, the window, and the one loop with the
// app's hooks (the table's touches, page keys, the queued actions, the save
// after each change, the sleep hand-over with its save). main_entry()
// prints a fatal error as "Solitaire: {}" and gives the exit status.
#pragma once

#include "velmar_ui/toolkit/app_loop.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/play.h"
#include "lib/savehand.h"
#include "solitaire_window/window.h"
#include "velmar_ui/twotone.h"

namespace velmar_solitaire {

namespace fs = std::filesystem;
namespace tk = velmar_ui::toolkit;

struct Options {
    // The panel: none opens VELMAR_FB (else /dev/fb0); a path and opener of
    // its own put it elsewhere (a panel in memory, the EPDC over a file).
    std::optional<std::pair<fs::path, velmar_ui::appsleep::PanelOpener>> panel;
    // The input layer: none opens every device and watches for new ones.
    std::function<orvell_platform::Result<orvell_platform_linux::input::Input>()> input;
    fs::path backlight = "/sys/class/backlight";
    fs::path card = "/mnt/onboard";
    fs::path mounts = "/proc/mounts";
};

// The save's place: VELMAR_DATA_DIR, else VELMAR_STATE_DIR, else the
// working directory.
fs::path save_path();

class App {
public:
    // Start-up; an error is the text main prints after "Solitaire: ".
    static std::expected<std::unique_ptr<App>, std::string> open(Options options);
    ~App();

    tk::AppLoop& loop() { return *loop_; }
    tk::AppPlatform& platform() { return *platform_; }
    ui::SolitaireWindow& window() { return *window_; }
    const Play& play() const { return play_; }
    const Layout& layout() const { return layout_; }
    const fs::path& path() const { return path_; }

    // The loop's start and its passes until the end, then the last save.
    std::optional<std::string> run();
    // After the loop's end: the last save (none for a failed hand-over);
    // an error text when the app must end with status 1.
    std::optional<std::string> finish(const tk::AppLoop::End& end);

private:
    App(Options options, fs::path path, Game game);
    std::optional<std::string> start();
    void hook();
    void relayout();
    void show();

    Options options_;
    fs::path path_;
    Play play_;
    Layout layout_;
    std::unique_ptr<tk::AppPlatform> platform_;
    std::optional<ui::SolitaireWindow> window_;
    std::optional<orvell_platform_linux::input::Input> input_;
    std::unique_ptr<tk::AppLoop> loop_;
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
};

int main_entry(Options options);

}  // namespace velmar_solitaire
