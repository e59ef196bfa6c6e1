// What the runtime's files share: the state its two threads and its
// callers hold in common (Runtime::Shared) and the small helpers they all
// use. runtime_control.cpp starts, stops and answers for the runtime;
// runtime_vsync.cpp is the vsync thread, which shows the generated
// frames on time; runtime_generator.cpp is the generator thread, which
// writes each update's phases into the ring's slots.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log_format.h"
#include "orvell_platform/error.h"
#include "swtcon/runtime.h"

namespace swtcon {

namespace runtime_parts {

using Clock = std::chrono::steady_clock;

inline constexpr std::string_view kTarget = "swtcon::runtime";
inline constexpr std::size_t kShownBytes = std::size_t(kPanelRows) * kPanelCols;

// A later `from` gives 0, because a negative count cast to unsigned would become an enormous
// delay.
inline std::uint64_t micros_between(Clock::time_point from, Clock::time_point to) {
    if (to <= from) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(to - from).count());
}

// Signed distance a - b of two phase counters, correct across wrap-around.
inline std::int32_t diff(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b); }

}  // namespace runtime_parts

// frame_mutex guards no data of its own: what the vsync thread waits for is held in atomics.
// source_mutex and failure_mutex do guard the value declared beside them.
struct Runtime::Shared {
    std::shared_ptr<Scanout> scanout;
    RuntimeConfig config;
    RuntimeHooks hooks;

    mutable std::mutex source_mutex;
    std::shared_ptr<WakeHook> source;

    std::atomic<std::uint64_t> submitted{0};
    std::atomic<std::uint64_t> completed{0};

    mutable std::mutex queue_mutex;
    std::deque<Update> queue;

    std::mutex work_mutex;
    std::condition_variable work_signal;
    std::mutex frame_mutex;
    std::condition_variable frame_signal;

    std::vector<std::uint8_t> shown = std::vector<std::uint8_t>(runtime_parts::kShownBytes, 0xFF);
    // One mark per panel row for each slot up to and including kNeutralSlot, slot after slot: row
    // r of slot s is at s * kPanelRows + r.
    std::vector<std::uint8_t> dirty = std::vector<std::uint8_t>(std::size_t(kNeutralSlot + 1) * kPanelRows, 0);

    // Starts one ahead of generated, so lead() is 0 and nothing counts as ready before a first
    // phase has been written.
    std::atomic<std::uint32_t> next_to_show{1};
    std::atomic<std::uint32_t> generated{0};
    // While generated equals settled, nothing more is on its way: the vsync thread then starts a
    // run shorter than the prefetch, or ends one that has caught up.
    std::atomic<std::uint32_t> settled{0};
    std::atomic<std::uint32_t> blanks{0};
    std::atomic<std::uint32_t> missed{0};
    std::atomic<std::uint32_t> quiesce_dropped{0};

    mutable std::mutex log_mutex;
    std::vector<GenRecord> gen_log;

    mutable std::mutex failure_mutex;
    std::optional<std::string> failure;

    Line row_template{};

    // Starts true so that the first run goes through the unblank. The blanking code below sets it
    // only when the blank was accepted, so after a refusal it still says the rails are up.
    std::atomic<bool> rails_off{true};
    std::atomic<bool> idle{true};
    std::atomic<bool> stop_vsync{false};
    std::atomic<bool> stop_generator{false};
    std::atomic<bool> generator_busy{false};
    std::atomic<bool> failed{false};

    // Frames ready but not yet shown, counting both ends: generated 5 and next_to_show 3 give 5 -
    // 3 + 1 = 3, for the counters 3, 4 and 5.
    std::int32_t lead() const { return runtime_parts::diff(generated.load(), next_to_show.load()) + 1; }

    void wake_generator() {
        std::lock_guard lock(work_mutex);
        work_signal.notify_all();
    }
    // The vsync thread tests its condition with frame_mutex held, so a notify under the same lock
    // cannot fall between that test and the wait. Change the atomics first, then call this.
    void wake_vsync() {
        std::lock_guard lock(frame_mutex);
        frame_signal.notify_all();
    }

    void take_priority(std::uint32_t priority, std::string_view role) {
        if (!config.realtime) return;
        const int refused = hooks.set_fifo(priority, role);
        if (refused != 0)
            detail::log_at(logging::Level::Warn, runtime_parts::kTarget,
                           "swtcon: SCHED_FIFO {} for the {} thread refused: {}", priority, role,
                           orvell_platform::os_error_text(refused));
    }

    // Adds n to the missed frames; true when that overran the budget.
    bool record_missed(std::uint32_t n, std::string reason) {
        // fetch_add returns the old value, hence the + n. With a budget of 3, a total of 3 is
        // still accepted and 4 fails the run.
        const std::uint32_t total = missed.fetch_add(n) + n;
        detail::log_at(logging::Level::Warn, runtime_parts::kTarget, "swtcon: missed frames {} (+{}): {}", total, n,
                       reason);
        if (total <= config.missed_frame_budget) return false;
        {
            // The first reason is kept, and it is stored before failed is raised, so a thread that
            // sees failed set finds the cause already there.
            std::lock_guard lock(failure_mutex);
            if (!failure) failure = std::move(reason);
        }
        failed.store(true);
        return true;
    }

    // Runs on the vsync thread, which returns from vsync_main right afterwards; so only the
    // generator needs waking here.
    void blank_after_failure() {
        if (!rails_off.load()) {
            (void)scanout->pan(kNeutralSlot);
            if (auto r = scanout->blank())
                rails_off.store(true);
            else
                detail::log_at(logging::Level::Error, runtime_parts::kTarget,
                               "swtcon: blank after a missed frame failed: {}", r.error().text());
        }
        stop_generator.store(true);
        stop_vsync.store(true);
        wake_generator();
    }

    // The result of the neutral pan is ignored so that the blank is tried in any case.
    void park(std::string_view reason) {
        if (rails_off.load()) return;
        (void)scanout->pan(kNeutralSlot);
        if (auto r = scanout->blank())
            rails_off.store(true);
        else
            detail::log_at(logging::Level::Error, runtime_parts::kTarget, "swtcon: blank on {} failed: {}", reason,
                           r.error().text());
    }

    // Puts the neutral template back over every line of the slot that holds
    // drive codes.
    void reset_slot(std::uint32_t slot) {
        // Call this once the panel has moved off the slot, or a frame still being scanned would
        // lose its drive codes.
        std::uint32_t* frame = scanout->slot(slot);
        std::uint8_t* marks = dirty.data() + std::size_t(slot) * kPanelRows;
        for (std::uint32_t r = 0; r < kPanelRows; ++r) {
            if (!marks[r]) continue;
            std::memcpy(frame + std::size_t(config.row_base + r) * kWordsPerLine, row_template.data(), sizeof(Line));
            marks[r] = 0;
        }
    }

    void vsync_main();
    void generator_main();
    void fill_rows(const Update& u, std::uint32_t first, std::uint32_t last, std::uint32_t* const* targets,
                   const std::uint16_t* group, std::uint32_t offset, std::uint32_t n) const;
    void fill(const Update& u, std::uint32_t* const* targets, const std::uint16_t* group, std::uint32_t offset,
              std::uint32_t n);
};

}  // namespace swtcon
