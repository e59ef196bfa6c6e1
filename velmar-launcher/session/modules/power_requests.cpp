#include "modules/power_requests.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "orvell_platform/env.h"
#include "orvell_platform/files.h"
#include "orvell_platform/number.h"
#include "orvell_platform/text.h"
#include "velmar_launcher/power.h"

namespace velmar_launcher::remarkable::power_requests {

namespace fs = std::filesystem;
using orvell_platform::Error;
using orvell_platform::Result;
using orvell_platform::Status;
using orvell_platform::number::parse_unsigned;
using orvell_platform::text::trim;

namespace {

Result<std::string> read_text(const fs::path& p) {
    auto text = orvell_platform::files::read_whole(p, 4096);
    if (!text) return std::unexpected(text.error());
    return std::string(trim(*text));
}

// A counter file: an unsigned 64-bit decimal; "wakealarm" may be empty.
Result<std::uint64_t> read_counter(const fs::path& p, bool may_be_empty) {
    auto text = read_text(p);
    if (!text) return std::unexpected(text.error());
    if (text->empty() && may_be_empty) return 0;
    auto n = parse_unsigned<std::uint64_t>(*text);
    if (!n) return orvell_platform::fail(Error::invalid_data("Invalid RTC counter"));
    return *n;
}

// Sysfs attributes take one write of the whole value.
Status write_attr(const fs::path& p, const std::string& text) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC | O_TRUNC);
    if (fd < 0) return orvell_platform::fail_errno(errno);
    const ssize_t n = ::write(fd, text.data(), text.size());
    const int e = errno;
    ::close(fd);
    if (n != static_cast<ssize_t>(text.size())) return orvell_platform::fail_errno(n < 0 ? e : EIO);
    return {};
}

Status put_back(const fs::path& wakealarm, std::uint64_t previous, std::uint64_t now) {
    if (auto r = write_attr(wakealarm, "0"); !r) return r;
    if (previous != 0 && now < previous) return write_attr(wakealarm, std::to_string(previous) + "\n");
    return {};
}

}  // namespace

WakeAlarm::WakeAlarm(WakeAlarm&& o) noexcept
    : previous(o.previous), armed(std::exchange(o.armed, 0)), folder(std::move(o.folder)) {}

WakeAlarm& WakeAlarm::operator=(WakeAlarm&& o) noexcept {
    if (this != &o) {
        if (armed != 0) {
            if (auto r = disarm_wake_alarm(*this); !r) std::cerr << "wake alarm cleanup failed: " << r.error().text() << "\n";
        }
        previous = o.previous;
        armed = std::exchange(o.armed, 0);
        folder = std::move(o.folder);
    }
    return *this;
}

WakeAlarm::~WakeAlarm() {
    if (armed == 0) return;
    if (auto r = disarm_wake_alarm(*this); !r) std::cerr << "wake alarm cleanup failed: " << r.error().text() << "\n";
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
    if (*now > UINT64_MAX - seconds) return orvell_platform::fail(Error::invalid_data("RTC counter overflow"));
    const std::uint64_t target = *now + seconds;
    const fs::path wakealarm = folder / "wakealarm";
    auto previous = read_counter(wakealarm, true);
    if (!previous) return std::unexpected(previous.error());
    // An earlier wake-up already set is enough.
    if (*previous != 0 && *now < *previous && *previous <= target) return WakeAlarm(*previous, 0, folder);

    if (auto r = write_attr(wakealarm, "0"); !r) return std::unexpected(r.error());
    auto failed = [&](Error e) -> Result<WakeAlarm> {
        (void)put_back(wakealarm, *previous, *now);
        return std::unexpected(std::move(e));
    };
    if (auto r = write_attr(wakealarm, std::to_string(target) + "\n"); !r) return failed(r.error());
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
    if (*current != 0 && *current != alarm.armed) {
        alarm.armed = 0;  // another program's alarm since: leave it
        return {};
    }
    alarm.armed = 0;
    if (auto r = write_attr(wakealarm, "0"); !r) return r;
    if (alarm.previous != 0) {
        auto now = read_counter(alarm.folder / "since_epoch", false);
        if (!now) return std::unexpected(now.error());
        if (*now < alarm.previous) return write_attr(wakealarm, std::to_string(alarm.previous) + "\n");
    }
    return {};
}

