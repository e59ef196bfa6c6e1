#include "modules/power_requests.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "orvell_platform/env.h"
#include "orvell_platform/files.h"
#include "orvell_platform/number.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/input.h"
#include "velmar_launcher/power.h"

namespace velmar_launcher::remarkable::power_requests {

namespace fs = std::filesystem;
using orvell_platform::Error;
using orvell_platform::Result;
using orvell_platform::Status;
using orvell_platform::UniqueFd;
using orvell_platform::number::parse_unsigned;
using orvell_platform::text::trim;

namespace {

Result<std::string> read_text(const fs::path& p) {
    auto text = orvell_platform::files::read_whole(p, 4096);
    if (!text) return std::unexpected(text.error());
    return std::string(trim(*text));
}

Result<std::uint64_t> read_counter(const fs::path& p, bool may_be_empty) {
    auto text = read_text(p);
    if (!text) return std::unexpected(text.error());
    return parse_rtc_counter(*text, may_be_empty);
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

// "1" to "86400" in plain decimal digits, written as a number is written:
// no leading zero, so that only one text stands for each request.
std::optional<std::uint32_t> wake_seconds(std::string_view digits) {
    if (digits.empty() || digits.size() > 5 || digits.front() == '0') return std::nullopt;
    std::uint32_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (v < 1 || v > kLongestWake) return std::nullopt;
    return v;
}

// One datagram, or none once nothing is left. A datagram longer than the
// buffer is reported with its whole length (MSG_TRUNC), so a long one is
// never read as its first bytes.
std::optional<std::pair<std::string, Sender>> receive(int fd) {
    char buf[kRequestBytes];
    Sender from;
    from.length = sizeof from.address;
    const ssize_t n = ::recvfrom(fd, buf, sizeof buf, MSG_DONTWAIT | MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&from.address), &from.length);
    if (n < 0) return std::nullopt;
    // A truncated datagram is kept as a text no request has (the buffer
    // with one byte more), so it is refused like any other wrong text.
    const std::size_t kept = std::min(static_cast<std::size_t>(n), sizeof buf);
    std::string text(buf, kept);
    if (static_cast<std::size_t>(n) > sizeof buf) text.push_back('\0');
    return std::make_pair(std::move(text), from);
}

}  // namespace

Result<std::uint64_t> parse_rtc_counter(std::string_view text, bool may_be_empty) {
    text = trim(text);
    if (text.empty() && may_be_empty) return 0;
    auto n = parse_unsigned<std::uint64_t>(text);
    if (!n) return orvell_platform::fail(Error::invalid_data("Invalid RTC counter"));
    return *n;
}

// ---- the request socket ----

std::optional<Request> parse_request(std::string_view bytes) {
    Request r;
    std::string text(bytes);
    if (text.starts_with("sleep-off ")) {
        text = "sleep " + text.substr(10);
        r.power_off_after = true;
    }
    if (text == "off" && !r.power_off_after) {
        r.kind = Pending::PowerOff;
        return r;
    }
    if (text == "sleep" && !r.power_off_after) return r;
    if (!text.starts_with("sleep ")) return std::nullopt;
    r.seconds = wake_seconds(std::string_view(text).substr(6));
    if (!r.seconds) return std::nullopt;
    return r;
}

bool Sender::has_path() const {
    return length > static_cast<socklen_t>(offsetof(sockaddr_un, sun_path)) && address.sun_path[0] != '\0';
}

Result<PowerRequests> PowerRequests::listen(const fs::path& root, SteadyNow now) {
    const fs::path path = root / "run/power.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    if (name.size() >= sizeof address.sun_path) return orvell_platform::fail_errno(ENAMETOOLONG);
    std::memcpy(address.sun_path, name.data(), name.size());
    const auto* to = reinterpret_cast<const sockaddr*>(&address);

    // What is at the path, looked at without following a link: a socket of
    // ours that answers is another session's; anything else (a link, a
    // folder, a pipe, a dead or foreign socket) is taken away.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid()) {
            UniqueFd probe(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
            if (!probe) return orvell_platform::fail_errno(errno);
            if (::connect(probe.get(), to, sizeof address) == 0)
                return orvell_platform::fail(Error(orvell_platform::ErrorKind::AlreadyExists,
                                                   "Power request listener already active", EADDRINUSE));
        }
        std::error_code ec;
        fs::remove_all(path, ec);
        if (ec) return orvell_platform::fail_errno(ec.value());
    } else if (errno != ENOENT) {
        return orvell_platform::fail_errno(errno);
    }

