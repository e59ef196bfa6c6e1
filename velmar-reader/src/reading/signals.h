// The reading mode's signal hooks and its two small clocks. The handlers
// set one of three one-byte flags, which the loop reads and clears, and
// write a byte to the wake pipe the loop's wait includes: a signal handled
// on any thread (the toolkit's run with the process's signals open), or
// between the loop's look at the flags and its wait, ends that wait.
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

// Makes the wake pipe, then installs the five handlers (empty mask, no
// flags), logging each refusal; true when all five are in place. The flags,
// the wake bytes and the way out an earlier start in this process left are
// forgotten first.
bool install_signal_handlers();

// The reading end of the wake pipe (readable once a handler ran since the
// last drain), or -1 before the handlers are installed; and its drain.
int signal_wake_fd();
void drain_signal_wake();

// Unblocks the five signals on the calling thread. The handlers' install
// does it (a parent may have left them blocked across the exec), and the
// loop before each wait: a library that blocks every signal around its own
// work and puts back another thread's mask (the testbeds' preload does, when
// the book's thread, which blocks all, and this one race through it) would
// otherwise leave them held for good, and a stop pending unseen.
void open_signals();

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
