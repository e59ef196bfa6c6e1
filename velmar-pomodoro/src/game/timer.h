// The focus timer's model: the phase and status of the countdown, the three
// durations, the focus phases completed, and timer.json, in which all of it
// survives sleep, closing the app and a reboot.
//
// A running phase is not driven by ticks: it is kept as two deadlines, one
// on the wall clock and one on the boot clock (which counts on through
// suspend and cannot be set), and the time left is worked out from them.
// Within one boot the boot clock decides; after a reboot (a new boot id)
// the wall-clock deadline does.
//
//     Now now = Now::read(read_boot_id(), offset);
//     Timer t = Timer::make(now);
//     t.toggle(now);                 // start
//     ... t.tick(Now::read(...));    // once per pass
//     t.clock_text(now);             // "24:59"
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orvell_platform/error.h"

namespace velmar_pomodoro::timer {

enum class Phase : std::uint8_t { Focus = 0, ShortBreak = 1, LongBreak = 2 };
enum class Status : std::uint8_t { Ready = 0, Running = 1, Paused = 2, Done = 3 };

const char* label(Phase phase);          // "Focus", "Short break", "Long break"
const char* status_name(Status status);  // "Ready", "Running", "Paused", "Done"

// One reading of the clocks.
struct Now {
    std::int64_t wall = 0;    // Unix seconds; 0 before the epoch
    std::int64_t boot = 0;    // CLOCK_BOOTTIME seconds; 0 if unreadable
    std::int64_t offset = 0;  // seconds added to wall for local time
    std::string boot_id;      // as read, line end included

    static Now read(std::string boot_id, std::int64_t offset);
};

// The whole of /proc/sys/kernel/random/boot_id, untrimmed; empty when it
// cannot be read.
std::string read_boot_id();

// floor((wall + offset) / 86400).
std::int64_t local_day(std::int64_t wall, std::int64_t offset);

struct Timer {
    std::array<std::uint32_t, 3> minutes{25, 5, 15};
    Phase phase = Phase::Focus;
    Status status = Status::Ready;
    std::uint32_t total = 1500;
    std::uint32_t left = 1500;
    std::uint32_t completed = 0;
    std::uint32_t today = 0;
    std::int64_t day = 0;
    std::int64_t wall = 0;
    std::int64_t boot = 0;
    std::string boot_id;

    static Timer make(const Now& now);

    std::uint32_t remaining(const Now& now) const;
    bool tick(const Now& now);
    void toggle(const Now& now);
    void adjust(std::size_t index, std::int32_t delta);
    void reset_to(Phase phase);
    std::string clock_text(const Now& now) const;

    std::string to_json() const;
    // Nothing when the text is not a valid state: every field comes from
    // the text, none from now.
    static std::optional<Timer> from_json(std::string_view text, const Now& now);

    friend bool operator==(const Timer&, const Timer&) = default;
};

// The limit of each duration in minutes: 120 for focus, 60 for a break.
std::uint32_t minutes_limit(std::size_t index);

// timer.json in VELMAR_DATA_DIR, else in the card's velmar-linux/pomodoro
// (under orvell_platform::kCardRoot).
std::filesystem::path state_path();

// Writes timer.json through timer.tmp, fsync, rename and the folder's
// fsync; the system's error otherwise.
orvell_platform::Status save_timer(const std::filesystem::path& path, const Timer& timer);

struct Loaded {
    Timer timer;
    // A file was there and did not read: it has been set aside as
    // "save.invalid" and the timer starts fresh (the window says so).
    bool rejected = false;
    // Where the rejected file went, or why it could not be moved aside (to
    // be logged).
    std::string aside_said;
};

// The timer to start with. An error ends start-up ("cannot read saved
// timer: ..."): a file that is there but cannot be opened or read.
std::expected<Loaded, std::string> load_timer(const std::filesystem::path& path, const Now& now);

}  // namespace velmar_pomodoro::timer
