// A recorded game for the kill tests: resumed from the card (paused), the
// Pause control pressed to play on, then pieces moved, turned and dropped,
// each lock saved as the app's pass saves it. The child runs it over the
// file on the card; the test runs it in memory for the texts the card may
// hold.
#pragma once

#include <chrono>
#include <cstdint>

#include "app/play.h"

namespace blocks_replay {

inline velmar_blocks::Clocks still_clocks() {
    // Time stands still: no fall, no slept wall clock; only the record plays.
    return {[] { return std::chrono::steady_clock::time_point{std::chrono::hours(1)}; },
            [] { return std::int64_t{1'700'000'000'000}; }, [] { return std::uint64_t{1}; }};
}

inline velmar_blocks::blockslayout::Layout screen() { return *velmar_blocks::blockslayout::layout(1264, 1680); }

// Step 0 resumes; step i > 0 shifts the piece (i % 5) - 2 columns, turns it
// i % 4 times and drops it. Each step ends with the pass's save check.
inline void step(velmar_blocks::Play& play, int i) {
    using velmar_blocks::Command;
    using velmar_blocks::blockslayout::CapKind;
    const auto cap = [&](CapKind k) {
        return velmar_blocks::Queued{Command::Press, static_cast<std::int32_t>(*play.control_of(k))};
    };
    if (i == 0) {
        play.run({cap(CapKind::Pause)});
    } else {
        const int shift = i % 5 - 2;
        for (int s = 0; s < (shift < 0 ? -shift : shift); ++s)
            play.run({cap(shift < 0 ? CapKind::Left : CapKind::Right)});
        for (int t = 0; t < i % 4; ++t) play.run({cap(CapKind::TurnRight)});
        play.drop();
    }
    play.tick();
}

}  // namespace blocks_replay
