// The main job's test screen loads from its compiled module at the panel
// size, draws ink and paper, and its button answers a tap.
#include <gtest/gtest.h>

#include "velmar_ui/testing/harness.h"

VELMAR_UI_QML_MODULE(Velmar_Ui_Demo);

namespace velmar_ui::toolkit {
namespace {

TEST(TestScreen, RendersAtPanelSizeAndCountsATap) {
    auto scene = harness::Scene::from_type("Velmar.Ui.Demo", "TestScreen", 1404, 1872);
    ASSERT_TRUE(scene) << scene.error().text();
    auto& s = **scene;
    s.watch("button_clicked");
    EXPECT_EQ(s.render().bounds, (frame::Rect{0, 0, 1404, 1872}));
    EXPECT_EQ(s.pixel(5, 5), 0x0000);     // header band in ink
    EXPECT_EQ(s.pixel(5, 1000), 0xFFFF);  // paper
    const QRectF button = s.geometry("button");
    ASSERT_FALSE(button.isEmpty());
    s.tap(button.center().x(), button.center().y());
    EXPECT_EQ(s.log().count("button_clicked"), 1);

    s.set("dark_mode", true);
    s.render();
    EXPECT_EQ(s.pixel(5, 5), 0xFFFF);
    EXPECT_EQ(s.pixel(5, 1000), 0x0000);
}

}  // namespace
}  // namespace velmar_ui::toolkit
