// The reading mode's signal hooks and its two small clocks. The handlers
// only set one of three one-byte flags; the loop reads and clears them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace velmar_reader::app {

// SIGTERM, SIGINT and SIGHUP: stop; SIGUSR1: park; SIGUSR2: wake.
void on_stop(int signal);
void on_park(int signal);
void on_wake(int signal);

// Installs the five handlers (empty mask, no flags), logging each refusal;
// true when all five are in place.
bool install_signal_handlers();

// Whether the flag was set, clearing it.
bool take_stop();
bool take_park();
bool take_wake();

// Wall-clock seconds since the epoch; none at or before it.
std::optional<std::uint64_t> started_now();
std::optional<std::uint64_t> seconds_since_epoch(std::chrono::system_clock::time_point now);

// "{} ms from the daemon's write", or "no daemon write to measure from"
// without a time or with one in the future.
std::string since_the_write(std::optional<std::chrono::system_clock::time_point> write,
                            std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace velmar_reader::app
