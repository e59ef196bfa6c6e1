#include "swtcon/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>

#include "fake_scanout.h"
#include "runtime_support.h"

namespace swtcon {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::FakeScanout;
using testing::full_table;
using testing::LogCatcher;
using testing::make_update;
using testing::PanAction;
using testing::partial_table;
using testing::RecordingHooks;
using testing::test_value;

// The runtime's threads write a log line just after the state a test waits
// for has changed, so a line is awaited rather than read at once.
bool logged(const LogCatcher& log, const std::string& text) {
    return eventually([&] { return log.has(text); }, std::chrono::seconds(5));
}

constexpr std::uint32_t kTick = testing::kPanelTick;

RuntimeConfig config_with() {
    RuntimeConfig c;
    c.realtime = false;
    c.tick_us = kTick;
    return c;
}

unsigned diagonal_level(unsigned r, unsigned c) { return (r + c) % 16; }

std::vector<std::uint32_t> ring_slots(const std::vector<testing::ScannedFrame>& frames) {
    std::vector<std::uint32_t> out;
    for (const auto& f : frames) out.push_back(f.slot);
    return out;
}

TEST(JudgePan, CountsEarlyReturnsAndNeutralFramesByTheTick) {
    // 300 us after 11,761 us since the flip: the boundary had already passed,
    // the slot was never scanned; 12,061 us is below 1.5 ticks.
    constexpr std::uint32_t tick = 11761;
    PanJudgement early = judge_pan(true, 300, 11761, false, tick);
    EXPECT_TRUE(early.early);
    EXPECT_FALSE(early.waited);
    EXPECT_EQ(early.neutral, 0u);
    EXPECT_EQ(early.misses, 1u);

    // A pan that completes 17,000 us after the previous flip adds nothing;
    // at 18,000 us one neutral frame went in.
    EXPECT_EQ(judge_pan(true, 5000, 12000, false, tick).misses, 0u);
    PanJudgement late = judge_pan(true, 6000, 12000, false, tick);
    EXPECT_EQ(late.neutral, 1u);
    EXPECT_EQ(late.misses, 1u);
    EXPECT_TRUE(late.waited);

    // A quick pan late in the frame is a real wait for the boundary.
    EXPECT_FALSE(judge_pan(true, 500, 11000, false, tick).early);
    // Without a previous flip a quick pan is early but costs nothing when
    // structural.
    PanJudgement structural = judge_pan(true, 100, std::nullopt, true, tick);
    EXPECT_TRUE(structural.early);
    EXPECT_EQ(structural.misses, 0u);
    EXPECT_EQ(judge_pan(false, 0, 5000, false, tick).misses, 1u);
}

TEST(WritePhaseRows, EveryPixelGetsItsOwnPhaseCodeInItsOwnBits) {
    // Random tables use all four drive values in every bit position, which
    // the bit transposition must carry to the right pixel and phase.
    std::mt19937 rng(143);
    Lut lut(8);
    for (auto& e : lut.entries()) e = static_cast<std::uint16_t>(rng());
    std::vector<std::uint8_t> shown(std::size_t(kPanelRows) * kPanelCols);
    for (auto& b : shown) b = static_cast<std::uint8_t>((rng() % 16) * 17);
    Update u = make_update(
        20, 27, 48, 87, [&](unsigned, unsigned) { return rng() % 16; }, nullptr);
    std::vector<std::uint32_t> frames(8 * kFrameWords);
    std::uint32_t* targets[8];
    for (int k = 0; k < 8; ++k) targets[k] = frames.data() + k * kFrameWords;
    const Line tmpl = row_template();

    for (std::uint32_t offset : {0u, 3u}) {
        const std::uint32_t n = 8 - offset;
        write_phase_rows(u, shown.data(), tmpl, 4, u.row_first, u.row_last, targets, lut.group(0).data(), offset, n);
        for (std::uint32_t k = 0; k < n; ++k)
            for (unsigned r = u.row_first; r <= u.row_last; ++r) {
                const std::uint32_t* line = targets[k] + (4 + r) * kWordsPerLine;
                for (unsigned c = u.col_first; c <= u.col_last; ++c) {
                    const unsigned from = shown[r * kPanelCols + c] >> 4;
                    const unsigned to = u.image[(r - u.row_first) * u.stride + (c - u.col_first)];
                    const unsigned want = lut.value(offset + k, from, to);
                    const std::uint32_t word = line[kFirstDataWord + c / 8];
                    ASSERT_EQ((word >> (14 - 2 * (c % 8))) & 3u, want)
                        << "phase " << offset + k << " at " << r << "," << c;
                }
                // Outside the columns, the template's neutral words.
                EXPECT_EQ(line[kFirstDataWord + 5], tmpl[kFirstDataWord + 5]);
                EXPECT_EQ(line[kFirstDataWord + 11], tmpl[kFirstDataWord + 11]);
                EXPECT_EQ(line[kFirstDataWord + 6] & 0xFFFF0000u, tmpl[kFirstDataWord + 6]);
            }
    }
}

TEST(Runtime, ConfigurationOutsideItsLimitsIsRefused) {
    auto out = std::make_shared<FakeScanout>(kTick);
    struct Case {
        std::function<void(RuntimeConfig&)> set;
        std::string message;
    };
    const std::vector<Case> cases = {
        {[](RuntimeConfig& c) { c.row_base = 5; }, "row_base must be 3 or 4, got 5"},
        {[](RuntimeConfig& c) { c.prefetch = 16; }, "prefetch must be 1..=15, got 16"},
        {[](RuntimeConfig& c) { c.prefetch = 0; }, "prefetch must be 1..=15, got 0"},
        {[](RuntimeConfig& c) { c.generator_threads = 5; }, "generator_threads must be 1..=4, got 5"},
        {[](RuntimeConfig& c) { c.tick_us = 999; }, "tick_us must be at least 1000, got 999"},
    };
    for (const auto& c : cases) {
        RuntimeConfig cfg = config_with();
        c.set(cfg);
        auto rt = Runtime::start(out, cfg);
        ASSERT_FALSE(rt);
        EXPECT_EQ(rt.error().text(), c.message);
    }
}

// The road of one full update: the generator writes 35 phases in chunks as
// the ring makes room, the vsync thread pans to each in turn at the tick,
// and every scanned frame drives each pixel with the code of its phase.
TEST(Runtime, FullUpdateReachesTheScanoutPhaseByPhase) {
    auto out = std::make_shared<FakeScanout>(kTick);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> probes = {{0, 0},       {0, 1871},  {1403, 0},
                                                                         {1403, 1871}, {700, 936}, {5, 13}};
    out->set_probes(probes);
    RecordingHooks rec;
    auto rt = Runtime::start(out, config_with(), out->hooks(rec.hooks()));
    ASSERT_TRUE(rt) << rt.error().text();

    auto table = full_table(2);  // Gc16, 35 phases
    ASSERT_EQ(table->phase_count(), 35u);
    // While the panel is held, the generator writes the prefetch and waits
    // for the ring to make room.
    out->hold_pans();
    rt->submit(make_update(0, 1403, 0, 1871, diagonal_level, table));
    ASSERT_TRUE(eventually([&] { return !rt->gen_log().empty(); }));
    EXPECT_EQ(rt->gen_log().front().phases, 8u);
    EXPECT_EQ(rt->gen_log().front().slots_ahead, 8);
    out->release_pans();
    ASSERT_TRUE(rt->wait_drained(10s));

    // Phase p went into slot p mod 16, and was shown exactly once, in order.
    const auto frames = out->scanned();
    std::vector<std::uint32_t> expected_slots;
    for (std::uint32_t p = 1; p <= 35; ++p) expected_slots.push_back(p % 16);
    EXPECT_EQ(ring_slots(frames), expected_slots);

    // Every pixel starts white (level 15).
    for (std::size_t i = 0; i < frames.size() && i < 35; ++i) {
        const unsigned phase = static_cast<unsigned>(i);
        for (std::size_t k = 0; k < probes.size(); ++k) {
            auto [r, c] = probes[k];
            EXPECT_EQ(frames[i].codes[k], test_value(2, phase, 15, diagonal_level(r, c)))
                << "phase " << phase << " pixel " << r << "," << c;
        }
        std::uint32_t driven = 0;
        for (unsigned r = 0; r < 1404; ++r)
            for (unsigned c = 0; c < 1872; ++c) driven += test_value(2, phase, 15, diagonal_level(r, c)) != 0;
        EXPECT_EQ(frames[i].driven, driven) << "phase " << phase;
        EXPECT_TRUE(frames[i].control_ok) << "phase " << phase;
    }

    // The panel was woken, lined up on the neutral slot, and went back to it.
    const auto events = out->events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), "unblank 16");
    EXPECT_EQ(events[1], "pan 16");
    EXPECT_EQ(events.back(), "pan 16");

    // Chunks of 8, 8, 8, 8 and 3 as the ring made room.
    std::vector<std::uint32_t> chunks;
    for (const auto& g : rt->gen_log()) chunks.push_back(g.phases);
    EXPECT_EQ(chunks, (std::vector<std::uint32_t>{8, 8, 8, 8, 3}));
    EXPECT_EQ(rt->missed_frames(), 0u);

    // Every shown slot was reset to neutral behind the scan.
    std::vector<std::uint32_t> blank(kFrameWords);
    fill_frame(blank.data(), 0);
    for (std::uint32_t n = 0; n < 16; ++n)
        EXPECT_EQ(std::memcmp(out->slot(n), blank.data(), kFrameBytes), 0) << "slot " << n;
    // A full-panel update is shared between the generator and one worker.
    auto names = rec.names();
    EXPECT_NE(std::find(names.begin(), names.end(), "swtcon-gen-worker-1"), names.end());
}

