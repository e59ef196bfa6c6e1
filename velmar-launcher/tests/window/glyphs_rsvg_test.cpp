// The line glyphs against librsvg: each weather glyph and the statistics
// glyph, rendered here, against rsvg-convert's drawing of the same path in
// the same fit (the view box in the square less the stroke, a 1.9 stroke,
// butt caps, mitred joins), and each weather glyph's curves against the
// circular arcs they stand for.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <QImage>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "widgets_fixture.h"

namespace velmar_launcher::widgets_test {
namespace {

constexpr int kSize = 144;
constexpr double kStroke = 1.9;

// Each weather glyph as arcs: circles as two half arcs, clouds as three
// arcs on a straight base.
struct Drawing {
    std::string glyph;
    std::string arcs;
};
const std::string kDrizzleCloud =
    "M 7 13.8 A 3.3 3.3 0 0 1 7.2 7.2 A 4.7 4.7 0 0 1 16.4 8.5 A 2.7 2.7 0 0 1 16.2 13.8 Z";
const std::vector<Drawing> kWeather = {
    {"IcWeatherFallback",
     "M 15.4 4.2 A 3.4 3.4 0 1 1 15.39 4.2 Z M 15.4 0.9 L 15.4 2 M 20 3.2 L 19.2 4 M 21.4 7.6 L 20.3 7.6 "
     "M 8 19.6 A 3.2 3.2 0 0 1 8.2 13.2 A 4.6 4.6 0 0 1 16.8 14.4 A 2.6 2.6 0 0 1 16.6 19.6 Z"},
    {"IcWeatherClear",
     "M 12 6.8 A 5.2 5.2 0 1 1 11.99 6.8 Z M 12 1.4 L 12 4 M 12 20 L 12 22.6 M 1.4 12 L 4 12 M 20 12 L 22.6 12 "
     "M 4.5 4.5 L 6.3 6.3 M 17.7 17.7 L 19.5 19.5 M 19.5 4.5 L 17.7 6.3 M 6.3 17.7 L 4.5 19.5"},
    {"IcWeatherPartlyCloudy",
     "M 16 4 A 3.4 3.4 0 1 1 15.99 4 Z M 16 0.9 L 16 2.2 M 21.1 7.4 L 19.8 7.4 M 19.6 3.8 L 18.7 4.7 "
     "M 19.6 11 L 18.7 10.1 M 6.6 19.4 A 3.3 3.3 0 0 1 6.8 12.8 A 4.7 4.7 0 0 1 15.8 14.1 A 2.7 2.7 0 0 1 15.6 19.4 Z"},
    {"IcWeatherOvercast", "M 5.4 18.4 A 3.9 3.9 0 0 1 5.7 10.6 A 5.5 5.5 0 0 1 16.2 12.1 A 3.2 3.2 0 0 1 16 18.4 Z"},
    {"IcWeatherFog",
     "M 7 13.4 A 3.3 3.3 0 0 1 7.2 6.8 A 4.7 4.7 0 0 1 16.4 8.1 A 2.7 2.7 0 0 1 16.2 13.4 Z "
     "M 4.4 17 L 19.6 17 M 6.4 20.4 L 17.6 20.4"},
    {"IcWeatherDrizzle", kDrizzleCloud + " M 10.4 16.4 L 9.4 19.2 M 15 16.4 L 14 19.2"},
    {"IcWeatherRain",
     kDrizzleCloud + " M 8.6 16.2 L 7.2 20.4 M 12 16.2 L 10.6 20.4 M 15.4 16.2 L 14 20.4 M 18 15.4 L 16.9 18.6"},
    {"IcWeatherSnow",
     kDrizzleCloud +
         " M 8.2 17.1 L 8.2 20.1 M 6.9 17.85 L 9.5 19.35 M 6.9 19.35 L 9.5 17.85 M 11.6 17.1 L 11.6 20.1 "
         "M 10.3 17.85 L 12.9 19.35 M 10.3 19.35 L 12.9 17.85 M 15 17.1 L 15 20.1 M 13.7 17.85 L 16.3 19.35 "
         "M 13.7 19.35 L 16.3 17.85"},
    {"IcWeatherThunder",
     "M 7 12.2 A 3 3 0 0 1 7.2 6.2 A 4.4 4.4 0 0 1 15.8 7.4 A 2.5 2.5 0 0 1 15.6 12.2 Z "
     "M 13.4 13.6 L 9.4 18.8 L 12 18.8 L 10.6 22.2 L 15 16.8 L 12.4 16.8 Z"},
};

// Grey levels, row-major, kSize x kSize.
using Grey = std::vector<int>;

// librsvg's drawing of the path in the line-glyph fit.
Grey rsvg(const orvell_testing::TempDir& dir, const std::string& name, const std::string& path) {
    const double k = (kSize - kStroke) / 24;
    char head[512];
    std::snprintf(head, sizeof head,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">"
                  "<rect width=\"%d\" height=\"%d\" fill=\"white\"/>"
                  "<g transform=\"translate(%.6f %.6f) scale(%.9f)\">",
                  kSize, kSize, kSize, kSize, kSize, kSize, kStroke / 2, kStroke / 2, k);
    char stroke[256];
    std::snprintf(stroke, sizeof stroke,
                  "\" fill=\"none\" stroke=\"black\" stroke-width=\"%.9f\" stroke-linecap=\"butt\" "
                  "stroke-linejoin=\"miter\" stroke-miterlimit=\"4\"/></g></svg>",
                  kStroke / k);
    const auto svg = dir.file(name + ".svg", std::string(head) + "<path d=\"" + path + stroke);
    const auto png = dir / (name + ".png");
    const auto ran = orvell_testing::run("rsvg-convert -o " + orvell_testing::sh(png.string()) + " " +
                                         orvell_testing::sh(svg.string()) + " 2>&1");
    EXPECT_TRUE(ran);
    QImage image(QString::fromStdString(png.string()));
    EXPECT_FALSE(image.isNull()) << (ran ? *ran : std::string());
    Grey out(kSize * kSize, 255);
    if (image.isNull()) return out;
    image = image.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) out[y * kSize + x] = image.pixelColor(x, y).value();
    }
    return out;
}

