// The chooser's reading of the glass: which contacts answer, and which tile
// a position is in.
#include <gtest/gtest.h>

#include <linux/input.h>

#include "chooser.h"

namespace {

using namespace boot_chooser::chooser;

// Feeds a Tracker hand-written touch records in the kernel's slotted multitouch form, with no
// device and no panel. The small builders below each return a run of records, operator+ strings
// the runs into a gesture in the order written, and feed() plays the gesture until the tracker
// answers. The tests then check the answer with the tracker's two counters, and ask tile_of()
// directly where only the mapping from raw position to tile matters.
struct Rec {
    std::uint16_t type, code;
    std::int32_t value;
};
using Recs = std::vector<Rec>;

// The slot record comes first because the id and the coordinates apply to the slot last selected.
// A coordinate passed as nullopt gets no record at all, which is how a gesture without a known y
// is written.
Recs down(int slot, int id, std::optional<int> x, std::optional<int> y) {
    Recs r{{EV_ABS, ABS_MT_SLOT, slot}, {EV_ABS, ABS_MT_TRACKING_ID, id}};
    if (x) r.push_back({EV_ABS, ABS_MT_POSITION_X, *x});
    if (y) r.push_back({EV_ABS, ABS_MT_POSITION_Y, *y});
    return r;
}
// Carries no tracking id, so the contact in the slot goes on and only its position changes.
Recs move(int slot, int x, int y) {
    return {{EV_ABS, ABS_MT_SLOT, slot}, {EV_ABS, ABS_MT_POSITION_X, x}, {EV_ABS, ABS_MT_POSITION_Y, y}};
}
// A tracking id of -1 is the kernel's sign that the slot's contact has lifted; no position comes
// with it, so the tracker has to use the last one it holds.
Recs up(int slot) { return {{EV_ABS, ABS_MT_SLOT, slot}, {EV_ABS, ABS_MT_TRACKING_ID, -1}}; }
Recs syn() { return {{EV_SYN, SYN_REPORT, 0}}; }
// The kernel sends this when its buffer overran and records were lost; in the cases below,
// contacts under way before it no longer count as seen from their start.
Recs dropped() { return {{EV_SYN, SYN_DROPPED, 0}}; }
Recs operator+(Recs a, const Recs& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The reMarkable 2's panel with raw coordinates that are panel pixels.
Tracker panel_tracker() { return Tracker(AxisLimits{0, 1403, 0, 1871}, Geometry::for_panel(1404, 1872, false, false)); }

struct Fed {
    std::optional<Answer> answer;
    std::size_t at = 0;  // the record that answered
};
// Stops at the first answer, so later records are never fed and the tracker's counters stand as
// they were at that moment. With no answer, at stays 0 and means nothing.
Fed feed(Tracker& t, const Recs& recs) {
    for (std::size_t i = 0; i < recs.size(); ++i)
        if (auto a = t.feed(recs[i].type, recs[i].code, recs[i].value)) return {a, i};
    return {};
}

TEST(ChooserTracker, WhichContactsAnswer) {
    // whole counts contacts seen from start to lift once a report closes them, whether they answer
    // or not: a tap in the band gives 1, a tap with no report 0. unstarted counts lifts whose
    // start was never seen.
    struct Case {
        const char* what;
        Recs recs;
        std::optional<Answer> answer;
        std::uint32_t whole, unstarted;
    };
    // In the two-finger case both first contacts lift in the upper half without answering; the
    // third, at row 1200, answers Stock, so whole is 3.
    const std::vector<Case> cases = {
        {"a tap in one report, upper half", down(0, 5, 700, 400) + up(0) + syn(), Answer::Orvell, 1, 0},
        {"a tap in one report, lower half", down(0, 5, 700, 1400) + up(0) + syn(), Answer::Stock, 1, 0},
        {"a tap in the band below the lower tile", down(0, 5, 700, 1800) + up(0) + syn(), std::nullopt, 1, 0},
        // Single precision puts raw 936 a hair above row 936, so the edges
        // are taken a step away (the exact ones are in the tile table).
        {"just above the split", down(0, 5, 10, 934) + up(0) + syn(), Answer::Orvell, 1, 0},
        {"just below the split", down(0, 5, 10, 937) + up(0) + syn(), Answer::Stock, 1, 0},
        {"just above the band", down(0, 5, 10, 1682) + up(0) + syn(), Answer::Stock, 1, 0},
        {"just inside the band", down(0, 5, 10, 1685) + up(0) + syn(), std::nullopt, 1, 0},
        {"down and up in two reports", down(0, 5, 700, 400) + syn() + up(0) + syn(), Answer::Orvell, 1, 0},
        {"put down upper, lifted lower", down(0, 5, 700, 400) + syn() + move(0, 700, 1400) + syn() + up(0) + syn(),
         std::nullopt, 1, 0},
        {"moved within its tile", down(0, 5, 100, 1000) + syn() + move(0, 1300, 1500) + syn() + up(0) + syn(),
         Answer::Stock, 1, 0},
        {"a position with no y", down(0, 5, 700, std::nullopt) + up(0) + syn(), std::nullopt, 1, 0},
        {"the lift of a contact from before the question", up(0) + syn(), std::nullopt, 0, 1},
        {"no report, no answer", down(0, 5, 700, 400) + up(0), std::nullopt, 0, 0},
        // Two fingers: nothing answers until both are up; then a new tap does.
        {"a second finger over the first",
         down(0, 5, 700, 400) + syn() + down(1, 6, 900, 300) + syn() + up(1) + syn() + up(0) + syn() +
             down(2, 7, 700, 1200) + up(2) + syn(),
         Answer::Stock, 3, 0},
        {"a second finger, then the kernel dropped events",
         down(0, 5, 700, 400) + syn() + down(1, 6, 900, 300) + syn() + dropped() + down(1, 8, 900, 300) + up(1) + syn(),
         Answer::Orvell, 1, 0},
        // After the drop the first finger's lift is one whose start is lost.
        {"a finger lifted after a drop", down(0, 5, 700, 400) + syn() + dropped() + up(0) + syn(), std::nullopt, 0, 1},
        {"a slot past any panel's is ignored", down(5000, 5, 700, 400) + up(5000) + syn(), std::nullopt, 0, 0},
        {"a negative slot keeps the current one",
         down(3, 5, 700, 400) + Recs{{EV_ABS, ABS_MT_SLOT, -1}} + Recs{{EV_ABS, ABS_MT_TRACKING_ID, -1}} + syn(),
         Answer::Orvell, 1, 0},
    };
    for (const auto& c : cases) {
        // A new tracker for each case, as slots and counters carry over from one report to the
        // next.
        Tracker t = panel_tracker();
        const auto fed = feed(t, c.recs);
        EXPECT_EQ(fed.answer, c.answer) << c.what;
        if (c.answer) {
            EXPECT_EQ(c.recs[fed.at].type, EV_SYN) << c.what;  // answers come at a report
        }
        EXPECT_EQ(t.whole_contacts(), c.whole) << c.what;
        EXPECT_EQ(t.unstarted_lifts(), c.unstarted) << c.what;
    }
}

TEST(ChooserTracker, ASeededFingerStillDownNeverAnswers) {
    Tracker t = panel_tracker();
    // The two lists run by slot, x then y: slot 0 was last at 700, 400. That is inside the upper
    // tile, so only the unseen start keeps this lift from answering.
    t.seed({700, -1}, {400, -1});
    // It lifts where it is, then moves no more: its start was never seen.
    EXPECT_EQ(feed(t, up(0) + syn()).answer, std::nullopt);
    EXPECT_EQ(t.unstarted_lifts(), 1u);
    // A finger put down in a seeded slot without new coordinates starts
    // where the slot last was.
    Tracker s = panel_tracker();
    // The kernel leaves out coordinates that have not changed, so a new finger on the same spot
    // may send only its id. Row 1400 lies between the split at 936 and the band, hence Stock.
    s.seed({700}, {1400});
    EXPECT_EQ(feed(s, Recs{{EV_ABS, ABS_MT_SLOT, 0}, {EV_ABS, ABS_MT_TRACKING_ID, 9}} + up(0) + syn()).answer,
              Answer::Stock);
}

TEST(ChooserTracker, TilesOfRawPositions) {
    struct Case {
        const char* what;
        AxisLimits limits;
        bool mirror_x, mirror_y;
        int x, y;
        Tile tile;
    };
    // Here a raw step is one row, so a mirrored y is 1871 minus raw: 1500 gives 371, and 100 gives
    // 1771, which is in the band.
    const AxisLimits panel{0, 1403, 0, 1871};
    // Raw 1873 is 1873 * 1871 / 3743, about row 936.25. The half steps show that the split falls
    // between 935.75 and 936.25, not at a rounded row.
    const AxisLimits wide{0, 1403, 0, 3743};  // two raw steps a row
    const std::vector<Case> cases = {
        {"upper", panel, false, false, 700, 100, Tile::Upper},
        {"past the axis clamps to the last row (band)", panel, false, false, 700, 9000, Tile::None},
        {"below the axis clamps to the first row", panel, false, false, -50, -50, Tile::Upper},
        {"y mirrored: raw 1500 is row 371", panel, false, true, 700, 1500, Tile::Upper},
        {"y mirrored: raw 500 is row 1371", panel, false, true, 700, 500, Tile::Lower},
        {"y mirrored: raw 100 is in the band", panel, false, true, 700, 100, Tile::None},
        {"x mirrored moves nothing between tiles", panel, true, false, 0, 1000, Tile::Lower},
        {"row 935.25 is upper", wide, false, false, 0, 1871, Tile::Upper},
        {"row 935.75 is upper", wide, false, false, 0, 1872, Tile::Upper},
        {"row 936.25 is lower", wide, false, false, 0, 1873, Tile::Lower},
    };
    for (const auto& c : cases) {
        Tracker t(c.limits, Geometry::for_panel(1404, 1872, c.mirror_x, c.mirror_y));
        Slot s;
        s.x = c.x;
        s.y = c.y;
        EXPECT_EQ(t.tile_of(s), c.tile) << c.what;
    }
    // A slot whose y is still unknown belongs to no tile, whatever its x.
    Tracker t = panel_tracker();
    Slot only_x;
    only_x.x = 5;
    EXPECT_EQ(t.tile_of(only_x), Tile::None);
}

TEST(ChooserTracker, GeometryOfAPanel) {
    const auto g = Geometry::for_panel(1404, 1872, true, false);
    EXPECT_EQ(g.split, 936u);
    // The band is a height measured from the bottom: it starts at row 1872 - 188 = 1684, between
    // the taps at 1682 and 1685 above.
    EXPECT_EQ(g.band, 188u);
    EXPECT_TRUE(g.mirror_x);
    EXPECT_EQ(Geometry::for_panel(1264, 1681, false, false).split, 840u);  // integer halves
}

// Compares the text itself, so rewording any end reason fails here.
TEST(ChooserTracker, EndReasonWords) {
    EXPECT_STREQ(word(EndReason::LiftInTile), "lift in tile");
    EXPECT_STREQ(word(EndReason::Bound), "bound");
    EXPECT_STREQ(word(EndReason::Deadline), "deadline");
    EXPECT_STREQ(word(EndReason::ReadError), "read error");
    EXPECT_STREQ(word(EndReason::Stopped), "stopped");
}

}  // namespace
