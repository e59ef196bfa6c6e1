/*
 * Turns queued updates into panel drive frames with two threads. The generator writes each phase
 * of an update into the next slot of a ring, and the vsync thread pans to those slots in order,
 * one per frame. They meet in Shared through wrapping phase counters: generated, next_to_show and
 * settled, the count at which the last complete update ends. Late or failed pans are charged to a
 * missed-frame budget; overrunning it blanks the panel and ends both threads for good. To reuse a
 * healthy runtime, quiesce must come before restart.
 */
#include "swtcon/runtime.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>

#include "log_format.h"
#include "orvell_platform/error.h"

namespace swtcon {

using orvell_platform::ErrorKind;
using orvell_platform::fail;

using Clock = std::chrono::steady_clock;
using detail::log_at;
using logging::Level;

namespace {

constexpr std::string_view kTarget = "swtcon::runtime";
constexpr std::size_t kShownBytes = std::size_t(kPanelRows) * kPanelCols;

std::uint64_t micros_between(Clock::time_point from, Clock::time_point to) {
    // Returning 0 here keeps a negative difference from becoming a huge unsigned number.
    if (to <= from) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(to - from).count());
}

// Signed distance a - b of two phase counters, correct across wrap-around.
std::int32_t diff(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b); }

#if defined(__SIZEOF_INT128__)
using u128 = unsigned __int128;
#else
// The devices' 32-bit compiler has no 128-bit integer: the matrix below is
// kept in two 64-bit halves with the few operations its transpose needs.
struct u128 {
    // The low half comes first, in the fields and in the two-argument constructor; both_halves and
    // the masks rely on the plain 64-bit constructor leaving the high half 0.
    std::uint64_t lo = 0, hi = 0;
    constexpr u128() = default;
    constexpr u128(std::uint64_t v) : lo(v) {}
    constexpr u128(std::uint64_t l, std::uint64_t h) : lo(l), hi(h) {}
    friend constexpr u128 operator^(u128 a, u128 b) { return {a.lo ^ b.lo, a.hi ^ b.hi}; }
    friend constexpr u128 operator&(u128 a, u128 b) { return {a.lo & b.lo, a.hi & b.hi}; }
    friend constexpr u128 operator|(u128 a, u128 b) { return {a.lo | b.lo, a.hi | b.hi}; }
    constexpr u128& operator^=(u128 b) { return *this = *this ^ b; }
    constexpr u128& operator|=(u128 b) { return *this = *this | b; }
    friend constexpr u128 operator<<(u128 a, unsigned n) {
        // Zero needs its own case: the last line would shift a 64-bit half by 64, which is
        // undefined.
        if (n == 0) return a;
        if (n >= 128) return {};
        if (n >= 64) return {0, a.lo << (n - 64)};
        return {a.lo << n, (a.hi << n) | (a.lo >> (64 - n))};
    }
    friend constexpr u128 operator>>(u128 a, unsigned n) {
        if (n == 0) return a;
        if (n >= 128) return {};
        if (n >= 64) return {a.hi >> (n - 64), 0};
        return {(a.lo >> n) | (a.hi << (64 - n)), a.hi >> n};
    }
    explicit constexpr operator std::uint16_t() const { return static_cast<std::uint16_t>(lo); }
};
#endif

constexpr u128 both_halves(std::uint64_t v) { return (u128(v) << 64) | v; }

// Transposes an 8 x 8 matrix of 2-bit elements, row r in bits 16r to 16r+15
// and element c of a row in bits 2c and 2c+1: three exchanges of ever
// smaller blocks (4 x 4, 2 x 2, single elements).
inline u128 transpose_2bit_8x8(u128 x) {
    const u128 m1 = u128(0xFF00FF00FF00FF00ull);
    const u128 m2 = both_halves(0x00000000F0F0F0F0ull);
    const u128 m3 = both_halves(0x0000CCCC0000CCCCull);
    // An element at row r, column c trades places with the one at row r + 4, column c - 4, which
    // lies 4 * 16 - 4 * 2 = 56 bits higher. t holds the differences of such pairs, and xoring it
    // into both positions swaps them. The mask picks columns 4 to 7 of rows 0 to 3, so each pair
    // is handled once.
    u128 t = ((x >> 56) ^ x) & m1;
    x ^= t ^ (t << 56);
    // The same exchange for 2 x 2 blocks, whose partners lie 2 * 16 - 2 * 2 = 28 bits apart.
    t = ((x >> 28) ^ x) & m2;
    x ^= t ^ (t << 28);
    // Single elements now, 16 - 2 = 14 bits apart.
    t = ((x >> 14) ^ x) & m3;
    x ^= t ^ (t << 14);
    return x;
}

}  // namespace

