// The selection handles: where their knobs, stems and touch squares stand,
// their colours, and the drags they report in window coordinates.
#include "overlay_fixture.h"

namespace velmar_reader::readerui::testing {
namespace {

// A selection whose first box is (300, 500, 200, 45) and whose last box is
// (100, 600, 400, 45), published as the view computes it.
void publish_selection(ReaderWindow& w) {
    auto batch = w.batch();
    w.set_handles_shown(true);
    w.set_handle_a_x(280);
    w.set_handle_a_y(436);
    w.set_handle_a_stem_x(300);
    w.set_handle_a_stem_y(476);
    w.set_handle_a_hit_x(260);
    w.set_handle_a_hit_y(416);
    w.set_handle_b_x(479);
    w.set_handle_b_y(669);
    w.set_handle_b_stem_x(499);
    w.set_handle_b_stem_y(645);
    w.set_handle_b_hit_x(459);
    w.set_handle_b_hit_y(649);
    w.set_handle_hit_size(80);
}

QRectF part(QQuickItem* handle, const char* name) {
    auto* i = handle->findChild<QQuickItem*>(QString::fromUtf8(name));
    return i ? i->mapRectToScene(QRectF(0, 0, i->width(), i->height())) : QRectF();
}

TEST_F(OverlayTest, HandlesStandWhereTheViewPutsThem) {
    EXPECT_EQ(item("SelectionHandleStart"), nullptr);
    publish_selection(w());
    QQuickItem* start = item("SelectionHandleStart");
    QQuickItem* end = item("SelectionHandleEnd");
    ASSERT_NE(start, nullptr);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(box(start), QRectF(0, 0, 1264, 1680));
    EXPECT_EQ(part(start, "HandleKnob"), QRectF(280, 436, 40, 40));
    EXPECT_EQ(part(start, "HandleCore"), QRectF(288, 444, 24, 24));
    EXPECT_EQ(part(start, "HandleStem"), QRectF(300, 476, 1, 24));
    EXPECT_EQ(part(start, "HandleGrip"), QRectF(260, 416, 80, 80));
    EXPECT_EQ(part(end, "HandleKnob"), QRectF(479, 669, 40, 40));
    EXPECT_EQ(part(end, "HandleStem"), QRectF(499, 645, 1, 24));
    EXPECT_EQ(part(end, "HandleGrip"), QRectF(459, 649, 80, 80));

    // A republished selection moves the same handles.
    w().set_handle_a_x(0);
    EXPECT_EQ(item("SelectionHandleStart"), start);
    EXPECT_EQ(part(start, "HandleKnob"), QRectF(0, 436, 40, 40));

    w().set_handles_shown(false);
    EXPECT_EQ(item("SelectionHandleStart"), nullptr);
    EXPECT_EQ(item("SelectionHandleEnd"), nullptr);
}

TEST_F(OverlayTest, HandlesDrawInkRingsOnPaperAndSwapWhenDark) {
    publish_selection(w());
    for (const bool dark : {false, true}) {
        set_dark(dark);
        render();
        const std::uint16_t ink = dark ? kWhite : kBlack;
        const std::uint16_t paper = dark ? kBlack : kWhite;
        // Start knob centred on (300, 456): ring, paper, core ring, paper.
        EXPECT_EQ(pixel(281, 456), ink) << dark;
        EXPECT_EQ(pixel(285, 456), paper) << dark;
        EXPECT_EQ(pixel(289, 456), ink) << dark;
        EXPECT_EQ(pixel(300, 456), paper) << dark;
        // The stem from the knob's bottom down to the line's top.
        EXPECT_EQ(pixel(300, 490), ink) << dark;
        EXPECT_EQ(pixel(301, 490), paper) << dark;
        // End knob centred on (499, 689).
        EXPECT_EQ(pixel(480, 689), ink) << dark;
        EXPECT_EQ(pixel(499, 689), paper) << dark;
        EXPECT_EQ(pixel(499, 655), ink) << dark;
    }
}

TEST_F(OverlayTest, DraggingAHandleReportsWindowPositionsUntilTheFingerLifts) {
    publish_selection(w());
    render();
    // Press and release alone report nothing; each move does, also far
    // outside the touch square.
    press(300, 456);
    EXPECT_EQ(take(), Calls{});
    move(310, 461);
    move(700, 1200);
    move(-5, 3);
    release(700, 1200);
    EXPECT_EQ(take(),
              (Calls{"handle_dragged true 310 461", "handle_dragged true 700 1200", "handle_dragged true -5 3"}));

    press(500, 690);
    move(520.5, 700);
    release(520.5, 700);
    EXPECT_EQ(take(), (Calls{"handle_dragged false 520.5 700"}));

    // Outside both squares the page takes the touch.
    tap(800, 300);
    EXPECT_EQ(take(), (Calls{"page 800 300"}));
}

TEST_F(OverlayTest, HandlesLieAboveThePopUpAndBelowTheQuestion) {
    publish_selection(w());
    w().set_popup_kind(QStringLiteral("selection"));
    render();
    press(300, 456);
    move(320, 470);
    release(320, 470);
    EXPECT_EQ(take(), (Calls{"handle_dragged true 320 470"}));

    w().set_ask_kind(QStringLiteral("highlight"));
    press(300, 456);
    move(320, 470);
    release(320, 470);
    EXPECT_EQ(take(), (Calls{"ask_answered false"}));
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
