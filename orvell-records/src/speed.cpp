/*
 * Keeps the tally of pages and reading time, and words the figures drawn from it. Sums saturate
 * instead of wrapping.
 */
#include "orvell_records/speed.h"

#include <algorithm>

#include "orvell_formats/decimal_text.h"
#include "orvell_platform/int128.h"

namespace orvell_records::speed {

void Speed::turned(std::uint64_t gap) noexcept {
    pages = orvell_formats::detail::add_sat(pages, 1);
    // A long pause on one page adds at most longest_gap, so it cannot swamp the pace.
    seconds = orvell_formats::detail::add_sat(seconds, std::min(gap, longest_gap));
}

std::uint64_t Roll::finished_percent() const noexcept {
    if (total == 0) return 0;
    // Computed wide: finished × 100 must not wrap for huge tallies.
    orvell_platform::u128 done = std::min(finished, total);
    // Rounds down, so 199 of 200 gives 99 and 100 means all finished.
    return static_cast<std::uint64_t>(done * 100 / total);
}

// Takes whole minutes: 60 gives "1 hr left", 125 gives "2 hrs 5 mins left".
std::string remaining(std::uint64_t m) {
    if (m == 0) return "less than a minute left";
    if (m < 60) return std::to_string(m) + (m == 1 ? " min left" : " mins left");
    std::uint64_t h = m / 60;
    std::uint64_t r = m % 60;
    std::string out = std::to_string(h) + (h >= 2 ? " hrs" : " hr");
    if (r != 0) out += " " + std::to_string(r) + (r >= 2 ? " mins" : " min");
    return out + " left";
}

// Takes a count of tenths: 25 gives "2.5".
std::string tenths(std::uint64_t n) { return std::to_string(n / 10) + "." + std::to_string(n % 10); }

}  // namespace orvell_records::speed
