// Widths the settings rows take from their texts, against HarfBuzz's own
// shaping of the same Noto files: the index's titles, a row's value and
// second line (which place the value's box), the text button's own width
// and the heading's bold caption.
#include <regex>
#include <vector>

#include <QQuickItem>
#include <string>

#include <QRawFont>

#include "orvell_testing/process.h"
#include "velmar_ui/toolkit/fonts.h"
#include "widgets_fixture.h"
#include "orvell_testing/must.h"

namespace velmar_launcher::widgets_test {
namespace {

// The advance of `text` at `pixels` on a Noto file, by hb-shape.
double harfbuzz_width(const std::string& text, double pixels, const char* face = "NotoSans-Regular.ttf") {
    // The raw font is loaded only for its units per em, which turn the shaper's font units into
    // pixels. Validity is an EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    const std::string file = velmar_ui::toolkit::fonts::default_dir() + "/" + face;
    const QRawFont raw(QString::fromStdString(file), pixels);
    EXPECT_TRUE(raw.isValid()) << file;
    const auto out =
        orvell_testing::must(orvell_testing::run("export LC_ALL=C.UTF-8; hb-shape --no-glyph-names --no-clusters " +
                                                 orvell_testing::sh(file) + " " + orvell_testing::sh(text)),
                             "hb-shape");
    long units = 0;
    // Each glyph is printed as its index, a plus and its advance. For [36+639|37+650] the sum is
    // 1289, which at 36 pixels and 1000 units per em is 46.4 wide. Names and clusters are switched
    // off so that nothing else in the output can look like an advance.
    static const std::regex advance(R"(\+(-?\d+))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), advance); it != std::sregex_iterator(); ++it) {
        units += std::stol((*it)[1]);
    }
    return units * pixels / raw.unitsPerEm();
}

class SettingsWidths : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test's body from running, so a machine without the tool reports
    // these tests as skipped and not as failed.
    void SetUp() override {
        if (!orvell_testing::have("hb-shape")) GTEST_SKIP() << "hb-shape (libharfbuzz-bin) is not installed";
    }
};

TEST_F(SettingsWidths, TheIndexTitlesAreTheirShapedWidths) {
    // Both optional entries are switched on so that their titles can be measured too, and the
    // product name is given because the last title contains it.
    auto s = load_type("SettingsPage", 1264, 1680,
                       {{"show_bluetooth", true}, {"show_cloud", true}, {"product_name", QStringLiteral("Orvell")}});
    ASSERT_TRUE(s);
    for (const auto& [key, title] :
         std::vector<std::pair<std::string, std::string>>{{"time", "Date and time"},
                                                          {"wifi", "Wi Fi connection"},
                                                          {"bluetooth", "Bluetooth connection"},
                                                          {"transfer", "Sharing and transfer"},
                                                          {"cloud", "Cloud folder"},
                                                          {"appearance", "Home and appearance"},
                                                          {"about", "About Orvell"}}) {
        // The titles all share one object name, so the search starts from the entry with the
        // wanted key.
        QQuickItem* text = s->item("SettingsEntry:" + key)->findChild<QQuickItem*>("EntryTitle");
        ASSERT_TRUE(text) << key;
        // One pixel is allowed for the rounding of advances in the toolkit's own layout.
        EXPECT_NEAR(text->implicitWidth(), harfbuzz_width(title, 42), 1.0) << title;
        EXPECT_FALSE(text->property("truncated").toBool()) << title;
    }
}

TEST_F(SettingsWidths, ARowsValueAndSecondLineEndWhereTheirShapedWidthsSayTheyStart) {
    auto s = load("Item { width: 1200; height: 120\n SettingsRow { objectName: \"row\"; title: \"Sleep after\" } }",
                  1200, 120);
    ASSERT_TRUE(s);
    // Latin, Greek and Cyrillic each go through the shaper, as do the brackets of the last one.
    // All are short enough to stay below the row's limit, where the width would no longer be the
    // text's own.
    for (const std::string value : {"15 minutes", "Never", "Ελληνικά", "Русский язык", "Portrait (buttons down)"}) {
        for (const bool large : {false, true}) {
            s->set("row", "value", QString::fromStdString(value));
            s->set("row", "subtitle", QString::fromStdString(value));
            s->set("row", "large_value", large);
            s->process();
            // The expected width changes with the value's size, 36 or 42, while the second line
            // below is measured at 27 in both passes.
            const double hb = harfbuzz_width(value, large ? 42 : 36);
            EXPECT_NEAR(s->geometry("RowValue").width(), hb, 1.0) << value;
            EXPECT_NEAR(s->geometry("RowValue").x(), 1090 - hb, 1.0) << value;
            // The chevron is on by default, so the right end is 1090. A value 200 wide starts at
            // 890 and leaves the title 890 - 24 = 866.
            EXPECT_NEAR(s->geometry("RowTitle").width(), 1090 - hb - 24, 1.0) << value;
            const double second = harfbuzz_width(value, 27);
            EXPECT_NEAR(s->geometry("RowSubtitle").x(), 1090 - second, 1.0) << value;
        }
    }
}

TEST_F(SettingsWidths, AButtonsOwnWidthIsItsLabelsAndTheHeadingIsBold) {
    // The button is given no width, since only its implicit width is measured. The three parts
    // share one scene and take the same text in each pass.
    auto s = load(R"(
        Item { width: 1264; height: 300
            PillButton { objectName: "pill" }
            OptionRow { objectName: "option"; y: 100 }
            SectionHeading { objectName: "band"; y: 220; width: 1136; height: 50 } })",
                  1264, 300);
    ASSERT_TRUE(s);
    for (const std::string text : {"Sync now", "Import accounts", "Stop sync"}) {
        s->set("pill", "text", QString::fromStdString(text));
        s->set("option", "label", QString::fromStdString(text));
        s->set("band", "text", QString::fromStdString(text));
        s->process();
        EXPECT_NEAR(s->get("pill", "implicitWidth").toDouble(), harfbuzz_width(text, 40), 1.0) << text;
        EXPECT_NEAR(s->get("OptionLabel", "implicitWidth").toDouble(), harfbuzz_width(text, 42), 1.0) << text;
        // The caption is measured against the bold file. A heading that fell back to the regular
        // face would have other advances and miss the width.
        EXPECT_NEAR(s->get("HeadingText", "implicitWidth").toDouble(), harfbuzz_width(text, 27, "NotoSans-Bold.ttf"),
                    1.0)
            << text;
    }
}

}  // namespace
}  // namespace velmar_launcher::widgets_test
