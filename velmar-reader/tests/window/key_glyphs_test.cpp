// The key glyphs: each drawing against librsvg's rendering of the same path
// in the same box, in the key's ink on plain and active keys; numbers
// without a drawing; a glyph larger than its face.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <QImage>

#include "keyboard_fixture.h"

namespace velmar_reader::readerui::testing {
namespace {

// librsvg's rendering of one icon in a 52-pixel box: the 24-unit view box
// fitted into the box less half the 1.9-pixel stroke on every side.
QImage reference_glyph(const std::string& path, bool white_on_black) {
    const double scale = (52.0 - 1.9) / 24.0;
    const std::string ink = white_on_black ? "#FFFFFF" : "#000000";
    const std::string paper = white_on_black ? "#000000" : "#FFFFFF";
    char transform[96];
    std::snprintf(transform, sizeof transform, "translate(0.95 0.95) scale(%.9f)", scale);
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='52' height='52'>"
        "<rect width='52' height='52' fill='" +
        paper +
        "'/>"
        "<path transform='" +
        transform + "' d='" + path + "' fill='none' stroke='" + ink + "' stroke-width='" + std::to_string(1.9 / scale) +
        "' stroke-linecap='butt' stroke-linejoin='miter' stroke-miterlimit='4'/></svg>";
    const auto dir = std::filesystem::temp_directory_path() / ("keyglyph-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto in = dir / "glyph.svg";
    const auto out = dir / "glyph.png";
    std::ofstream(in) << svg;
    const std::string command = "rsvg-convert -w 52 -h 52 -o '" + out.string() + "' '" + in.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    QImage png(QString::fromStdString(out.string()));
    std::filesystem::remove_all(dir);
    return png.convertToFormat(QImage::Format_Grayscale8);
}

TEST_F(KeyboardTest, GlyphsMatchLibrsvgsRenderingOfTheSameDrawings) {
    struct Glyph {
        int code;
        const char* path;
    };
    const std::vector<Glyph> glyphs = {
        {1, "M 12,3 L 21,12 L 16,12 L 16,21 L 8,21 L 8,12 L 3,12 Z"},
        {2,
         "M 5,4 L 19,4 Q 22,4 22,7 L 22,17 Q 22,20 19,20 L 5,20 Q 2,20 2,17 L 2,7 Q 2,4 5,4 Z "
         "M 17,8 L 17,12 L 7,12 M 10,9 L 7,12 L 10,15"},
        {4, "M 21,12 L 3,12 M 8,7 L 3,12 L 8,17"},
        {5, "M 3,12 L 21,12 M 16,7 L 21,12 L 16,17"},
        {6, "M 12,19.4 L 12,4.6 M 6.2,10.4 L 12,4.6 L 17.8,10.4"},
        {7, "M 12,4.6 L 12,19.4 M 6.2,13.6 L 12,19.4 L 17.8,13.6"},
    };
    // A face of 100 x 100 at (106, 1207): the glyph's box is at (130, 1231).
    for (const bool active : {false, true}) {
        for (const auto& g : glyphs) {
            KeyCap k = key("", 100, 1200, 112, 114);
            k.kind = g.code;
            k.on = active;
            show({k});
            render();
            ASSERT_EQ(box("KeyGlyph"), QRectF(130, 1231, 52, 52));
            const QImage expected = reference_glyph(g.path, active);
            ASSERT_FALSE(expected.isNull()) << "rsvg-convert failed";
            long total = 0;
            int far = 0;
            int ink = 0;
            for (int y = 0; y < 52; ++y) {
                for (int x = 0; x < 52; ++x) {
                    const int ours = grey(130 + x, 1231 + y);
                    const int theirs = qGray(expected.pixel(x, y));
                    total += std::abs(ours - theirs);
                    far += std::abs(ours - theirs) > 128 ? 1 : 0;
                    ink += std::abs(theirs - (active ? 0 : 255)) > 128 ? 1 : 0;
                }
            }
            const std::string what = "glyph " + std::to_string(g.code) + (active ? " on an active key" : "");
            EXPECT_GT(ink, 60) << what;
            // Anti-aliasing differs a little; the strokes lie in the same place.
            EXPECT_LT(total / (52.0 * 52.0), 2.0) << what;
            EXPECT_LT(far, ink / 10) << what;
        }
    }
    // Numbers without a drawing leave the face empty.
    for (const int code : {0, 3, 8, -1}) {
        KeyCap k = key("", 100, 1200, 112, 114);
        k.kind = code;
        show({k});
        render();
        EXPECT_EQ(count(118, 1219, 76, 76, kWhite), 76 * 76) << code;  // within the rounded corners
    }
}

TEST_F(KeyboardTest, AGlyphLargerThanItsFaceStaysCentredAndOverhangs) {
    KeyCap k = key("", 100, 1200, 52, 50);  // a face of 40 x 36
    k.kind = 5;
    show({k});
    EXPECT_EQ(box("KeyGlyph"), QRectF(100, 1199, 52, 52));
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
