// The line glyphs of the settings, status, menus and app tiles against
// librsvg: every glyph drawn here at the sizes the session shows them (40,
// 48, 52, 105, 242), light and dark, against rsvg-convert's drawing of the
// path data the glyph is designed with, in the same fit: a stroked part's
// 24 x 24 grid in the square less the stroke, inset by half a stroke, the
// stroke as wide in pixels at every size; a filled part's grid in the whole
// square. A dark drawing is compared in negative.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <QImage>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "widgets_fixture.h"

namespace velmar_launcher::widgets_test {
namespace {

// One part of a drawing: a stroked or filled path in the 24 x 24 grid.
struct Part {
    std::string path;
    bool filled = false;  // filled in the whole square; else stroked
    double stroke = 1.9;  // for a stroked part
    std::string color = "#000000";
    bool also_filled = false;  // a stroked part that is filled too
};

// A glyph: its component, the properties it is given, its drawing.
struct Glyph {
    std::string type;
    std::string props;
    std::vector<Part> parts;
};

const std::string kSun =
    "M12,7.6 Q13.8218,7.6021 15.1089,8.8914 Q16.396,10.1807 16.395,12.0025 Q16.394,13.8243 15.1054,15.1122 "
    "Q13.8168,16.4 11.995,16.4 Q10.1732,16.4 8.8846,15.1122 Q7.596,13.8243 7.595,12.0025 Q7.594,10.1807 "
    "8.8811,8.8914 Q10.1682,7.6021 11.99,7.6 Z";
const std::string kHome = "M12,5 L18.6,11.6 L16.6,11.6 L16.6,18.4 L7.4,18.4 L7.4,11.6 L5.4,11.6 Z";
const std::string kHelpDot =
    "M12,16.8 Q12.3928,16.8021 12.6694,17.0809 Q12.946,17.3597 12.945,17.7525 Q12.944,18.1453 12.6659,18.4226 "
    "Q12.3878,18.7 11.995,18.7 Q11.6022,18.7 11.3241,18.4226 Q11.046,18.1453 11.045,17.7525 Q11.044,17.3597 "
    "11.3206,17.0809 Q11.5972,16.8021 11.99,16.8 Z";
const std::string kWifiOuter = "M4.2,9.6 Q7.6217,6.8678 12,6.8678 Q16.3783,6.8678 19.7997,9.5997";
const std::string kWifiMiddle = "M7.2,13.2 Q9.3339,11.6 12,11.6 Q14.6661,11.6 16.7992,13.1994";
const std::string kWifiInner = "M10.1,16.7 Q10.9729,16.1578 12,16.1578 Q13.0271,16.1578 13.8996,16.6998";
const std::string kWifiDot =
    "M12,19.27 Q12.2395,19.2721 12.4078,19.4425 Q12.576,19.613 12.575,19.8525 Q12.574,20.092 12.4042,20.261 "
    "Q12.2345,20.43 11.995,20.43 Q11.7555,20.43 11.5858,20.261 Q11.416,20.092 11.415,19.8525 Q11.414,19.613 "
    "11.5822,19.4425 Q11.7505,19.2721 11.99,19.27 Z";
const std::string kSlash = "M5,4.6 L19.6,19.2";
const std::string kRune = "M8.5,7.4 L15.5,16.6 L12,19.8 L12,4.2 L15.5,7.4 L8.5,16.6";

// The drawings as designed, one glyph a row.
const std::vector<Glyph> kGlyphs = {
    {"IcCheck", "", {{"M5,12.6 L9.8,17.4 L19,6.6"}}},
    {"IcChevronBack", "", {{"M14.5,5.5 L8,12 L14.5,18.5"}}},
    {"IcChevronRight", "", {{"M9.5,5.5 L16,12 L9.5,18.5"}}},
    {"IcChevronDown", "", {{"M5.5,9.5 L12,16 L18.5,9.5"}}},
    {"IcChevronUp", "", {{"M5.5,14.5 L12,8 L18.5,14.5"}}},
    {"IcSlash", "", {{kSlash}}},
    {"IcRefresh",
     "",
     {{"M18.5,8.3 Q17.149,5.8902 14.5572,4.9327 Q11.9654,3.9752 9.3718,4.928 Q6.7783,5.8808 5.4227,8.2885 "
       "Q4.0672,10.6962 4.5976,13.4078 Q5.1281,16.1195 7.291,17.8389 Q9.4538,19.5583 12.2153,19.4636 "
       "Q14.9767,19.3688 17.0166,17.5053 Q19.0566,15.6417 19.4,12.9001 M14.6,7.2 L18.8,8.5 L20,4.3"}}},
    {"IcBattery", "", {{"M2.6,7.9 L18.4,7.9 L18.4,16.1 L2.6,16.1 Z M19.4,10.4 L21.2,10.4 L21.2,13.6 L19.4,13.6 Z"}}},
    {"IcSun", "", {{kSun, false, 1.9, "#000000", true}}},
    {"IcSun", "filled: false", {{kSun}}},
    {"IcSunRays",
     "",
     {{"M12,1.4 L12,4 M12,20 L12,22.6 M1.4,12 L4,12 M20,12 L22.6,12 M4.5,4.5 L6.3,6.3 M17.7,17.7 L19.5,19.5 "
       "M19.5,4.5 L17.7,6.3 M6.3,17.7 L4.5,19.5"}}},
    {"IcHome", "", {{kHome}}},
    {"IcHome", "filled: true", {{kHome, false, 1.9, "#000000", true}}},
    {"IcBook",
     "",
     {{"M4.5,3.5 L19.5,3.5 L19.5,20.5 L4.5,20.5 Z M8.2,3.5 L8.2,20.5 M10.8,8.4 L16.6,8.4 M10.8,12 L16.6,12 "
       "M10.8,15.6 L14.4,15.6"}}},
    {"IcBluetooth", "", {{kRune}}},
    {"IcBluetooth", "off: true", {{kRune}, {kSlash}}},
    {"IcGlobe",
     "",
     {{"M12,3 Q15.7272,3.0021 18.3616,5.6387 Q20.996,8.2753 20.995,12.0025 Q20.994,15.7297 18.3581,18.3648 "
       "Q15.7222,21 11.995,21 Q8.2678,21 5.6319,18.3648 Q2.996,15.7297 2.995,12.0025 Q2.994,8.2753 5.6284,5.6387 "
       "Q8.2628,3.0021 11.99,3 M3,12 L21,12 M12,3 C6,7 6,17 12,21 C18,17 18,7 12,3"}}},
    {"IcPerson",
     "",
     {{"M12,3 Q13.6561,3.0021 14.8261,4.1742 Q15.996,5.3464 15.995,7.0025 Q15.994,8.6586 14.8225,9.8293 "
       "Q13.6511,11 11.995,11 Q10.3389,11 9.1675,9.8293 Q7.996,8.6586 7.995,7.0025 Q7.994,5.3464 9.1639,4.1742 "
       "Q10.3339,3.0021 11.99,3 M4,21 L4,18 C4,12 20,12 20,18 L20,21"}}},
    {"IcDevice", "", {{"M5,2 L19,2 L19,22 L5,22 Z M8,5 L16,5 L16,17 L8,17 Z M11,20 L13,20"}}},
    {"IcHelp",
     "",
     {{"M 12 2.6 A 9.4 9.4 0 1 1 11.99 2.6 Z M 8.9 9.4 A 3.1 3.1 0 1 1 12 12.5 L 12 14.8"}, {kHelpDot, true}}},
    {"IcWifi", "", {{kWifiOuter}, {kWifiMiddle}, {kWifiInner}, {kWifiDot, true}}},
    {"IcWifi",
     "bars: 1",
     {{kWifiOuter, false, 1.9, "#BFBFBF"}, {kWifiMiddle, false, 1.9, "#BFBFBF"}, {kWifiInner}, {kWifiDot, true}}},
    {"IcWifi",
     "bars: 0; off: true; busy: true",
     {{kSlash}, {kWifiOuter}, {kWifiMiddle}, {kWifiInner}, {kWifiDot, true}}},
    {"IcDocument",
     "",
     {{"M5.5,3.5 L18.5,3.5 L18.5,20.5 L5.5,20.5 Z M8.4,8 L15.6,8 M8.4,11.5 L15.6,11.5 M8.4,15 L12.6,15"}}},
    {"IcFolder", "", {{"M3.2,6.4 L9.6,6.4 L11.4,8.6 L20.8,8.6 L20.8,18.6 L3.2,18.6 Z"}}},
    {"IcTerminal", "", {{"M3.2,5.2 L20.8,5.2 L20.8,18.8 L3.2,18.8 Z M7,9.6 L10.4,12.2 L7,14.8 M12.4,15.4 L17,15.4"}}},
    {"IcCalculator",
     "",
     {{"M5.6,2.6 L18.4,2.6 L18.4,21.4 L5.6,21.4 Z M8.2,5.6 L15.8,5.6 L15.8,8.8 L8.2,8.8 Z M8.4,12.2 L9.8,12.2 "
       "M11.3,12.2 L12.7,12.2 M14.2,12.2 L15.6,12.2 M8.4,15.2 L9.8,15.2 M11.3,15.2 L12.7,15.2 M14.2,15.2 L15.6,15.2 "
       "M8.4,18.2 L9.8,18.2 M11.3,18.2 L12.7,18.2 M14.2,18.2 L15.6,18.2"}}},
    {"IcPawn",
     "",
     {{"M12,3.8 Q13.0762,3.8021 13.8361,4.5642 Q14.5960,5.3263 14.5950,6.4025 Q14.5940,7.4787 13.8326,8.2394 "
       "Q13.0712,9.0000 11.9950,9.0000 Q10.9188,9.0000 10.1574,8.2394 Q9.3960,7.4787 9.3950,6.4025 "
       "Q9.3940,5.3263 10.1539,4.5642 Q10.9138,3.8021 11.99,3.8 Z M9.4,9.6 L14.6,9.6 M10.8,9.6 L9.4,17 "
       "M13.2,9.6 L14.6,17 M7.4,17 L16.6,17 L17.6,20.6 L6.4,20.6 Z"}}},
    {"IcGrid",
     "",
     {{"M3.6,3.6 L20.4,3.6 L20.4,20.4 L3.6,20.4 Z M9.2,3.6 L9.2,20.4 M14.8,3.6 L14.8,20.4 M3.6,9.2 L20.4,9.2 "
       "M3.6,14.8 L20.4,14.8"}}},
    {"IcTiles", "", {{"M3.5,13.5 L9.5,13.5 L9.5,19.5 L3.5,19.5 Z M11,10 L20.5,10 L20.5,19.5 L11,19.5 Z"}}},
    {"IcNote",
     "",
     {{"M5.6,3.2 L14.4,3.2 L18.4,7.2 L18.4,20.8 L5.6,20.8 Z M14.4,3.2 L14.4,7.2 L18.4,7.2 M8.6,11.6 L15.4,11.6 "
       "M8.6,15.4 L13,15.4"}}},
    {"IcTetromino",
     "",
     {{"M9.5,5.5 L14.5,5.5 L14.5,10.5 L19.5,10.5 L19.5,15.5 L4.5,15.5 L4.5,10.5 L9.5,10.5 Z M9.5,10.5 L14.5,10.5 "
       "M9.5,10.5 L9.5,15.5 M14.5,10.5 L14.5,15.5 M3.5,19.5 L20.5,19.5"}}},
    {"IcLetterRows",
     "",
     {{"M2,5.5 L22,5.5 L22,9.5 L2,9.5 Z M6,5.5 L6,9.5 M10,5.5 L10,9.5 M14,5.5 L14,9.5 M18,5.5 L18,9.5 "
       "M6.9,6.4 L9.1,6.4 L9.1,8.6 L6.9,8.6 Z M2,11.5 L22,11.5 L22,15.5 L2,15.5 Z M6,11.5 L6,15.5 M10,11.5 L10,15.5 "
       "M14,11.5 L14,15.5 M18,11.5 L18,15.5"}}},
    {"IcHeadphones",
     "",
     {{"M4,14 L4,11 C4,0 20,0 20,11 L20,14 M4,12 L7,12 L7,21 L4,21 Z M17,12 L20,12 L20,21 L17,21 Z"}}},
    {"IcTransfer", "", {{"M4,6 L18,6 M14,2 L18,6 L14,10 M20,18 L6,18 M10,14 L6,18 L10,22"}}},
    {"IcFlag", "", {{"M4,20 L4,4 L20,4 L20,20 Z M10,17 L10,7 L17,10 L10,12 M7,17 L14,17"}}},
    // The card glyph's own defaults are a 2 stroke in black; here it is
    // given the line glyphs' colour so that both themes can be compared.
    {"IcCards",
     "stroke_weight: 1.9; color: Style.ink",
     {{"M7,3 L21,3 L21,21 L7,21 Z M3,6 L3,21 M14,7 L18,12 L14,17 L10,12 Z"}}},
    {"IcClock",
     "",
     {{"M12,3 Q15.7272,3.0021 18.3616,5.6387 Q20.9960,8.2753 20.9950,12.0025 Q20.9940,15.7297 18.3581,18.3648 "
       "Q15.7222,21 11.9950,21 Q8.2678,21 5.6319,18.3648 Q2.9960,15.7297 2.9950,12.0025 Q2.9940,8.2753 "
       "5.6284,5.6387 Q8.2628,3.0021 11.99,3 M12,6 L12,12 L16,14"}}},
};

// Grey levels, row-major, size x size.
struct Grey {
    int size = 0;
    std::vector<int> v;
    int at(int x, int y) const { return v[static_cast<std::size_t>(y) * size + x]; }
};

std::string number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9f", v);
    return buf;
}

// librsvg's drawing of the parts at `size`, black on white.
Grey rsvg(const orvell_testing::TempDir& dir, const std::string& name, const std::vector<Part>& parts, int size) {
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(size) + "\" height=\"" +
                      std::to_string(size) + "\"><rect width=\"100%\" height=\"100%\" fill=\"white\"/>";
    for (const Part& p : parts) {
        if (p.filled) {
            svg += "<g transform=\"scale(" + number(size / 24.0) + ")\"><path d=\"" + p.path + "\" fill=\"" + p.color +
                   "\" fill-rule=\"nonzero\"/></g>";
            continue;
        }
        const double k = std::max(size - p.stroke, 0.0) / 24;
        svg += "<g transform=\"translate(" + number(p.stroke / 2) + " " + number(p.stroke / 2) + ") scale(" +
               number(k) + ")\"><path d=\"" + p.path + "\" fill=\"" + (p.also_filled ? p.color : "none") +
               "\" stroke=\"" + p.color + "\" stroke-width=\"" + number(p.stroke / k) +
               "\" stroke-linecap=\"butt\" stroke-linejoin=\"miter\" stroke-miterlimit=\"4\"/></g>";
    }
    svg += "</svg>";
    const auto file = dir.file(name + ".svg", svg);
    const auto png = dir / (name + ".png");
    const auto ran = orvell_testing::run("rsvg-convert -o " + orvell_testing::sh(png.string()) + " " +
                                         orvell_testing::sh(file.string()) + " 2>&1");
    EXPECT_TRUE(ran);
    Grey out{size, std::vector<int>(static_cast<std::size_t>(size) * size, 255)};
    QImage image(QString::fromStdString(png.string()));
    EXPECT_FALSE(image.isNull()) << (ran ? *ran : std::string());
    if (image.isNull()) return out;
    image = image.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) out.v[static_cast<std::size_t>(y) * size + x] = image.pixelColor(x, y).value();
    }
    return out;
}

