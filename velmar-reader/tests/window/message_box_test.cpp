// The message box: its place across the middle, the style's text colour in
// both ink modes, "OK" in the window's default face, and only "OK" reacting.
#include <string>
#include <vector>

#include <QFont>

#include "screen_fixture.h"

namespace velmar_reader::readerui::testing {
namespace {

TEST_F(ScreenTest, MessageBoxAcrossTheMiddleWithOk) {
    w().set_annot_message(QStringLiteral("Exported to Notes\nMoby-Dick.md"));
    render();
    EXPECT_EQ(box("MessageBox"), QRectF(100, 650, 1064, 380));
    EXPECT_EQ(box("MessageText"), QRectF(132, 682, 1000, 220));
    EXPECT_EQ(box("MessageOk"), QRectF(132, 920, 1000, 80));
    EXPECT_EQ(item("MessageText")->property("lineCount").toInt(), 2);
    const QRectF ok = box("MessageOkLabel");
    EXPECT_NEAR(ok.center().x(), 632, 0.5);
    EXPECT_NEAR(ok.center().y(), 960, 0.5);
    const QFont face = item("MessageOkLabel")->property("font").value<QFont>();
    EXPECT_EQ(face.family(), QStringLiteral("Noto Serif"));
    EXPECT_EQ(face.pixelSize(), 34);

    // Text in black at alpha 230: the darkest pixels are a grey of about 25.
    auto darkest = [this](int x, int y, int width, int height) {
        int least = 255;
        for (int row = y; row < y + height; ++row) {
            for (int col = x; col < x + width; ++col) least = std::min<int>(least, grey(col, row));
        }
        return least;
    };
    EXPECT_NEAR(darkest(140, 690, 980, 200), 25, 6);
    EXPECT_NEAR(darkest(140, 930, 980, 60), 25, 6);
    EXPECT_EQ(count(100, 800, 2, 1, kBlack), 2);
    EXPECT_EQ(pixel(102, 800), kWhite);

    // Dark mode: the box turns black, the text keeps the style's colour.
    dark(true);
    render();
    EXPECT_EQ(pixel(102, 800), kBlack);
    EXPECT_EQ(pixel(100, 800), kWhite);
    EXPECT_EQ(count(140, 690, 980, 200, kWhite), 0);

    const std::vector<std::tuple<const char*, double, double, Calls>> cases = {
        {"OK", 632, 960, {"annot_menu_opened ''"}},
        {"OK's corner", 133, 921, {"annot_menu_opened ''"}},
        {"the message", 632, 780, {}},
        {"outside the box", 632, 300, {}},
    };
    for (const auto& [what, x, y, expected] : cases) EXPECT_EQ(tap(x, y), expected) << what;

    // A message too long for its area stays centred on it; the box keeps its size.
    w().set_annot_message(QStringLiteral("Could not export notes\n") + QStringLiteral("no room left ").repeated(80));
    EXPECT_EQ(box("MessageText"), QRectF(132, 682, 1000, 220));
    EXPECT_EQ(box("MessageBox").height(), 380);
    w().set_annot_message(QString());
    EXPECT_EQ(item("MessageDialog"), nullptr);
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
