// A scan-out standing in for the LCD controller in the tests. A pan blocks
// until the next frame boundary and then shows its slot, the way the real
// controller's pan returns once the frame-done status is set. Every slot that
// a pan brings on screen is looked at as it is first scanned: the drive
// codes of chosen panel pixels, how many pixels are driven, and whether the
// control bits are intact. A pan scripted to return early is never scanned.
//
// By default the panel keeps a simulated frame clock, handed to the runtime
// through hooks(): time moves only when a pan waits for a boundary or when
// the test moves it, so a runtime thread that a loaded machine deschedules
// misses no frame, and the frames counted as missed are exactly the ones
// the test scripts (failed, early and late pans, time the test lets pass).
// On the wall clock a ticker thread marks a boundary every tick instead, for
// measuring the runtime against the real frame period.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "swtcon/fb.h"
#include "swtcon/runtime.h"

namespace swtcon::testing {

enum class PanAction { Normal, Fail, Early, Late };
enum class Timing { Simulated, WallClock };

struct ScannedFrame {
    std::uint32_t slot = 0;
    std::vector<std::uint8_t> codes;  // one per probe pixel
    std::uint32_t driven = 0;         // pixels with a non-zero code
    bool control_ok = true;           // every word's high half as in the blank frame
};

class FakeScanout final : public Scanout {
public:
    explicit FakeScanout(std::uint32_t tick_us, std::uint32_t row_base = 4, Timing timing = Timing::Simulated)
        : tick_(std::chrono::microseconds(tick_us)),
          row_base_(row_base),
          timing_(timing),
          memory_(std::size_t(17) * kFrameWords) {
        for (std::uint32_t n = 0; n < 17; ++n) fill_frame(slot(n), 0);
        std::vector<std::uint32_t> blank(kFrameWords);
        fill_frame(blank.data(), 0);
        blank_control_ = blank;
        if (timing_ == Timing::WallClock) ticker_ = std::thread([this] { tick_loop(); });
    }
    ~FakeScanout() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        boundary_signal_.notify_all();
        if (ticker_.joinable()) ticker_.join();
    }

    // The base hooks with the runtime's clock and timed waits on this
    // panel's simulated frame clock. A simulated wait looks again every
    // millisecond of real time, so time the test lets pass is seen at once.
    // A held panel (hold_pans) lets go when a generator thread ends: nothing
    // more can be generated then, and the runtime stopping it must be able to
    // join its vsync thread. (The runtime keeps this scan-out alive for as
    // long as its threads run.)
    RuntimeHooks hooks(RuntimeHooks base = RuntimeHooks::system()) {
        if (timing_ == Timing::WallClock) return base;
        auto clock = clock_;
        base.now = [clock] { return clock->now(); };
        base.wait_until = [clock](std::unique_lock<std::mutex>& lock, std::condition_variable& signal,
                                  RuntimeHooks::TimePoint deadline) {
            clock->timed_waits.fetch_add(1);
            if (clock->now() < deadline) signal.wait_for(lock, std::chrono::milliseconds(1));
        };
        auto spawn = base.spawn ? base.spawn : RuntimeHooks::system().spawn;
        base.spawn = [this, spawn](const std::string& name, std::function<void()> body) {
            if (name != "swtcon-generator") return spawn(name, std::move(body));
            return spawn(name, [this, body = std::move(body)] {
                body();
                release_pans();
            });
        };
        return base;
    }

    // Lets simulated time pass with no pan waiting, as a stalled thread or
    // an idle panel would.
    void advance(std::chrono::microseconds d) { clock_->advance(d); }
    // Timed waits of the runtime on the simulated clock so far.
    std::uint64_t timed_waits() const { return clock_->timed_waits.load(); }

