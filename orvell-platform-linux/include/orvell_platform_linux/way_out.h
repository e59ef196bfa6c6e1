// A program's way out after a stop signal. The signal gives it a few
// seconds; the way out waits for things that, on a busy machine or a sick
// panel, can take far longer (the panel settling, a helper answering, a
// killed child's end). Once the way out has begun, every such wait is cut
// to what is left of one budget, so the whole way out fits the stop.
//
// begin() may be called from a signal handler: it reads the monotonic
// clock and stores one atomic word.
#pragma once

#include <chrono>
#include <optional>

namespace orvell_platform_linux::way_out {

using Clock = std::chrono::steady_clock;

// The whole way out, with room under the few seconds a stop allows for
// what follows the last bounded wait (closing files, the process's end).
inline constexpr std::chrono::milliseconds kBudget{3000};

// Starts the way out now; the first call counts, later ones keep it.
void begin(std::chrono::milliseconds budget = kBudget) noexcept;
bool begun() noexcept;
// When the way out must be over; none before it began.
std::optional<Clock::time_point> deadline() noexcept;
// The wait as given before the way out began; after, no longer than what
// is left of it (zero once it is spent).
std::chrono::milliseconds bound(std::chrono::milliseconds wait) noexcept;
// Whether the way out is spent (false before it began).
bool spent() noexcept;

// Forgets a way out begun: for a program that starts its work afresh in
// the same process (a second app start, as a test program makes).
void forget() noexcept;
// For tests: forgets a way out begun.
void reset_for_tests() noexcept;

}  // namespace orvell_platform_linux::way_out