// Our drawing of the glyph at `size` on the page's ground; a dark drawing
// in negative.
Grey ours(const Glyph& g, int size, bool dark) {
    Grey out{size, std::vector<int>(static_cast<std::size_t>(size) * size, 255)};
    auto s = load("Rectangle { width: " + std::to_string(size) + "; height: " + std::to_string(size) +
                      "; color: Style.ground\n " + g.type + " { objectName: \"glyph\"; size: " + std::to_string(size) +
                      (g.props.empty() ? "" : "; " + g.props) + " } }",
                  size, size);
    if (!s) return out;
    s->render();
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int v = s->grey(x, y);
            out.v[static_cast<std::size_t>(y) * size + x] = dark ? 255 - v : v;
        }
    }
    return out;
}

// Both drawings through a 3 x 3 box blur, so that two renderers'
// anti-aliasing of one edge agrees and a stroke out of place does not.
struct Difference {
    int worst = 0;
    double mean = 0;
    double ink_ratio = 0;  // ours over theirs
};
Difference compare(const Grey& a, const Grey& b) {
    const int n = a.size;
    const auto blur = [n](const Grey& g, int x, int y) {
        int sum = 0, count = 0;
        for (int j = std::max(0, y - 1); j <= std::min(n - 1, y + 1); ++j) {
            for (int i = std::max(0, x - 1); i <= std::min(n - 1, x + 1); ++i, ++count) sum += g.at(i, j);
        }
        return sum / count;
    };
    Difference d;
    double total = 0, ink_a = 0, ink_b = 0;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const int diff = std::abs(blur(a, x, y) - blur(b, x, y));
            d.worst = std::max(d.worst, diff);
            total += diff;
            ink_a += 255 - a.at(x, y);
            ink_b += 255 - b.at(x, y);
        }
    }
    d.mean = total / (n * n);
    d.ink_ratio = ink_b > 0 ? ink_a / ink_b : 0;
    return d;
}

