/*
 * Compares a glyph drawn by the toolkit with librsvg's picture of the same path. The path is
 * written into an SVG at the same fractional position, rsvg-convert makes a PNG of it, and both
 * pictures are summed pixel by pixel as amounts of ink. It needs rsvg-convert on the PATH, which
 * have_rsvg() tells.
 */
#include "velmar_ui/testing/rsvg_glyph.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <QImage>

#include <gtest/gtest.h>

namespace velmar_ui::testing {
namespace {

std::string number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9f", v);
    return text;
}

// A path for the shell, in single quotes.
std::string quoted(const std::string& s) {
    std::string out = "'";
    for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

bool have_rsvg() { return std::system("command -v rsvg-convert >/dev/null 2>&1") == 0; }

void expect_like_rsvg(const std::function<int(int, int)>& grey, const GlyphAt& g, bool dark,
                      const std::filesystem::path& dir) {
    SCOPED_TRACE(g.what + (dark ? " dark" : " light"));
    // The window keeps about four spare pixels on each side, so that stray ink beside the glyph
    // counts too: x 10.5 and size 24 give x0 6 and n 33, columns 6 to 38.
    const int x0 = static_cast<int>(std::floor(g.x)) - 4, y0 = static_cast<int>(std::floor(g.y)) - 4;
    const int n = static_cast<int>(std::ceil(g.size)) + 9;
    const double margin = g.inset ? g.stroke / 2 : 0;
    // Pixels per path unit. The group's scale also multiplies the stroke, so its width is divided
    // by k first: size 26, stroke 2, inset and view 12 give margin 1, k 2 and a written width of
    // 1, drawn 2 pixels wide.
    const double k = (g.size - 2 * margin) / g.view;
    // Both texts begin with the quote that closes the fill-rule value in the SVG below.
    const std::string stroke = g.stroke > 0 ? "\" stroke=\"black\" stroke-width=\"" + number(g.stroke / k) +
                                                  "\" stroke-linecap=\"butt\" stroke-linejoin=\"miter\" "
                                                  "stroke-miterlimit=\"4\""
                                            : "\" stroke=\"none\"";
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(n) + "\" height=\"" + std::to_string(n) +
        "\"><rect width=\"100%\" height=\"100%\" fill=\"white\"/><g transform=\"translate(" +
        number(g.x + margin - x0) + " " + number(g.y + margin - y0) + ") scale(" + number(k) + ")\"><path d=\"" +
        g.path + "\" fill=\"" + (g.filled ? "black" : "none") + "\" fill-rule=\"nonzero" + stroke + "/></g></svg>";
    const std::filesystem::path file = dir / (g.what + ".svg");
    const std::filesystem::path png = dir / (g.what + ".png");
    {
        // The block closes the stream before rsvg-convert reads the file.
        std::ofstream out(file, std::ios::binary);
        out << svg;
        ASSERT_TRUE(out.good()) << file;
    }
    ASSERT_EQ(std::system(("rsvg-convert -o " + quoted(png.string()) + " " + quoted(file.string())).c_str()), 0);
    QImage ref(QString::fromStdString(png.string()));
    ASSERT_FALSE(ref.isNull());
    ref = ref.convertToFormat(QImage::Format_Grayscale8);
    double ink_ours = 0, ink_ref = 0, diff = 0;
    int far_off = 0;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const int shade = grey(x0 + x, y0 + y);
            // Both sides become ink, 0 for blank and 255 for full: a dark theme's glyph is light,
            // so its shade is ink already, while the reference is black on white.
            const int ours = dark ? shade : 255 - shade;
            const int theirs = 255 - qGray(ref.pixel(x, y));
            ink_ours += ours;
            ink_ref += theirs;
            diff += std::abs(ours - theirs);
            far_off += std::abs(ours - theirs) > 160 ? 1 : 0;
        }
    }
    // Keeps the divisions below from dividing by zero.
    ASSERT_GT(ink_ref, 0);
    EXPECT_NEAR(ink_ours / ink_ref, 1.0, 0.06);
    EXPECT_LT(diff / ink_ref, 0.12);
    // Allows 2 percent of the reference's full pixels plus two: ink of 51000 is 200 pixels, so 6
    // may be far off.
    EXPECT_LE(far_off, static_cast<int>(ink_ref / 255 * 0.02) + 2);
}

}  // namespace velmar_ui::testing
