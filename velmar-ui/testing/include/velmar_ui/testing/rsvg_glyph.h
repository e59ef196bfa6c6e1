// A window's drawing of a path glyph against rsvg-convert's drawing of the
// same path data in the same box and fit.
//
//     const velmar_ui::testing::GlyphAt chevron{"chevron", "M 5.5 14.5 L 12 8 L 18.5 14.5", 1167, 330, 52};
//     velmar_ui::testing::expect_like_rsvg([&](int x, int y) { return s.grey(x, y); }, chevron, false, dir);
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace velmar_ui::testing {

// One glyph where the window draws it: its path data, its square box in
// window coordinates and the view box's side (24 units unless told). With
// `inset` the view box is fitted into the box less the stroke (half of it on
// every side), else into the whole box; the stroke is never scaled, and a
// stroke of 0 draws none.
struct GlyphAt {
    std::string what;
    std::string path;
    double x = 0, y = 0, size = 0;
    bool filled = false;
    bool inset = false;
    double stroke = 1.9;
    double view = 24;
};

// True when rsvg-convert (librsvg2-bin) is on the PATH.
bool have_rsvg();

// The glyph's neighbourhood in the window's frame (`grey` reads one pixel,
// 0 ink to 255 paper) against rsvg-convert's drawing of the same path at the
// same place, written under `dir`: the ink agrees within a few percent and
// the pixels part only along edges, by anti-aliasing. A dark drawing is
// compared in negative. Records GoogleTest failures.
void expect_like_rsvg(const std::function<int(int, int)>& grey, const GlyphAt& g, bool dark,
                      const std::filesystem::path& dir);

}  // namespace velmar_ui::testing
