// The path icons against an independent renderer: each icon is drawn by the
// window's markup at the size its users give it, and the same path data is
// drawn by rsvg-convert with the fit the icons promise (the view box fitted
// inside half the stroke, the stroke not scaled, butt caps, miter joins with
// a limit of 4); the two pictures must agree up to anti-aliasing.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <QImage>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "velmar_ui/testing/harness.h"
#include "window/appearance.h"

namespace velmar_reader::readerui::testing {
namespace {

using velmar_ui::toolkit::harness::Scene;

// How an icon is drawn, which also settles its box and stroke width. Stroke, StrokeAndFill and
// Fill sit in a square box with a 24-unit view box; the first two have a 1.9-pixel stroke and Fill
// has none. End has a box and view box of 22 by 28 and a 2-pixel stroke.
enum class Kind { Stroke, Fill, StrokeAndFill, End };

// One drawing to compare. Names may repeat with another size or fill, as IcSun and IcMoon do,
// since each entry is written, rendered and read back before the next one reuses its file names.
struct Icon {
    const char* name;
    Kind kind;
    // Side of the square box in pixels. End entries leave it 0, because box_of and qml_of give
    // them fixed dimensions instead.
    double size;
    const char* path;        // as the icons are drawn: the path data of their design
    const char* extra = "";  // further properties set on the icon
};

// The path here feeds only the reference drawing; the markup names the icon and draws whatever
// that type holds, so a design changed on one side alone shows up as a difference. Solid has no
// drawing of its own, so its path stands twice, in `path` and in `extra`, and the two must stay
// equal.
const std::vector<Icon> kIcons = {
    {"IcChevronDown", Kind::Stroke, 48, "M 5.5,9.5 L 12,16 L 18.5,9.5"},
    {"IcChevronUp", Kind::Stroke, 52, "M 5.5,14.5 L 12,8 L 18.5,14.5"},
    {"IcChevronBack", Kind::Stroke, 64, "M 14.5,5.5 L 8,12 L 14.5,18.5"},
    {"IcChevronRight", Kind::Stroke, 42, "M 9.5,5.5 L 16,12 L 9.5,18.5"},
    {"IcArrowLeft", Kind::Stroke, 57, "M 21,12 L 3,12 M 8,7 L 3,12 L 8,17"},
    {"IcArrowRight", Kind::Stroke, 52, "M 3,12 L 21,12 M 16,7 L 21,12 L 16,17"},
    {"IcArrowUp", Kind::Stroke, 52, "M 12,19.4 L 12,4.6 M 6.2,10.4 L 12,4.6 L 17.8,10.4"},
    {"IcArrowDown", Kind::Stroke, 52, "M 12,4.6 L 12,19.4 M 6.2,13.6 L 12,19.4 L 17.8,13.6"},
    {"IcStartEnd", Kind::End, 0, "M 1,0.5 L 1,27.5 M 21,1.5 L 9,14 L 21,26.5"},
    {"IcEndEnd", Kind::End, 0, "M 21,0.5 L 21,27.5 M 1,1.5 L 13,14 L 1,26.5"},
    {"IcBook", Kind::Stroke, 125.5,
     "M 4.5,3.5 L 19.5,3.5 L 19.5,20.5 L 4.5,20.5 Z M 8.2,3.5 L 8.2,20.5 M 10.8,8.4 L 16.6,8.4 M 10.8,12 L 16.6,12 "
     "M 10.8,15.6 L 14.4,15.6"},
    {"IcAnnotations", Kind::Stroke, 65,
     "M 4.2,3.4 L 14.6,3.4 L 19.8,8.6 L 19.8,20.6 L 4.2,20.6 Z M 14.6,3.4 L 14.6,8.6 L 19.8,8.6 M 7.6,12.2 L 16.4,12.2 "
     "M 7.6,15.4 L 16.4,15.4 M 7.6,18.6 L 12.4,18.6"},
    {"IcAnnotNote", Kind::Stroke, 56,
     "M 4.4,3.2 L 14.2,3.2 L 19.6,8.6 L 19.6,20.8 L 4.4,20.8 Z M 14.2,3.2 L 14.2,8.6 L 19.6,8.6 M 7.6,12.4 L 15.2,12.4 "
     "M 7.6,16 L 12.8,16"},
    {"IcAnnotHighlight", Kind::Stroke, 56,
     "M 4.2,15.4 L 14,5.6 A 2.2 2.2 0 0 1 17.1,8.7 L 7.3,18.5 L 3.6,19.1 Z M 3.6,21.6 L 20.4,21.6"},
    {"IcAnnotBookmark", Kind::Stroke, 56, "M 6.6,3.2 L 17.4,3.2 L 17.4,20.8 L 12,15.8 L 6.6,20.8 Z"},
    {"IcSearch", Kind::Stroke, 74, "M 10.6,4.4 A 6.2 6.2 0 1 1 10.59,4.4 Z M 15.1,15.1 L 20,20"},
    {"IcMore", Kind::Fill, 40,
     "M 4,9.9 A 2.1 2.1 0 1 1 3.99,9.9 Z M 12,9.9 A 2.1 2.1 0 1 1 11.99,9.9 Z M 20,9.9 A 2.1 2.1 0 1 1 19.99,9.9 Z"},
    {"IcList", Kind::Fill, 44,
     "M 1.8,5.4 L 5.6,5.4 L 5.6,9.2 L 1.8,9.2 Z M 1.8,12.1 L 5.6,12.1 L 5.6,15.9 L 1.8,15.9 Z M 1.8,18.8 L 5.6,18.8 "
     "L 5.6,22.6 L 1.8,22.6 Z M 9.4,5.7 L 22.2,5.7 L 22.2,8.9 L 9.4,8.9 Z M 9.4,12.4 L 22.2,12.4 L 22.2,15.6 L 9.4,15.6 Z "
     "M 9.4,19.1 L 22.2,19.1 L 22.2,22.3 L 9.4,22.3 Z"},
    {"IcSun", Kind::Stroke, 52, "M 12,7.6 A 4.4 4.4 0 1 1 11.99,7.6 Z", "filled: false"},
    {"IcSun", Kind::StrokeAndFill, 62, "M 12,7.6 A 4.4 4.4 0 1 1 11.99,7.6 Z"},
    {"IcSunRays", Kind::Stroke, 52,
     "M 12,1.4 L 12,4 M 12,20 L 12,22.6 M 1.4,12 L 4,12 M 20,12 L 22.6,12 M 4.5,4.5 L 6.3,6.3 M 17.7,17.7 L 19.5,19.5 "
     "M 19.5,4.5 L 17.7,6.3 M 6.3,17.7 L 4.5,19.5"},
    {"IcMoon", Kind::Stroke, 52, "M 18.4,15.6 A 7.6 7.6 0 1 1 8.6,5.4 A 8.2 8.2 0 0 0 18.4,15.6 Z"},
    {"IcMoon", Kind::StrokeAndFill, 52, "M 18.4,15.6 A 7.6 7.6 0 1 1 8.6,5.4 A 8.2 8.2 0 0 0 18.4,15.6 Z",
     "filled: true"},
    {"IcRotate", Kind::Stroke, 57,
     "M 3.69,9.25 L 9.26,5.35 A 1.6 1.6 0 0 1 11.48,5.74 L 17.91,14.92 A 1.6 1.6 0 0 1 17.51,17.15 L 11.94,21.05 "
     "A 1.6 1.6 0 0 1 9.72,20.66 L 3.29,11.48 A 1.6 1.6 0 0 1 3.69,9.25 Z M 14.6,2.6 A 8 8 0 0 1 21.6,8.2 "
     "M 21.6,8.2 L 22.6,4.4 M 21.6,8.2 L 18,7"},
    // The gear: the first tooth (10.03, 4.66), (9.9, 1.2), (14.1, 1.2),
    // (13.97, 4.66), turned by 45 degrees seven times; the hole.
    {"IcGear", Kind::Stroke, 53.4,
     "M 10.03,4.66 L 9.9,1.2 L 14.1,1.2 L 13.97,4.66 L 15.8,5.42 L 18.15,2.88 L 21.12,5.85 L 18.58,8.2 L 19.34,10.03 "
     "L 22.8,9.9 L 22.8,14.1 L 19.34,13.97 L 18.58,15.8 L 21.12,18.15 L 18.15,21.12 L 15.8,18.58 L 13.97,19.34 "
     "L 14.1,22.8 L 9.9,22.8 L 10.03,19.34 L 8.2,18.58 L 5.85,21.12 L 2.88,18.15 L 5.42,15.8 L 4.66,13.97 L 1.2,14.1 "
     "L 1.2,9.9 L 4.66,10.03 L 5.42,8.2 L 2.88,5.85 L 5.85,2.88 L 8.2,5.42 Z M 12,7.6 A 4.4 4.4 0 1 1 11.99,7.6 Z"},
    {"IcPortraitLock", Kind::Stroke, 55,
     "M 6.4,2.6 L 17.6,2.6 L 17.6,21.4 L 6.4,21.4 Z M 9.6,13.4 L 14.4,13.4 L 14.4,17.8 L 9.6,17.8 Z "
     "M 10.7,13.4 L 10.7,11.8 A 1.3 1.3 0 0 1 13.3,11.8 L 13.3,13.4"},
    {"IcLandscapeLock", Kind::Stroke, 55,
     "M 2.6,6.4 L 21.4,6.4 L 21.4,17.6 L 2.6,17.6 Z M 9.6,11 L 14.4,11 L 14.4,15.4 L 9.6,15.4 Z "
     "M 10.7,11 L 10.7,9.4 A 1.3 1.3 0 0 1 13.3,9.4 L 13.3,11"},
    {"IcBattery", Kind::Stroke, 70,
     "M 2.6,7.9 L 18.4,7.9 L 18.4,16.1 L 2.6,16.1 Z M 19.4,10.4 L 21.2,10.4 L 21.2,13.6 L 19.4,13.6 Z"},
    {"IcShift", Kind::Stroke, 52, "M 12,3 L 21,12 L 16,12 L 16,21 L 8,21 L 8,12 L 3,12 Z"},
    {"IcBackspace", Kind::Stroke, 52,
     "M 5,4 L 19,4 Q 22,4 22,7 L 22,17 Q 22,20 19,20 L 5,20 Q 2,20 2,17 L 2,7 Q 2,4 5,4 Z M 17,8 L 17,12 L 7,12 "
     "M 10,9 L 7,12 L 10,15"},
    // The battery gauge's bolt, a Solid its user gives the path.
    {"Solid", Kind::Fill, 70, "M 12.8,9.4 L 8,12.3 L 10.6,12.3 L 9.3,14.6 L 14.8,11.4 L 12,11.4 Z",
     "path: \"M 12.8,9.4 L 8,12.3 L 10.6,12.3 L 9.3,14.6 L 14.8,11.4 L 12,11.4 Z\""},
};

// White pixels around the box on every side. The markup's x and y, the SVG's translation and the
// canvas size all use it, so both pictures line up, and ink that overhangs the box is compared
// instead of cut off.
constexpr int kMargin = 4;

// The icon's box and the reference drawing's SVG.
struct Box {
    double w;
    double h;
};
Box box_of(const Icon& icon) { return icon.kind == Kind::End ? Box{22, 28} : Box{icon.size, icon.size}; }

// Builds the reference picture on a canvas of the same size as the scene's, placing the path by
// arithmetic of its own so that it shares nothing with the icon's fitting code.
std::string svg_of(const Icon& icon, int canvas_w, int canvas_h) {
    const Box b = box_of(icon);
    // In pixels of the finished picture, not in view box units. With 0 for Fill, the view box
    // takes the whole box.
    const double sw = icon.kind == Kind::Fill ? 0 : icon.kind == Kind::End ? 2 : 1.9;
    const double vw = icon.kind == Kind::End ? 22 : 24;
    const double vh = icon.kind == Kind::End ? 28 : 24;
    const double tw = std::max(b.w - sw, 0.0);
    const double th = std::max(b.h - sw, 0.0);
    // The smaller ratio keeps the proportions and fits both ways. For End, 20 / 22 = 0.909 wins
    // over 26 / 28 = 0.929, so the width is filled and some height is left over.
    const double s = std::min(tw / vw, th / vh);
    // Centres the scaled view box in the space inside the stroke. For End, tx = 4 + 1 + 10 - 11 *
    // 0.909 = 5, and ty = 4 + 1 + 13 - 14 * 0.909 = 5.27, which shares the spare height between
    // top and bottom.
    const double tx = kMargin + sw / 2 + tw / 2 - vw / 2 * s;
    const double ty = kMargin + sw / 2 + th / 2 - vh / 2 * s;
    const bool fill = icon.kind == Kind::Fill || icon.kind == Kind::StrokeAndFill;
    char head[512];
    std::snprintf(head, sizeof head,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\">"
                  "<rect width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>"
                  "<g transform=\"translate(%.9f %.9f) scale(%.9f)\">",
                  canvas_w, canvas_h, canvas_w, canvas_h, tx, ty, s);
    char style[256];
    // The group's scale also multiplies the stroke, so its width is divided by s first: at size
    // 48, s is 46.1 / 24 = 1.92, and 1.9 / 1.92 = 0.99 units come out as 1.9 pixels again.
    std::snprintf(style, sizeof style,
                  "fill=\"%s\" fill-rule=\"nonzero\" stroke=\"%s\" stroke-width=\"%.9f\" stroke-linecap=\"butt\" "
                  "stroke-linejoin=\"miter\" stroke-miterlimit=\"4\"",
                  fill ? "#000000" : "none", sw > 0 ? "#000000" : "none", sw > 0 ? sw / s : 0.0);
    // The path is joined as a string, so its length is not bound by the fixed buffers above.
    return std::string(head) + "<path d=\"" + icon.path + "\" " + style + "/></g></svg>";
}

// Wraps the icon in a white Rectangle, matching the reference's white ground. `extra` goes in as
// written, after a semicolon, so it must be valid QML properties; it may be empty but not null, as
// its first character is read.
std::string qml_of(const Icon& icon) {
    const std::string size = icon.kind == Kind::End ? "width: 22; height: 28" : "size: " + std::to_string(icon.size);
    return std::string(R"(
        import QtQuick
        import Velmar.Reader
        Rectangle {
            color: "white"
            )") +
           icon.name + " { objectName: \"icon\"; x: " + std::to_string(kMargin) + "; y: " + std::to_string(kMargin) +
           "; " + size + (icon.extra[0] ? std::string("; ") + icon.extra : "") + " }\n}";
}

TEST(PathIcons, MatchAnIndependentRenderingOfTheirPaths) {
    // A missing renderer fails the test instead of skipping it, so a run cannot pass without the
    // comparison.
    if (!orvell_testing::have("rsvg-convert")) GTEST_FAIL() << "rsvg-convert (librsvg2-bin) is needed";
    orvell_testing::TempDir dir;
    for (const Icon& icon : kIcons) {
        SCOPED_TRACE(std::string(icon.name) + " at " + std::to_string(icon.size));
        const Box b = box_of(icon);
        // Rounded up so that a fractional size keeps its last, partly covered pixel: 125.5 gives
        // 126 + 8 = 134.
        const int cw = static_cast<int>(std::ceil(b.w)) + 2 * kMargin;
        const int ch = static_cast<int>(std::ceil(b.h)) + 2 * kMargin;

        auto scene = Scene::from_text(qml_of(icon), cw, ch);
        ASSERT_TRUE(scene) << scene.error().text();
        (*scene)->render();
        const auto svg = dir.file(std::string(icon.name) + ".svg", svg_of(icon, cw, ch));
        const auto png = dir / (std::string(icon.name) + ".png");
        ASSERT_TRUE(orvell_testing::run("rsvg-convert -o " + orvell_testing::sh(png.string()) + " " +
                                        orvell_testing::sh(svg.string())));
        QImage ref(QString::fromStdString(png.string()));
        ASSERT_FALSE(ref.isNull());
        // The loop below reads both pictures at the same coordinates, so the sizes must be equal
        // first.
        ASSERT_EQ(ref.size(), QSize(cw, ch));
        ref = ref.convertToFormat(QImage::Format_Grayscale8);

        // Ink (darkness summed over the box) agrees within a few percent;
        // pixels differ only along edges, by anti-aliasing.
        double ink_ours = 0, ink_ref = 0, diff = 0;
        // Pixels that differ by more than 160 of 255. Black against white counts; a half-covered
        // edge pixel against white, about 128, does not.
        int far_off = 0;
        for (int y = 0; y < ch; ++y) {
            for (int x = 0; x < cw; ++x) {
                // Inverted so that white paper is 0 and adds nothing to the sums.
                const int ours = 255 - (*scene)->grey(x, y);
                const int theirs = 255 - qGray(ref.pixel(x, y));
                ink_ours += ours;
                ink_ref += theirs;
                diff += std::abs(ours - theirs);
                far_off += std::abs(ours - theirs) > 160 ? 1 : 0;
            }
        }
        // An empty reference would prove nothing, and the ratios below divide by its ink.
        ASSERT_GT(ink_ref, 0);
        EXPECT_NEAR(ink_ours / ink_ref, 1.0, 0.05);
        // Catches what the totals cannot: the same ink drawn wholly elsewhere keeps a ratio of 1.0
        // above, but gives 2 here. Dividing by the ink makes one limit serve small and large
        // icons.
        EXPECT_LT(diff / ink_ref, 0.1);
        // Ink over 255 is the area in fully black pixels; 2 percent of it may be far off, plus 2
        // for icons with little ink. An area of 1000 allows 22.
        EXPECT_LE(far_off, static_cast<int>(ink_ref / 255 * 0.02) + 2);
    }
}

// Checks colours on a mid-grey ground, where black and white ink both stand out, then switches the
// theme under the living scene to see that the icons follow without being rebuilt.
TEST(PathIcons, FollowTheInkAndTheirColour) {
    auto scene = Scene::from_text(R"(
        import QtQuick
        import Velmar.Reader
        Rectangle {
            color: "#808080"
            IcList { objectName: "plain"; x: 0; y: 0; size: 40 }
            IcList { objectName: "paper"; x: 50; y: 0; size: 40; color: "white" }
            IcMoon { objectName: "moon"; x: 100; y: 0; size: 40; filled: true }
        })",
                                  150, 40);
    ASSERT_TRUE(scene) << scene.error().text();
    auto& s = **scene;
    // A point inside IcList's first bar (9.4 to 22.2, 5.7 to 8.9 of 24) and
    // the moon's middle.
    const int bx = static_cast<int>(15 * 40 / 24.0), by = static_cast<int>(7.3 * 40 / 24.0);
    s.render();
    // At 40 pixels for 24 units the point is (25, 12), well inside the bar, which spans about 15.7
    // to 37 across and 9.5 to 14.8 down, so no anti-aliased edge blurs the exact colour.
    EXPECT_EQ(s.pixel(bx, by), 0x0000);
    EXPECT_EQ(s.pixel(50 + bx, by), 0xFFFF);
    // Ten pixels in, the point lies in the crescent's body, clear of its outline: a moon that was
    // not filled would show the grey ground here.
    EXPECT_EQ(s.pixel(100 + 10, 20), 0x0000);
    // The Appearance of the harness's own engine, the one instance its markup sees; an object made
    // here would not reach the icons.
    auto* appearance = velmar_ui::toolkit::harness::host().engine()->singletonInstance<Appearance*>(
        qmlTypeId("Velmar.Reader", 1, 0, "Appearance"));
    appearance->set_dark_mode(true);
    s.render();
    EXPECT_EQ(s.pixel(bx, by), 0xFFFF);
    EXPECT_EQ(s.pixel(50 + bx, by), 0xFFFF);   // a colour set by its user stays
    EXPECT_EQ(s.pixel(100 + 10, 20), 0xFFFF);  // the moon in the theme's ink
    // The singleton outlives this scene, so the light theme is put back for later tests. Only
    // EXPECTs stand between the two calls: an ASSERT there could return early and leave dark mode
    // on.
    appearance->set_dark_mode(false);
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