RuntimeHooks RuntimeHooks::system() {
    RuntimeHooks h;
    // Applies to the calling thread and returns the error number itself, 0 on success, without
    // going through errno.
    h.set_fifo = [](std::uint32_t priority, std::string_view) -> int {
        sched_param p{};
        p.sched_priority = static_cast<int>(priority);
        return pthread_setschedparam(pthread_self(), SCHED_FIFO, &p);
    };
    // std::thread reports a failed creation by throwing; here it becomes an error result, so
    // callers can fall back or shut down in order.
    h.spawn = [](const std::string& name, std::function<void()> body) -> orvell_platform::Result<std::thread> {
        try {
            // The kernel keeps 15 bytes of a thread's name.
            return std::thread([kernel_name = name.substr(0, 15), body = std::move(body)] {
                pthread_setname_np(pthread_self(), kernel_name.c_str());
                body();
            });
        } catch (const std::system_error& e) {
            return fail(ErrorKind::Other, std::string(e.what()));
        }
    };
    h.now = [] { return Clock::now(); };
    // May return before the deadline without a signal, so callers test their condition again in a
    // loop.
    h.wait_until = [](std::unique_lock<std::mutex>& lock, std::condition_variable& signal, Clock::time_point deadline) {
        signal.wait_until(lock, deadline);
    };
    return h;
}

// Judges one pan by its timing. A pan normally blocks until a frame boundary; one that returns
// within 1 ms, though the next boundary was at least 1 ms away, did not wait and is early. With a
// tick of 10000 us, a pan issued 3000 us after the last flip that takes 200 us is early, while one
// issued after 9500 us that takes 400 us is on time. The tick must be at least 1000, which start()
// enforces, or the subtraction would wrap.
PanJudgement judge_pan(bool ok, std::uint64_t pan_us, std::optional<std::uint64_t> since_prev_us, bool structural,
                       std::uint32_t tick_us) {
    PanJudgement j;
    if (!ok) {
        j.misses = 1;
        return j;
    }
    const std::uint64_t tick = tick_us;
    j.early = pan_us < 1000 && (!since_prev_us || *since_prev_us % tick <= tick - 1000);
    if (!structural && since_prev_us) {
        // Rounds the time between flips to whole ticks and takes off the expected one: with a tick
        // of 10000 us, 14900 us gives 0 and 20100 us gives 1 neutral frame. The first branch also
        // keeps short times from wrapping below zero in the second.
        const std::uint64_t b = *since_prev_us + pan_us;
        j.neutral = b < tick + tick / 2 ? 0 : (b + tick / 2) / tick - 1;
    }
    j.waited = !j.early;
    // Structural pans carry no phase and cost nothing. An early pan loses its own phase on top of
    // the neutral frames before it.
    if (structural)
        j.misses = 0;
    else if (j.early)
        j.misses = static_cast<std::uint32_t>(j.neutral + 1);
    else
        j.misses = static_cast<std::uint32_t>(j.neutral);
    return j;
}

// The state behind a Runtime handle. Each thread holds its own shared_ptr to it, so the handle can
// be moved while the threads run.
struct Runtime::Shared {
    std::shared_ptr<Scanout> scanout;
    RuntimeConfig config;
    RuntimeHooks hooks;

    mutable std::mutex source_mutex;
    std::shared_ptr<WakeHook> source;

    // Both only grow while the threads run; equal counts mean that the generator has written every
    // submitted update, not that the panel has shown it.
    std::atomic<std::uint64_t> submitted{0};
    std::atomic<std::uint64_t> completed{0};

    mutable std::mutex queue_mutex;
    std::deque<Update> queue;

    std::mutex work_mutex;
    std::condition_variable work_signal;
    std::mutex frame_mutex;
    std::condition_variable frame_signal;

    // The level each pixel will have once everything generated so far is shown, as level * 17. The
    // generator reads the old level from the upper four bits; the initial 0xFF stands for level
    // 15.
    std::vector<std::uint8_t> shown = std::vector<std::uint8_t>(kShownBytes, 0xFF);
    // One byte per slot and row, set where the slot's line holds drive codes. The generator sets
    // marks before it publishes a slot, and the vsync thread clears them once the slot has been
    // replaced on the panel.
    std::vector<std::uint8_t> dirty = std::vector<std::uint8_t>(std::size_t(kNeutralSlot + 1) * kPanelRows, 0);

    // Phase counters start at 1 and map to a slot by remainder with kRingSlots. This is the first
    // phase not yet shown, generated is the last one written, and both may wrap.
    std::atomic<std::uint32_t> next_to_show{1};
    std::atomic<std::uint32_t> generated{0};
    // Equal to generated exactly when no update is partly published, which is how the vsync thread
    // tells the end of the work from a generator that is behind.
    std::atomic<std::uint32_t> settled{0};
    std::atomic<std::uint32_t> blanks{0};
    std::atomic<std::uint32_t> missed{0};
    std::atomic<std::uint32_t> quiesce_dropped{0};

    mutable std::mutex log_mutex;
    std::vector<GenRecord> gen_log;

    mutable std::mutex failure_mutex;
    std::optional<std::string> failure;

    Line row_template{};

    // Starts true, so the first run goes through the unblank.
    std::atomic<bool> rails_off{true};
    std::atomic<bool> idle{true};
    std::atomic<bool> stop_vsync{false};
    std::atomic<bool> stop_generator{false};
    std::atomic<bool> generator_busy{false};
    std::atomic<bool> failed{false};

    // Phases written but not yet shown: 0 at the start (0 - 1 + 1), and 8 once the first eight are
    // ready.
    std::int32_t lead() const { return diff(generated.load(), next_to_show.load()) + 1; }