    UniqueFd bound(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!bound) return orvell_platform::fail_errno(errno);
    // The socket is born 0600: a request powers the tablet off, and with a
    // wider umask another user could connect between bind and chmod.
    const mode_t old_mask = ::umask(0177);
    const int rc = ::bind(bound.get(), to, sizeof address);
    const int bind_errno = errno;
    ::umask(old_mask);
    if (rc != 0) return orvell_platform::fail_errno(bind_errno);
    if (::chmod(path.c_str(), 0600) != 0) {
        const int e = errno;
        ::unlink(path.c_str());
        return orvell_platform::fail_errno(e);
    }
    PowerRequests listener(path, std::move(bound), now ? std::move(now) : SteadyNow(steady_now));
    // Nothing can have arrived yet; drained all the same, unanswered work
    // is never left for the first poll.
    while (auto got = receive(listener.fd())) send_reply(listener.fd(), got->second, "error");
    return listener;
}

PowerRequests& PowerRequests::operator=(PowerRequests&& o) noexcept {
    if (this != &o) {
        close();
        path_ = std::move(o.path_);
        socket_ = std::move(o.socket_);
        now_ = std::move(o.now_);
        pending_ = std::move(o.pending_);
    }
    return *this;
}

PowerRequests::~PowerRequests() { close(); }

void PowerRequests::close() {
    if (!socket_) return;
    answer(false);
    std::error_code ec;
    fs::remove(path_, ec);
    socket_.reset();
}

void PowerRequests::send_reply(int fd, const Sender& sender, std::string_view text) {
    if (fd < 0 || !sender.has_path()) return;
    (void)::sendto(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                   reinterpret_cast<const sockaddr*>(&sender.address), sender.length);
}

Pending PowerRequests::poll() {
    if (pending_ && now_() - pending_->received > kRequestLife) answer(false);
    for (int i = 0; i < kDatagramsPerPoll && socket_; ++i) {
        auto got = receive(socket_.get());
        if (!got) break;
        const auto& [text, from] = *got;
        const auto request = parse_request(text);
        if (!request || pending_) {
            send_reply(socket_.get(), from, "error");
            continue;
        }
        if (!from.has_path()) continue;  // no answer could reach it
        pending_ = PendingRequest{*request, now_(), from};
    }
    return pending_ ? pending_->request.kind : Pending::None;
}

void PowerRequests::answer(bool success) {
    if (!pending_) return;
    const Sender to = pending_->sender;
    pending_.reset();
    send_reply(socket_.get(), to, success ? "ok" : "error");
}

int PowerRequests::deadline_ms() const {
    if (!pending_) return -1;
    const auto end = pending_->received + kRequestLife;
    const auto now = now_();
    if (now >= end) return 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
    return static_cast<int>(std::min<long long>(left, INT32_MAX));
}

bool PowerRequests::await_power_off(orvell_platform_linux::input::Input& input) {
    const auto start = now_();
    for (;;) {
        const Pending p = poll();
        if (p == Pending::PowerOff) return true;
        if (p == Pending::Sleep) answer(false);
        if (!input.poll().empty()) return false;
        const auto spent = now_() - start;
        if (spent >= kRequestLife) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kRequestLife - spent).count();
        const int wait = static_cast<int>(std::clamp<long long>(left, 1, 1000));
        const int fds[1] = {socket_.get()};
        input.wait(std::span<const int>(fds, socket_ ? 1 : 0), wait);
    }
}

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
    return deadline_left(*text, *pid, minutes, *now);
}

std::optional<std::uint64_t> deadline_left(std::string_view record, std::uint32_t pid, std::uint64_t minutes,
                                           std::uint64_t now) {
    std::istringstream in{std::string(record)};
    std::vector<std::string> fields;
    for (std::string f; fields.size() <= 3 && in >> f;) fields.push_back(f);
    if (fields.size() != 3) return std::nullopt;
    auto field_pid = parse_unsigned<std::uint64_t>(fields[0]);
    auto deadline = parse_unsigned<std::uint64_t>(fields[1]);
    auto field_minutes = parse_unsigned<std::uint64_t>(fields[2]);
    if (!field_pid || !deadline || !field_minutes) return std::nullopt;
    if (*field_pid != pid || *field_minutes != minutes || *deadline == 0) return std::nullopt;
    const std::uint64_t left = *deadline > now ? *deadline - now : 0;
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
