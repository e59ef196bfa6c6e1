// The power page ("power") on the main window: the power daemon's two
// timers (sleep after, power off after) as its settings file holds them,
// changed by rewriting "preferences/power.conf" and asking the running
// daemon to reread it with SIGHUP, and the low-battery warning the daemon
// publishes, which the battery panel shows.
//
// Its rows and callbacks are this folder's tables (properties.def,
// callbacks.def); the window's generator makes the view record PowerView
// and the intents PowerIntents from them. The pane shown and the open list
// are the window's rows, not the view's: the poll leaves an open list
// alone, a timer chosen closes it.
//
//     auto power = features::power::Feature::wire(window, root);
//     power->poll();   // every 15 seconds: the battery's marker, the timers
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "features/feature.h"
#include "features/window_hold.h"
#include "orvell_platform/error.h"
#include "velmar_launcher/power.h"
#include "window/power_intents.h"
#include "views/power_view.h"

namespace velmar_launcher::features::power {

using View = ui::PowerView;

// Reads the pid file, the daemon's program and the settings afresh.
void show(const std::filesystem::path& root, View& view);

// The running daemon's process number: root's "run/powerd.pid" names a
// process whose program is root's "bin/velmar-powerd".
std::optional<pid_t> powerd_pid(const std::filesystem::path& root);

// Writes the chosen timer and has the daemon take it; the settings it runs
// with now, or the error's sentence. A change the daemon did not take is
// written back.
std::expected<velmar_launcher::power::PowerSettings, std::string> set_timer(const std::filesystem::path& root,
                                                                            bool power_off, std::string_view label);
// The same with a step run between writing the file and confirming the
// daemon (a test stops the daemon there).
std::expected<velmar_launcher::power::PowerSettings, std::string> set_timer_with(
    const std::filesystem::path& root, bool power_off, std::string_view label,
    const std::function<void()>& after_write);

// A timer chosen by the label of its row: written, and the timers shown
// again with the error's sentence as the note when it failed.
void on_sleep_after_chosen(const std::filesystem::path& root, View& view, std::string_view label);
void on_power_off_after_chosen(const std::filesystem::path& root, View& view, std::string_view label);

// The daemon's low-battery marker in root's "run" folder.
void check_low_battery(const std::filesystem::path& root, View& view);

class Feature final : public ui::PowerIntents, public features::Feature {
public:
    // The 4 callbacks connected, the timers shown.
    static std::shared_ptr<Feature> wire(const ui::MainWindow& window, std::filesystem::path root);

    // The low-battery marker and the timers read again and written; an
    // open list stays open.
    void poll();
    // The view written again as it stands.
    void show() const;

    const View& view() const noexcept { return view_; }

    void sleep_after_chosen(const std::string& choice) override;
    void power_off_after_chosen(const std::string& choice) override;

    Feature(const ui::MainWindow& window, std::filesystem::path root);

private:
    // The timer written, the view shown, the open list closed.
    void choose(bool power_off, const std::string& label);

    WindowHold hold_;
    View view_;
    std::filesystem::path root_;
};

}  // namespace velmar_launcher::features::power