    void wake_generator() {
        // The waiters' conditions are atomics changed outside this mutex. Taking it here keeps a
        // notification from falling between a waiter's test and its sleep, where it would be lost.
        std::lock_guard lock(work_mutex);
        work_signal.notify_all();
    }
    void wake_vsync() {
        std::lock_guard lock(frame_mutex);
        frame_signal.notify_all();
    }

    void take_priority(std::uint32_t priority, std::string_view role) {
        if (!config.realtime) return;
        const int refused = hooks.set_fifo(priority, role);
        // A refusal is only logged; the thread carries on at its ordinary priority.
        if (refused != 0)
            log_at(Level::Warn, kTarget, "swtcon: SCHED_FIFO {} for the {} thread refused: {}", priority, role,
                   orvell_platform::os_error_text(refused));
    }

    // Adds n to the missed frames; true when that overran the budget.
    bool record_missed(std::uint32_t n, std::string reason) {
        const std::uint32_t total = missed.fetch_add(n) + n;
        log_at(Level::Warn, kTarget, "swtcon: missed frames {} (+{}): {}", total, n, reason);
        // Using up the budget exactly is still allowed: with a budget of 3, the fourth missed
        // frame fails the run.
        if (total <= config.missed_frame_budget) return false;
        {
            std::lock_guard lock(failure_mutex);
            // The first reason is kept, and it is stored before the flag, so whoever sees failed
            // also finds the text.
            if (!failure) failure = std::move(reason);
        }
        failed.store(true);
        return true;
    }

    // The vsync thread's way out after a failure. If the blank is refused, rails_off stays false,
    // so that park() tries once more at shutdown. The generator has to be woken because it may be
    // waiting for room that will no longer appear.
    void blank_after_failure() {
        if (!rails_off.load()) {
            (void)scanout->pan(kNeutralSlot);
            if (auto r = scanout->blank())
                rails_off.store(true);
            else
                log_at(Level::Error, kTarget, "swtcon: blank after a missed frame failed: {}", r.error().text());
        }
        stop_generator.store(true);
        stop_vsync.store(true);
        wake_generator();
    }

    // Called once both threads have been joined, so nothing else pans at the same time. It goes to
    // the neutral slot before the blank and does nothing when the rails are already off.
    void park(std::string_view reason) {
        if (rails_off.load()) return;
        (void)scanout->pan(kNeutralSlot);
        if (auto r = scanout->blank())
            rails_off.store(true);
        else
            log_at(Level::Error, kTarget, "swtcon: blank on {} failed: {}", reason, r.error().text());
    }

