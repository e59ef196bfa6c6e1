// The focus timer's window in the test process's toolkit host: where the
// screens put things upright and wide, what each status shows, dark mode,
// the ring, the settings rows and the confirmation over everything, and the
// action codes taps raise.
#include <QQuickItem>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "view/view.h"
#include "layout/layout.h"
#include "pomodoro_window/window.h"
#include "velmar_ui/testing/harness.h"

namespace velmar_pomodoro {
namespace {

namespace harness = velmar_ui::toolkit::harness;

// Each test draws into its own 16-bit frame through the one host the process shares. Tests look at
// three things: item geometry in scene coordinates, pixels in frame_, and the codes collected in
// actions_.
class TimerWindowTest : public ::testing::Test {
protected:
    // The edit runs after update_view has filled the view from a new timer, so what a test sets is
    // not overwritten. An ASSERT that fails in here ends this helper, not the test that called it.
    void open(int width, int height, const std::function<void(TimerView&)>& edit = {}) {
        close();
        w_ = width;
        h_ = height;
        // The host keeps drawing into this buffer while it is attached, so close must detach it
        // before assign can move the memory. The last number given to attach_frame is the row
        // length, here the width with no padding.
        frame_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xFFFF);
        ASSERT_TRUE(host().attach_frame({frame_.data(), width, height, width}));
        auto made = ui::TimerWindow::create(host());
        ASSERT_TRUE(made) << made.error().text();
        window_.emplace(std::move(*made));
        window_->on_action([this](int code) { actions_.push_back(code); });
        view_ = TimerView{};
        view_.surface_width = static_cast<float>(width);
        view_.surface_height = static_cast<float>(height);
        view_.ring_paths = ring_segment_paths();
        const Now now{.wall = 100000, .boot = 1000, .offset = 0, .boot_id = "id\n"};
        update_view(view_, Timer::make(now), now);
        if (edit) edit(view_);
        // With no earlier view to compare with, this sets up the new window from the whole view.
        view_.apply(*window_);
        render();
    }
    // The window goes before the frame it is drawn into. It also runs at the start of open, when
    // there may be no window yet, so a test can open several sizes in turn.
    void close() {
        window_.reset();
        host().detach_frame();
        actions_.clear();
    }
    void TearDown() override { close(); }
    // Hands apply the view as it was along with the changed one, the path an update takes in place
    // of a first showing. No timer is consulted, so fields the edit leaves alone keep their
    // values.
    void show(const std::function<void(TimerView&)>& edit) {
        const TimerView shown = view_;
        edit(view_);
        view_.apply(*window_, &shown);
        render();
    }
    static velmar_ui::toolkit::Host& host() { return harness::host(); }
    void render() { ASSERT_TRUE(host().render()); }
    // By name through the visual tree (a repeater's rows are not its
    // parent's QObject children).
    static QQuickItem* find(QQuickItem* in, const QString& name) {
        if (in->objectName() == name) return in;
        for (QQuickItem* child : in->childItems())
            if (QQuickItem* found = find(child, name)) return found;
        return nullptr;
    }
    // Pending events run first, so items that the last change made or let go are in the tree or
    // out of it before the search. Gives null when there is no such item.
    QQuickItem* item(const std::string& name) {
        host().process();
        return find(host().root(), QString::fromStdString(name));
    }
    // A missing item gives an empty rectangle, so a comparison fails with a readable message and
    // nothing is dereferenced.
    QRectF box(const std::string& name) {
        QQuickItem* i = item(name);
        return i ? i->mapRectToScene(QRectF(0, 0, i->width(), i->height())) : QRectF();
    }
    // Visibility counts the parents too: an item inside a hidden one is not shown. An item merely
    // covered by another still is.
    bool shown(const std::string& name) {
        QQuickItem* i = item(name);
        return i && i->isVisible();
    }
    // Unpacks five bits of red, six of green and five of blue to 0-255 each, then weighs them as
    // brightness. The weights add up to 1000, so 0xFFFF gives exactly 255 and 0 gives 0. The point
    // must lie inside the frame.
    int grey(double x, double y) const {
        const std::uint16_t p =
            frame_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)];
        const int r = (p >> 11) * 255 / 31, g = ((p >> 5) & 63) * 255 / 63, b = (p & 31) * 255 / 31;
        return (r * 299 + g * 587 + b * 114) / 1000;
    }
    // A whole touch: the pointer arrives, presses, lifts and leaves, so no hover is left for the
    // next tap. The events are processed before returning, so actions_ can be read at once.
    void tap(double x, double y) {
        host().pointer_move({x, y});
        host().pointer_press({x, y});
        host().pointer_release({x, y});
        host().pointer_exit();
        host().process();
    }

    int w_ = 0, h_ = 0;
    std::vector<std::uint16_t> frame_;
    std::optional<ui::TimerWindow> window_;
    TimerView view_;
    std::vector<int> actions_;
};

