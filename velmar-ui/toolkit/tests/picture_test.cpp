// Picture: a held picture stretched over its box or fitted inside it whole,
// sampled at the nearest pixel unless smoothed, nothing for no picture.
#include <algorithm>
#include <string>
#include <vector>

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

// A grey picture (a cover, Grayscale8) drawn at the nearest pixel is drawn
// as the same picture made opaque RGB by Qt, from a picture with padded rows,
// from one large enough for Qt to split its conversion and from one drawn a
// pixel to a pixel; its sampling changed under the same picture draws it as
// a fresh start with that sampling does.
TEST(Picture, AGreyPictureDrawsAsItsRgbCopyAndFollowsItsSampling) {
    auto s = Scene::from_text(R"(
        import QtQuick
        import Velmar.Ui
        Rectangle {
            color: "white"
            Picture { objectName: "picture"; x: 3.4; y: 5; width: 90; height: 70; smooth: false }
        })",
                              100, 100);
    ASSERT_TRUE(s) << s.error().text();
    const auto frame = [&] {
        (*s)->render();
        std::vector<int> out;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) out.push_back((*s)->grey(x, y));
        return out;
    };
    // From no picture, so that nothing of an earlier one is kept.
    const auto fresh = [&](const QImage& image, bool smooth) {
        (*s)->set("picture", "image", QVariant());
        (void)frame();
        (*s)->set("picture", "smooth", smooth);
        (*s)->set("picture", "image", QVariant::fromValue(image));
        return frame();
    };
    const auto gradient = [](int width, int height, qsizetype stride) {
        auto* bytes = new uchar[static_cast<std::size_t>(stride) * height]();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) bytes[y * stride + x] = static_cast<uchar>((x * 7 + y * 13) % 256);
        return QImage(
            bytes, width, height, stride, QImage::Format_Grayscale8, [](void* p) { delete[] static_cast<uchar*>(p); },
            bytes);
    };
    const struct {
        const char* what;
        QImage grey;
    } cases[] = {
        {"padded rows", gradient(37, 23, 48)},
        {"a large picture", gradient(600, 500, 600)},
        {"a pixel to a pixel", gradient(90, 70, 90)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto smoothed = fresh(c.grey, true);
        const auto nearest = fresh(c.grey, false);
        EXPECT_EQ(nearest, fresh(c.grey.convertToFormat(QImage::Format_RGB32), false));
        // Not paper alone: the picture is there.
        EXPECT_NE(std::ranges::count(nearest, 255), static_cast<long>(nearest.size()));
        (void)fresh(c.grey, false);
        (*s)->set("picture", "smooth", true);
        EXPECT_EQ(frame(), smoothed) << "nearest, then smoothed";
        (*s)->set("picture", "smooth", false);
        EXPECT_EQ(frame(), nearest) << "smoothed, then nearest";
    }
}

}  // namespace
}  // namespace velmar_ui::toolkit
