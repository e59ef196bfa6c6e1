// Widths the widgets take from their texts, against HarfBuzz's own shaping
// of the same Noto file: the selector row's value box and the Home card's
// large figure.
#include <regex>
#include <string>

#include <QRawFont>

#include "orvell_testing/process.h"
#include "velmar_ui/toolkit/fonts.h"
#include "widgets_fixture.h"
#include "orvell_testing/must.h"

namespace velmar_launcher::widgets_test {
namespace {

// The advance of `text` at `pixels` on the regular Noto Sans, by hb-shape.
double harfbuzz_width(const std::string& text, double pixels) {
    // The tool and the raw font read the same file, so the units per em used for scaling belong to
    // the advances being summed.
    const std::string file = velmar_ui::toolkit::fonts::default_dir() + "/NotoSans-Regular.ttf";
    const QRawFont raw(QString::fromStdString(file), pixels);
    EXPECT_TRUE(raw.isValid()) << file;
    // The UTF-8 locale lets the tool read the Greek and Cyrillic texts given on its command line.
    // Without names and clusters, a glyph prints as its index, a plus sign and its advance, which
    // the pattern below picks out.
    const auto out =
        orvell_testing::must(orvell_testing::run("export LC_ALL=C.UTF-8; hb-shape --no-glyph-names --no-clusters " +
                                                 orvell_testing::sh(file) + " " + orvell_testing::sh(text)),
                             "hb-shape");
    long units = 0;
    static const std::regex advance(R"(\+(-?\d+))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), advance); it != std::sregex_iterator(); ++it) {
        units += std::stol((*it)[1]);
    }
    // Advances come in font units. With 1000 units per em, a sum of 2500 at 36 pixels would be
    // 2500 * 36 / 1000 = 90.
    return units * pixels / raw.unitsPerEm();
}

class TextWidths : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip raised in SetUp keeps the test body from running, so a machine without the tool
        // reports a skip and not a failure.
        if (!orvell_testing::have("hb-shape")) GTEST_SKIP() << "hb-shape (libharfbuzz-bin) is not installed";
    }
};

TEST_F(TextWidths, SelectorValueBoxIsTheValuesShapedWidth) {
    auto s = load(R"(
        Item { width: 1136; height: 104
            Stepper { objectName: "stepper" } })",
                  1136, 104);
    ASSERT_TRUE(s);
    for (const std::string value : {"Never", "15 minutes", "Portrait (buttons down)", "Ελληνικά", "Русский язык"}) {
        s->set("stepper", "value", QString::fromStdString(value));
        s->process();
        // The value is drawn at 36 pixels; one pixel of tolerance absorbs rounding between the two
        // shapers.
        const double hb = harfbuzz_width(value, 36);
        EXPECT_NEAR(s->geometry("StepperValue").width(), hb, 1.0) << value;
        EXPECT_NEAR(s->geometry("StepperBox").width(), hb + 48, 1.0) << value;
    }
}

TEST_F(TextWidths, CardFigureIsItsShapedWidthUpToTheRightEdge) {
    auto s = load_type("HomeCardBody", 600, 200, {{"mode", 23}});
    ASSERT_TRUE(s);
    for (const std::string figure : {"4", "1 h 20 min", "87%", "12 345"}) {
        s->set("figure", QString::fromStdString(figure));
        s->process();
        EXPECT_NEAR(s->geometry("CardFigure").width(), harfbuzz_width(figure, 60), 1.0) << figure;
    }
    const std::string wide = "1 234 567 890 pages";
    // Proves the text really is wider than the 466 allowed, so that the exact width checked below
    // comes from the limit and not from the text.
    ASSERT_GT(harfbuzz_width(wide, 60), 538 - 72);
    s->set("figure", QString::fromStdString(wide));
    s->process();
    EXPECT_EQ(s->geometry("CardFigure").width(), 538 - 72);
}

}  // namespace
}  // namespace velmar_launcher::widgets_test
