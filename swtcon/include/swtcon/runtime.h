// The real-time heart of the timing controller: the generator thread turns
// queued updates into drive frames, one waveform phase per frame, in a ring
// of 16 framebuffer slots; the vsync thread pans the LCD controller from slot
// to slot, one slot per scanned frame, accounts for every frame that came
// late, blanks the panel when a run fails or when nothing has been driven for
// a while, and wakes it again when work comes. Slot 16 holds the neutral
// frame and is shown whenever nothing is being driven.
//
// Phases are numbered from 1 for the life of a run; phase p is written into
// ring slot p mod 16.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "orvell_platform/error.h"
#include "swtcon/fb.h"
#include "swtcon/waveform.h"

namespace swtcon {

struct RuntimeConfig {
    // Put the vsync thread, the generator and its workers on SCHED_FIFO.
    bool realtime = true;
    std::uint32_t vsync_priority = 98;
    std::uint32_t generator_priority = 49;
    // Frame line of panel row 0: 3 or 4.
    std::uint32_t row_base = 4;
    // A run fails when more neutral frames than this went into waveforms.
    std::uint32_t missed_frame_budget = 16;
    // Phases written ahead before a run may start: 1 to 15.
    std::uint32_t prefetch = 8;
    // Threads that fill one chunk: the generator and up to three workers.
    std::uint32_t generator_threads = 2;
    // Scan period of one frame; at least 1000.
    std::uint32_t tick_us = 11761;
    // Blank the panel after this long with nothing to drive; 0 never.
    std::uint32_t idle_blank_ms = 0;
};

// One chunk the generator wrote.
struct GenRecord {
    std::uint32_t phases = 0;
    std::uint32_t micros = 0;      // saturating
    std::int32_t slots_ahead = 0;  // phases written and not yet shown, after the chunk
};

// Called by the vsync thread after every wake of the panel.
class WakeHook {
public:
    virtual ~WakeHook() = default;
    virtual orvell_platform::Status refresh() = 0;
};

// One update: the grey level (low 4 bits) every pixel of a panel rectangle
// must reach, and the table to drive it with. The columns cover whole groups
// of eight: col_first is a multiple of 8, col_last one less than one.
struct Update {
    std::vector<std::uint8_t> image;  // row by row, stride bytes a row
    std::uint16_t row_first = 0, row_last = 0;
    std::uint16_t col_first = 0, col_last = 0;
    std::uint32_t stride = 0;
    std::shared_ptr<const Lut> table;
};

// How the runtime reaches the scheduler, starts its threads and tells the
// time of the panel. The defaults are the system's; a test replaces them to
// refuse real-time priority or thread creation, to watch which threads are
// started, or to run the vsync thread on a simulated panel's own clock.
struct RuntimeHooks {
    using TimePoint = std::chrono::steady_clock::time_point;
    // Put the calling thread on SCHED_FIFO at the priority: 0, or an errno
    // value when refused.
    std::function<int(std::uint32_t priority, std::string_view role)> set_fifo;
    // Start a thread with the given name; an error text when it cannot be
    // started.
    std::function<orvell_platform::Result<std::thread>(const std::string& name, std::function<void()> body)> spawn;
    // The clock the vsync thread times its pans, the frame deadlines and the
    // idle blank by: the steady clock.
    std::function<TimePoint()> now;
    // One timed wait of the vsync thread on its signal, with the lock held:
    // returns when signalled, when the deadline (of `now`'s clock) has
    // passed, or spuriously; the caller looks again.
    std::function<void(std::unique_lock<std::mutex>& lock, std::condition_variable& signal, TimePoint deadline)>
        wait_until;

    static RuntimeHooks system();
};

// How long a pan took and what it cost, judged from its timing alone (the
// accounting of the vsync thread, kept apart so it can be checked exactly).
struct PanJudgement {
    bool early = false;         // returned before any frame boundary: the slot was never scanned
    bool waited = false;        // a successful pan that waited for a boundary
    std::uint64_t neutral = 0;  // whole frames that passed with nothing new panned
    std::uint32_t misses = 0;
};
// ok: the pan succeeded; pan_us: how long it blocked; since_prev_us: time
// from the last flip to the pan's start, none without a last flip.
PanJudgement judge_pan(bool ok, std::uint64_t pan_us, std::optional<std::uint64_t> since_prev_us, bool structural,
                       std::uint32_t tick_us);

// The generator's inner step: for panel rows first to last of the update,
// writes phases offset to offset + n - 1 of one table group (256 entries)
// into n frames, each pixel driven from its level in `shown` (one byte a
// panel pixel, level x 17) to its level in the update. Every written line is
// the row template with the drive codes of the update's columns.
void write_phase_rows(const Update& update, const std::uint8_t* shown, const Line& row_template, std::uint32_t row_base,
                      std::uint32_t first_row, std::uint32_t last_row, std::uint32_t* const* frames,
                      const std::uint16_t* group, std::uint32_t offset, std::uint32_t n);

class Runtime {
public:
    // Checks the configuration, builds the shared state and starts the
    // generator ("swtcon-generator") and vsync ("swtcon-vsync") threads.
    // A configuration outside its limits or a thread that cannot be started
    // is an error; nothing is left running then.
    static orvell_platform::Result<Runtime> start(std::shared_ptr<Scanout> scanout, RuntimeConfig config,
                                                  RuntimeHooks hooks = RuntimeHooks::system());

    Runtime(Runtime&&) noexcept;
    Runtime& operator=(Runtime&&) noexcept;
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    // Stops both threads and parks the panel; queued updates are dropped.
    ~Runtime();

    void set_source(std::shared_ptr<WakeHook> hook);
    // The reason of the first budget overrun, once there was one.
    std::optional<std::string> failure() const;
    // True once every submitted update is generated and shown and the vsync
    // thread is between runs; false when the time-out passed first or the
    // runtime failed.
    bool wait_drained(std::chrono::milliseconds timeout);
    // Waits for the drain, stops both threads, drops what is still queued,
    // resets the ring and parks the panel. Answers whether it drained.
    bool quiesce(std::chrono::milliseconds timeout);
    // Starts the threads again after a quiesce. Refused while running and
    // for good once a run failed.
    orvell_platform::Status restart();
    bool is_stopped() const noexcept;
    std::vector<GenRecord> gen_log() const;
    void clear_gen_log();
    std::uint32_t missed_frames() const noexcept;
    // Queues an update and wakes the generator; never blocks on the panel.
    void submit(Update update);

    // Updates the last quiesce dropped without drawing them (0 when it
    // drained).
    std::uint32_t last_quiesce_dropped() const noexcept;
    // Idle blanks so far.
    std::uint32_t blanks() const noexcept;
    bool rails_off() const noexcept;
    bool failed() const noexcept;
    // Marks the whole panel as white (after an initialisation pass); only
    // while stopped.
    void reset_shown_state();
    const RuntimeConfig& config() const noexcept;

    struct Shared;

private:
    explicit Runtime(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    orvell_platform::Status spawn_threads();
    void stop_and_join();

    std::shared_ptr<Shared> shared_;
    std::optional<std::thread> generator_;
    std::optional<std::thread> vsync_;
};

}  // namespace swtcon
