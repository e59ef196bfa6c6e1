// The pen pump: the digitiser reports hundreds of records a second while
// writing, so its node is read on a thread of its own ("pen-input") that
// only moves raw records into a bounded shared queue and wakes the main
// loop; decoding stays on the main loop.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"
#include "orvell_platform_linux/input/event.h"

namespace orvell_platform_linux::input::pen_pump {

// More pending records than this and the backlog is thrown away and
// replaced by one SYN_DROPPED.
inline constexpr std::size_t kQueueLimit = 8192;

// A record with the moment it happened (see stamp.h), taken on the pump's
// thread as it reads: the main loop may drain it much later.
struct Stamped {
    RawRecord record;
    Instant at = {};
};

struct Queue {
    std::mutex mutex;
    std::vector<Stamped> records;
};

class Pump {
public:
    // Starts the thread on the pen node, which the pump takes over. On
    // failure every descriptor is closed, the pen node's included.
    static orvell_platform::Result<Pump> open(orvell_platform::UniqueFd pen_fd);

    Pump(Pump&&) noexcept = default;
    Pump& operator=(Pump&&) = delete;
    Pump(const Pump&) = delete;
    Pump& operator=(const Pump&) = delete;
    // Stops and joins the thread; returns promptly even while it waits.
    ~Pump();

    // Everything queued since the last drain, in arrival order; never blocks.
    std::vector<Stamped> drain();

    // The main loop waits on this (Plain): readable while records wait.
    int wake_fd() const { return wake_rx_.get(); }

private:
    Pump() = default;

    std::shared_ptr<Queue> queue_;
    orvell_platform::UniqueFd wake_rx_;
    orvell_platform::UniqueFd stop_tx_;
    std::thread thread_;
};

}  // namespace orvell_platform_linux::input::pen_pump