// Our drawing of the glyph component, and its path data.
Grey ours(const std::string& glyph, std::string* path) {
    auto s =
        load("Rectangle { width: " + std::to_string(kSize) + "; height: " + std::to_string(kSize) +
                 "; color: \"white\"\n " + glyph + " { objectName: \"glyph\"; size: " + std::to_string(kSize) + " } }",
             kSize, kSize);
    Grey out(kSize * kSize, 255);
    if (!s) return out;
    if (path) *path = s->get("glyph", "path").toString().toStdString();
    s->render();
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) out[y * kSize + x] = s->grey(x, y);
    }
    return out;
}

// Both drawings seen through a 3 x 3 box blur, so that two renderers'
// anti-aliasing of one edge agrees and a stroke out of place does not.
struct Difference {
    int worst = 0;
    double mean = 0;
    double ink_ratio = 0;  // our ink over theirs
};
Difference compare(const Grey& a, const Grey& b) {
    const auto blur = [](const Grey& g, int x, int y) {
        int sum = 0, n = 0;
        for (int j = std::max(0, y - 1); j <= std::min(kSize - 1, y + 1); ++j) {
            for (int i = std::max(0, x - 1); i <= std::min(kSize - 1, x + 1); ++i, ++n) sum += g[j * kSize + i];
        }
        return sum / n;
    };
    Difference d;
    double total = 0, ink_a = 0, ink_b = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const int diff = std::abs(blur(a, x, y) - blur(b, x, y));
            d.worst = std::max(d.worst, diff);
            total += diff;
            ink_a += 255 - a[y * kSize + x];
            ink_b += 255 - b[y * kSize + x];
        }
    }
    d.mean = total / (kSize * kSize);
    d.ink_ratio = ink_b > 0 ? ink_a / ink_b : 0;
    return d;
}

void expect_same(const Difference& d, const std::string& what) {
    EXPECT_LT(d.worst, 48) << what;
    EXPECT_LT(d.mean, 1.5) << what;
    EXPECT_NEAR(d.ink_ratio, 1.0, 0.06) << what;
}

class GlyphsAgainstRsvg : public ::testing::Test {
protected:
    void SetUp() override {
        if (!orvell_testing::have("rsvg-convert")) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
    }
    orvell_testing::TempDir dir;
};

TEST_F(GlyphsAgainstRsvg, WeatherGlyphsMatchTheirPathAndTheirArcs) {
    for (const auto& w : kWeather) {
        std::string path;
        const Grey here = ours(w.glyph, &path);
        ASSERT_FALSE(path.empty()) << w.glyph;
        expect_same(compare(here, rsvg(dir, w.glyph + "-curves", path)), w.glyph + " against its own curves");
        expect_same(compare(here, rsvg(dir, w.glyph + "-arcs", w.arcs)), w.glyph + " against the arcs");
    }
}

TEST_F(GlyphsAgainstRsvg, StatisticsGlyphMatchesItsPath) {
    std::string path;
    const Grey here = ours("IcStats", &path);
    expect_same(compare(here, rsvg(dir, "stats", path)), "IcStats");
    // The measure tells drawings apart: another glyph, or the same bars a
    // quarter unit off, are far from it.
    const Difference other = compare(here, rsvg(dir, "other", kWeather[3].arcs));
    EXPECT_GT(other.worst, 100);
    const Difference shifted = compare(
        here, rsvg(dir, "shifted",
                   "M 4.4 20 L 19.6 20 M 6.25 20 L 6.25 9.4 L 9.25 9.4 L 9.25 20 M 10.75 20 L 10.75 6.2 L 13.75 6.2 "
                   "L 13.75 20 M 15.25 20 L 15.25 11.6 L 18.25 11.6 L 18.25 20"));
    EXPECT_GT(shifted.worst, 48);
}

TEST_F(GlyphsAgainstRsvg, DrizzleAndRainShareACloudButNotTheirStrokes) {
    const Grey drizzle = ours("IcWeatherDrizzle", nullptr);
    EXPECT_GT(compare(drizzle, rsvg(dir, "rain", kWeather[6].arcs)).worst, 100);
}

}  // namespace
}  // namespace velmar_launcher::widgets_test