TEST_F(TimerWindowTest, TheDialAndControlsUprightAndWide) {
    open(1264, 1680);
    // The dial is centred: (1264 - 720) / 2 = 272. The controls keep a margin of 64 on both sides,
    // which leaves 1136.
    EXPECT_EQ(box("Dial"), QRectF(272, 407, 720, 720));
    EXPECT_EQ(box("Controls"), QRectF(64, 1159, 1136, 400));
    EXPECT_EQ(box("Countdown"), QRectF(302, 407 + 244.8, 660, 190));
    EXPECT_EQ(box("PhaseSelector"), QRectF(64, 267, 1136, 100));
    open(1680, 1264);
    EXPECT_EQ(box("Dial"), QRectF(84, 439, 630, 630));
    EXPECT_EQ(box("Controls"), QRectF(794, 524, 802, 400));
    // Centred in the controls: (802 - 360) / 2 = 221.
    EXPECT_EQ(box("MainButton"), QRectF(794 + 221, 524 + 94, 360, 160));
    // The two-tone zones lie over what they stand for (within the pixel
    // their whole numbers round off).
    const auto zones = timer_zones(1680, 1264, false).rects();
    const auto inside = [&](const char* name, const velmar_ui::fb::Rect& z) {
        // The item must contain the zone and not the other way round: a zone reaching past its
        // item would cover pixels that belong to something else.
        return box(name).adjusted(-1, -1, 1, 1).contains(QRectF(z.x, z.y, z.w, z.h));
    };
    EXPECT_TRUE(inside("PhaseName", zones[1]));
    EXPECT_TRUE(inside("Countdown", zones[2]));
    EXPECT_TRUE(inside("TodayCount", zones[3]));
    EXPECT_TRUE(inside("Controls", zones[4]));
}

TEST_F(TimerWindowTest, ReadyShowsTheSteppersOtherwiseReset) {
    // A new timer is ready, so the steppers show with no edit.
    open(1264, 1680);
    for (const char* name : {"MinusButton", "PlusButton", "AdjustCaption"}) EXPECT_TRUE(shown(name)) << name;
    EXPECT_FALSE(shown("ResetButton"));
    EXPECT_EQ(item("AdjustCaption")->property("text").toString(), "Adjust by 5 minutes");
    show([](TimerView& v) {
        v.ready = false;
        v.is_focus = false;
    });
    for (const char* name : {"MinusButton", "PlusButton", "AdjustCaption"}) EXPECT_FALSE(shown(name)) << name;
    EXPECT_TRUE(shown("ResetButton"));
    // The notice takes the bottom line's place.
    EXPECT_EQ(item("BottomLine")->property("text").toString(), "Next: 5 minutes of rest");
    // The earlier edit still holds, as show builds on the same view; only the message is new.
    show([](TimerView& v) { v.message = "Could not save timer. Check card storage."; });
    EXPECT_EQ(item("BottomLine")->property("text").toString(), "Could not save timer. Check card storage.");
}

TEST_F(TimerWindowTest, TheRingLightsFromTheTopClockwise) {
    open(1264, 1680, [](TimerView& v) { v.ring_lit = 30; });
    // The middle of a segment i lies at 6i - 87 degrees on the ring.
    const auto middle = [](int i) {
        // Screen y grows downwards, so angles run clockwise and -90 degrees is the top. Segment 0
        // spans -90 to -84 with its middle at -87; segment 29 lies at 87, just before the bottom,
        // and 30 at 93, just past it.
        const double a = (6.0 * i - 87.0) * M_PI / 180.0;
        // The dial's corner plus half its 720 gives the centre, (632, 767); a radius of 336 falls
        // within the ring's band.
        return QPointF(272 + 360 + 336 * std::cos(a), 407 + 360 + 336 * std::sin(a));
    };
    EXPECT_LT(grey(middle(0).x(), middle(0).y()), 40);
    EXPECT_LT(grey(middle(29).x(), middle(29).y()), 40);
    const int rest = grey(middle(30).x(), middle(30).y());
    // Unlit segments are a light grey, told apart from both the ink and the paper; the last one
    // must match it exactly.
    EXPECT_GT(rest, 150);
    EXPECT_LT(rest, 240);
    EXPECT_EQ(grey(middle(59).x(), middle(59).y()), rest);
    // Between two segments: paper.
    const double gap = (6.0 * 1 - 90.0) * M_PI / 180.0;
    EXPECT_EQ(grey(272 + 360 + 336 * std::cos(gap), 407 + 360 + 336 * std::sin(gap)), 255);
}

