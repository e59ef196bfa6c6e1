// Local time without a time-zone database, and the session's time settings.
//
// The devices keep their clocks on UTC. Every program carries the zone table
// (one POSIX TZ rule per zone) and works out the offset of the chosen zone
// for each instant from that rule alone, so daylight-saving changes need no
// timer and no file on the device.
//
// The second half serves the session's time page: the two-level zone list,
// nine rows a page, the hand-set date and time, and the two programs that
// set the clock (the date program, then the hardware-clock program).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"
#include "orvell_platform_linux/child.h"

namespace velmar_ui::clock {

// ---- rules -----------------------------------------------------------------

// "M" month "." week "." weekday: week 5 is the last such weekday of the
// month, weekday 0 is Sunday.
struct MonthWeekDay {
    std::uint8_t month = 1;    // 1 to 12
    std::uint8_t week = 1;     // 1 to 5
    std::uint8_t weekday = 0;  // 0 to 6
    friend bool operator==(const MonthWeekDay&, const MonthWeekDay&) = default;
};
// "J" n: day 1 to 365 that never counts 29 February.
struct Julian {
    std::uint16_t day = 1;
    friend bool operator==(const Julian&, const Julian&) = default;
};
// A bare n: day 0 to 365 counted from 1 January, 29 February included.
struct ZeroBased {
    std::uint16_t day = 0;
    friend bool operator==(const ZeroBased&, const ZeroBased&) = default;
};

// One daylight-saving transition: a day and the local time on it.
struct Change {
    std::variant<MonthWeekDay, Julian, ZeroBased> day;
    // Seconds after local midnight; may be negative or past a day.
    std::int64_t time = 7200;
    friend bool operator==(const Change&, const Change&) = default;
};

// A zone's rule. Offsets are seconds east of UTC (the reverse of the TZ
// notation's sign). start and end are both set or both unset; unset means
// the zone keeps no daylight saving and only std counts.
struct Rule {
    std::optional<Change> start;
    std::optional<Change> end;
    std::int32_t dst = 0;
    std::int32_t std = 0;
    friend bool operator==(const Rule&, const Rule&) = default;
};

// One line of the zone table.
struct Zone {
    std::string name;
    Rule rule;

    // The name after its first "/" with "_" shown as a blank
    // ("Argentina/Buenos Aires"); a name without "/" is its own label.
    std::string label() const;
    // The part of the name before its first "/", or the whole name.
    std::string_view area() const;
};

// The zone table compiled into the program (the comment header, "UTC", then
// one line per tzdata zone).
std::string_view builtin_table();

// Reads a table: blank and "#" lines skipped; a line without a TAB or with a
// rule that cannot be read is logged and skipped. Never fails.
std::vector<Zone> parse_table(std::string_view text);

// Reads a POSIX TZ rule (restricted: daylight saving needs explicit change
// dates). Nothing when it cannot be read.
std::optional<Rule> parse_rule(std::string_view text);

// A zone name: "<...>" (possibly empty inside) or three or more ASCII
// letters. Gives the name and the rest of the text.
std::optional<std::pair<std::string_view, std::string_view>> take_name(std::string_view text);

// An offset [+|-]h[:m[:s]], returned in seconds east of UTC (negated unless
// the sign was "-"), with the rest of the text.
std::optional<std::pair<std::int32_t, std::string_view>> take_offset(std::string_view text);

// A change: "Jn", "Mm.w.d" or "n", optionally "/" and a time.
std::optional<Change> parse_change(std::string_view text);

// The UTC instant of a change in a year, read at the given offset.
std::int64_t change_at(const Change& change, std::int64_t year, std::int64_t offset);

// The offset (seconds east of UTC) that holds at the UTC instant.
std::int32_t offset_at(const Rule& rule, std::int64_t t);

// The rule of "UTC0".
Rule utc_rule();

// ---- dates and texts ---------------------------------------------------------

struct Civil {
    std::int64_t year = 1970;
    std::int64_t month = 1;  // 1 to 12
    std::int64_t day = 1;    // 1 to 31
    std::int64_t hour = 0;
    std::int64_t minute = 0;
    std::int64_t second = 0;
    std::int64_t weekday = 4;  // 0 Sunday to 6 Saturday
    friend bool operator==(const Civil&, const Civil&) = default;
};

// Seconds since 1970 (floor division before it) broken down.
Civil civil_from_epoch(std::int64_t seconds);

// "2026-03-05 14:07:00", no offset applied: what the date program accepts.
std::string date_text(std::int64_t seconds);
// "5 March 2026".
std::string month_text(const Civil& civil);
// "Thursday, 5 March 2026".
std::string weekday_date_text(const Civil& civil);
// "7:05" or "7:05 am" / "12:30 pm".
std::string time_text(const Civil& civil, bool time_24);
// "(UTC)", "(UTC 5:30)", "(UTC -5:00)".
std::string offset_text(std::int64_t offset);

// The status-bar clock. Empty until the clock is later than the earliest
// believable instant (a clock never set since the build is not shown);
// " UTC" is added when no zone is chosen.
std::string bar_text(std::int64_t now, std::optional<std::int64_t> earliest, std::int64_t offset, bool time_24,
                     bool zone_chosen);

// ---- the time page -----------------------------------------------------------

// The local date and time being set by hand.
struct SetTime {
    std::int64_t days = 0;  // since 1 January 1970, local
    std::int64_t hour = 0;
    std::int64_t minute = 0;

