// The marker's notice: on a tablet whose marker reports its own battery,
// attaching the marker to the magnetic holder shows its charge for a few
// seconds. The holder is a hall sensor reporting a pen-inserted switch; the
// charge comes from the marker's power-supply folders. The watcher decides
// when the notice starts and ends, keeps the last level across restarts in
// a small file, keeps the device awake while the notice is up and tells the
// loop how soon to ask again. Drawing the notice is the loop's.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orvell_platform/fd.h"

namespace velmar_launcher::modules::pen_notice {

inline constexpr const char* kSensor = "/dev/input/by-path/platform-gpio-hall-sensors-event";
inline constexpr const char* kHolderBattery = "/sys/class/power_supply/nfc-marker-battery";
inline constexpr const char* kTouchBattery = "/sys/class/power_supply/elants-marker-battery";

enum class Phase : std::uint8_t { Idle, Waiting, Showing };
enum class Charging : std::uint8_t { Unknown, No, Yes };

struct Reading {
    int level = 0;  // 0 to 100
    Charging charging = Charging::Unknown;
    bool operator==(const Reading&) const = default;
};

// One poll's answer: the notice to show, and the longest the loop may wait
// before the next poll.
struct PenNoticeView {
    std::optional<Reading> notice;
    std::optional<std::chrono::milliseconds> wait;
    bool operator==(const PenNoticeView&) const = default;
};

// Where the watcher looks; the session always uses the board's own places.
struct Paths {
    std::filesystem::path sensor = kSensor;
    std::filesystem::path holder = kHolderBattery;
    std::filesystem::path touch = kTouchBattery;
};

// A battery folder's file read whole and trimmed; empty when unreadable.
std::string read_battery(const std::filesystem::path& folder, std::string_view name);
std::string read_nfc(std::string_view name);
std::string read_elants(std::string_view name);

// An optional sign and decimal digits, nothing else, within 32 bits.
std::optional<std::int32_t> parse_capacity(std::string_view text);

class PenNotice {
public:
    using Clock = std::chrono::steady_clock;

    // Disabled: silent for the session. Enabled: the sensor opened (a
    // failure said once, and the watcher stays silent) and the last level
    // taken back from the level file.
    static PenNotice open(bool enabled, std::optional<std::filesystem::path> level_file, const Paths& paths = {});

    PenNoticeView poll(Clock::time_point now);

    // The sensor's descriptor for the loop's wait; -1 without one.
    int fd() const noexcept { return sensor_.get(); }
    Phase phase() const noexcept { return phase_; }
    std::optional<int> level() const { return level_known_ ? std::optional<int>(level_) : std::nullopt; }

private:
    // The switch's last word in what the sensor had: attached, taken off,
    // or none.
    std::optional<bool> drain();
    std::optional<Reading> read_holder() const;
    std::optional<Reading> read_touch() const;
    void keep_level(int level);

    Paths paths_;
    orvell_platform::UniqueFd sensor_;
    std::optional<std::filesystem::path> level_file_;
    Phase phase_ = Phase::Idle;
    std::optional<Clock::time_point> deadline_;
    bool level_known_ = false;
    int level_ = 0;
    int shown_level_ = 0;
    Charging shown_charging_ = Charging::Unknown;
};

}  // namespace velmar_launcher::modules::pen_notice
