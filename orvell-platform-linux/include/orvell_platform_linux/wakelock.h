// How every main loop sleeps on its descriptors so that the device may
// suspend while nothing happens, yet stays awake long enough after input to
// react to it.
//
// With the Android-style kernel interface (ORVELL_KERNEL_WAKE_LOCK names
// the directory of the "wake_lock" file), each readiness of an input
// descriptor takes a named kernel wake lock that expires by itself after a
// quiet period, and input descriptors are registered with EPOLLWAKEUP so the
// kernel stays awake from the moment an event is queued until it is
// collected. Without that interface (or without epoll) waiting falls back to
// plain poll and takes no lock.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvell_platform_linux::wakelock {

// How a descriptor given to wait() counts.
enum class Mark : std::uint8_t {
    WakeSource = 0,  // EPOLLIN and EPOLLWAKEUP; readiness takes the quiet-period lock (input nodes)
    Activity = 1,    // EPOLLIN; readiness takes the quiet-period lock
    Plain = 2,       // EPOLLIN; no lock (timers, wake sockets, directory watches)
};

using Marks = std::span<const std::pair<int, Mark>>;

struct Config {
    std::uint64_t quiet_ns = 5'000'000'000ULL;  // the lock lasts this long after each readiness
    std::filesystem::path dir;                  // holds the kernel's "wake_lock" file
    std::string name;                           // "orvell-" + cleaned process name + "-" + pid

    // None without a directory, or when dir/"wake_lock" cannot be examined.
    // quiet_ms is ORVELL_WAKE_QUIET_MS as text: a positive decimal number of
    // milliseconds (blanks around it allowed), anything else keeps 5 s.
    static std::optional<Config> from_parts(const std::optional<std::filesystem::path>& dir,
                                            const std::optional<std::string>& quiet_ms, std::string_view process_name,
                                            std::uint32_t pid);

    // Takes (or extends) the named lock for quiet_ns.
    void awake_for_quiet() const;
};

// The process's configuration, built on first use from /proc/self/comm,
// ORVELL_KERNEL_WAKE_LOCK and ORVELL_WAKE_QUIET_MS; none when wake locks are
// not available.
const std::optional<Config>& config();

// Writes text to an existing file (never creates or truncates it); every
// error is ignored.
void write_line(const std::filesystem::path& path, std::string_view text);

// Waits until any descriptor is readable, or the time-out (milliseconds,
// negative for none) passes. Returns the ready descriptors (empty on
// time-out), each once.
std::vector<int> wait(Marks marks, int timeout_ms);
// The same with a given configuration (nullptr: no wake locks).
std::vector<int> wait_with(const Config* config, Marks marks, int timeout_ms);
// The same without any wake lock, through poll. Errors and hang-ups count
// as ready.
std::vector<int> poll_wait(Marks marks, int timeout_ms);

// Takes a second lock named name + "-" + suffix for the given time (the
// session keeps the device awake while its pen notice shows). Nothing
// without a configuration.
void take(std::string_view suffix, std::uint64_t milliseconds);
void take_with(const Config* config, std::string_view suffix, std::uint64_t milliseconds);

// Panel-driver switches of the session and the boot chooser, each read once
// per process; a set value is reported with one time-stamped line.
inline constexpr std::uint64_t kDefaultHoldOverMs = 2000;
inline constexpr std::uint64_t kLongestHoldOverMs = 86'400'000;
// ORVELL_GOVERNOR_HOLD_OVER_MS: how long the CPU governor stays raised after
// panel work; 0 means the session-long hold (86,400 s).
std::uint64_t governor_hold_over_ms();
// ORVELL_IDLE_BLANK_MS: idle time after which the panel rails go down; 0
// keeps them up.
std::uint32_t idle_blank_ms();

// The parsers behind the two switches, with the line each would print (empty
// when none). value is the variable as text, none when unset or not valid
// text.
std::pair<std::uint64_t, std::string> parse_governor_hold_over(const std::optional<std::string>& value);
std::pair<std::uint32_t, std::string> parse_idle_blank(const std::optional<std::string>& value);

}  // namespace orvell_platform_linux::wakelock
