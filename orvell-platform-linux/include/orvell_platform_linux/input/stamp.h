// When an evdev record happened: the kernel's own stamp of it, on the
// monotonic clock, where that can be trusted, else the moment it was read.
//
// A node is asked for monotonic stamps when it is opened (EVIOCSCLOCKID);
// without that the kernel stamps records on the wall clock, which jumps
// when the time is set. What a node gives is taken only when it lies on
// the monotonic clock (no later than the read, at most kStampTrust before
// it): a node that refused the clock, an emulated one that replays the
// times of a recording, a wall-clock stamp all fall back to the read time.
// Stamps of one node never go back in time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "orvell_platform_linux/input/event.h"

namespace orvell_platform_linux::input {

// Older than this before the read, a stamp is not believed.
inline constexpr std::chrono::seconds kStampTrust{10};

// Asks the node for stamps on the monotonic clock; whether it agreed.
bool ask_monotonic_stamps(int fd);

// The moment of a record stamped `seconds`.`microseconds`, read at `read`;
// `last` is the node's previous stamp (updated).
Instant stamp_of(std::int64_t seconds, std::int64_t microseconds, Instant read, std::optional<Instant>& last);

}  // namespace orvell_platform_linux::input
