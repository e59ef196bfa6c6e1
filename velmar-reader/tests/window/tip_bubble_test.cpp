// The tip bubble: its place kept inside the window while its pointer points
// where the reader says, its text cut at the border, and its taps.
#include <string>
#include <vector>

#include "screen_fixture.h"

namespace velmar_reader::readerui::testing {
namespace {

class TipBubbleTest : public ScreenTest {
protected:
    void open(float arrow_x, const char* text) {
        auto batch = w().batch();
        w().set_bars_shown(true);
        w().set_open_panel(QStringLiteral("notyet"));
        w().set_notice_x(arrow_x);
        w().set_notice_text(QString::fromUtf8(text));
    }
};

TEST_F(TipBubbleTest, TheBubbleIsClampedAndThePointerIsNot) {
    struct Case {
        int width;
        float arrow_x;
        double box_x;
    };
    for (const Case c : {Case{1264, 1199, 694}, Case{1404, 1339, 834}, Case{1264, 700, 420}, Case{1264, 200, 10},
                         Case{1264, 1260, 694}, Case{560, 495, 10}}) {
        use_size(c.width, 1680);
        open(c.arrow_x, "Press and hold a word to look it up.");
        render();
        const std::string what = std::to_string(c.width) + " wide, arrow at " + std::to_string(int(c.arrow_x));
        EXPECT_EQ(box("TipBox"), QRectF(c.box_x, 162, 560, 200)) << what;
        EXPECT_EQ(box("TipPointer"), QRectF(c.arrow_x - 12, 157, 24, 8)) << what;
        // The pointer's tip in ink, its inside paper over the border.
        EXPECT_LT(grey(int(c.arrow_x), 159), 128) << what;
        if (c.arrow_x + 2 < c.box_x + 560 && c.arrow_x - 2 > c.box_x) {
            EXPECT_EQ(pixel(int(c.arrow_x), 163), kWhite) << what;
        }
    }
}

TEST_F(TipBubbleTest, TextWrapsAndIsCutAtTheBorder) {
    open(1199, "Tap the middle of the page for the bars, and hold the Aa to undo.");
    render();
    EXPECT_EQ(box("TipText"), QRectF(734, 202, 480, box("TipText").height()));
    EXPECT_GT(item("TipText")->property("lineCount").toInt(), 1);
    EXPECT_GT(count(734, 202, 480, 100, kBlack), 200);
    w().set_notice_text(QStringLiteral("A tip that goes on and on. ").repeated(12));
    render();
    EXPECT_EQ(count(694, 359, 560, 3, kBlack), 560 * 3);  // the lower border is whole
    EXPECT_EQ(count(694, 362, 400, 40, kBlack), 0);       // nothing below the bubble (left of the sheets' bar)
    dark(true);
    render();
    EXPECT_EQ(pixel(700, 300), kBlack);
    EXPECT_EQ(pixel(694, 300), kWhite);
    EXPECT_GT(grey(1199, 159), 128);  // the pointer follows: a white outline
}

TEST_F(TipBubbleTest, TapsOutsideDismissAndTapsOnItAreSwallowed) {
    open(1199, "");
    const std::vector<std::tuple<const char*, double, double, Calls>> cases = {
        {"on the bubble", 900, 250, {}},
        {"on the page", 600, 900, {"panel_dismissed"}},
        {"on the bars' area above it", 900, 100, {"panel_dismissed"}},
    };
    for (const auto& [what, x, y, expected] : cases) EXPECT_EQ(tap(x, y), expected) << what;
    // Without the bars there is no bubble and the page takes the tap.
    w().set_bars_shown(false);
    EXPECT_EQ(item("NotYetNotice"), nullptr);
    EXPECT_EQ(tap(600, 900), Calls{"page_tapped"});
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