TEST(Runtime, ShownStateDecidesTheNextTransition) {
    auto out = std::make_shared<FakeScanout>(kTick);
    out->set_probes({{10, 16}, {10, 17}});
    auto rt = Runtime::start(out, config_with(), out->hooks());
    ASSERT_TRUE(rt);

    // Column 16 goes to level 4, column 17 stays white.
    auto level = [](unsigned, unsigned c) { return c == 16 ? 4u : 15u; };
    rt->submit(make_update(10, 10, 16, 23, level, partial_table(2)));
    ASSERT_TRUE(rt->wait_drained(10s));
    auto first = out->scanned();
    ASSERT_EQ(first.size(), 35u);
    for (unsigned p = 0; p < 35; ++p) {
        EXPECT_EQ(first[p].codes[0], test_value(2, p, 15, 4));
        // White to white in a partial grey table is never driven.
        EXPECT_EQ(first[p].codes[1], 0u);
    }

    // The same levels again: every pixel is where it should be, nothing is
    // driven; then back to white from level 4.
    out->clear_records();
    rt->submit(make_update(10, 10, 16, 23, level, partial_table(2)));
    rt->submit(make_update(
        10, 10, 16, 23, [](unsigned, unsigned) { return 15u; }, partial_table(2)));
    ASSERT_TRUE(rt->wait_drained(10s));
    auto again = out->scanned();
    ASSERT_EQ(again.size(), 70u);
    for (unsigned p = 0; p < 35; ++p) {
        EXPECT_EQ(again[p].driven, 0u) << "phase " << p;
        EXPECT_EQ(again[35 + p].codes[0], test_value(2, p, 4, 15));
        EXPECT_EQ(again[35 + p].codes[1], 0u);
    }
}