    // Every pan from now on blocks, before it is scripted or recorded, until
    // release_pans (or until a generator thread ends, see hooks): the
    // runtime can then neither show nor drain anything.
    void hold_pans() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release_pans() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        boundary_signal_.notify_all();
    }

    // Panel pixels (row, column) whose drive codes every scanned frame records.
    void set_probes(std::vector<std::pair<std::uint32_t, std::uint32_t>> probes) {
        std::lock_guard lock(mutex_);
        probes_ = std::move(probes);
    }
    // Decides each pan by its call number (from 0) and slot.
    void set_pan_script(std::function<PanAction(std::uint64_t call, std::uint32_t slot)> script) {
        std::lock_guard lock(mutex_);
        pan_script_ = std::move(script);
    }
    void refuse_unblanks(int n) { unblank_refusals_ = n; }
    void fail_blanks(int n) { blank_failures_ = n; }

    std::size_t frame_bytes() const override { return kFrameBytes; }
    std::uint32_t slot_count() const override { return 17; }
    std::uint32_t* slot(std::uint32_t n) override {
        if (n >= 17) std::abort();
        return memory_.data() + std::size_t(n) * kFrameWords;
    }

    orvell_platform::Status pan(std::uint32_t n) override {
        std::unique_lock lock(mutex_);
        boundary_signal_.wait(lock, [&] { return stop_ || !held_; });
        const std::uint64_t call = pan_calls_++;
        const PanAction action = pan_script_ ? pan_script_(call, n) : PanAction::Normal;
        events_.push_back("pan " + std::to_string(n));
        if (action == PanAction::Fail) return std::unexpected(ioctl_error("FBIOPAN_DISPLAY", 5));
        if (action == PanAction::Early) {
            // The boundary had already passed: the controller takes the
            // offset without a scan of its own, and the call returns at once.
            current_ = n;
            return {};
        }
        const std::uint32_t boundaries = action == PanAction::Late ? 3 : 1;
        if (timing_ == Timing::Simulated) {
            clock_->to_boundary(tick_, boundaries);
        } else {
            const std::uint64_t target = boundaries_ + boundaries;
            boundary_signal_.wait(lock, [&] { return stop_ || boundaries_ >= target; });
        }
        current_ = n;
        scan_locked(current_);
        return {};
    }
    orvell_platform::Status blank() override {
        std::lock_guard lock(mutex_);
        events_.push_back("blank");
        if (blank_failures_ > 0) {
            --blank_failures_;
            return std::unexpected(ioctl_error("FBIOBLANK(4)", 5));
        }
        rails_up_ = false;
        return {};
    }
    orvell_platform::Status unblank(std::uint32_t n) override {
        std::lock_guard lock(mutex_);
        events_.push_back("unblank " + std::to_string(n));
        if (unblank_refusals_ > 0) {
            --unblank_refusals_;
            return std::unexpected(ioctl_error("FBIOBLANK(0)", 16));
        }
        current_ = n;
        rails_up_ = true;
        return {};
    }

    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<ScannedFrame> scanned() const {
        std::lock_guard lock(mutex_);
        return scanned_;
    }
    bool rails_up() const {
        std::lock_guard lock(mutex_);
        return rails_up_;
    }
    std::uint32_t current() const {
        std::lock_guard lock(mutex_);
        return current_;
    }
    void clear_records() {
        std::lock_guard lock(mutex_);
        events_.clear();
        scanned_.clear();
    }

    // Drive code of panel pixel (row, col) in a slot.
    unsigned code_at(std::uint32_t slot_n, std::uint32_t row, std::uint32_t col) {
        const std::uint32_t word =
            slot(slot_n)[std::size_t(row_base_ + row) * kWordsPerLine + kFirstDataWord + col / 8];
        return (word >> (14 - 2 * (col % 8))) & 3u;
    }

private:
    struct FrameClock {
        std::mutex mutex;
        // Simulated time since an arbitrary origin.
        std::chrono::microseconds elapsed{0};
        std::atomic<std::uint64_t> timed_waits{0};

        RuntimeHooks::TimePoint now() {
            std::lock_guard lock(mutex);
            return RuntimeHooks::TimePoint(std::chrono::hours(1)) + elapsed;
        }
        void advance(std::chrono::microseconds d) {
            std::lock_guard lock(mutex);
            elapsed += d;
        }
        // Moves on to the n-th frame boundary after now.
        void to_boundary(std::chrono::microseconds tick, std::uint32_t n) {
            std::lock_guard lock(mutex);
            elapsed = (elapsed / tick + n) * tick;
        }
    };

    void tick_loop() {
        auto next = std::chrono::steady_clock::now() + tick_;
        std::unique_lock lock(mutex_);
        while (!stop_) {
            lock.unlock();
            std::this_thread::sleep_until(next);
            next += tick_;
            lock.lock();
            ++boundaries_;
            boundary_signal_.notify_all();
        }
    }

    void scan_locked(std::uint32_t n) {
        if (n == kNeutralSlot) return;
        ScannedFrame f;
        f.slot = n;
        const std::uint32_t* frame = slot(n);
        for (auto [row, col] : probes_) {
            const std::uint32_t word = frame[std::size_t(row_base_ + row) * kWordsPerLine + kFirstDataWord + col / 8];
            f.codes.push_back(static_cast<std::uint8_t>((word >> (14 - 2 * (col % 8))) & 3u));
        }
        for (std::size_t i = 0; i < kFrameWords; ++i) {
            const std::uint32_t w = frame[i];
            if ((w & 0xFFFF0000u) != (blank_control_[i] & 0xFFFF0000u)) f.control_ok = false;
            const std::uint32_t low = w & 0xFFFFu;
            f.driven += static_cast<std::uint32_t>(__builtin_popcount((low | (low >> 1)) & 0x5555u));
        }
        scanned_.push_back(std::move(f));
    }

    const std::chrono::microseconds tick_;
    const std::uint32_t row_base_;
    const Timing timing_;
    std::shared_ptr<FrameClock> clock_ = std::make_shared<FrameClock>();
    std::vector<std::uint32_t> memory_;
    std::vector<std::uint32_t> blank_control_;

    mutable std::mutex mutex_;
    std::condition_variable boundary_signal_;
    std::uint64_t boundaries_ = 0;
    bool stop_ = false;
    bool held_ = false;
    std::uint32_t current_ = kNeutralSlot;
    bool rails_up_ = false;
    std::uint64_t pan_calls_ = 0;
    std::function<PanAction(std::uint64_t, std::uint32_t)> pan_script_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> probes_;
    std::vector<std::string> events_;
    std::vector<ScannedFrame> scanned_;
    std::atomic<int> unblank_refusals_{0};
    std::atomic<int> blank_failures_{0};
    std::thread ticker_;
};

}  // namespace swtcon::testing