    // Puts the neutral template back over every line of the slot that holds
    // drive codes.
    void reset_slot(std::uint32_t slot) {
        std::uint32_t* frame = scanout->slot(slot);
        std::uint8_t* marks = dirty.data() + std::size_t(slot) * kPanelRows;
        for (std::uint32_t r = 0; r < kPanelRows; ++r) {
            // Only marked lines are rewritten, so the cost follows the height of the update and
            // not that of the panel.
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

namespace {

struct PanOutcome {
    std::uint32_t misses = 0;
    std::string reason;
    bool waited = false;
};

}  // namespace

// Loops over runs: wait until enough phases are ready, wake the panel if needed, line up on a
// frame boundary, show phases until the generator has nothing left, then return to the neutral
// slot. Every exit follows either a stop request, where the caller parks the panel, or a failure,
// where this thread blanks it.
void Runtime::Shared::vsync_main() {
    take_priority(config.vsync_priority, "vsync");
    const std::uint32_t tick = config.tick_us;
    const auto now = [this] { return hooks.now(); };
    Clock::time_point last_activity = now();
    // Never cleared while this thread lives: last_activity does not move after a failed blank, so
    // another try would follow at once, again and again.
    bool idle_blank_failed = false;
    // The estimated time of the last frame boundary, empty until a pan in the current run has
    // waited for one.
    std::optional<Clock::time_point> last_flip;

    auto pan_timed = [&](std::uint32_t slot, bool structural) -> PanOutcome {
        const auto t0 = now();
        std::optional<std::uint64_t> since_prev;
        if (last_flip) since_prev = micros_between(*last_flip, t0);
        auto result = scanout->pan(slot);
        const auto t1 = now();
        const std::uint64_t pan_us = micros_between(t0, t1);
        const PanJudgement j = judge_pan(result.has_value(), pan_us, since_prev, structural, tick);
        PanOutcome out;
        out.waited = j.waited && result.has_value();
        if (!result) {
            out.misses = 1;
            out.reason = fmt::format("pan to slot {} failed: {}", slot, result.error().text());
            return out;
        }
        const std::uint64_t b = since_prev ? *since_prev + pan_us : 0;
        // A pan that waited ended on a boundary, so its return time is the new flip. After an
        // early one the estimate moves on by whole ticks: with a tick of 10000 us and 23000 us
        // since the last flip, it moves by 20000.
        if (!j.early)
            last_flip = t1;
        else if (last_flip)
            *last_flip += std::chrono::microseconds((*since_prev / tick) * tick);
        if (structural) return out;
        out.misses = j.misses;
        if (j.early)
            out.reason = fmt::format(
                "pan to slot {} returned in {} us: the frame-done status was already set when it was issued (a "
                "boundary passed with no pan waiting), so the slot was never scanned: 1 phase lost, {} neutral "
                "frame(s) went in",
                slot, pan_us, j.neutral);
        else if (j.neutral > 0)
            out.reason = fmt::format(
                "pan to slot {} came {} us after the previous flip (tick {} us): {} neutral frame(s) went into the "
                "waveform",
                slot, b, tick, j.neutral);
        return out;
    };

    auto ready = [&] {
        if (stop_vsync.load() || failed.load()) return true;
        const std::int32_t l = lead();
        // A run starts with prefetch phases in hand, or with fewer when they already complete an
        // update; a 3-phase update would otherwise never reach a prefetch of 8.
        return l >= 1 && (l >= static_cast<std::int32_t>(config.prefetch) || generated.load() == settled.load());
    };

    for (;;) {
        // Wait for something to show, blanking the panel once it has been
        // idle long enough.
        {
            std::unique_lock lock(frame_mutex);
            while (!ready()) {
                // Without a blank to come there is no deadline, and the thread sleeps until it is
                // signalled.
                const bool bounded = config.idle_blank_ms != 0 && !idle_blank_failed && !rails_off.load();
                if (!bounded) {
                    frame_signal.wait(lock);
                    continue;
                }
                const auto deadline = last_activity + std::chrono::milliseconds(config.idle_blank_ms);
                hooks.wait_until(lock, frame_signal, deadline);
                if (ready() || now() < deadline) continue;
                // The lock is dropped for the slow device call, or the generator would block in
                // wake_vsync. The loop then tests ready() again, as phases may have arrived
                // meanwhile.
                lock.unlock();
                if (auto r = scanout->blank()) {
                    rails_off.store(true);
                    const std::uint32_t n = blanks.fetch_add(1) + 1;
                    log_at(Level::Info, kTarget,
                           "swtcon: idle for {} ms with nothing to drive: panel blanked, rails off (blank {} of this "
                           "run)",
                           config.idle_blank_ms, n);
                } else {
                    log_at(Level::Error, kTarget,
                           "swtcon: the idle blank failed ({}); the rails stay up until the next park or shutdown",
                           r.error().text());
                    idle_blank_failed = true;
                }
                lock.lock();
            }
        }
        if (stop_vsync.load()) return;
        if (failed.load()) {
            blank_after_failure();
            return;
        }

        // Wake the panel.
        if (rails_off.load()) {
            const auto t0 = now();
            std::uint32_t attempts = 0;
            std::string last_error;
            bool woken = false;
            // Five refused attempts together cost one missed frame. Within the budget the outer
            // loop comes straight back here, so a panel that stays dead ends the run by using the
            // budget up.
            while (attempts < 5) {
                ++attempts;
                auto r = scanout->unblank(kNeutralSlot);
                if (r) {
                    woken = true;
                    break;
                }
                last_error = r.error().text();
                log_at(Level::Warn, kTarget, "swtcon: the unblank was refused ({}); attempt {} of 5", last_error,
                       attempts);
            }
            const auto ms = std::min<std::uint64_t>(micros_between(t0, now()) / 1000, UINT32_MAX);
            if (!woken) {
                log_at(Level::Error, kTarget, "swtcon: the panel would not wake in {} ms after {} attempt(s): {}", ms,
                       attempts, last_error);
                if (record_missed(1, fmt::format("unblank failed after {} attempts: {}", attempts, last_error))) {
                    blank_after_failure();
                    return;
                }
                continue;
            }
            rails_off.store(false);
            log_at(Level::Info, kTarget, "swtcon: woke from the blank in {} ms, {} unblank attempt(s), rails up", ms,
                   attempts);
            // The hook is copied under the lock and called without it, so a slow refresh does not
            // hold up set_source.
            std::shared_ptr<WakeHook> hook;
            {
                std::lock_guard lock(source_mutex);
                hook = source;
            }
            if (hook) {
                // A refused refresh costs one missed frame, but the run goes on while the budget
                // lasts.
                if (auto r = hook->refresh(); !r) {
                    if (record_missed(1, fmt::format("the unblank hook refused: {}", r.error().text()))) {
                        blank_after_failure();
                        return;
                    }
                }
            }
        }

        // A run: line up on a frame boundary first.
        idle.store(false);
        last_flip.reset();
        // The first pan may return at once on a frame-done status left from before; the second is
        // issued only then, and has a boundary to wait for.
        if (!pan_timed(kNeutralSlot, true).waited && !pan_timed(kNeutralSlot, true).waited)
            log_at(Level::Warn, kTarget, "swtcon: no structural pan waited for a frame boundary before the message");

        // False until this run has shown a phase, so that the slot before the first one, already
        // cleaned, is left alone.
        bool shown_any = false;
        for (;;) {
            // A stop that arrives while the generator is behind must end the
            // run here, or the wait below would return at once for ever.
            if (failed.load() || stop_vsync.load()) break;
            const std::uint32_t p = next_to_show.load();
            if (diff(generated.load(), p) >= 0) {
                PanOutcome o = pan_timed(p % kRingSlots, false);
                // The pan to p has taken slot p - 1 off the panel, so it can be cleaned now. That
                // has to happen before next_to_show moves, because the move gives the generator
                // room that it may fill at once.
                if (shown_any) reset_slot((p - 1) % kRingSlots);
                next_to_show.store(p + 1);
                wake_generator();
                if (o.misses > 0 && record_missed(o.misses, std::move(o.reason))) {
                    blank_after_failure();
                    return;
                }
                if (stop_vsync.load()) break;
                shown_any = true;
                continue;
            }
            // Everything written has been shown and no update is half done, so the run is over.
            if (generated.load() == settled.load()) break;

            // The generator is behind: give it what is left of the budget.
            const std::uint32_t m = missed.load();
            const std::uint32_t remaining = config.missed_frame_budget > m ? config.missed_frame_budget - m : 0;
            // One frame more than the budget still allows: with a budget of 3 and 1 missed, n is 3
            // and the wait ends 1 ms before the third tick after the last flip. If the generator
            // moves on in time, last_flip is unchanged, so the next pan measures the whole gap and
            // charges the frames lost.
            const std::uint32_t n = remaining + 1;
            const auto base = last_flip ? *last_flip : now();
            const auto deadline =
                base + std::chrono::microseconds(std::uint64_t(n) * tick) - std::chrono::milliseconds(1);
            auto moved_on = [&] {
                return stop_vsync.load() || failed.load() || diff(generated.load(), p) >= 0 ||
                       generated.load() == settled.load();
            };
            std::unique_lock lock(frame_mutex);
            while (!moved_on() && now() < deadline) hooks.wait_until(lock, frame_signal, deadline);
            const bool moved = moved_on();
            if (!moved) {
                lock.unlock();
                // n always overruns the budget, so the result needs no test.
                record_missed(n, fmt::format("generator stalled at phase counter {}: {} neutral frame(s) went into "
                                             "the waveform (budget {})",
                                             p, n, config.missed_frame_budget));
                blank_after_failure();
                return;
            }
        }

        // End of the run.
        if (stop_vsync.load()) return;
        if (failed.load()) {
            blank_after_failure();
            return;
        }
        // Leaves the last phase's slot before cleaning it; while the panel stayed on that slot,
        // the same drive codes would be scanned out again.
        if (!rails_off.load()) (void)pan_timed(kNeutralSlot, true);
        if (shown_any) reset_slot((next_to_show.load() - 1) % kRingSlots);
        last_flip.reset();
        last_activity = now();
        idle.store(true);
        // The generator may write part of a batch only while idle is set, so it has to look again.
        wake_generator();
    }
}

// Writes n consecutive phases of rows first to last, one phase into each target frame. Lines are
// put together in local memory and copied whole, so everything outside the update's columns gets
// the template. Each step reads eight pixels and writes one word, so the columns must start on a
// multiple of 8 and span whole groups of eight. n is at most 8, and offset + n must not pass 8.
void write_phase_rows(const Update& u, const std::uint8_t* shown, const Line& row_template, std::uint32_t row_base,
                      std::uint32_t first, std::uint32_t last, std::uint32_t* const* targets,
                      const std::uint16_t* group, std::uint32_t offset, std::uint32_t n) {
    Line lines[8];
    for (std::uint32_t r = first; r <= last; ++r) {
        for (std::uint32_t k = 0; k < n; ++k) lines[k] = row_template;
        const std::uint8_t* old_levels = shown + std::size_t(r) * kPanelCols;
        const std::uint8_t* new_levels = u.image.data() + std::size_t(r - u.row_first) * u.stride;
        for (std::uint32_t c0 = u.col_first; c0 <= u.col_last; c0 += 8) {
            // Eight pixels' eight-phase words, pixel i as row 7 - i, so the
            // transposed rows come out with the lowest column in bits 15-14.
            u128 x = 0;
            for (unsigned i = 0; i < 8; ++i) {
                // Old levels sit in the upper four bits of shown, new ones in the lower four bits
                // of the image. Going from level 15 to level 0 picks entry 16 * 15 + 0 = 240.
                const unsigned from = old_levels[c0 + i] >> 4;
                const unsigned to = new_levels[c0 - u.col_first + i] & 15u;
                x |= u128(group[16 * from + to]) << (16 * (7 - i));
            }
            x = transpose_2bit_8x8(x);
            // After the transpose, bits 16k to 16k + 15 hold phase k of the group for all eight
            // pixels. With offset 5 and n = 3, phases 5 to 7 go to targets 0 to 2. The OR works
            // because the template was built with v = 0.
            const std::uint32_t word = kFirstDataWord + c0 / 8;
            for (std::uint32_t k = 0; k < n; ++k)
                lines[k][word] = row_template[word] | static_cast<std::uint16_t>(x >> (16 * (offset + k)));
        }
        for (std::uint32_t k = 0; k < n; ++k)
            std::memcpy(targets[k] + std::size_t(row_base + r) * kWordsPerLine, lines[k].data(), sizeof(Line));
    }
}

void Runtime::Shared::fill_rows(const Update& u, std::uint32_t first, std::uint32_t last, std::uint32_t* const* targets,
                                const std::uint16_t* group, std::uint32_t offset, std::uint32_t n) const {
    write_phase_rows(u, shown.data(), row_template, config.row_base, first, last, targets, group, offset, n);
}

// Splits the rows between this thread and up to three workers, and returns only when all of them
// are written, so the caller may then publish the phases.
void Runtime::Shared::fill(const Update& u, std::uint32_t* const* targets, const std::uint16_t* group,
                           std::uint32_t offset, std::uint32_t n) {
    const std::uint32_t rows = std::uint32_t(u.row_last) - u.row_first + 1;
    const std::uint32_t t = config.generator_threads;
    // With fewer than two rows per thread the split is not used.
    if (t < 2 || rows < 2 * t) {
        fill_rows(u, u.row_first, u.row_last, targets, group, offset, n);
        return;
    }
    // The last part takes the remainder: 10 rows on 4 threads become 2, 2, 2 and 4.
    const std::uint32_t part = rows / t;
    std::vector<std::thread> workers;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> own = {{u.row_first, u.row_first + part - 1}};
    for (std::uint32_t w = 1; w < t; ++w) {
        const std::uint32_t first = u.row_first + w * part;
        const std::uint32_t last = w + 1 == t ? u.row_last : first + part - 1;
        // The worker refers to u and targets, which belong to the caller; the joins below keep
        // them alive long enough.
        auto spawned =
            hooks.spawn(fmt::format("swtcon-gen-worker-{}", w), [this, &u, targets, group, offset, n, first, last] {
                take_priority(config.generator_priority, "generator worker");
                fill_rows(u, first, last, targets, group, offset, n);
            });
        if (spawned) {
            workers.push_back(std::move(*spawned));
        } else {
            // The rows still have to be written: the generator takes them on.
            log_at(Level::Warn, kTarget, "swtcon: spawn generator worker: {}; the generator fills rows {} to {} itself",
                   spawned.error().text(), first, last);
            own.emplace_back(first, last);
        }
    }
    for (auto [first, last] : own) fill_rows(u, first, last, targets, group, offset, n);
    for (auto& w : workers) w.join();
}

// Takes one update at a time and writes its phases in batches, each published by moving generated.
// A stop or a failure makes it return in the middle of an update, leaving completed and shown as
// they were before it.
void Runtime::Shared::generator_main() {
    take_priority(config.generator_priority, "generator");
    for (;;) {
        Update u;
        {
            std::unique_lock lock(work_mutex);
            // queue_mutex is taken here inside work_mutex. submit() releases it before it wakes
            // the generator, so the two are never locked in the opposite order.
            auto has_work = [&] {
                std::lock_guard q(queue_mutex);
                return !queue.empty();
            };
            work_signal.wait(lock, [&] { return stop_generator.load() || has_work(); });
            if (stop_generator.load()) return;
            std::lock_guard q(queue_mutex);
            u = std::move(queue.front());
            queue.pop_front();
            generator_busy.store(true);
        }
        const std::uint32_t phases = u.table->phase_count();
        // A table without phases drives nothing, but the update still sets the shown levels and
        // counts as completed.
        if (phases == 0) {
            settled.store(generated.load());
        } else {
            std::uint32_t done = 0;
            while (done < phases) {
                // A batch stays inside one group of eight phases, because fill works on a single
                // group. 20 phases go out as 8, 8 and 4; after a partial batch of 5, the next one
                // has offset 5 and wants 3.
                const std::uint32_t offset = done % 8;
                const std::uint32_t want = std::min(phases - done, 8 - offset);
                std::uint32_t n = 0;
                {
                    std::unique_lock lock(work_mutex);
                    for (;;) {
                        if (stop_generator.load() || failed.load()) {
                            generator_busy.store(false);
                            return;
                        }
                        const std::int32_t l = lead();
                        // At most 15 phases wait to be shown at any time.
                        const std::int32_t room = 15 - l;
                        if (room >= static_cast<std::int32_t>(want)) {
                            n = want;
                            break;
                        }
                        // Avoids a deadlock. With prefetch 12 and 8 phases ready, room is 7: too
                        // little for a batch of 8, while the vsync thread will not start below 12.
                        // Writing the 7 that fit lets the run begin.
                        if (room > 0 && l < static_cast<std::int32_t>(config.prefetch) && idle.load()) {
                            n = static_cast<std::uint32_t>(room);
                            break;
                        }
                        work_signal.wait(lock);
                    }
                }
                const std::uint32_t g = generated.load();
                std::uint32_t* targets[8];
                for (std::uint32_t i = 0; i < n; ++i) targets[i] = scanout->slot((g + 1 + i) % kRingSlots);

                const auto t0 = Clock::now();
                fill(u, targets, u.table->group(done / 8).data(), offset, n);
                // The marks have to be in place before generated moves, since from then on the
                // vsync thread may show and clean these slots.
                for (std::uint32_t i = 0; i < n; ++i) {
                    std::uint8_t* marks = dirty.data() + std::size_t((g + 1 + i) % kRingSlots) * kPanelRows;
                    std::memset(marks + u.row_first, 1, std::size_t(u.row_last) - u.row_first + 1);
                }
                const auto t1 = Clock::now();

                // settled is stored before generated, so once the vsync thread can see the last
                // phase it can also see that the update is complete.
                if (done + n == phases) {
                    generator_busy.store(false);
                    settled.store(g + n);
                }
                generated.store(g + n);
                wake_vsync();
                {
                    GenRecord rec;
                    rec.phases = n;
                    rec.micros =
                        static_cast<std::uint32_t>(std::min<std::uint64_t>(micros_between(t0, t1), UINT32_MAX));
                    // Taken after publishing, so the vsync thread may already have shown some of
                    // this batch.
                    rec.slots_ahead = lead();
                    std::lock_guard lock(log_mutex);
                    gen_log.push_back(rec);
                }
                done += n;
            }
        }
        generator_busy.store(false);
        // Done as soon as the last phase is written, not shown: the next update follows it in the
        // ring and must start from these levels. The factor 17 repeats the level in both halves of
        // the byte, so level 10 becomes 170 (0xAA) and a shift by 4 gives 10 back.
        for (std::uint32_t r = u.row_first; r <= u.row_last; ++r) {
            std::uint8_t* row = shown.data() + std::size_t(r) * kPanelCols;
            const std::uint8_t* levels = u.image.data() + std::size_t(r - u.row_first) * u.stride;
            for (std::uint32_t c = u.col_first; c <= u.col_last; ++c)
                row[c] = static_cast<std::uint8_t>((levels[c - u.col_first] & 15u) * 17u);
        }
        completed.fetch_add(1);
    }
}

orvell_platform::Result<Runtime> Runtime::start(std::shared_ptr<Scanout> scanout, RuntimeConfig config,
                                                RuntimeHooks hooks) {
    if (config.row_base != 3 && config.row_base != 4)
        return fail(ErrorKind::InvalidInput, fmt::format("row_base must be 3 or 4, got {}", config.row_base));
    // The generator never gets more than 15 phases ahead, so a larger prefetch could not be
    // reached.
    if (config.prefetch < 1 || config.prefetch > 15)
        return fail(ErrorKind::InvalidInput, fmt::format("prefetch must be 1..={}, got {}", 15, config.prefetch));
    if (config.generator_threads < 1 || config.generator_threads > 4)
        return fail(ErrorKind::InvalidInput,
                    fmt::format("generator_threads must be 1..=4, got {}", config.generator_threads));
    if (config.tick_us < 1000)
        return fail(ErrorKind::InvalidInput, fmt::format("tick_us must be at least 1000, got {}", config.tick_us));

    const RuntimeHooks defaults = RuntimeHooks::system();
    // Each hook is filled in on its own, so a caller may replace just one of them.
    if (!hooks.set_fifo) hooks.set_fifo = defaults.set_fifo;
    if (!hooks.spawn) hooks.spawn = defaults.spawn;
    if (!hooks.now) hooks.now = defaults.now;
    if (!hooks.wait_until) hooks.wait_until = defaults.wait_until;

    auto shared = std::make_shared<Shared>();
    shared->scanout = std::move(scanout);
    shared->config = config;
    shared->hooks = std::move(hooks);
    shared->gen_log.reserve(64);
    {
        // The template is line 3 of a blank frame built for the purpose.
        std::vector<std::uint32_t> blank(kFrameWords);
        fill_frame(blank.data(), 0);
        std::memcpy(shared->row_template.data(), blank.data() + 3 * kWordsPerLine, sizeof(Line));
    }
    Runtime rt(std::move(shared));
    // On failure rt is destroyed on return, which joins whatever was started and parks the panel.
    if (auto r = rt.spawn_threads(); !r) return std::unexpected(r.error());
    return rt;
}

orvell_platform::Status Runtime::spawn_threads() {
    // The copy captured by each thread keeps the state alive independently of the handle.
    auto s = shared_;
    auto gen = s->hooks.spawn("swtcon-generator", [s] { s->generator_main(); });
    if (!gen) return std::unexpected(gen.error().with_context("spawn generator"));
    generator_ = std::move(*gen);
    auto vs = s->hooks.spawn("swtcon-vsync", [s] { s->vsync_main(); });
    if (!vs) {
        // Without a vsync thread nothing would ever be shown: take the
        // generator down again so the caller can park and restore.
        stop_and_join();
        return std::unexpected(vs.error().with_context("spawn vsync"));
    }
    vsync_ = std::move(*vs);
    return {};
}

// Sets both flags before waking the threads, so each finds its reason to leave. The vsync thread
// returns without blanking; callers park afterwards. Calling it again with no threads does no
// harm.
void Runtime::stop_and_join() {
    shared_->stop_generator.store(true);
    shared_->stop_vsync.store(true);
    shared_->wake_generator();
    shared_->wake_vsync();
    if (generator_) {
        generator_->join();
        generator_.reset();
    }
    if (vsync_) {
        vsync_->join();
        vsync_.reset();
    }
}

Runtime::Runtime(Runtime&& o) noexcept
    : shared_(std::move(o.shared_)), generator_(std::move(o.generator_)), vsync_(std::move(o.vsync_)) {
    // A moved-from optional still holds a value, here an empty thread. Without the reset, the old
    // handle would count as running and a join on it would throw.
    o.generator_.reset();
    o.vsync_.reset();
}

Runtime& Runtime::operator=(Runtime&& o) noexcept {
    if (this != &o) {
        if (shared_) {
            // The runtime being replaced has to be stopped and parked before its state is let go.
            stop_and_join();
            shared_->park("shutdown");
        }
        shared_ = std::move(o.shared_);
        generator_ = std::move(o.generator_);
        vsync_ = std::move(o.vsync_);
        o.generator_.reset();
        o.vsync_.reset();
    }
    return *this;
}

Runtime::~Runtime() {
    // Null after a move: the new owner does the shutdown.
    if (!shared_) return;
    stop_and_join();
    shared_->park("shutdown");
}

void Runtime::set_source(std::shared_ptr<WakeHook> hook) {
    std::lock_guard lock(shared_->source_mutex);
    shared_->source = std::move(hook);
}

std::optional<std::string> Runtime::failure() const {
    std::lock_guard lock(shared_->failure_mutex);
    return shared_->failure;
}

// Polls until the last phase has left the panel; true only then. The completed count runs ahead of
// the panel, so lead() must be down to 0 as well, and idle shows that the vsync thread is back on
// the neutral slot. After a failure it returns false.
bool Runtime::wait_drained(std::chrono::milliseconds timeout) {
    Shared& s = *shared_;
    const auto deadline = Clock::now() + timeout;
    while (!s.failed.load()) {
        if (s.completed.load() == s.submitted.load() && s.lead() <= 0 && s.idle.load()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A failed run blanks the panel on its way out; give it that long.
    const auto blank_deadline = Clock::now() + std::chrono::seconds(2);
    while (!s.rails_off.load() && Clock::now() < blank_deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
}

// Drains for at most timeout, then stops the threads, drops what is left, and leaves clean slots,
// fresh counters and a parked panel for restart(). Returns whether everything had been shown.
bool Runtime::quiesce(std::chrono::milliseconds timeout) {
    const bool drained = wait_drained(timeout);
    stop_and_join();
    Shared& s = *shared_;
    std::size_t dropped = 0;
    {
        std::lock_guard lock(s.queue_mutex);
        dropped = s.queue.size();
        s.queue.clear();
    }
    if (dropped > 0)
        log_at(Level::Error, kTarget, "swtcon: quiesce dropped {} update(s) that had not been drawn", dropped);
    // An update the generator was writing when it stopped is lost as well.
    const std::uint64_t unfinished = s.submitted.load() - s.completed.load();
    s.quiesce_dropped.store(static_cast<std::uint32_t>(std::min<std::uint64_t>(unfinished, UINT32_MAX)));
    s.completed.store(s.submitted.load());
    // The threads are joined by now, so the marks and slots can be changed without a lock.
    for (std::uint32_t slot = 0; slot < kRingSlots; ++slot) s.reset_slot(slot);
    s.next_to_show.store(1);
    s.generated.store(0);
    s.settled.store(0);
    s.idle.store(true);
    s.generator_busy.store(false);
    s.park("quiesce");
    return drained;
}

// Needs a quiesce first, and refuses for good after a failure, whose text is never cleared. The
// shown levels are kept, and updates submitted while stopped are still queued and get drawn.
orvell_platform::Status Runtime::restart() {
    if (generator_ || vsync_) return fail(ErrorKind::Other, std::string("the runtime is still running"));
    if (auto f = failure()) return fail(ErrorKind::Other, "the last run ended on a missed deadline: " + *f);
    Shared& s = *shared_;
    // Cleared before the threads start, or they would return at once.
    s.stop_generator.store(false);
    s.stop_vsync.store(false);
    s.next_to_show.store(1);
    s.generated.store(0);
    s.settled.store(0);
    s.idle.store(true);
    s.generator_busy.store(false);
    clear_gen_log();
    return spawn_threads();
}

bool Runtime::is_stopped() const noexcept { return !generator_ && !vsync_; }

std::vector<GenRecord> Runtime::gen_log() const {
    std::lock_guard lock(shared_->log_mutex);
    return shared_->gen_log;
}

void Runtime::clear_gen_log() {
    std::lock_guard lock(shared_->log_mutex);
    shared_->gen_log.clear();
}

std::uint32_t Runtime::missed_frames() const noexcept { return shared_->missed.load(); }

void Runtime::submit(Update update) {
    Shared& s = *shared_;
    // Counted before it is queued, so that wait_drained cannot see equal counts while the update
    // is on its way.
    s.submitted.fetch_add(1);
    {
        std::lock_guard lock(s.queue_mutex);
        s.queue.push_back(std::move(update));
    }
    s.wake_generator();
}

std::uint32_t Runtime::last_quiesce_dropped() const noexcept { return shared_->quiesce_dropped.load(); }
std::uint32_t Runtime::blanks() const noexcept { return shared_->blanks.load(); }
bool Runtime::rails_off() const noexcept { return shared_->rails_off.load(); }
bool Runtime::failed() const noexcept { return shared_->failed.load(); }
const RuntimeConfig& Runtime::config() const noexcept { return shared_->config; }

// Declares every pixel to be at level 15. No lock guards these bytes, so call it only while the
// generator is not drawing.
void Runtime::reset_shown_state() { std::fill(shared_->shown.begin(), shared_->shown.end(), std::uint8_t{0xFF}); }

}  // namespace swtcon
