// The time side of a sleep: the real-time clock's wake alarm armed around a
// suspend, the boot clock (the time asleep included), and what one sleep
// came to.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "orvell_platform/error.h"
#include "orvell_platform/profile.h"

namespace velmar_launcher::machinery {

inline constexpr const char* kRtcFolder = "/sys/class/rtc/rtc0";

// What one sleep came to, once the device is awake again (or was never
// put to sleep: a cable on the Paper Pure, the power key or a stop while
// the face waited on the charger, a cancelled retry).
struct Woke {
    // The kernel was asked to suspend and the system reported success.
    bool slept = false;
    // The device woke because the timer that counted was due (a sleep-off
    // request's interval, or the power daemon's deadline).
    bool power_off_due = false;
    friend bool operator==(const Woke&, const Woke&) = default;
};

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

// A clock counter file's text ("since_epoch", "wakealarm"): an unsigned
// 64-bit decimal, trimmed; empty reads 0 where may_be_empty.
orvell_platform::Result<std::uint64_t> parse_rtc_counter(std::string_view text, bool may_be_empty);

// Whole seconds since boot, the time asleep included.
orvell_platform::Result<std::uint64_t> boot_clock();

}  // namespace velmar_launcher::machinery