Result<std::uint64_t> boot_clock() {
    timespec ts{};
    if (::clock_gettime(CLOCK_BOOTTIME, &ts) != 0) return orvell_platform::fail_errno(errno);
    if (ts.tv_sec < 0) return orvell_platform::fail(Error::other("Invalid boot clock"));
    return static_cast<std::uint64_t>(ts.tv_sec);
}

std::optional<std::uint32_t> running_powerd(const fs::path& root) {
    auto text = read_text(root / "run/powerd.pid");
    if (!text) return std::nullopt;
    auto pid = parse_unsigned<std::uint32_t>(*text);
    if (!pid || *pid == 0) return std::nullopt;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(*pid) + "/exe", ec);
    if (ec || exe != root / "bin/velmar-powerd") return std::nullopt;
    return *pid;
}

std::optional<std::uint64_t> powerd_deadline(const fs::path& root) {
    auto conf = orvell_platform::files::read_whole(root / "preferences/power.conf", 1 << 20);
    if (!conf) return std::nullopt;
    const auto settings = velmar_launcher::power::PowerSettings::parse(*conf);
    if (!settings.power_off_minutes || *settings.power_off_minutes == 0) return std::nullopt;
    const std::uint64_t minutes = *settings.power_off_minutes;
    const auto pid = running_powerd(root);
    if (!pid) return std::nullopt;
    auto text = read_text(root / "run/power-sleep.lock.deadline");
    auto now = boot_clock();
    if (!text || !now) return std::nullopt;
    std::istringstream in(*text);
    std::vector<std::string> fields;
    for (std::string f; in >> f;) fields.push_back(f);
    if (fields.size() != 3) return std::nullopt;
    auto field_pid = parse_unsigned<std::uint64_t>(fields[0]);
    auto deadline = parse_unsigned<std::uint64_t>(fields[1]);
    auto field_minutes = parse_unsigned<std::uint64_t>(fields[2]);
    if (!field_pid || !deadline || !field_minutes) return std::nullopt;
    if (*field_pid != *pid || *field_minutes != minutes || *deadline == 0) return std::nullopt;
    const std::uint64_t left = *deadline > *now ? *deadline - *now : 0;
    const std::uint64_t answer = std::max<std::uint64_t>(left, 1);
    if (answer > minutes * 60 || left >= 86401) return std::nullopt;
    return answer;
}

std::uint32_t read_boot_count(const fs::path& root) {
    auto text = read_text(root / "preferences/boot-count");
    if (!text) return 0;
    return parse_unsigned<std::uint32_t>(*text).value_or(0);
}

Status clear_boot_count(const fs::path& root) {
    std::error_code ec;
    fs::remove(root / "preferences/boot-count", ec);
    if (ec) return orvell_platform::fail_errno(ec.value());
    return {};
}

Status mark_session_live(const fs::path& root) {
    const std::time_t now = std::time(nullptr);
    if (now < 0) return orvell_platform::fail(Error::other("the wall clock is before the epoch"));
    if (auto r = orvell_platform::files::make_dirs(root / "preferences"); !r) return r;
    return orvell_platform::files::write_whole(root / "preferences/session-up", std::to_string(now) + "\n");
}

std::chrono::seconds settle_time() {
    auto v = orvell_platform::env::bytes("ORVELL_SESSION_SETTLE_SECONDS");
    if (!v) return std::chrono::seconds(120);
    auto n = parse_unsigned<std::uint64_t>(*v);
    if (!n || *n > static_cast<std::uint64_t>(INT64_MAX)) return std::chrono::seconds(120);
    return std::chrono::seconds(static_cast<std::int64_t>(*n));
}

}  // namespace velmar_launcher::remarkable::power_requests
