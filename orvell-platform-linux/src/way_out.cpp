/*
 * Holds one process-wide deadline for shutting down and shortens waits to fit it. Until it is set,
 * waits pass through unchanged and nothing counts as spent.
 */
#include "orvell_platform_linux/way_out.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace orvell_platform_linux::way_out {

namespace {

// The deadline in the clock's ticks since its epoch; 0 before the way out.
std::atomic<std::int64_t> g_deadline{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

}  // namespace

void begin(std::chrono::milliseconds budget) noexcept {
    const std::int64_t at = (Clock::now() + budget).time_since_epoch().count();
    std::int64_t none = 0;
    // Only the first call sets the deadline; later ones can't extend it. A tick count of 0 is
    // stored as 1, since 0 means unset.
    g_deadline.compare_exchange_strong(none, at == 0 ? 1 : at, std::memory_order_seq_cst);
}

bool begun() noexcept { return g_deadline.load(std::memory_order_seq_cst) != 0; }

std::optional<Clock::time_point> deadline() noexcept {
    const std::int64_t at = g_deadline.load(std::memory_order_seq_cst);
    if (at == 0) return std::nullopt;
    return Clock::time_point(Clock::duration(at));
}

std::chrono::milliseconds bound(std::chrono::milliseconds wait) noexcept {
    const auto until = deadline();
    if (!until) return wait;
    // Rounds up, so 0.4 ms left gives a 1 ms wait rather than a busy loop of zero waits.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
    return std::clamp(left, std::chrono::milliseconds(0), std::max(wait, std::chrono::milliseconds(0)));
}

bool spent() noexcept {
    const auto until = deadline();
    return until && Clock::now() >= *until;
}

void forget() noexcept { g_deadline.store(0, std::memory_order_seq_cst); }

void reset_for_tests() noexcept { forget(); }

}  // namespace orvell_platform_linux::way_out
