/*
 * Keeps the system awake for a while after input arrives, by writing timed locks to a wake_lock
 * file. Settings are read once per process, and without a folder holding that file the waits
 * become a plain poll and the lock calls do nothing. With it, a wait goes through epoll, and when
 * a descriptor not marked Plain is ready, a lock for the quiet time is written before the wait
 * returns. Two further settings, the governor hold-over and the idle blank, are parsed from the
 * environment, logged and cached here as well.
 */
#include "orvell_platform_linux/wakelock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "orvell_platform/env.h"
#include "orvell_platform/fd.h"
#include "orvell_platform/files.h"
#include "orvell_platform/number.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace orvell_platform_linux::wakelock {
namespace {

namespace fs = std::filesystem;
namespace number = orvell_platform::number;
namespace text = orvell_platform::text;
using orvell_platform::UniqueFd;

constexpr std::uint64_t kDefaultQuietNs = 5'000'000'000ULL;

// Stops at the maximum instead of wrapping, so a huge time never turns into a short one:
// 18446744073710 ms times 1000000 no longer fits in 64 bits and gives the largest value.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t out;
    if (__builtin_mul_overflow(a, b, &out)) return std::numeric_limits<std::uint64_t>::max();
    return out;
}

// Every character that is not an ASCII letter or digit becomes one "-", so
// the name is safe as one word of the kernel's lock file.
std::string clean_name(std::string_view process_name) {
    std::string_view t = text::trim(process_name);
    std::string out;
    for (std::size_t i = 0; i < t.size();) {
        // The loop has no step of its own: decoding moves i past the whole character. "my app"
        // becomes "my-app", and a name that is empty after trimming becomes "app".
        char32_t c = text::decode_utf8(t, i);
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        out += alnum ? static_cast<char>(c) : '-';
    }
    return out.empty() ? "app" : out;
}

// EPOLLWAKEUP makes the kernel hold the system awake from the event until the next epoll_wait or
// the closing of the epoll descriptor.
std::uint32_t epoll_events(Mark m) { return m == Mark::WakeSource ? (EPOLLIN | EPOLLWAKEUP) : EPOLLIN; }

}  // namespace

std::optional<Config> Config::from_parts(const std::optional<fs::path>& dir, const std::optional<std::string>& quiet_ms,
                                         std::string_view process_name, std::uint32_t pid) {
    if (!dir) return std::nullopt;
    struct stat st {};
    // The lock file must already exist; if it doesn't, locking is off for the whole process.
    if (::stat((*dir / "wake_lock").c_str(), &st) != 0) return std::nullopt;
    Config c;
    c.dir = *dir;
    c.quiet_ns = kDefaultQuietNs;
    if (quiet_ms) {
        auto v = number::parse_unsigned<std::uint64_t>(text::trim(*quiet_ms));
        // Zero or unreadable text keeps the default of five seconds; "200" gives 200000000 ns.
        if (v && *v != 0) c.quiet_ns = saturating_mul(*v, 1'000'000ULL);
    }
    // The process id keeps two running copies of one program from sharing a lock name.
    c.name = "orvell-" + clean_name(process_name) + "-" + std::to_string(pid);
    return c;
}

void Config::awake_for_quiet() const { write_line(dir / "wake_lock", name + " " + std::to_string(quiet_ns)); }

const std::optional<Config>& config() {
    static const std::optional<Config> cell = [] {
        auto comm = orvell_platform::files::read_whole("/proc/self/comm", 4096);
        std::string name = comm ? *comm : std::string();
        return Config::from_parts(orvell_platform::env::path("ORVELL_KERNEL_WAKE_LOCK"),
                                  orvell_platform::env::text("ORVELL_WAKE_QUIET_MS"), name,
                                  static_cast<std::uint32_t>(::getpid()));
    }();
    return cell;
}

