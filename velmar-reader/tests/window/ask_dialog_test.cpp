// The question dialog: the card, its stem and notch, the buttons and the
// answers its taps give.
#include "overlay_fixture.h"

namespace velmar_reader::readerui::testing {
namespace {

// A delete question above a selection whose last box starts at y 900, its
// anchor at x 400, on a 1264 x 1680 window: card (190, 434) 884 x 429, stem
// from x 221 hanging from y 863, buttons at x 248 and 468, y 725.
void publish_delete(ReaderWindow& w) {
    auto batch = w.batch();
    w.set_ask_kind(QStringLiteral("highlight"));
    w.set_ask_title(QStringLiteral("Delete highlight"));
    w.set_ask_body(QStringLiteral("This will remove the highlight from this book. Are you sure?"));
    w.set_ask_cancel_text(QStringLiteral("Cancel"));
    w.set_ask_confirm_text(QStringLiteral("Continue"));
    w.set_ask_x(190);
    w.set_ask_y(434);
    w.set_ask_width(884);
    w.set_ask_height(429);
    w.set_ask_above(true);
    w.set_ask_stem_shown(true);
    w.set_ask_stem_x(221);
    w.set_ask_stem_y(863);
    w.set_ask_cancel_x(248);
    w.set_ask_confirm_x(468);
    w.set_ask_buttons_y(725);
}

constexpr std::uint16_t kButtonGrey = 0xDEDB;  // #d9d9d9 in RGB565

TEST_F(OverlayTest, QuestionCardStemAndButtons) {
    publish_delete(w());
    EXPECT_EQ(box("AskCard"), QRectF(190, 434, 884, 429));
    EXPECT_EQ(box("AskStem"), QRectF(221, 863, 358, 34));
    EXPECT_EQ(box("AskNo"), QRectF(248, 725, 211, 80));
    EXPECT_EQ(box("AskYes"), QRectF(468, 725, 211, 80));
    for (const bool dark : {false, true}) {
        set_dark(dark);
        render();
        const std::uint16_t ink = dark ? kWhite : kBlack;
        const std::uint16_t paper = dark ? kBlack : kWhite;
        EXPECT_EQ(pixel(191, 600), ink);  // 3-pixel border
        EXPECT_EQ(pixel(192, 600), ink);
        EXPECT_EQ(pixel(193, 600), paper);
        EXPECT_EQ(pixel(250, 727), kButtonGrey);  // the buttons' grey does not follow dark
        EXPECT_EQ(pixel(676, 802), kButtonGrey);
        // The labels are ink on the grey.
        EXPECT_GT(count_not(248, 725, 459, 805, kButtonGrey), 50);
        // The stem: side bars, the far bar, blanked where the notch crosses
        // it, and the V's tip 9 below the stem.
        EXPECT_EQ(pixel(222, 880), ink);
        EXPECT_EQ(pixel(577, 880), ink);
        EXPECT_EQ(pixel(300, 880), paper);
        EXPECT_EQ(pixel(300, 895), ink);
        EXPECT_EQ(pixel(400, 895), paper);
        EXPECT_EQ(pixel(400, 904), ink);
        EXPECT_EQ(pixel(400, 910), paper);  // the page below
    }
}

TEST_F(OverlayTest, QuestionAnswersByWhereTheTapLands) {
    publish_delete(w());
    render();
    struct Tap {
        double x0, y0, x1, y1;
        Calls expected;
    };
    const std::vector<Tap> taps = {
        {100, 100, 100, 100, {"ask_answered false"}},    // outside
        {600, 500, 600, 500, {}},                        // the card's title line
        {600, 600, 600, 600, {}},                        // the message
        {1040, 470, 1040, 470, {"ask_answered false"}},  // the close button
        {300, 765, 300, 765, {"ask_answered false"}},    // left button
        {560, 765, 560, 765, {"ask_answered true"}},     // right button
        {230, 880, 230, 880, {"ask_answered false"}},    // the stem is outside the card
        {560, 765, 560, 950, {}},                        // off the button before lifting
        {560, 765, 600, 790, {"ask_answered true"}},     // moved within it
    };
    for (const auto& t : taps) {
        press(t.x0, t.y0);
        release(t.x1, t.y1);
        EXPECT_EQ(take(), t.expected) << t.x0 << "," << t.y0 << " -> " << t.x1 << "," << t.y1;
    }
    // Answering changes nothing on screen: the dialog stays until the
    // reader empties the question.
    EXPECT_NE(item("AskDialog"), nullptr);
    w().set_ask_kind(QString());
    EXPECT_EQ(item("AskDialog"), nullptr);
}

TEST_F(OverlayTest, TheSyncQuestionHasNoStemAndPointsBelowWhenAsked) {
    publish_delete(w());
    {
        auto batch = w().batch();
        w().set_ask_kind(QStringLiteral("sync"));
        w().set_ask_stem_shown(false);
        w().set_ask_y(625);
    }
    EXPECT_EQ(item("AskStem"), nullptr);
    EXPECT_EQ(item("AskNotchFill"), nullptr);
    EXPECT_EQ(item("AskNotchOutline"), nullptr);

    // A delete question below the selection: the stem stands on the card's
    // top edge with the V pointing up.
    {
        auto batch = w().batch();
        w().set_ask_kind(QStringLiteral("bookmark"));
        w().set_ask_stem_shown(true);
        w().set_ask_above(false);
        w().set_ask_y(400);
    }
    EXPECT_EQ(box("AskStem"), QRectF(221, 366, 358, 34));
    EXPECT_EQ(box("AskNotchFill"), QRectF(389, 357, 22, 12));
    render();
    EXPECT_EQ(pixel(300, 367), kBlack);  // the far bar, on the stem's top
    EXPECT_EQ(pixel(400, 367), kWhite);  // blanked by the notch
    EXPECT_EQ(pixel(400, 359), kBlack);  // the V's tip
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
