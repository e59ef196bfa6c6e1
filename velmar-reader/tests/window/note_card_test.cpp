// The note card: its boxes, lines, scroll track and foot, and the taps and
// strokes it reports.
#include <QStringList>

#include "overlay_fixture.h"

namespace velmar_reader::readerui::testing {
namespace {

// A card of `lines` lines (one page) on a 1264 x 1680 window, as the view
// places it: 45 per line plus 140, 31 above the bottom and in from the sides.
void publish_card(ReaderWindow& w, const QStringList& lines, bool paged = false) {
    const float n = static_cast<float>(std::max<qsizetype>(lines.size(), 1));
    const float height = 45 * n + 140;
    const float top = 1680 - height - 31;
    auto batch = w.batch();
    w.set_note_card_open(true);
    w.set_note_card_x(31);
    w.set_note_card_y(top);
    w.set_note_card_width(1202);
    w.set_note_card_height(height);
    w.set_note_body_x(105);
    w.set_note_body_y(top + 24);
    w.set_note_body_width(1054);
    w.set_note_card_lines(lines);
    w.set_note_rule_y(top + height - 92);
    w.set_note_foot_y(top + height - 91);
    w.set_note_foot_height(91);
    w.set_note_go_text(QStringLiteral("Go to note"));
    w.set_note_scrolls(paged);
    w.set_note_track_y(top + 24);
    w.set_note_track_height(height - 140);
    w.set_note_thumb_y(top + 24);
    w.set_note_thumb_height((height - 140) / 2);
}

TEST_F(OverlayTest, NoteCardDrawsItsLinesRuleAndFoot) {
    publish_card(w(), {QStringLiteral("The first line of the note"), QStringLiteral("and its second")});
    // Card 1202 x 230 at (31, 1419); rule at 1557; foot 1558 to 1649.
    EXPECT_EQ(box("NoteCardBody"), QRectF(31, 1419, 1202, 230));
    const auto lines = items("NoteCardLine");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(box(lines[0]).topLeft(), QPointF(105, 1419 + 24 - 12.1));
    EXPECT_EQ(box(lines[1]).topLeft(), QPointF(105, 1419 + 24 + 45 - 12.1));
    EXPECT_EQ(item("NoteCardTrack"), nullptr);
    for (const bool dark : {false, true}) {
        set_dark(dark);
        render();
        const std::uint16_t ink = dark ? kWhite : kBlack;
        const std::uint16_t paper = dark ? kBlack : kWhite;
        EXPECT_EQ(pixel(31, 1500), ink);    // border
        EXPECT_EQ(pixel(1232, 1500), ink);  // border
        EXPECT_EQ(pixel(600, 1557), ink);   // rule
        EXPECT_EQ(pixel(600, 1556), paper);
        EXPECT_GT(count_not(105, 1419, 700, 1460, paper), 50);  // the first line's glyphs
        EXPECT_EQ(count_not(36, 1425, 100, 1550, paper), 0);    // left of the text column
        // The foot label, centred on the card's middle (632).
        EXPECT_GT(count_not(532, 1580, 632, 1630, paper), 20);
        EXPECT_GT(count_not(632, 1580, 732, 1630, paper), 20);
        EXPECT_EQ(count_not(40, 1560, 400, 1640, paper), 0);
        EXPECT_EQ(pixel(600, 600), paper);  // the page around it is untouched
    }
}

TEST_F(OverlayTest, NoteCardTapsStrokesAndTheFoot) {
    publish_card(w(), {QStringLiteral("One line")});
    // Card (31, 1464) 1202 x 185; foot from 1558.
    render();
    struct Step {
        double x0, y0, x1, y1;
        Calls expected;
    };
    const std::vector<Step> steps = {
        {600, 600, 600, 600, {"note_card_dismissed"}},
        {600, 1480, 610, 1540, {"note_card_tapped 600 1480 610 1540"}},
        {300.5, 1540, 300.5, 1470, {"note_card_tapped 300.5 1540 300.5 1470"}},
        {600, 1600, 600, 1600, {"note_card_acted"}},
        // A stroke that ends outside the card, or leaves the foot, calls nothing.
        {600, 1500, 600, 1000, {}},
        {600, 1600, 600, 1500, {}},
        // Outside the card going in: the outside area, which lies under the
        // card too, keeps the finger and takes the lift.
        {600, 1300, 600, 1500, {"note_card_dismissed"}},
    };
    for (const auto& s : steps) {
        press(s.x0, s.y0);
        move((s.x0 + s.x1) / 2, (s.y0 + s.y1) / 2);
        release(s.x1, s.y1);
        EXPECT_EQ(take(), s.expected) << s.x0 << "," << s.y0 << " -> " << s.x1 << "," << s.y1;
    }
}

TEST_F(OverlayTest, APagedNoteShowsItsTrackAndThumb) {
    QStringList lines;
    for (int i = 0; i < 8; ++i) lines << QStringLiteral("Line %1").arg(i);
    publish_card(w(), lines, true);
    // Card (31, 1149) 1202 x 500: track 2 x 360 at window x 1185, thumb 13 x 180.
    EXPECT_EQ(box("NoteCardTrack"), QRectF(1185, 1173, 2, 360));
    EXPECT_EQ(box("NoteCardThumb"), QRectF(1179.5, 1173, 13, 180));
    w().set_note_thumb_y(1173 + 180);
    EXPECT_EQ(box("NoteCardThumb"), QRectF(1179.5, 1353, 13, 180));
    render();
    EXPECT_EQ(pixel(1185, 1250), kBlack);  // track above the thumb
    EXPECT_EQ(pixel(1185, 1400), kWhite);  // the thumb's paper hides the track
    EXPECT_EQ(pixel(1181, 1400), kBlack);  // the thumb's border
    w().set_note_go_text(QStringLiteral("Back"));
    w().set_note_scrolls(false);
    EXPECT_EQ(item("NoteCardTrack"), nullptr);
    EXPECT_EQ(item("NoteCardThumb"), nullptr);
    EXPECT_EQ(item("NoteCardFootLabel")->property("text").toString(), QStringLiteral("Back"));
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