// Two renderers part most where two strokes of one path overlap (Qt adds
// the coverage of their anti-aliased edges, librsvg unites them): a few
// edge pixels, never a whole stroke.
constexpr int kWorst = 72;
constexpr double kMean = 2.5;
void expect_same(const Difference& d, const std::string& what) {
    EXPECT_LT(d.worst, kWorst) << what;
    EXPECT_LT(d.mean, kMean) << what;
    EXPECT_NEAR(d.ink_ratio, 1.0, 0.07) << what;
}

class LineGlyphsAgainstRsvg : public ::testing::Test {
protected:
    void SetUp() override {
        if (!orvell_testing::have("rsvg-convert")) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
    }
    orvell_testing::TempDir dir;
};

TEST_F(LineGlyphsAgainstRsvg, EveryGlyphAtEverySizeInBothThemes) {
    int n = 0;
    for (const Glyph& g : kGlyphs) {
        for (const int size : {40, 48, 52, 105, 242}) {
            const std::string name = g.type + "-" + std::to_string(n++);
            const Grey theirs = rsvg(dir, name, g.parts, size);
            const std::string what = g.type + " {" + g.props + "} at " + std::to_string(size);
            expect_same(compare(ours(g, size, false), theirs), what);
            DarkMode dark;
            expect_same(compare(ours(g, size, true), theirs), what + ", dark");
        }
    }
}

