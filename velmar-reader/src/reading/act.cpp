/*
 * Both ways of making an Instant split a monotonic time into whole seconds and the nanoseconds
 * left over, the form its member-by-member comparison relies on.
 */
#include "reading/act.h"

#include <time.h>

namespace velmar_reader::app {

Instant Instant::now() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Instant{static_cast<std::int64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec)};
}

Instant Instant::of(std::chrono::steady_clock::time_point t) noexcept {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    // For example, 1,500,000,000 ns since the epoch becomes 1 second and 500,000,000 nanoseconds.
    return Instant{static_cast<std::int64_t>(ns / 1'000'000'000), static_cast<std::uint32_t>(ns % 1'000'000'000)};
}

}  // namespace velmar_reader::app
