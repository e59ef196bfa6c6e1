// The page preview card: its boxes, the picture set from C++ stretched
// without smoothing, and what its taps ask for.
#include <QImage>

#include "overlay_fixture.h"

namespace velmar_reader::readerui::testing {
namespace {

// The view's values for a window of w x h.
void publish_card(ReaderWindow& win, int w, int h) {
    auto batch = win.batch();
    win.set_card_tabs_shown(true);
    win.set_card_width(static_cast<float>(3 * w / 5));
    win.set_card_height(static_cast<float>(3 * h / 5));
    win.set_card_x(static_cast<float>((w - 3 * w / 5) / 2));
    const int y = std::max((h - 178) / 2 - 3 * h / 10, 0);
    win.set_card_y(static_cast<float>(y));
    win.set_card_tabs_y(static_cast<float>(std::max(y + 3 * h / 10 - 307, 0)));
    win.set_card_tab_width(122);
    win.set_card_tab_height(614);
    win.set_card_tab2_x(static_cast<float>(std::max(w - 122, 0)));
}

// Four quadrants: black, white over white, black.
QImage checker() {
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(0, 0, 0));
    image.setPixel(1, 0, qRgb(255, 255, 255));
    image.setPixel(0, 1, qRgb(255, 255, 255));
    image.setPixel(1, 1, qRgb(0, 0, 0));
    return image;
}

TEST_F(OverlayTest, PreviewCardStandsWhereTheViewPutsIt) {
    publish_card(w(), 1264, 1680);
    EXPECT_EQ(box("CardTabStrip"), QRectF(253, 247, 758, 1008));
    EXPECT_EQ(box("CardTabStripArea"), QRectF(0, 0, 1264, 1478));
    EXPECT_EQ(box("PreviewPicture"), QRectF(255, 249, 754, 1004));
    w().set_card_tabs_shown(false);
    EXPECT_EQ(item("CardTabStrip"), nullptr);
    EXPECT_EQ(item("CardTabStripArea"), nullptr);
}

TEST_F(OverlayTest, ThePictureIsStretchedWithNearestSampling) {
    for (const auto& [width, height] : {std::pair{1264, 1680}, std::pair{1404, 1872}}) {
        open(width, height);
        publish_card(w(), width, height);
        w().set_card_image(checker());
        render();
        const QRectF pic = box("PreviewPicture");
        const int left = static_cast<int>(pic.left()), top = static_cast<int>(pic.top());
        const int right = static_cast<int>(pic.right()), bottom = static_cast<int>(pic.bottom());
        const int mid_x = static_cast<int>(pic.center().x()), mid_y = static_cast<int>(pic.center().y());
        // Only black and white along a row and a column through both halves:
        // a smoothed stretch would blend a ramp of greys between them.
        for (int x = left; x < right; ++x) {
            const std::uint16_t p = pixel(x, top + 10);
            ASSERT_TRUE(p == kBlack || p == kWhite) << width << ": x " << x;
            if (std::abs(x - mid_x) > 1) {
                ASSERT_EQ(p, x < mid_x ? kBlack : kWhite) << width << ": x " << x;
            }
        }
        for (int y = top; y < bottom; ++y) {
            const std::uint16_t p = pixel(right - 10, y);
            ASSERT_TRUE(p == kBlack || p == kWhite) << width << ": y " << y;
            // The middle row may fall to either half when the height is odd.
            if (std::abs(y - mid_y) > 1) {
                ASSERT_EQ(p, y < mid_y ? kWhite : kBlack) << width << ": y " << y;
            }
        }
        // The card's 2-pixel border around the picture.
        EXPECT_EQ(pixel(left - 1, mid_y + 100), kBlack);
        EXPECT_EQ(pixel(left - 2, mid_y + 100), kBlack);
        EXPECT_EQ(pixel(left - 3, mid_y + 100), kWhite);

        // A new picture replaces the old at once.
        QImage grey(3, 3, QImage::Format_RGB32);
        grey.fill(qRgb(255, 255, 255));
        w().set_card_image(grey);
        render();
        EXPECT_EQ(count_not(left, top, right, bottom, kWhite), 0) << width;
    }
}

TEST_F(OverlayTest, TapsOnThePreviewCardAndAroundIt) {
    publish_card(w(), 1264, 1680);
    render();
    tap(600, 600);  // the card
    tap(100, 100);  // above the bottom strip, outside the card and tabs
    tap(100, 1477);
    tap(600, 1478);  // the bottom 202 pixels reach the page
    EXPECT_EQ(take(), (Calls{"card_released", "card_released", "card_released", "page 600 1478"}));

    // The tabs step back and forward, also where nothing is left to step to
    // (the reader keeps the page); a finger lifted off a tab calls nothing.
    tap(50, 700);
    tap(1200, 700);
    tap(5, 445);
    press(60, 700);
    release(300, 700);
    EXPECT_EQ(take(), (Calls{"card_stepped -1", "card_stepped 1", "card_stepped -1"}));
}

TEST_F(OverlayTest, CardTabsOpenToTheWindowsEdges) {
    publish_card(w(), 1264, 1680);
    const auto boxes = items("CardTabBox");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(box(boxes[0]), QRectF(-12, 444, 134, 614));
    EXPECT_EQ(box(boxes[1]), QRectF(1142, 444, 134, 614));
    // Chevrons 57 from the edge they stand on, centred on the tabs.
    EXPECT_EQ(box("CardTabBack"), QRectF(25, 719, 64, 64));
    EXPECT_EQ(box("CardTabForward"), QRectF(1175, 719, 64, 64));
    for (const bool dark : {false, true}) {
        set_dark(dark);
        render();
        const std::uint16_t ink = dark ? kWhite : kBlack;
        const std::uint16_t paper = dark ? kBlack : kWhite;
        EXPECT_EQ(pixel(0, 600), paper) << dark;  // the outer border lies outside
        EXPECT_EQ(pixel(121, 600), ink) << dark;  // the inner border
        EXPECT_EQ(pixel(120, 600), ink) << dark;
        EXPECT_EQ(pixel(119, 600), paper) << dark;
        EXPECT_EQ(pixel(1142, 600), ink) << dark;
        EXPECT_EQ(pixel(1263, 600), paper) << dark;
        EXPECT_EQ(pixel(60, 444), ink) << dark;  // the top border
        EXPECT_GT(count_not(25, 719, 89, 783, paper), 30) << dark;
        EXPECT_GT(count_not(1175, 719, 1239, 783, paper), 30) << dark;
    }
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
