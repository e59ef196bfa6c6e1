// Glyph paths in partial renders: a path that appears, changes or takes
// another fill on its own shows in the next render just as a whole repaint
// paints it, also beside copies of it that a clip cuts away.
#include <string>
#include <vector>

#include <QColor>

#include <gtest/gtest.h>

#include "velmar_ui/testing/harness.h"

namespace velmar_ui::toolkit {
namespace {

using harness::host;
using harness::Scene;

constexpr std::uint16_t kWhite = 0xFFFF;

// A black glyph at (10, 10), and two white copies of it in clipped strips:
// one strip over the glyph's left edge, which the paths used here never
// reach, and one right of the glyph, which its box never reaches. Neither
// copy may show.
constexpr const char* kScene = R"(
    import QtQuick
    import Velmar.Ui
    Rectangle {
        id: scene
        color: "white"
        property string path: ""
        property color fill: "black"
        PathGlyph {
            x: 10; y: 10; width: 48; height: 48
            fit: PathGlyph.Whole
            fill_color: scene.fill
            path: scene.path
        }
        Item {
            x: 10; y: 10; width: 4; height: 48
            clip: true
            PathGlyph {
                width: 48; height: 48
                fit: PathGlyph.Whole
                fill_color: "white"
                path: scene.path
            }
        }
        Item {
            x: 70; y: 10; width: 20; height: 48
            clip: true
            PathGlyph {
                x: -60; width: 48; height: 48
                fit: PathGlyph.Whole
                fill_color: "white"
                path: scene.path
            }
        }
    })";

TEST(GlyphPartialRender, APathThatAppearsChangesOrIsRefilledShowsAsInAWholeRepaint) {
    struct Step {
        const char* what;
        const char* property;
        QVariant value;
    };
    const std::vector<Step> steps = {
        {"appears", "path", QStringLiteral("M 12.8 9.4 L 8.0 12.3 L 10.6 12.3 L 9.3 14.6 L 14.8 11.4 L 12.0 11.4 Z")},
        {"changes", "path", QStringLiteral("M 8 6 L 18 6 L 13 18 Z")},
        {"is refilled", "fill", QColor(96, 96, 96)},
    };
    for (double scale : {1.0, 1404.0 / 1264.0}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        auto scene = Scene::from_text(kScene, 100, 80);
        ASSERT_TRUE(scene) << scene.error().text();
        Scene& s = **scene;
        ASSERT_TRUE(host().set_scale(scale));
        s.render();
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            s.set(step.property, step.value);
            s.render();
            const std::vector<std::uint16_t> partial = s.frame();
            host().invalidate();
            s.render();
            const frame::FrameView& f = host().frame();
            EXPECT_GT(s.count_not(frame::Rect{0, 0, f.width, f.height}, kWhite), 60)
                << "the glyph is not in the whole repaint";
            int differ = 0;
            for (std::size_t i = 0; i < partial.size(); ++i) differ += partial[i] != s.frame()[i] ? 1 : 0;
            EXPECT_EQ(differ, 0) << "pixels of the partial render differ from the whole repaint";
        }
    }
    ASSERT_TRUE(host().set_scale(1.0));
}

}  // namespace
}  // namespace velmar_ui::toolkit
