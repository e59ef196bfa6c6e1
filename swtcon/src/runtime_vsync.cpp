// The vsync thread: it waits for generated frames, wakes the panel, lines
// up on a frame boundary, pans to each slot in turn and judges every pan's
// timing, blanking the panel once it has been idle long enough and after a
// run that missed more frames than the budget allows.
#include <algorithm>
#include <string>

#include "runtime_shared.h"

namespace swtcon {

using detail::log_at;
using logging::Level;
using namespace runtime_parts;

// Judges one pan from how long the call blocked and how long after the previous flip it was
// issued. Returning in under 1000 us means it did not wait for a boundary, unless it was issued in
// the last 1000 us before one. With a tick of 10000 us, a pan issued at 12000 us and back in 50 us
// is early; one issued at 9500 us and back in 500 us is on time. tick_us must be at least 1000, or
// tick - 1000 wraps.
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
        const std::uint64_t b = *since_prev_us + pan_us;
        // Rounds to the nearest tick and takes off the one that is expected: with a tick of 10000
        // us, 14999 us gives 0 and 20000 us gives 1. The first branch also keeps the subtraction
        // from wrapping when b is under half a tick.
        j.neutral = b < tick + tick / 2 ? 0 : (b + tick / 2) / tick - 1;
    }
    j.waited = !j.early;
    if (structural)
        j.misses = 0;
    else if (j.early)
        j.misses = static_cast<std::uint32_t>(j.neutral + 1);
    else
        j.misses = static_cast<std::uint32_t>(j.neutral);
    return j;
}

namespace {

struct PanOutcome {
    std::uint32_t misses = 0;
    std::string reason;
    bool waited = false;
};

}  // namespace

// Each turn of the outer loop waits for frames, raises the rails if they are down and shows one
// run; the function returns on a stop or a failure.
void Runtime::Shared::vsync_main() {
    take_priority(config.vsync_priority, "vsync");
    const std::uint32_t tick = config.tick_us;
    const auto now = [this] { return hooks.now(); };
    Clock::time_point last_activity = now();
    bool idle_blank_failed = false;
    // Estimated time of the last frame boundary. It is empty between runs, so a new run is not
    // measured against a flip from before the idle time.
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
        // A pan that waited returns at the flip itself. An early one moves the estimate on by
        // whole ticks, which keeps it on the boundary grid: issued 12000 us after the flip with a
        // tick of 10000 us, it adds 10000.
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

    // A message shorter than the prefetch would not reach that lead, so having all of it generated
    // is enough: with a prefetch of 4, two settled phases start the run.
    auto ready = [&] {
        if (stop_vsync.load() || failed.load()) return true;
        const std::int32_t l = lead();
        return l >= 1 && (l >= static_cast<std::int32_t>(config.prefetch) || generated.load() == settled.load());
    };

    for (;;) {
        // Wait for something to show, blanking the panel once it has been
        // idle long enough.
        {
            std::unique_lock lock(frame_mutex);
            while (!ready()) {
                // After a refused idle blank the wait has no deadline, because the old one has
                // passed and would make this loop spin.
                const bool bounded = config.idle_blank_ms != 0 && !idle_blank_failed && !rails_off.load();
                if (!bounded) {
                    frame_signal.wait(lock);
                    continue;
                }
                const auto deadline = last_activity + std::chrono::milliseconds(config.idle_blank_ms);
                hooks.wait_until(lock, frame_signal, deadline);
                if (ready() || now() < deadline) continue;
                // The lock is dropped for the driver call so that wake_vsync is not held up. The
                // loop tests ready() again after relocking, so a frame announced meanwhile is not
                // overlooked.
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
                // Five refusals cost one miss. Within the budget the outer loop starts over, and
                // the frames still waiting to be shown make ready() true at once.
                if (record_missed(1, fmt::format("unblank failed after {} attempts: {}", attempts, last_error))) {
                    blank_after_failure();
                    return;
                }
                continue;
            }
            // Cleared before the hook runs, so that the hook finds the rails up and a failure
            // there still blanks the panel.
            rails_off.store(false);
            log_at(Level::Info, kTarget, "swtcon: woke from the blank in {} ms, {} unblank attempt(s), rails up", ms,
                   attempts);
            std::shared_ptr<WakeHook> hook;
            {
                std::lock_guard lock(source_mutex);
                // Copied so that refresh runs without the lock, and so that the object stays alive
                // if source is replaced meanwhile.
                hook = source;
            }
            if (hook) {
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
        // The second pan is issued only if the first did not wait, as when a frame-done status was
        // left over from before. A pan that waits gives last_flip its starting value.
        if (!pan_timed(kNeutralSlot, true).waited && !pan_timed(kNeutralSlot, true).waited)
            log_at(Level::Warn, kTarget, "swtcon: no structural pan waited for a frame boundary before the message");

        bool shown_any = false;
        for (;;) {
            // A stop that arrives while the generator is behind must end the
            // run here, or the wait below would return at once for ever.
            if (failed.load() || stop_vsync.load()) break;
            const std::uint32_t p = next_to_show.load();
            if (diff(generated.load(), p) >= 0) {
                PanOutcome o = pan_timed(p % kRingSlots, false);
                // The order matters: the old slot is cleaned once the pan has moved off it, and
                // next_to_show advances after the cleaning. The first frame of a run skips this,
                // since the end of the previous run cleaned its own last slot.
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
            if (generated.load() == settled.load()) break;

            // The generator is behind: give it what is left of the budget.
            const std::uint32_t m = missed.load();
            const std::uint32_t remaining = config.missed_frame_budget > m ? config.missed_frame_budget - m : 0;
            // One frame more than the budget has left. With a budget of 3, 1 already missed and a
            // tick of 10000 us, n is 3 and the deadline is 29 ms after the last flip. Letting it
            // pass brings the total to 4, so the record_missed call below is bound to overrun and
            // its result needs no test.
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
        // Without this pan the panel would go on scanning the drive codes of the last phase; once
        // it has moved to the neutral slot, that last slot can be cleaned.
        if (!rails_off.load()) (void)pan_timed(kNeutralSlot, true);
        if (shown_any) reset_slot((next_to_show.load() - 1) % kRingSlots);
        last_flip.reset();
        last_activity = now();
        idle.store(true);
        wake_generator();
    }
}

}  // namespace swtcon
