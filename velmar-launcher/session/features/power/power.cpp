/*
 * Turns the power page's two timers into edits of preferences/power.conf and reloads of the
 * running daemon, and fills the view record from what is on disk. Everything hangs on the root
 * folder and on powerd_pid, which decides both whether timers are shown and whether a choice may
 * be written. A choice goes from the Feature's intent through choose and on_chosen to set_timer;
 * show then rereads the files, so the page displays what they hold rather than what was tapped.
 * The free functions keep no state between calls; Feature holds the view and passes it to the
 * window.
 */
#include "features/power/power.h"

#include <signal.h>

#include <algorithm>
#include <charconv>
#include <utility>

#include "orvell_platform/files.h"
#include "orvell_platform/text.h"

namespace velmar_launcher::features::power {

namespace fs = std::filesystem;
namespace lp = velmar_launcher::power;

namespace {

constexpr std::string_view kNotRunning = "Automatic power management is not running";

fs::path conf_path(const fs::path& root) { return root / "preferences/power.conf"; }

// Through power.new beside it and a rename.
orvell_platform::Status write_settings(const fs::path& root, std::string_view text) {
    orvell_platform::files::WriteOptions options;
    // Kept in the same folder as power.conf, since a rename replaces a file in one step only
    // within one filesystem.
    options.temp_path = root / "preferences/power.new";
    return orvell_platform::files::write_whole(conf_path(root), text, options);
}

void on_chosen(const fs::path& root, View& view, bool power_off, std::string_view label) {
    auto r = set_timer(root, power_off, label);
    // Must run before the note is set: show overwrites power_note on both of its paths and would
    // wipe the error. It runs after a refusal too, which puts the view back to the file's values.
    show(root, view);
    if (!r) view.power_note = "Could not update the timer: " + r.error();
}

}  // namespace

// The pid file alone proves nothing, as a number left by a dead daemon may since belong to another
// process; /proc/PID/exe has to name root's own program as well. A failure at any step gives
// nullopt, which callers take as not running.
std::optional<pid_t> powerd_pid(const fs::path& root) {
    auto text = orvell_platform::files::read_whole(root / "run/powerd.pid", 4096);
    if (!text) return std::nullopt;
    std::string_view s = orvell_platform::text::trim(*text);
    // from_chars takes a minus sign but no plus, so one is dropped here: "+812" reads as 812, and
    // "+" alone becomes empty and is refused below.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    long long pid = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), pid);
    // Parsing must reach the end of the text, or "12x" would pass as 12. Zero and negative numbers
    // are refused because kill reads them as groups of processes, and the upper bound keeps the
    // cast to pid_t exact.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || pid < 1 || pid > INT32_MAX) return std::nullopt;
    std::error_code link_error;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", link_error);
    // Compared as path text with what the kernel reports, so root has to be absolute and free of
    // symlinks.
    if (link_error || exe != root / "bin/velmar-powerd") return std::nullopt;
    return static_cast<pid_t>(pid);
}

void show(const fs::path& root, View& view) {
    if (!powerd_pid(root)) {
        view.sleep_after_text = "Not enabled";
        view.power_off_after_text = "Not enabled";
        view.sleep_after_choices.clear();
        view.power_off_after_choices.clear();
        view.sleep_after_index = -1;
        view.power_off_after_index = -1;
        view.power_note =
            "Automatic power management is not running. Use Sleep or Power off here until it is available again.";
        return;
    }
    lp::PowerSettings settings = lp::PowerSettings::load(conf_path(root));
    // Inverted from the file: suspend_on_power=no makes this true. It stays false when the key is
    // absent or the file can't be read.
    bool pauses = false;
    if (auto text = orvell_platform::files::read_whole(conf_path(root), 1 << 20)) {
        // The last line the daemon takes counts (a word it refuses is skipped).
        for (const auto& [key, value] : lp::settings_in(*text))
            if (key == "suspend_on_power")
                if (auto on = lp::yes_no(value)) pauses = !*on;
    }
    settings.note = pauses ? "Automatic timers pause while connected to power or an active SSH session."
                           : "Sleep after still runs while connected to power, as on reMarkable; Power off waits "
                             "until the cable is out. An active SSH session pauses both.";
    // Filled by the library, then copied field by field, which leaves low_battery_warning as
    // check_low_battery last set it.
    lp::TimeoutsWindow timeouts;
    lp::show_timeouts(timeouts, settings);
    view.sleep_after_text = timeouts.sleep_after_text;
    view.power_off_after_text = timeouts.power_off_after_text;
    view.sleep_after_choices = timeouts.sleep_after_choices;
    view.power_off_after_choices = timeouts.power_off_after_choices;
    view.sleep_after_index = timeouts.sleep_after_index;
    view.power_off_after_index = timeouts.power_off_after_index;
    view.power_note = timeouts.power_note;
}

std::expected<lp::PowerSettings, std::string> set_timer(const fs::path& root, bool power_off, std::string_view label) {
    return set_timer_with(root, power_off, label, {});
}

std::expected<lp::PowerSettings, std::string> set_timer_with(const fs::path& root, bool power_off,
                                                             std::string_view label,
                                                             const std::function<void()>& after_write) {
    const auto pid = powerd_pid(root);
    if (!pid) return std::unexpected(std::string(kNotRunning));
    const auto minutes = lp::parse_timer_label(label);
    // The lists differ: "2 hours" is a power-off choice but is refused for sleep.
    const auto& choices = power_off ? lp::power_off_choices() : lp::sleep_choices();
    if (!minutes || std::find(choices.begin(), choices.end(), *minutes) == choices.end())
        return std::unexpected(std::string("Invalid timer choice"));
    // The old text serves twice: one key is changed in it, so other lines survive, and it is what
    // gets written back if the daemon does not take the change. A failed read ends the call before
    // anything is written.
    auto old_text = orvell_platform::files::read_whole(conf_path(root), 1 << 20);
    if (!old_text) return std::unexpected(old_text.error().text());
    const std::string text = lp::set_key_value(*old_text, power_off ? "power_off_minutes" : "idle_minutes", *minutes);
    if (auto w = write_settings(root, text); !w) return std::unexpected(w.error().text());
    if (after_write) after_write();
    // The daemon must be the same one and take the signal; otherwise the
    // file goes back to what the running daemon knows.
    if (powerd_pid(root) == pid && ::kill(*pid, SIGHUP) == 0) return lp::PowerSettings::parse(text);
    // Reached when the daemon is gone, has another pid than at the start, or could not be
    // signalled. If this write fails, its error is returned in place of the sentence below.
    if (auto w = write_settings(root, *old_text); !w) return std::unexpected(w.error().text());
    return std::unexpected(std::string("Power management stopped before reloading the timer"));
}

void on_sleep_after_chosen(const fs::path& root, View& view, std::string_view label) {
    on_chosen(root, view, false, label);
}

void on_power_off_after_chosen(const fs::path& root, View& view, std::string_view label) {
    on_chosen(root, view, true, label);
}

void check_low_battery(const fs::path& root, View& view) {
    const bool absent = std::holds_alternative<lp::Absent>(lp::read_low_battery(root / "run"));
    view.low_battery_warning = absent ? "" : "The battery is low. Charge the device soon.";
}

Feature::Feature(const ui::MainWindow& window, fs::path root) : hold_(window, "power"), root_(std::move(root)) {
    check_low_battery(root_, view_);
    // Qualified because inside the class a plain show finds the member, which takes no arguments.
    // Nothing reaches the window yet; wire does that.
    power::show(root_, view_);
}

std::shared_ptr<Feature> Feature::wire(const ui::MainWindow& window, fs::path root) {
    auto feature = std::make_shared<Feature>(window, std::move(root));
    ui::connect(window, feature);
    feature->hold_.show(feature->view_);
    return feature;
}

void Feature::poll() {
    check_low_battery(root_, view_);
    power::show(root_, view_);
    hold_.show(view_);
}

void Feature::show() const { hold_.show(view_); }

void Feature::choose(bool power_off, const std::string& label) {
    hold_.run(view_, [&](Navigation&) { on_chosen(root_, view_, power_off, label); });
    // Runs whether the timer was taken or refused.
    hold_.with_window([](const ui::MainWindow& w) { w.set_power_open_choice({}); });
}

void Feature::sleep_after_chosen(const std::string& choice) { choose(false, choice); }

void Feature::power_off_after_chosen(const std::string& choice) { choose(true, choice); }

}  // namespace velmar_launcher::features::power
