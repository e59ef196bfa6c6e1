/*
 * Sets a one-time wake-up through the RTC's since_epoch and wakealarm files and takes it back
 * later. Arming checks its input, reads the clock and any earlier alarm, writes its own and reads
 * it back; the WakeAlarm it returns owns that alarm until it is disarmed or destroyed. An armed
 * value of 0 means the object owns nothing, and moving, disarming and destruction all rely on
 * this. boot_clock() stands apart and reads a different clock from the RTC.
 */
#include "machinery/wake_alarm.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <iostream>
#include <string>
#include <utility>

#include "machinery/sys_files.h"
#include "orvell_platform/number.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace velmar_launcher::machinery {

namespace fs = std::filesystem;
using orvell_platform::Error;
using orvell_platform::Result;
using orvell_platform::Status;

namespace {

Result<std::uint64_t> read_counter(const fs::path& p, bool may_be_empty) {
    auto text = read_trimmed(p);
    if (!text) return std::unexpected(text.error());
    return parse_rtc_counter(*text, may_be_empty);
}

// Clears the alarm first, because the kernel refuses a new one while another is set. The earlier
// alarm returns only if it exists and is still ahead of the given time.
Status put_back(const fs::path& wakealarm, std::uint64_t previous, std::uint64_t now) {
    if (auto r = write_attr(wakealarm, "0"); !r) return r;
    if (previous != 0 && now < previous) return write_attr(wakealarm, std::to_string(previous) + "\n");
    return {};
}

}  // namespace

Result<std::uint64_t> parse_rtc_counter(std::string_view text, bool may_be_empty) {
    text = orvell_platform::text::trim(text);
    // An empty alarm file means no alarm and reads as 0; an empty clock file is an error.
    if (text.empty() && may_be_empty) return 0;
    auto n = orvell_platform::number::parse_unsigned<std::uint64_t>(text);
    if (!n) return orvell_platform::fail(Error::invalid_data("Invalid RTC counter"));
    return *n;
}

WakeAlarm::WakeAlarm(WakeAlarm&& o) noexcept
    : previous(o.previous), armed(std::exchange(o.armed, 0)), folder(std::move(o.folder)) {}

WakeAlarm& WakeAlarm::operator=(WakeAlarm&& o) noexcept {
    if (this != &o) {
        // The alarm held so far is disarmed before its fields are overwritten, or nothing would
        // remember to clear it.
        if (armed != 0) {
            if (auto r = disarm_wake_alarm(*this); !r)
                orvell_platform_linux::log::say("slate-session: wake alarm cleanup failed: " + r.error().text());
        }
        previous = o.previous;
        armed = std::exchange(o.armed, 0);
        folder = std::move(o.folder);
    }
    return *this;
}

// A destructor cannot return an error, so a failed cleanup is only logged.
WakeAlarm::~WakeAlarm() {
    if (armed == 0) return;
    if (auto r = disarm_wake_alarm(*this); !r)
        orvell_platform_linux::log::say("slate-session: wake alarm cleanup failed: " + r.error().text());
}

Result<WakeAlarm> arm_wake_alarm(std::uint32_t seconds) {
    return arm_wake_alarm_in(kRtcFolder, seconds, orvell_platform::current());
}

Result<WakeAlarm> arm_wake_alarm_in(const fs::path& folder, std::uint32_t seconds,
                                    const orvell_platform::DeviceProfile* profile) {
    if (!orvell_platform::capabilities_of(profile).pen)
        return orvell_platform::fail(Error::unsupported("Unexpected RTC device"));
    if (seconds < 1 || seconds > 86400) return orvell_platform::fail(Error::invalid_input("Invalid wake interval"));
    auto now = read_counter(folder / "since_epoch", false);
    if (!now) return std::unexpected(now.error());
    // Compared this way round because the sum itself could wrap: with 60 seconds, any clock
    // reading above the maximum minus 60 is refused.
    if (*now > UINT64_MAX - seconds) return orvell_platform::fail(Error::invalid_data("RTC counter overflow"));
    const std::uint64_t target = *now + seconds;
    const fs::path wakealarm = folder / "wakealarm";
    auto previous = read_counter(wakealarm, true);
    if (!previous) return std::unexpected(previous.error());
    // An earlier wake-up already set is enough.
    if (*previous != 0 && *now < *previous && *previous <= target) return WakeAlarm(*previous, 0, folder);

    if (auto r = write_attr(wakealarm, "0"); !r) return std::unexpected(r.error());
    // From here on the old alarm is already cleared, so each failure tries to restore it. The
    // outcome of that is dropped so the caller sees the first error.
    auto failed = [&](Error e) -> Result<WakeAlarm> {
        (void)put_back(wakealarm, *previous, *now);
        return std::unexpected(std::move(e));
    };
    if (auto r = write_attr(wakealarm, std::to_string(target) + "\n"); !r) return failed(r.error());
    // A write can succeed without the clock taking the value, so only a matching read counts as
    // armed.
    auto back = read_counter(wakealarm, true);
    if (!back) return failed(back.error());
    if (*back != target) return failed(Error::other("Wake alarm verification failed"));
    return WakeAlarm(*previous, target, folder);
}

Status disarm_wake_alarm(WakeAlarm& alarm) {
    if (alarm.armed == 0) return {};
    const fs::path wakealarm = alarm.folder / "wakealarm";
    auto current = read_counter(wakealarm, true);
    if (!current) return std::unexpected(current.error());
    // A reading of 0 means the alarm has fired or been cleared, and the earlier alarm may still
    // need restoring, so only a different non-zero value stops here.
    if (*current != 0 && *current != alarm.armed) {
        alarm.armed = 0;  // another program's alarm since: leave it
        return {};
    }
    // Given up before the writes, so the destructor does not repeat them if one fails. A failed
    // read above leaves armed set, and the destructor then tries once more.
    alarm.armed = 0;
    if (auto r = write_attr(wakealarm, "0"); !r) return r;
    if (alarm.previous != 0) {
        // The clock is read afresh, since the earlier alarm may have passed while this one was
        // armed.
        auto now = read_counter(alarm.folder / "since_epoch", false);
        if (!now) return std::unexpected(now.error());
        if (*now < alarm.previous) return write_attr(wakealarm, std::to_string(alarm.previous) + "\n");
    }
    return {};
}

Result<std::uint64_t> boot_clock() {
    // CLOCK_BOOTTIME also counts time spent suspended, so a deadline in these seconds keeps
    // running down while the device sleeps.
    timespec ts{};
    if (::clock_gettime(CLOCK_BOOTTIME, &ts) != 0) return orvell_platform::fail_errno(errno);
    if (ts.tv_sec < 0) return orvell_platform::fail(Error::other("Invalid boot clock"));
    return static_cast<std::uint64_t>(ts.tv_sec);
}

}  // namespace velmar_launcher::machinery