void write_line(const fs::path& path, std::string_view line) {
    // Non-blocking so that a lock file that is not the kernel's (a FIFO
    // nobody reads) can never hang a main loop.
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Locking is best effort: a file that can't be opened is skipped silently, and it is never
    // created.
    if (fd < 0) return;
    while (!line.empty()) {
        ssize_t n = ::write(fd, line.data(), line.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        line.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fd);
}

std::vector<int> poll_wait(Marks marks, int timeout_ms) {
    std::vector<pollfd> fds;
    fds.reserve(marks.size());
    for (const auto& [fd, mark] : marks) fds.push_back({fd, POLLIN, 0});
    // A timeout, an error and an interrupting signal all give an empty list.
    int n = ::poll(fds.data(), fds.size(), timeout_ms < 0 ? -1 : timeout_ms);
    std::vector<int> ready;
    if (n <= 0) return ready;
    for (const auto& p : fds) {
        // Any revents bit counts, so a hang-up or an error is reported as ready too. A descriptor
        // listed twice is returned once, as with epoll.
        if (p.revents != 0 && std::find(ready.begin(), ready.end(), p.fd) == ready.end()) ready.push_back(p.fd);
    }
    return ready;
}

std::vector<int> wait_with(const Config* cfg, Marks marks, int timeout_ms) {
    if (!cfg) return poll_wait(marks, timeout_ms);
    UniqueFd ep(::epoll_create1(EPOLL_CLOEXEC));
    if (!ep) return poll_wait(marks, timeout_ms);
    for (const auto& [fd, mark] : marks) {
        epoll_event ev{};
        ev.events = epoll_events(mark);
        ev.data.fd = fd;
        if (::epoll_ctl(ep.get(), EPOLL_CTL_ADD, fd, &ev) != 0) {
            // A list may name a descriptor twice; it is waited on once.
            if (errno == EEXIST) continue;
            // epoll refuses some descriptors that poll accepts, such as regular files, so the
            // whole list goes to poll, and no lock is written for that wait.
            ep.reset();
            return poll_wait(marks, timeout_ms);
        }
    }
    // epoll_wait rejects a count of zero, so an empty list still gets one slot and simply sleeps
    // for the timeout.
    std::vector<epoll_event> events(std::max<std::size_t>(marks.size(), 1));
    int n = ::epoll_wait(ep.get(), events.data(), static_cast<int>(events.size()), timeout_ms < 0 ? -1 : timeout_ms);
    std::vector<int> ready;
    if (n <= 0) return ready;
    bool input = false;
    for (int i = 0; i < n; ++i) {
        const int fd = events[static_cast<std::size_t>(i)].data.fd;
        ready.push_back(fd);
        for (const auto& [mfd, mark] : marks) {
            if (mfd == fd && mark != Mark::Plain) input = true;
        }
    }
    // Must come before the return closes the epoll descriptor: its wake-up hold ends there, and
    // the timed lock has to be in place by then.
    if (input) cfg->awake_for_quiet();
    return ready;
}

std::vector<int> wait(Marks marks, int timeout_ms) {
    const auto& c = config();
    return wait_with(c ? &*c : nullptr, marks, timeout_ms);
}

void take_with(const Config* cfg, std::string_view suffix, std::uint64_t milliseconds) {
    if (!cfg) return;
    const std::uint64_t ns = saturating_mul(milliseconds, 1'000'000ULL);
    // The suffix makes this a lock apart from the quiet one, so neither replaces the other's
    // timeout. A suffix "x" with 1500 ms writes the name, "-x" and 1500000000.
    write_line(cfg->dir / "wake_lock", cfg->name + "-" + std::string(suffix) + " " + std::to_string(ns));
}

void take(std::string_view suffix, std::uint64_t milliseconds) {
    const auto& c = config();
    take_with(c ? &*c : nullptr, suffix, milliseconds);
}

// Returns the time and a line to log, empty when there is nothing to say. Zero means the longest
// hold, not none; a value above the longest is refused, not cut down to it.
std::pair<std::uint64_t, std::string> parse_governor_hold_over(const std::optional<std::string>& value) {
    if (!value) return {kDefaultHoldOverMs, {}};
    auto v = number::parse_unsigned<std::uint64_t>(text::trim(*value));
    if (v && *v == 0) return {kLongestHoldOverMs, {}};
    if (v && *v <= kLongestHoldOverMs) return {*v, {}};
    return {kDefaultHoldOverMs, "orvell-platform-linux: swtcon: ORVELL_GOVERNOR_HOLD_OVER_MS=" + *value +
                                    " is not a hold-over in milliseconds (0 is the session-long hold, and " +
                                    std::to_string(kLongestHoldOverMs) +
                                    " ms is the longest there is); the hold-over stays at " +
                                    std::to_string(kDefaultHoldOverMs) + " ms"};
}

std::pair<std::uint32_t, std::string> parse_idle_blank(const std::optional<std::string>& value) {
    if (!value) return {0, {}};
    auto v = number::parse_unsigned<std::uint64_t>(text::trim(*value));
    // 4294967295 is the largest value taken; 4294967296 would be cut to 0 by the cast below, so it
    // is refused with a message.
    if (!v || *v > std::numeric_limits<std::uint32_t>::max()) {
        return {0, "orvell-platform-linux: swtcon: ORVELL_IDLE_BLANK_MS=" + *value +
                       " is not a number of milliseconds; the idle blank stays at 0"};
    }
    if (*v == 0) {
        return {0,
                "orvell-platform-linux: swtcon: ORVELL_IDLE_BLANK_MS=0: the rails stay up while the panel is "
                "idle, which is what this build ships"};
    }
    return {static_cast<std::uint32_t>(*v),
            "orvell-platform-linux: swtcon: ORVELL_IDLE_BLANK_MS=" + *value + ": the rails go down after " +
                std::to_string(*v) +
                " ms with nothing to drive, and the next message brings them back. This was asked for and is "
                "not the shipped 0."};
}

std::uint64_t governor_hold_over_ms() {
    // Runs once, so the message is logged once and later changes to the environment have no
    // effect.
    static const std::uint64_t cell = [] {
        auto [ms, line] = parse_governor_hold_over(orvell_platform::env::text("ORVELL_GOVERNOR_HOLD_OVER_MS"));
        if (!line.empty()) log::say(line);
        return ms;
    }();
    return cell;
}

std::uint32_t idle_blank_ms() {
    static const std::uint32_t cell = [] {
        auto [ms, line] = parse_idle_blank(orvell_platform::env::text("ORVELL_IDLE_BLANK_MS"));
        if (!line.empty()) log::say(line);
        return ms;
    }();
    return cell;
}

}  // namespace orvell_platform_linux::wakelock