TEST(Runtime, SmallUpdatesAreFilledByTheGeneratorAloneUnderTwiceTheThreads) {
    auto out = std::make_shared<FakeScanout>(kTick);
    RecordingHooks rec;
    auto rt = Runtime::start(out, config_with(), out->hooks(rec.hooks()));
    ASSERT_TRUE(rt);
    auto count_workers = [&] {
        auto names = rec.names();
        return std::count(names.begin(), names.end(), "swtcon-gen-worker-1");
    };
    rt->submit(make_update(100, 102, 0, 7, diagonal_level, full_table(1)));
    ASSERT_TRUE(rt->wait_drained(10s));
    EXPECT_EQ(count_workers(), 0);
    // Four rows: the worker takes rows 3 and 4, once per chunk (Du has 9
    // phases: chunks of 8 and 1).
    rt->submit(make_update(100, 103, 0, 7, diagonal_level, full_table(1)));
    ASSERT_TRUE(rt->wait_drained(10s));
    EXPECT_EQ(count_workers(), 2);
}

TEST(Runtime, RealTimeRefusalsAreLoggedAndTheThreadsRunOn) {
    LogCatcher log(logging::Level::Warn);
    auto out = std::make_shared<FakeScanout>(kTick);
    out->set_probes({{200, 300}});
    RecordingHooks rec;
    RuntimeConfig cfg = config_with();
    cfg.realtime = true;
    auto rt = Runtime::start(out, cfg, out->hooks(rec.hooks()));
    ASSERT_TRUE(rt);
    rt->submit(make_update(0, 1403, 0, 1871, diagonal_level, full_table(1)));
    ASSERT_TRUE(rt->wait_drained(10s));
    EXPECT_EQ(out->scanned().size(), 9u);
    EXPECT_TRUE(
        logged(log, "swtcon: SCHED_FIFO 98 for the vsync thread refused: Operation not permitted (os error 1)"));
    EXPECT_TRUE(
        logged(log, "swtcon: SCHED_FIFO 49 for the generator thread refused: Operation not permitted (os error 1)"));
    EXPECT_TRUE(logged(log, "swtcon: SCHED_FIFO 49 for the generator worker thread refused"));
}

