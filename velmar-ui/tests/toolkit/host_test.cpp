/*
 * Renders a small QML scene and checks the reported change and single pixels, which are 16-bit
 * values with 0x0000 black and 0xFFFF white.
 */
#include "velmar_ui/toolkit/host.h"

#include <gtest/gtest.h>

#include "velmar_ui/toolkit/testing.h"

namespace velmar_ui::toolkit {
namespace {

using testing::Scene;

TEST(Host, RendersARectangle) {
    auto scene = Scene::from_text(R"(
        import QtQuick
        Rectangle { color: "white"; Rectangle { x: 10; y: 20; width: 30; height: 40; color: "black" } })",
                                  100, 80);
    ASSERT_TRUE(scene) << scene.error().text();
    auto d = (*scene)->render();
    // The first render reports the whole surface as changed.
    EXPECT_EQ(d.bounds, (Rect{0, 0, 100, 80}));
    EXPECT_EQ((*scene)->pixel(10, 20), 0x0000);
    EXPECT_EQ((*scene)->pixel(9, 20), 0xFFFF);
}

}  // namespace
}  // namespace velmar_ui::toolkit