    // Local seconds since the epoch; seconds are dropped.
    static SetTime from_seconds(std::int64_t local_seconds);
    // Hour and minute wrap within their day and hour.
    void add_hours(std::int64_t step);
    void add_minutes(std::int64_t step);
    void add_days(std::int64_t step) { days += step; }
    std::int64_t local_seconds() const { return days * 86400 + hour * 3600 + minute * 60; }
    Civil civil() const;
    friend bool operator==(const SetTime&, const SetTime&) = default;
};

// One of the two programs that set the clock.
struct DateStep {
    std::string text;  // the UTC date and time in date_text's form
    friend bool operator==(const DateStep&, const DateStep&) = default;
};
struct HwclockStep {
    friend bool operator==(const HwclockStep&, const HwclockStep&) = default;
};
// None (std::monostate), the date step or the hardware-clock step.
using SetStep = std::variant<std::monostate, DateStep, HwclockStep>;

inline constexpr std::string_view date_program = "/bin/date";
inline constexpr std::string_view hwclock_program = "/usr/sbin/hwclock";
inline constexpr std::string_view time_set_text = "The time is set.";

// One row of the zone list.
struct Row {
    std::string title;
    std::string detail;
    bool selected = false;
    friend bool operator==(const Row&, const Row&) = default;
};

inline constexpr std::uint32_t rows_per_page = 9;

// The clock model a program keeps. A default-made page has the built-in
// table parsed, no zone chosen and the 24-hour clock.
struct Page {
    SetTime set_time;
    std::uint32_t page = 0;
    SetStep pending;
    SetStep next;
    std::vector<Zone> zones;
    std::string zone;
    std::string area;
    std::string status;
    bool time_24 = true;

    Page();

    // The chosen zone's rule; UTC (logged) when the name is not in the table.
    Rule rule() const;
    std::int32_t offset(std::int64_t t) const;
    std::int64_t local_now(std::int64_t t) const;

    // Areas in the order of their first zone.
    std::vector<std::string> areas() const;
    // The rows of the current list: the zones of area, else the areas. A
    // zone's detail is its offset at the instant, or its standard offset.
    std::vector<Row> list(std::optional<std::int64_t> t) const;
    // The rows of the shown page (page is first limited to the last page).
    std::vector<Row> rows(std::int64_t t);
    void turn_to(std::uint32_t number);
    std::uint32_t page_count() const;
    // Opens the list on the chosen zone.
    void show_chosen();
    // Makes the step pending and empties status.
    void set_pending(SetStep step);
};

// A tap on a row of the shown page; true when a zone is now chosen.
bool picked(Page& page, std::uint32_t row);

// A clock program started by run_tool. The caller collects it.
struct Tool {
    std::string program;
    orvell_platform_linux::child::Child child;  // its standard error captured

    pid_t pid() const noexcept { return child.pid(); }
};

// Starts program with the arguments through the child runner (an argument
// vector; no shell; its own process group), standard input and output on the
// null device and its standard error captured. Does not wait.
orvell_platform::Result<Tool> run_tool(const std::filesystem::path& program, const std::vector<std::string>& args);

// How a collected clock program ended.
struct ToolEnd {
    bool ok = false;      // exited with status 0
    std::string message;  // its standard error, invalid UTF-8 replaced
};

// Reads the program's outputs and waits for it, for at most limit: a clock
// program that hangs is killed and reported, so the time page is never left
// waiting for ever.
ToolEnd collect(Tool& tool, std::chrono::milliseconds limit = std::chrono::seconds(30));

// Records the outcome of the pending step (see the session's sequence:
// date, then hardware clock).
void finish_set_time(Page& page, bool ok, std::string_view message);

// The first non-blank line of a program's complaint as a sentence.
std::string tool_message(std::string_view message);

// The UTC instant for the hand-set local time, taking the offset that holds
// on its side of a daylight-saving change.
std::int64_t set_time_instant(const Page& page, std::int64_t now);

// Starts the date step for the hand-set time: set_pending, then run_tool
// with "-u", "-s" and the date text. A start failure is finished at once.
// Returns the started program, if any.
std::optional<Tool> start_set_time(Page& page, std::int64_t now,
                                   const std::filesystem::path& program = std::filesystem::path(date_program));

// Takes next; when it is the hardware-clock step, makes it pending and runs
// the program with "-w", "-u", "-f", "/dev/rtc0". A start failure is
// finished at once. Returns the started program, if any.
std::optional<Tool> start_next(Page& page,
                               const std::filesystem::path& program = std::filesystem::path(hwclock_program));

}  // namespace velmar_ui::clock