TEST(Runtime, TheSystemSchedulerEitherGrantsOrIsLoggedAsRefused) {
    LogCatcher log(logging::Level::Warn);
    auto out = std::make_shared<FakeScanout>(kTick);
    RuntimeConfig cfg = config_with();
    cfg.realtime = true;
    auto rt = Runtime::start(out, cfg, out->hooks());
    ASSERT_TRUE(rt);
    rt->submit(make_update(0, 15, 0, 15, diagonal_level, full_table(1)));
    ASSERT_TRUE(rt->wait_drained(10s));
    EXPECT_EQ(out->scanned().size(), 9u);
    // Whether this machine grants real-time priority decides the log, never
    // the frames.
    sched_param p{};
    p.sched_priority = 1;
    const bool granted = pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0;
    if (granted) {
        p.sched_priority = 0;
        pthread_setschedparam(pthread_self(), SCHED_OTHER, &p);
    }
    EXPECT_EQ(log.has("for the vsync thread refused"), !granted);
}

TEST(Runtime, SixteenMissedFramesKeepTheRunAndTheSeventeenthFailsIt) {
    for (const std::uint32_t failures : {16u, 17u}) {
        LogCatcher log(logging::Level::Warn);
        auto out = std::make_shared<FakeScanout>(kTick);
        std::atomic<std::uint32_t> failed_so_far{0};
        out->set_pan_script([&](std::uint64_t, std::uint32_t slot) {
            if (slot != kNeutralSlot && failed_so_far < failures) {
                ++failed_so_far;
                return PanAction::Fail;
            }
            return PanAction::Normal;
        });
        auto rt = Runtime::start(out, config_with(), out->hooks());
        ASSERT_TRUE(rt);
        rt->submit(make_update(0, 31, 0, 31, diagonal_level, full_table(2)));
        const bool drained = rt->wait_drained(20s);
        if (failures == 16) {
            EXPECT_TRUE(drained);
            EXPECT_EQ(rt->missed_frames(), 16u);
            EXPECT_FALSE(rt->failure());
            EXPECT_EQ(out->scanned().size(), 35u - 16u);
            EXPECT_TRUE(logged(log, "swtcon: missed frames 16 (+1): pan to slot 0 failed: fb ioctl FBIOPAN_DISPLAY"));
        } else {
            EXPECT_FALSE(drained);
            EXPECT_EQ(rt->missed_frames(), 17u);
            ASSERT_TRUE(rt->failure());
            EXPECT_EQ(*rt->failure(),
                      "pan to slot 1 failed: fb ioctl FBIOPAN_DISPLAY: Input/output error (os error 5)");
            // Blanked on the neutral slot, both threads gone.
            EXPECT_TRUE(rt->rails_off());
            EXPECT_FALSE(out->rails_up());
            const auto events = out->events();
            EXPECT_EQ(events.back(), "blank");
            EXPECT_EQ(events[events.size() - 2], "pan 16");
            EXPECT_FALSE(rt->wait_drained(0ms));
            ASSERT_TRUE(rt->quiesce(0ms) == false);
            auto again = rt->restart();
            ASSERT_FALSE(again);
            EXPECT_EQ(again.error().text(), "the last run ended on a missed deadline: " + *rt->failure());
        }
    }
}

