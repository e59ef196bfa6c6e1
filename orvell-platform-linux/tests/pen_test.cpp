/*
 * Feeds raw input records to a pen decoder and compares the touch events that come out, with no
 * device involved. A test builds a Feeder around a pen with its own axes and map, then sends
 * batches that each end in SYN_REPORT. The decoder's state carries over from one batch to the
 * next, so the order of the batches within a test matters.
 */
#include "orvell_platform_linux/input/pen.h"

#include <linux/input.h>

#include <gtest/gtest.h>

#include "capture.h"
#include "event_print.h"

namespace in = orvell_platform_linux::input;
namespace pen = orvell_platform_linux::input::pen;
using in::Event;
using Events = std::vector<Event>;

namespace {

// The reMarkable digitiser's axes.
pen::AxisInfo axis(int max) { return {0, 0, max, 0, 0, 100}; }
const pen::Target kTouch{0, 1403, 0, 1871};

// Returns just the events of the current call, while p keeps its tool, touch and position state
// between calls.
struct Feeder {
    pen::Pen p;
    pen::Target target = kTouch;
    Events operator()(std::initializer_list<std::array<int, 3>> recs) {
        Events out;
        for (const auto& r : recs)
            p.feed(static_cast<std::uint16_t>(r[0]), static_cast<std::uint16_t>(r[1]), r[2], out, target);
        return out;
    }
};

constexpr std::array<int, 3> syn{EV_SYN, SYN_REPORT, 0};
std::array<int, 3> key(int code, int v) { return {EV_KEY, code, v}; }
std::array<int, 3> ax(int code, int v) { return {EV_ABS, code, v}; }

}  // namespace

TEST(PenDecoding, TapGoesDownAndUpAtOnePoint) {
    Feeder f{pen::Pen(axis(20966), axis(15725), {false, false, false, true})};
    // 10483 of 20966 is exactly half, and 1403 / 2 = 701.5 is expected as 701, so the fraction is
    // dropped; 7862 * 1871 / 15725 = 935.4 gives 935.
    EXPECT_EQ(f({key(BTN_TOOL_PEN, 1), ax(ABS_X, 10483), ax(ABS_Y, 7862), syn}), Events{});
    EXPECT_TRUE(f.p.in_range());
    EXPECT_EQ(f({key(BTN_TOUCH, 1), syn}), (Events{Event::touch_down(701, 935)}));
    EXPECT_EQ(f({ax(ABS_X, 10483), syn}), Events{}) << "no move without a new point";
    EXPECT_EQ(f({ax(ABS_X, 20966), syn}), (Events{Event::touch_move(1403, 935)}));
    EXPECT_EQ(f({key(BTN_TOUCH, 0), syn}), (Events{Event::touch_up(1403, 935)}));
    EXPECT_EQ(f({key(BTN_TOOL_PEN, 0), syn}), Events{});
    EXPECT_FALSE(f.p.in_range());
}

TEST(PenDecoding, EraserNeverDrawsButStaysInRange) {
    Feeder f{pen::Pen(axis(100), axis(100), {})};
    EXPECT_EQ(f({key(BTN_TOOL_RUBBER, 1), ax(ABS_X, 50), ax(ABS_Y, 50), key(BTN_TOUCH, 1), syn}), Events{});
    EXPECT_TRUE(f.p.in_range());
    EXPECT_TRUE(f.p.rubber());
    // The position sent while the rubber was in range still counts: 50 of 100 gives 701 and 935
    // without new ABS records.
    EXPECT_EQ(f({key(BTN_TOOL_RUBBER, 0), key(BTN_TOOL_PEN, 1), key(BTN_TOUCH, 1), syn}),
              (Events{Event::touch_down(701, 935)}));
}

TEST(PenDecoding, SwappedAndMirroredMapOfTheRemarkable1) {
    // The digitiser's y runs along the panel's x, counted from the far edge.
    Feeder f{pen::Pen(axis(20967), axis(15725), {true, true, false, true})};
    // With the axes swapped, ABS_Y gives x and is mirrored, so 15725 becomes 0; ABS_X gives y
    // unmirrored.
    EXPECT_EQ(f({key(BTN_TOOL_PEN, 1), ax(ABS_X, 0), ax(ABS_Y, 15725), key(BTN_TOUCH, 1), syn}),
              (Events{Event::touch_down(0, 0)}));
    EXPECT_EQ(f({ax(ABS_Y, 0), ax(ABS_X, 20967), syn}), (Events{Event::touch_move(1403, 1871)}));
    // Out-of-range values are clamped to the axis.
    EXPECT_EQ(f({ax(ABS_Y, -50), ax(ABS_X, 99999), syn}), Events{});
}

TEST(PenDecoding, AnAxisWithoutExtentNeverGoesDown) {
    Feeder f{pen::Pen(axis(0), axis(100), {})};
    EXPECT_EQ(f({key(BTN_TOOL_PEN, 1), ax(ABS_X, 0), ax(ABS_Y, 5), key(BTN_TOUCH, 1), syn}), Events{});
    Feeder g{pen::Pen(axis(100), axis(100), {}), pen::Target{0, 0, 0, 100}};
    EXPECT_EQ(g({key(BTN_TOOL_PEN, 1), key(BTN_TOUCH, 1), syn}), Events{}) << "no target either";
}

TEST(PenDecoding, DroppedRecordsLiftThePenUntilTheHardwareLifts) {
    Feeder f{pen::Pen(axis(100), axis(100), {})};
    f({key(BTN_TOOL_PEN, 1), ax(ABS_X, 10), ax(ABS_Y, 10), key(BTN_TOUCH, 1), syn});
    EXPECT_EQ(f({{EV_SYN, SYN_DROPPED, 0}, ax(ABS_X, 90), syn}), Events{});
    EXPECT_FALSE(f.p.in_range());
    EXPECT_EQ(f({key(BTN_TOUCH, 1), ax(ABS_X, 95), syn}), Events{}) << "ignored while dropped";
    // The lift is reported at 140, 187, the last point sent out (10 of 100), not at the 90 or 95
    // that arrived after the drop.
    EXPECT_EQ(f({key(BTN_TOUCH, 0), syn}), (Events{Event::touch_up(140, 187)}));
}

TEST(PenDecoding, UncheckedMapIsSaid) {
    StderrCapture err;
    pen::Pen checked(axis(1), axis(1), {});
    EXPECT_EQ(err.text(), "");
    // The default flags above count as checked; a false in the fourth place makes the constructor
    // write the line.
    pen::Pen unchecked(axis(1), axis(1), {false, false, false, false});
    EXPECT_EQ(err.text(),
              "velmar-launcher2: pen: this board's map is carried from another and has not been checked on its "
              "glass; a pen tap may land somewhere else\n");
}
