// The power daemon's settings file as the session edits it: the two timers
// (sleep after, power off after), their choice lists and labels, an editor
// that rewrites one key and keeps every other line as it was, and the
// daemon's low-battery marker. Also the session loop's wait rule.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velmar_launcher {

// The wait of one turn of the session's event loop, in milliseconds: 16
// while something animates, 250 while work is pending, else 2000, and
// shorter when the toolkit's next timer is due sooner.
std::int32_t loop_wait_ms(bool pending, bool animating, std::optional<std::chrono::nanoseconds> next_timer);

}  // namespace velmar_launcher

namespace velmar_launcher::power {

// Minutes, or none for never.
using Minutes = std::optional<std::uint32_t>;

inline constexpr std::uint32_t max_minutes = 100000;

struct PowerSettings {
    Minutes idle_minutes = 10;
    Minutes power_off_minutes = 60;
    std::string note;

    static PowerSettings parse(std::string_view text);
    // A missing file gives the defaults silently; another read error is
    // logged and gives the defaults too.
    static PowerSettings load(const std::filesystem::path& path);
    friend bool operator==(const PowerSettings&, const PowerSettings&) = default;
};

// Sleep after: 5, 10, 15, 30, 60 minutes, never.
const std::vector<Minutes>& sleep_choices();
// Power off after: 15, 30, 60, 120 minutes, never.
const std::vector<Minutes>& power_off_choices();

// The value of the last good line of the key: never (0 or "never") or the
// minutes; a bad value is logged and skipped. Outer none: no good line.
std::optional<Minutes> read_minutes(std::string_view text, std::string_view key);
// power.conf is read line by line exactly as the power daemon reads it
// (one grammar, shared with the daemon's C code: lines split at "\n"
// only, a byte-order mark skipped, a NUL ending its line, lines of 512
// bytes or more ignored, numbers in base 10 with an optional sign).
// The key and value of a setting line (trimmed), or none for a comment,
// a blank line, a line too long, or a line without "=" or key.
std::optional<std::pair<std::string, std::string>> key_value(std::string_view line);
// Every setting line of the text, in order.
std::vector<std::pair<std::string, std::string>> settings_in(std::string_view text);
// A yes/no word as the daemon takes it: "yes", "true", "on", "1" or "no",
// "false", "off", "0"; none for anything else.
std::optional<bool> yes_no(std::string_view word);
// "never" or the number.
std::string config_value_text(Minutes minutes);
// "Never", "1 hour", "2 hours", "1 minute", "90 minutes".
std::string timer_label(Minutes minutes);
// The inverse of timer_label; outer none for a label that is not one.
std::optional<Minutes> parse_timer_label(std::string_view label);
// The text with every line of the key rewritten to the value (keeping what
// stood up to the value and what followed it, its ending included), or a
// new line added.
std::string set_key_value(std::string_view text, std::string_view key, Minutes minutes);

// The power page's timer properties of the main window.
struct TimeoutsWindow {
    std::string sleep_after_text;
    std::string power_off_after_text;
    std::vector<std::string> sleep_after_choices;
    std::vector<std::string> power_off_after_choices;
    std::int32_t sleep_after_index = -1;
    std::int32_t power_off_after_index = -1;
    std::string power_open_choice;
    std::string power_note;
};
void show_timeouts(TimeoutsWindow& window, const PowerSettings& settings);

// The daemon's low-battery marker "velmar-low-battery" in the run folder.
struct Absent {
    friend bool operator==(const Absent&, const Absent&) = default;
};
struct Percent {
    std::int32_t value = 0;
    friend bool operator==(const Percent&, const Percent&) = default;
};
struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
};
using LowBattery = std::variant<Absent, Percent, Text>;

LowBattery read_low_battery(const std::filesystem::path& run_folder);

}  // namespace velmar_launcher::power
