// Picture: a held picture stretched over its box or fitted inside it whole,
// sampled at the nearest pixel unless smoothed, nothing for no picture.
#include <QImage>

#include <gtest/gtest.h>

#include "velmar_ui/testing/harness.h"
#include "velmar_ui/toolkit/picture.h"

namespace velmar_ui::toolkit {
namespace {

using harness::Scene;

TEST(Picture, PlacesThePictureByItsFill) {
    const struct {
        QSizeF box;
        QSize picture;
        Picture::Fill fill;
        QRectF placed;
    } cases[] = {
        {{200, 300}, {20, 10}, Picture::Stretch, {0, 0, 200, 300}},
        {{200, 300}, {200, 100}, Picture::Contain, {0, 100, 200, 100}},
        {{200, 300}, {10, 60}, Picture::Contain, {75, 0, 50, 300}},
        {{200, 300}, {400, 600}, Picture::Contain, {0, 0, 200, 300}},
        // No picture, or no box: nothing to fit.
        {{200, 300}, {0, 0}, Picture::Contain, {0, 0, 200, 300}},
        {{0, 300}, {20, 10}, Picture::Stretch, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Picture::place(c.box, c.picture, c.fill), c.placed)
            << c.box.width() << "x" << c.box.height() << " " << c.picture.width() << "x" << c.picture.height();
    }
}

TEST(Picture, DrawsNearestPixelsIntoItsBoxAndNothingForNoPicture) {
    auto s = Scene::from_text(R"(
        import QtQuick
        import Velmar.Ui
        Rectangle {
            color: "white"
            Picture { objectName: "picture"; x: 10; y: 10; width: 40; height: 20; smooth: false }
        })",
                              100, 100);
    ASSERT_TRUE(s) << s.error().text();
    // Two pixels, black and grey, side by side.
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(0, 0, 0));
    image.setPixel(1, 0, qRgb(0x80, 0x80, 0x80));
    (*s)->render();
    EXPECT_EQ((*s)->grey(30, 20), 255);
    (*s)->set("picture", "image", QVariant::fromValue(image));
    (*s)->render();
    EXPECT_EQ((*s)->get("picture", "picture_width").toInt(), 2);
    // Stretched: the black half and the grey half, with a hard edge.
    EXPECT_EQ((*s)->grey(10, 10), 0);
    EXPECT_EQ((*s)->grey(29, 29), 0);
    EXPECT_NEAR((*s)->grey(30, 10), 0x80, 2);
    EXPECT_EQ((*s)->grey(9, 10), 255);
    // Contained: 40 x 20 holds a 2 x 1 picture whole; 1 x 1 fits 20 x 20 in
    // the middle, paper around it.
    image = QImage(1, 1, QImage::Format_RGB32);
    image.fill(Qt::black);
    (*s)->set("picture", "image", QVariant::fromValue(image));
    (*s)->set("picture", "fill", 1);  // Picture.Contain
    (*s)->render();
    EXPECT_EQ((*s)->get("picture", "painted_x").toDouble(), 10);
    EXPECT_EQ((*s)->grey(15, 20), 255);
    EXPECT_EQ((*s)->grey(30, 20), 0);
    // Something that is not a picture draws nothing.
    (*s)->set("picture", "image", QVariant());
    (*s)->render();
    EXPECT_EQ((*s)->grey(30, 20), 255);
}

}  // namespace
}  // namespace velmar_ui::toolkit