TEST(Runtime, EarlyAndLatePansAreCountedAsMissedFrames) {
    auto out = std::make_shared<FakeScanout>(kTick);
    std::atomic<int> ring_pans{0};
    out->set_pan_script([&](std::uint64_t, std::uint32_t slot) {
        if (slot == kNeutralSlot) return PanAction::Normal;
        const int n = ring_pans++;
        if (n == 3 || n == 4) return PanAction::Early;  // 1 miss each
        if (n == 6) return PanAction::Late;             // three boundaries: 2 neutral frames
        return PanAction::Normal;
    });
    auto rt = Runtime::start(out, config_with(), out->hooks());
    ASSERT_TRUE(rt);
    rt->submit(make_update(0, 7, 0, 7, diagonal_level, full_table(3)));  // Gl16: 12 phases
    ASSERT_TRUE(rt->wait_drained(20s));
    EXPECT_EQ(rt->missed_frames(), 4u);
    EXPECT_FALSE(rt->failure());
    EXPECT_EQ(out->scanned().size(), 10u);
}

TEST(Runtime, AStalledGeneratorFailsTheRunWithWhatIsLeftOfTheBudget) {
    LogCatcher log(logging::Level::Warn);
    auto out = std::make_shared<FakeScanout>(kTick);
    RecordingHooks rec;
    std::atomic<int> worker_starts{0};
    // The worker of the second chunk takes 30 frames, far longer than the
    // ring allows: once the vsync thread has shown the prefetch and waits
    // for phase 9, the frames pass, and the worker returns only after the run
    // has failed, so the late chunk cannot be shown instead.
    auto hooks = rec.hooks([&](std::string_view role) {
        if (role != "generator worker" || worker_starts++ != 1) return;
        (void)eventually([&] { return out->timed_waits() > 0; });
        out->advance(std::chrono::microseconds(30 * kTick));
        (void)eventually([&] { return !out->rails_up(); });
    });
    RuntimeConfig cfg = config_with();
    cfg.realtime = true;
    auto rt = Runtime::start(out, cfg, out->hooks(hooks));
    ASSERT_TRUE(rt);
    rt->submit(make_update(0, 1403, 0, 1871, diagonal_level, full_table(2)));
    EXPECT_FALSE(rt->wait_drained(20s));
    ASSERT_TRUE(rt->failure());
    // The whole budget was left: 16 + 1 neutral frames.
    EXPECT_EQ(*rt->failure(),
              "generator stalled at phase counter 9: 17 neutral frame(s) went into the waveform (budget 16)");
    EXPECT_EQ(rt->missed_frames(), 17u);
    EXPECT_TRUE(logged(log, "swtcon: missed frames 17 (+17): generator stalled at phase counter 9"));
    EXPECT_EQ(out->scanned().size(), 8u);
    EXPECT_FALSE(out->rails_up());
}

