// Text measured through the window (the measuring text's width for
// `probe_text`) agrees with HarfBuzz's own shaping of the same font file at
// the same size: what the Wikipedia wrapper measures is what the panel shows.
#include <cmath>
#include <regex>
#include <string>

#include <QRawFont>

#include "orvell_testing/process.h"
#include "velmar_ui/toolkit/fonts.h"
#include "window_fixture.h"

namespace velmar_reader::readerui::testing {
namespace {

// The advance of `text` in pixels at 34 pixels per em, from hb-shape's
// advances in font units.
double harfbuzz_width(const std::string& font_file, const std::string& text) {
    const QRawFont raw(QString::fromStdString(font_file), 34);
    EXPECT_TRUE(raw.isValid()) << font_file;
    // hb-shape reads its text argument in the locale's charset: UTF-8 here,
    // whatever locale the test runs under.
    const auto out = orvell_testing::run(
        "export LC_ALL=C.UTF-8; hb-shape --no-glyph-names --no-clusters --no-positions " +
        orvell_testing::sh(font_file) + " " + orvell_testing::sh(text) + " ; hb-shape --no-glyph-names --no-clusters " +
        orvell_testing::sh(font_file) + " " + orvell_testing::sh(text));
    EXPECT_TRUE(out) << "hb-shape failed on " << text;
    if (!out) return -1;
    long units = 0;
    static const std::regex advance(R"(\+(-?\d+))");
    const std::string shaped = out->substr(out->find('\n') + 1);
    for (auto it = std::sregex_iterator(shaped.begin(), shaped.end(), advance); it != std::sregex_iterator(); ++it) {
        units += std::stol((*it)[1]);
    }
    return units * 34.0 / raw.unitsPerEm();
}

TEST_F(WindowTest, MeasuredWidthsAgreeWithHarfBuzz) {
    if (!orvell_testing::have("hb-shape")) GTEST_SKIP() << "hb-shape (libharfbuzz-bin) is not installed";
    const std::string dir = velmar_ui::toolkit::fonts::default_dir();
    const std::vector<std::string> lines = {
        "The quick brown fox jumps over the lazy dog.",
        "Wikipedia \u00b7 CC BY-SA",
        "AVATAR Tokyo, WAVE: \u201cYou\u2019re right\u201d \u2014 fine",
        "\u00dcbersicht \u00fcber Fa\u00e7aden und \u00c6sthetik",
        "1234567890 %:.,;!?'()[]-\u2013&/@#*+<>",
    };
    for (const bool bold : {false, true}) {
        const std::string file = dir + (bold ? "/NotoSans-Bold.ttf" : "/NotoSans-Regular.ttf");
        w().set_probe_bold(bold);
        for (const auto& line : lines) {
            w().set_probe_text(QString::fromStdString(line));
            const double measured = w().get_probe_width();
            const double expected = harfbuzz_width(file, line);
            // Qt keeps each glyph's advance in 1/64 pixel steps; over a line
            // the rounding stays below a pixel (0.85 at most on these).
            EXPECT_NEAR(measured, expected, 1.0) << (bold ? "bold: " : "") << line;
        }
    }
    w().set_probe_text(QString());
    EXPECT_EQ(w().get_probe_width(), 0.0f);
}

TEST_F(WindowTest, AProbeWrittenInsideABatchIsMeasuredAtOnce) {
    w().set_probe_text(QStringLiteral("iiii"));
    const float narrow = w().get_probe_width();
    auto batch = w().batch();
    w().set_probe_text(QStringLiteral("WWWW"));
    EXPECT_GT(w().get_probe_width(), narrow * 2);
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
