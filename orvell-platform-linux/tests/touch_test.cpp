/*
 * Drives the touch decoder with hand-written kernel input records and compares the events it gives
 * back, for slotted and slotless multi-touch reports. A test is a run of record lists fed to a
 * decoder, each list starting from the finger state the one before left. Diagnostics are captured
 * from stderr and checked as well. The last test covers a separate watch for a touch that goes
 * quiet, with made-up times instead of sleeps.
 */
#include "orvell_platform_linux/input/touch.h"

#include <linux/input.h>

#include <gtest/gtest.h>

#include <vector>

#include "capture.h"
#include "event_print.h"

namespace in = orvell_platform_linux::input;
using in::Event;

namespace {

struct Rec {
    std::uint16_t type, code;
    std::int32_t value;
};

constexpr Rec syn() { return {EV_SYN, SYN_REPORT, 0}; }
constexpr Rec mt_report() { return {EV_SYN, SYN_MT_REPORT, 0}; }
constexpr Rec dropped() { return {EV_SYN, SYN_DROPPED, 0}; }
constexpr Rec slot(int s) { return {EV_ABS, ABS_MT_SLOT, s}; }
constexpr Rec id(int v) { return {EV_ABS, ABS_MT_TRACKING_ID, v}; }
constexpr Rec x(int v) { return {EV_ABS, ABS_MT_POSITION_X, v}; }
constexpr Rec y(int v) { return {EV_ABS, ABS_MT_POSITION_Y, v}; }
constexpr Rec btn(int v) { return {EV_KEY, BTN_TOUCH, v}; }

// The event list is new on each call while the decoder is the caller's, so a result holds just
// what these records caused.
std::vector<Event> run(in::Touch& t, std::initializer_list<Rec> recs) {
    std::vector<Event> out;
    for (const auto& r : recs) t.feed(r.type, r.code, r.value, out);
    return out;
}

using Events = std::vector<Event>;

}  // namespace

class TouchDecoding : public ::testing::Test {
protected:
    // The memory of what was already said outlives a decoder; without this reset, a test that
    // expects a message would fail after one that had caused it.
    void SetUp() override { in::touch_messages::reset_said_once(); }
    in::Touch t;
};

TEST_F(TouchDecoding, ProtocolBTap) {
    StderrCapture err;
    EXPECT_EQ(run(t, {slot(0), id(5), x(100), y(200), syn()}), (Events{Event::touch_down(100, 200)}));
    EXPECT_EQ(run(t, {id(-1), syn()}), (Events{Event::touch_up(100, 200)}));
    EXPECT_EQ(err.text(), "velmar-launcher2: touch: fingers land via ABS_MT_TRACKING_ID (EV_ABS code 57)\n");
}

TEST_F(TouchDecoding, MovesOnlyWhenThePositionChanges) {
    run(t, {slot(0), id(1), x(10), y(20), syn()});
    EXPECT_EQ(run(t, {x(11), syn()}), (Events{Event::touch_move(11, 20)}));
    EXPECT_EQ(run(t, {x(11), syn()}), Events{});
    EXPECT_EQ(run(t, {y(25), syn()}), (Events{Event::touch_move(11, 25)}));
    EXPECT_EQ(run(t, {id(-1), syn()}), (Events{Event::touch_up(11, 25)}));
}

TEST_F(TouchDecoding, PressAndLiftInOneFrameGiveNothing) {
    EXPECT_EQ(run(t, {slot(0), id(5), x(100), y(200), id(-1), syn()}), Events{});
    EXPECT_EQ(run(t, {btn(1), x(1), y(2), btn(0), syn()}), Events{});
    EXPECT_FALSE(t.in_flight());
}

TEST_F(TouchDecoding, ANewFingerInASlotStartsWhereTheSlotLastWas) {
    // The kernel does not repeat a coordinate that did not change in a slot.
    run(t, {slot(0), id(1), x(300), y(400), syn(), id(-1), syn()});
    EXPECT_EQ(run(t, {id(2), syn()}), (Events{Event::touch_down(300, 400)}));
}

TEST_F(TouchDecoding, PressWithoutPositionIsHeldAndSaidOnceAfterEightFrames) {
    {
        StderrCapture err;
        in::Touch a;
        // This press frame and the six empty ones make seven without a position, one short of the
        // eight that bring the message.
        run(a, {btn(1), syn()});
        for (int i = 0; i < 6; ++i) run(a, {syn()});
        EXPECT_EQ(run(a, {x(5), y(6), syn()}), (Events{Event::touch_down(5, 6)}));
        EXPECT_EQ(err.count("samples have gone by"), 0);
    }
    StderrCapture err;
    // Each round has a decoder of its own, yet the message is expected once in all, so decoders
    // share the said-once memory. Ten frames without a position pass in a round, and the press is
    // still held.
    for (int round = 0; round < 2; ++round) {
        in::Touch b;
        run(b, {btn(1), syn()});
        Events all;
        for (int i = 0; i < 9; ++i) {
            auto e = run(b, {syn()});
            all.insert(all.end(), e.begin(), e.end());
        }
        EXPECT_TRUE(all.empty()) << "never a tap at 0,0";
        EXPECT_EQ(run(b, {x(7), y(8), syn()}), (Events{Event::touch_down(7, 8)}));
    }
    EXPECT_EQ(err.count("velmar-launcher2: touch: BTN_TOUCH (EV_KEY code 330) said a finger landed but 8 samples "
                        "have gone by with no ABS_MT_POSITION_X/Y for it. Expected a coordinate in the same frame "
                        "as the press. Holding the press rather than reporting a tap at 0,0. Said once.\n"),
              1);
}