TEST_F(TimerWindowTest, DarkModeSwapsInkAndPaper) {
    open(1264, 1680, [](TimerView& v) { v.dark_mode = true; });
    // Focus is filled (white), Break outlined: a white frame on black.
    const QRectF focus = box("FocusChoice"), brk = box("BreakChoice");
    EXPECT_EQ(grey(focus.x() + 20, focus.y() + 20), 255);
    EXPECT_EQ(grey(brk.x() + 20, brk.y() + 20), 0);
    // One pixel in from the left edge is the frame itself, and 50 down is clear of the corner; the
    // point 20 in, above, is already inside it.
    EXPECT_EQ(grey(brk.x() + 1, brk.y() + 50), 255);
    EXPECT_EQ(grey(5, 5), 0);
}

TEST_F(TimerWindowTest, TheSettingsRowsAndTheirCodes) {
    open(1264, 1680, [](TimerView& v) { v.settings_open = true; });
    EXPECT_FALSE(shown("Dial"));
    // Rows are 165 apart from y = 280, and the buttons sit 10 below their row's top, so the third
    // row's are at 280 + 330 + 10.
    EXPECT_EQ(box("RowMinus0"), QRectF(64 + 636, 280 + 10, 120, 120));
    EXPECT_EQ(box("RowValue1"), QRectF(64 + 776, 280 + 165, 220, 140));
    EXPECT_EQ(box("RowPlus2"), QRectF(64 + 1016, 280 + 330 + 10, 120, 120));
    EXPECT_EQ(item("RowValue1")->property("text").toString(), "5 min");
    const QRectF plus = box("RowPlus1"), minus = box("RowMinus2");
    tap(plus.center().x(), plus.center().y());
    tap(minus.center().x(), minus.center().y());
    tap(300, 60);
    // The codes fit 20 plus twice the row, and one more for plus: 20 + 2 + 1 = 23 for row 1 and 20
    // + 4 = 24 for row 2. The 1 comes from the header, which still takes taps with the sheet open.
    EXPECT_EQ(actions_, (std::vector<int>{23, 24, 1}));
}

// The settings sheet and the question are made when first shown, not at
// the start, and let go when they close.
TEST_F(TimerWindowTest, TheSheetAndTheQuestionAreMadeWhenFirstShown) {
    open(1264, 1680);
    // Null, not just hidden: the item is not in the tree at all, which shown alone could not tell.
    EXPECT_EQ(item("SettingsSheet"), nullptr);
    EXPECT_EQ(item("Confirmation"), nullptr);
    show([](TimerView& v) { v.settings_open = true; });
    EXPECT_TRUE(shown("SettingsSheet"));
    EXPECT_FALSE(shown("Dial"));
    show([](TimerView& v) { v.settings_open = false; });
    EXPECT_EQ(item("SettingsSheet"), nullptr);
    EXPECT_TRUE(shown("Dial"));
    show([](TimerView& v) { v.confirm_text = "Start over?"; });
    EXPECT_TRUE(shown("Confirmation"));
    // An empty text is what closes the question; there is no separate flag for it.
    show([](TimerView& v) { v.confirm_text = ""; });
    EXPECT_EQ(item("Confirmation"), nullptr);
}

TEST_F(TimerWindowTest, TheConfirmationCoversEverything) {
    open(1264, 1680);
    const QRectF main = box("MainButton");
    // The same places are tapped before the question opens, to prove they do raise codes; without
    // that, the empty list further down would show nothing.
    tap(main.center().x(), main.center().y());
    tap(1100, 60);
    EXPECT_EQ(actions_, (std::vector<int>{5, 2}));
    actions_.clear();
    show([](TimerView& v) { v.confirm_text = "Start over? Your current session will not count as completed."; });
    // Centred from top to bottom: (1680 - 430) / 2 = 625.
    EXPECT_EQ(box("ConfirmFrame"), QRectF(64, 625, 1136, 430));
    // The header and the dial behind it take no tap.
    tap(300, 60);
    tap(1100, 60);
    tap(main.center().x(), main.center().y());
    EXPECT_TRUE(actions_.empty());
    const QRectF keep = box("KeepTimer"), over = box("StartOver");
    EXPECT_EQ(over.x() - keep.right(), 40);
    tap(keep.center().x(), keep.center().y());
    tap(over.center().x(), over.center().y());
    EXPECT_EQ(actions_, (std::vector<int>{10, 11}));
}

}  // namespace
}  // namespace velmar_pomodoro
