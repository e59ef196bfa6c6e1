// Reading speed: one book's reading record and the small texts made from it.
#pragma once

#include <cstdint>
#include <string>

namespace orvell_records::speed {

// One book's reading record ("{digest}.read").
struct Speed {
    std::uint64_t pages = 0;     // page turns counted in this book
    std::uint64_t seconds = 0;   // reading time counted in this book
    std::uint64_t sessions = 0;  // sittings counted in this book
    bool finished = false;       // read to its end

    // Longest gap between two turns that still counts as reading: a book
    // left open is not being read.
    static constexpr std::uint64_t longest_gap = 300;

    // Counts one page turn after `gap` seconds (at most five minutes count).
    void turned(std::uint64_t gap) noexcept;

    // The empty record is never stored; sittings alone do not make it non-empty.
    bool empty() const noexcept { return pages == 0 && seconds == 0 && !finished; }

    bool operator==(const Speed&) const = default;
};

// A tally of books for the statistics.
struct Roll {
    std::uint64_t total = 0;
    std::uint64_t finished = 0;

    // The finished share in whole percent, rounded down; 0 with no books.
    std::uint64_t finished_percent() const noexcept;
};

// The time-left text for whole minutes: "less than a minute left",
// "1 min left", "{m} mins left", "1 hr left", "{h} hrs 5 mins left", ...
std::string remaining(std::uint64_t minutes);

// A count of tenths with one decimal: 123 gives "12.3".
std::string tenths(std::uint64_t n);

}  // namespace orvell_records::speed
