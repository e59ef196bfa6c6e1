// The interface of a panel back end that the display owner (and the
// session's own framebuffer) drive: the software timing controller, the
// vendor panel bridge, or the in-memory panel of the test owner.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <utility>

#include "orvell_platform/error.h"

namespace velmar_ui::display {

// A rectangle of the shared surface, in panel pixels.
struct Region {
    std::uint32_t top = 0;
    std::uint32_t left = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const Region&, const Region&) = default;
};

// Held through a single-threaded shared pointer by the owner and the
// session's framebuffer at once; every call comes from one thread.
class PanelSink {
public:
    virtual ~PanelSink() = default;

    // Drives the region of the shared surface with the waveform and update
    // mode as asked. The marker is never 0. An error of kind TimedOut means
    // the panel failed (the owner stops); any other kind refuses this update.
    virtual orvell_platform::Result<std::uint32_t> update(Region region, std::uint32_t waveform,
                                                          std::uint32_t mode) = 0;
    // True when every submitted update is on the glass, false when the
    // time-out passed first (zero only polls). An error: the panel failed.
    virtual orvell_platform::Result<bool> wait_done(std::chrono::milliseconds timeout) = 0;
    // The back end no longer drives the panel (parked for sleep or hand-over).
    virtual bool is_parked() = 0;
    // A drive is about to come: get the clock up.
    virtual void raise() = 0;
    // (raised, released); raised > released means a clock hold is out.
    virtual std::pair<std::uint32_t, std::uint32_t> hold_counts() = 0;
    // Gives the hold back when it is due; true when it ended.
    virtual bool release_if_due(std::chrono::steady_clock::time_point now) = 0;
    // Copies the picture the panel shows (width x height x 2 bytes).
    virtual void snapshot(std::span<std::uint8_t> buffer) = 0;
};

}  // namespace velmar_ui::display