TEST_F(TouchDecoding, SecondFingerPinchesUntilItLifts) {
    run(t, {slot(0), id(1), x(100), y(100), syn()});
    EXPECT_EQ(run(t, {slot(1), id(2), x(400), syn()}), Events{}) << "second finger without y yet";
    // The pinch value is the distance between the fingers: 400 - 100 = 300 across and 500 - 100 =
    // 400 down give 500.
    EXPECT_EQ(run(t, {y(500), syn()}), (Events{Event::pinch(500)}));
    // Every frame with both fingers known pinches, moved or not.
    EXPECT_EQ(run(t, {syn()}), (Events{Event::pinch(500)}));
    // 297 across and 396 down give 495. The first finger's own move comes before the pinch, which
    // is already measured from its new place.
    EXPECT_EQ(run(t, {slot(0), x(103), y(104), syn()}), (Events{Event::touch_move(103, 104), Event::pinch(495)}));
    EXPECT_EQ(run(t, {slot(1), id(-1), syn()}), Events{});
    EXPECT_EQ(run(t, {slot(0), x(110), syn()}), (Events{Event::touch_move(110, 104)}));
    EXPECT_EQ(run(t, {id(-1), syn()}), (Events{Event::touch_up(110, 104)}));
}

TEST_F(TouchDecoding, ProtocolATwoContactsAndAVanishedSecond) {
    // Without slots, SYN_MT_REPORT closes one contact. The landing frame gives the touch alone,
    // though both contacts have positions; the pinch of 50 (30 across, 40 down) starts with the
    // next frame.
    EXPECT_EQ(run(t, {btn(1), x(0), y(0), mt_report(), x(30), y(40), mt_report(), syn()}),
              (Events{Event::touch_down(0, 0)}));
    EXPECT_EQ(run(t, {x(0), y(0), mt_report(), x(30), y(40), mt_report(), syn()}), (Events{Event::pinch(50)}));
    // The second contact is not reported: it is gone.
    EXPECT_EQ(run(t, {x(1), y(0), mt_report(), syn()}), (Events{Event::touch_move(1, 0)}));
    EXPECT_EQ(run(t, {btn(0), mt_report(), syn()}), (Events{Event::touch_up(1, 0)}));
}

TEST_F(TouchDecoding, DroppedEventsReleaseTheFingerAndStartFresh) {
    StderrCapture err;
    run(t, {slot(0), id(1), x(50), y(60), syn(), x(55), syn()});
    // The x record between the drop and the frame's end still counts towards the position, so the
    // lift is at 999 with the old y of 60.
    EXPECT_EQ(run(t, {dropped(), x(999), syn()}), (Events{Event::touch_up(999, 60)}));
    EXPECT_FALSE(t.in_flight());
    EXPECT_TRUE(t.protocol_b());
    // The finger's next records find no tracked finger: nothing until a new one lands.
    EXPECT_EQ(run(t, {x(60), syn()}), Events{});
    EXPECT_EQ(run(t, {id(-1), syn(), id(2), x(70), y(80), syn()}), (Events{Event::touch_down(70, 80)}));
    run(t, {dropped(), syn()});
    EXPECT_EQ(err.count("SYN_DROPPED - its event buffer overran"), 1);
}

TEST(TouchSilence, ArmedNodeSaysWhenATouchInFlightWentQuiet) {
    StderrCapture err;
    in::Silence s;
    const in::Instant t0{std::chrono::seconds(100)};
    s.check("/dev/input/event1", true, t0);
    s.check("/dev/input/event1", true, t0 + std::chrono::milliseconds(1999));
    s.check("/dev/input/event1", false, t0 + std::chrono::seconds(10));
    EXPECT_EQ(err.text(), "");
    // The 2500 ms run from the check at 10 s, not from the start or from 1999 ms: a check moves
    // the reference time even with no touch in flight.
    s.check("/dev/input/event1", true, t0 + std::chrono::milliseconds(12500));
    EXPECT_EQ(err.text(),
              "velmar-launcher2: input /dev/input/event1: the touch node had a touch in flight and then said "
              "nothing for 2500 ms. The rest of that touch, its lift included, did not reach this process.\n");
}
