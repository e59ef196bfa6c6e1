// The time side of the session's power requests: the real-time clock's wake
// alarm around a suspend, the boot clock (sleep included), the power
// daemon's power-off deadline, and the small records that tell the boot
// scripts how the last start went (boot count, "session up", settle time).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "orvell_platform/error.h"
#include "orvell_platform/profile.h"

namespace velmar_launcher::remarkable::power_requests {

inline constexpr const char* kRtcFolder = "/sys/class/rtc/rtc0";

// An armed wake alarm. Ending one that still holds the session's alarm
// disarms it and logs "wake alarm cleanup failed: {}" when that fails.
class WakeAlarm {
public:
    WakeAlarm() = default;
    WakeAlarm(std::uint64_t previous, std::uint64_t armed, std::filesystem::path folder)
        : previous(previous), armed(armed), folder(std::move(folder)) {}
    WakeAlarm(WakeAlarm&& o) noexcept;
    WakeAlarm& operator=(WakeAlarm&& o) noexcept;
    WakeAlarm(const WakeAlarm&) = delete;
    WakeAlarm& operator=(const WakeAlarm&) = delete;
    ~WakeAlarm();

    std::uint64_t previous = 0;  // the alarm found before arming; 0 for none
    std::uint64_t armed = 0;     // what this record wrote; 0 when it kept an earlier one
    std::filesystem::path folder;
};

// Arms the clock to wake the device in `seconds` (1 to 86400); an earlier
// alarm already set is kept and nothing is written (armed 0).
orvell_platform::Result<WakeAlarm> arm_wake_alarm(std::uint32_t seconds);
// The same on a given clock folder and device.
orvell_platform::Result<WakeAlarm> arm_wake_alarm_in(const std::filesystem::path& folder, std::uint32_t seconds,
                                                     const orvell_platform::DeviceProfile* profile);
// Clears the session's alarm (when the clock still holds it) and puts back
// an earlier one that still lies ahead; another program's alarm stays.
orvell_platform::Status disarm_wake_alarm(WakeAlarm& alarm);

// Whole seconds since boot, the time asleep included.
orvell_platform::Result<std::uint64_t> boot_clock();

// Seconds until the power daemon's power-off deadline, or none (no timer,
// no daemon, no valid deadline file).
std::optional<std::uint64_t> powerd_deadline(const std::filesystem::path& root);

// The process number that root's "run/powerd.pid" names when that process
// runs root's "bin/velmar-powerd".
std::optional<std::uint32_t> running_powerd(const std::filesystem::path& root);

// "preferences/boot-count": 0 when absent or not a number.
std::uint32_t read_boot_count(const std::filesystem::path& root);
orvell_platform::Status clear_boot_count(const std::filesystem::path& root);
// Writes the wall clock's seconds to "preferences/session-up".
orvell_platform::Status mark_session_live(const std::filesystem::path& root);
// ORVELL_SESSION_SETTLE_SECONDS, else 120 seconds.
std::chrono::seconds settle_time();

}  // namespace velmar_launcher::remarkable::power_requests