TEST(Runtime, IdlePanelIsBlankedAndWokenForTheNextUpdate) {
    LogCatcher log(logging::Level::Info);
    auto out = std::make_shared<FakeScanout>(kTick);
    RuntimeConfig cfg = config_with();
    cfg.idle_blank_ms = 100;
    auto rt = Runtime::start(out, cfg, out->hooks());
    ASSERT_TRUE(rt);

    struct CountingHook final : WakeHook {
        std::atomic<int> calls{0};
        std::atomic<bool> refuse{false};
        orvell_platform::Status refresh() override {
            ++calls;
            if (refuse) return orvell_platform::fail(orvell_platform::ErrorKind::Other, std::string("no temperature"));
            return {};
        }
    };
    auto hook = std::make_shared<CountingHook>();
    rt->set_source(hook);

    rt->submit(make_update(0, 7, 0, 7, diagonal_level, full_table(1)));
    ASSERT_TRUE(rt->wait_drained(10s));
    EXPECT_EQ(hook->calls, 1);
    // 99 ms after the run the panel is still powered; at 100 ms it blanks.
    // Two more timed waits show that the vsync thread looked at the clock
    // after it moved.
    out->advance(99ms);
    const auto waits = out->timed_waits();
    ASSERT_TRUE(eventually([&] { return out->timed_waits() >= waits + 2; }));
    EXPECT_EQ(rt->blanks(), 0u);
    EXPECT_TRUE(out->rails_up());
    out->advance(1ms);
    ASSERT_TRUE(eventually([&] { return rt->blanks() == 1; }));
    EXPECT_FALSE(out->rails_up());
    EXPECT_TRUE(
        logged(log, "swtcon: idle for 100 ms with nothing to drive: panel blanked, rails off (blank 1 of this run)"));

    // The next update wakes it through refused unblanks; five refusals in a
    // row cost one missed frame and the wake is tried again.
    out->clear_records();
    out->refuse_unblanks(7);
    hook->refuse = true;
    rt->submit(make_update(0, 7, 0, 7, diagonal_level, full_table(1)));
    ASSERT_TRUE(rt->wait_drained(10s));
    auto events = out->events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "unblank 16"), 8);
    EXPECT_EQ(rt->missed_frames(), 2u);  // the failed wake and the refused hook
    EXPECT_EQ(hook->calls, 2);
    EXPECT_TRUE(logged(log,
                       "swtcon: the unblank was refused (fb ioctl FBIOBLANK(0): Device or resource busy (os error "
                       "16)); attempt 5 of 5"));
    EXPECT_TRUE(logged(log, "swtcon: woke from the blank in "));
    EXPECT_TRUE(logged(log, "3 unblank attempt(s), rails up"));
    EXPECT_EQ(out->scanned().size(), 9u);
}

TEST(Runtime, WithoutAnIdleBlankThePanelStaysPowered) {
    auto out = std::make_shared<FakeScanout>(kTick);
    auto rt = Runtime::start(out, config_with(), out->hooks());
    ASSERT_TRUE(rt);
    rt->submit(make_update(0, 7, 0, 7, diagonal_level, full_table(1)));
    ASSERT_TRUE(rt->wait_drained(10s));
    out->advance(std::chrono::hours(1));
    // An absence proof: without an idle blank the vsync thread waits with
    // no time-out at all, so nothing it does marks the moment a blank would
    // have come. A short settle gives a wrongly timed wait its moment (a
    // simulated wait looks at the clock every millisecond of real time).
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(rt->blanks(), 0u);
    EXPECT_TRUE(out->rails_up());
}