// The tile's heavier strokes keep the same fit: the grid shrinks by the
// stroke, which stays as wide at both sizes.
TEST_F(LineGlyphsAgainstRsvg, HeavyStrokesOfTheTilesKeepTheFit) {
    for (const double weight : {5.7, 9.5}) {
        for (const int size : {105, 242}) {
            for (const char* type : {"IcGrid", "IcPawn", "IcBook"}) {
                auto g = *std::find_if(kGlyphs.begin(), kGlyphs.end(), [&](const Glyph& x) { return x.type == type; });
                g.props = "stroke_weight: " + number(weight);
                for (Part& p : g.parts) p.stroke = weight;
                const std::string what =
                    std::string(type) + " weight " + number(weight) + " at " + std::to_string(size);
                expect_same(compare(ours(g, size, false), rsvg(dir, what, g.parts, size)), what);
            }
        }
    }
}

// The measure tells drawings apart: the grid a quarter unit off, a slash
// missing from the switched-off Wi-Fi mark, or an unlit arc drawn lit.
TEST_F(LineGlyphsAgainstRsvg, TheComparisonSeesAQuarterUnitAndAMissingPart) {
    const Glyph& grid =
        *std::find_if(kGlyphs.begin(), kGlyphs.end(), [](const Glyph& g) { return g.type == "IcGrid"; });
    const Grey here = ours(grid, 105, false);
    const Difference shifted = compare(
        here, rsvg(dir, "grid-shifted",
                   {{"M3.85,3.6 L20.65,3.6 L20.65,20.4 L3.85,20.4 Z M9.45,3.6 L9.45,20.4 M15.05,3.6 L15.05,20.4 "
                     "M3.85,9.2 L20.65,9.2 M3.85,14.8 L20.65,14.8"}},
                   105));
    EXPECT_GT(shifted.worst, kWorst);
    EXPECT_GT(shifted.mean, 3 * kMean);

    const Grey off = ours({"IcWifi", "off: true", {}}, 52, false);
    EXPECT_GT(
        compare(off, rsvg(dir, "wifi-no-slash", {{kWifiOuter}, {kWifiMiddle}, {kWifiInner}, {kWifiDot, true}}, 52))
            .worst,
        kWorst);
    const Grey one_bar = ours({"IcWifi", "bars: 1", {}}, 52, false);
    EXPECT_GT(
        compare(one_bar, rsvg(dir, "wifi-all-lit", {{kWifiOuter}, {kWifiMiddle}, {kWifiInner}, {kWifiDot, true}}, 52))
            .worst,
        kWorst);
}

}  // namespace
}  // namespace velmar_launcher::widgets_test
