// The power page ("power"): the power daemon's two timers (sleep after,
// power off after) as its settings file holds them, changed by rewriting
// "preferences/power.conf" and asking the running daemon to reread it with
// SIGHUP, and the low-battery warning the daemon publishes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "orvell_platform/error.h"
#include "velmar_launcher/power.h"

namespace velmar_launcher::modules::power {

// The power page's members of the main window.
struct PowerView : velmar_launcher::power::TimeoutsWindow {
    std::string low_battery_warning;
};

// Shows the page once (the session then connects the two choice callbacks
// to on_sleep_after_chosen and on_power_off_after_chosen).
void wire(const std::filesystem::path& root, PowerView& view);
// Reads the pid file, the daemon's program and the settings afresh.
void show(const std::filesystem::path& root, PowerView& view);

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

// The choice callbacks: the label of the chosen row.
void on_sleep_after_chosen(const std::filesystem::path& root, PowerView& view, std::string_view label);
void on_power_off_after_chosen(const std::filesystem::path& root, PowerView& view, std::string_view label);

// The daemon's low-battery marker in root's "run" folder.
void check_low_battery(const std::filesystem::path& root, PowerView& view);

}  // namespace velmar_launcher::modules::power