TEST(Runtime, QuiesceParksAndRestartRunsAgain) {
    auto out = std::make_shared<FakeScanout>(kTick);
    auto rt = Runtime::start(out, config_with(), out->hooks());
    ASSERT_TRUE(rt);
    out->hold_pans();
    rt->submit(make_update(0, 7, 0, 7, diagonal_level, full_table(1)));
    EXPECT_FALSE(rt->wait_drained(0ms));
    out->release_pans();
    ASSERT_TRUE(rt->quiesce(10s));
    EXPECT_TRUE(rt->is_stopped());
    EXPECT_EQ(rt->last_quiesce_dropped(), 0u);
    EXPECT_FALSE(out->rails_up());
    EXPECT_EQ(out->events().back(), "blank");
    EXPECT_TRUE(rt->wait_drained(0ms));

    ASSERT_TRUE(rt->restart());
    auto twice = rt->restart();
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().text(), "the runtime is still running");
    EXPECT_FALSE(rt->is_stopped());

    out->clear_records();
    rt->submit(make_update(0, 7, 0, 7, diagonal_level, full_table(1)));
    ASSERT_TRUE(rt->wait_drained(10s));
    EXPECT_EQ(out->events().front(), "unblank 16");
    EXPECT_EQ(ring_slots(out->scanned()), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(Runtime, QuiesceThatCannotDrainDropsTheRestAndSaysSo) {
    LogCatcher log(logging::Level::Error);
    auto out = std::make_shared<FakeScanout>(kTick);
    auto rt = Runtime::start(out, config_with(), out->hooks());
    ASSERT_TRUE(rt);
    // Held, the panel shows nothing, so the generator cannot get 15 phases
    // ahead and not even the first update is finished when the quiesce
    // stops it (the panel lets go once the generator has ended).
    out->hold_pans();
    for (int i = 0; i < 3; ++i) rt->submit(make_update(0, 1403, 0, 1871, diagonal_level, full_table(2)));
    EXPECT_FALSE(rt->quiesce(0ms));
    EXPECT_EQ(rt->last_quiesce_dropped(), 3u);
    EXPECT_TRUE(logged(log, "update(s) that had not been drawn"));
    // The ring is neutral again whatever was half-written into it.
    std::vector<std::uint32_t> blank(kFrameWords);
    fill_frame(blank.data(), 0);
    for (std::uint32_t n = 0; n < 16; ++n)
        EXPECT_EQ(std::memcmp(out->slot(n), blank.data(), kFrameBytes), 0) << "slot " << n;
    // The counters agree again, so later waits can end.
    ASSERT_TRUE(rt->restart());
    EXPECT_TRUE(rt->wait_drained(0ms));
    rt->submit(make_update(0, 7, 0, 7, diagonal_level, full_table(1)));
    EXPECT_TRUE(rt->wait_drained(10s));
}

TEST(Runtime, ThreadsThatCannotStartAreAnErrorNotACrash) {
    auto out = std::make_shared<FakeScanout>(kTick);
    for (const std::string refused : {"swtcon-generator", "swtcon-vsync"}) {
        auto started = std::make_shared<std::atomic<int>>(0);
        RuntimeHooks h = RuntimeHooks::system();
        auto sys = h.spawn;
        h.spawn = [refused, sys, started](const std::string& name,
                                          std::function<void()> body) -> orvell_platform::Result<std::thread> {
            if (name == refused)
                return orvell_platform::fail(orvell_platform::ErrorKind::Other,
                                             std::string("Resource temporarily unavailable"));
            ++*started;
            return sys(name, std::move(body));
        };
        auto rt = Runtime::start(out, config_with(), out->hooks(h));
        ASSERT_FALSE(rt);
        EXPECT_EQ(rt.error().text(), (refused == "swtcon-vsync" ? "spawn vsync: " : "spawn generator: ") +
                                         std::string("Resource temporarily unavailable"));
    }

    // A worker that cannot start leaves its rows to the generator.
    auto shown = std::make_shared<FakeScanout>(kTick);
    shown->set_probes({{1403, 1871}});
    RuntimeHooks h = RuntimeHooks::system();
    auto sys = h.spawn;
    h.spawn = [sys](const std::string& name, std::function<void()> body) -> orvell_platform::Result<std::thread> {
        if (name.rfind("swtcon-gen-worker", 0) == 0)
            return orvell_platform::fail(orvell_platform::ErrorKind::Other, std::string("no threads"));
        return sys(name, std::move(body));
    };
    auto rt = Runtime::start(shown, config_with(), shown->hooks(h));
    ASSERT_TRUE(rt);
    rt->submit(make_update(0, 1403, 0, 1871, diagonal_level, full_table(1)));
    ASSERT_TRUE(rt->wait_drained(10s));
    const auto frames = shown->scanned();
    ASSERT_EQ(frames.size(), 9u);
    for (unsigned p = 0; p < 9; ++p) EXPECT_EQ(frames[p].codes[0], test_value(1, p, 15, diagonal_level(1403, 1871)));
}

}  // namespace
}  // namespace swtcon
