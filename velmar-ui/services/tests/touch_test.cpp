// The one touch mapping on each device's ranges and mirroring, in each
// rotation, and the swipe rule with each screen's threshold.
#include "velmar_ui/services/touch.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "velmar_ui/services/gesture.h"

namespace {

namespace fb = velmar_ui::fb;
namespace touch = velmar_ui::touch;
namespace gesture = velmar_ui::gesture;

struct Device {
    const char* name;
    std::uint32_t w, h;
    touch::Ranges ranges;
};
// The touchscreens of the testbeds and the profiles' mirroring.
const Device kKobo{"kobo-libra2", 1264, 1680, {0, 1263, 0, 1679, true, false}};
const Device kRm1{"remarkable1", 1404, 1872, {0, 767, 0, 1023, true, true}};
const Device kRm2{"remarkable2", 1404, 1872, {0, 1403, 0, 1871, false, true}};
const Device kPaperPure{"paper-pure", 1404, 1872, {0, 1403, 0, 1871, false, false}};

fb::Framebuffer panel(const Device& d, fb::Rotation rotation) {
    return fb::Framebuffer::over_memory(fb::Layout{d.w, d.h, 16, d.w * 2, rotation});
}

// The points the session, the reader and the apps gave before they shared
// this mapping, where the three agreed; where one of them lost a pixel to
// floating-point rounding (the apps' and the reader's on the Kobo, the
// session's when turned), the pixel the finger is on.
TEST(TouchMapping, RawPointsOnEachDeviceAndRotation) {
    using R = fb::Rotation;
    struct Case {
        const Device& device;
        R rotation;
        std::int32_t raw_x, raw_y;
        fb::Point pixel;
        touch::Point window;
    };
    const Case cases[] = {
        {kKobo, R::None, 0, 0, {1263, 0}, {1263, 0}},
        {kKobo, R::None, 100, 200, {1163, 200}, {1163, 200}},  // the apps had 1164
        {kKobo, R::None, 383, 511, {880, 511}, {880, 511}},    // the apps had 510
        {kKobo, R::Cw90, 12, 1000, {1000, 12}, {1000, 12}},
        {kKobo, R::Cw180, -50, 5000, {0, 0}, {0, 0}},  // clamped to the ranges
        {kRm1, R::None, 0, 0, {1403, 1871}, {1403, 1871}},
        // A coarse grid mirrored on both axes: the pixel is the mirror of the
        // pixel under the finger; the point keeps its fraction.
        {kRm1, R::None, 383, 511, {703, 937}, {384.0 * 1403 / 767, 512.0 * 1871 / 1023}},
        {kRm1, R::Cw90, 100, 200, {1506, 182}, {1506, 182}},  // the session had (1505, 183)
        {kRm1, R::Cw270, -50, 5000, {1871, 1403}, {1871, 1403}},
        {kRm2, R::None, 0, 0, {0, 1871}, {0, 1871}},
        // Mirroring x instead of y would put this tap at (701, 399), near the top.
        {kRm2, R::None, 702, 399, {702, 1472}, {702, 1472}},
        {kRm1, R::None, 767, 1023, {0, 0}, {0, 0}},
        {kKobo, R::None, 0, 100, {1263, 100}, {1263, 100}},
        {kPaperPure, R::Cw90, 1403, 10, {10, 0}, {10, 0}},
        {kRm2, R::None, 12, 1000, {12, 871}, {12, 871}},
        {kRm2, R::Cw90, 700, 900, {971, 703}, {971, 703}},  // the session had 970
        {kRm2, R::Cw180, 383, 511, {1020, 511}, {1020, 511}},
        {kPaperPure, R::None, 12, 1000, {12, 1000}, {12, 1000}},
        {kPaperPure, R::Cw270, 12, 1000, {871, 12}, {871, 12}},
    };
    for (const Case& c : cases) {
        const auto f = panel(c.device, c.rotation);
        const std::string what = std::string(c.device.name) + " turned " +
                                 std::to_string(static_cast<int>(c.rotation)) + " at " + std::to_string(c.raw_x) + "," +
                                 std::to_string(c.raw_y);
        EXPECT_EQ(touch::to_pixel(c.device.ranges, f, c.raw_x, c.raw_y), c.pixel) << what;
        const touch::Point p = touch::to_window(c.device.ranges, f, c.raw_x, c.raw_y);
        EXPECT_NEAR(p.x, c.window.x, 1e-9) << what;
        EXPECT_NEAR(p.y, c.window.y, 1e-9) << what;
    }
}

// The testbeds' strokes are written from window pixels by the inverse of
// this mapping (testdata/devices/generate.py: mirror the pixel, then round
// the raw value up); every such pixel must come back. The reMarkable 1's
// touch grid is coarser than its panel, so there a pixel comes back within
// the one or two pixels a grid step covers.
TEST(TouchMapping, TheTestbedsRecordedPixelsComeBack) {
    for (const Device* d : {&kKobo, &kRm1, &kRm2, &kPaperPure}) {
        const auto f = panel(*d, fb::Rotation::None);
        const touch::Ranges& r = d->ranges;
        const auto raw = [](std::int64_t p, std::int64_t lo, std::int64_t hi, std::int64_t pixels, bool mirror) {
            if (mirror) p = pixels - 1 - p;
            return static_cast<std::int32_t>(lo + (p * (hi - lo) + pixels - 2) / (pixels - 1));
        };
        const auto slack = [](std::int64_t lo, std::int64_t hi, std::int64_t pixels) {
            return static_cast<std::int64_t>((pixels - 1 + (hi - lo) - 1) / (hi - lo)) - 1;
        };
        const std::int64_t sx = slack(r.x_min, r.x_max, d->w), sy = slack(r.y_min, r.y_max, d->h);
        int wrong = 0;
        for (std::uint32_t y = 0; y < d->h; y += 7)
            for (std::uint32_t x = 0; x < d->w; x += 5) {
                const fb::Point got = touch::to_pixel(r, f, raw(x, r.x_min, r.x_max, d->w, r.mirror_x),
                                                      raw(y, r.y_min, r.y_max, d->h, r.mirror_y));
                const bool near =
                    std::llabs(std::int64_t{got.x} - x) <= sx && std::llabs(std::int64_t{got.y} - y) <= sy;
                if (!near && wrong++ < 3)
                    ADD_FAILURE() << d->name << ": (" << x << ", " << y << ") came back as (" << got.x << ", " << got.y
                                  << ")";
            }
        EXPECT_EQ(wrong, 0) << d->name;
    }
}

TEST(TouchMapping, ScaleAndTheDegenerateRange) {
    const auto f = panel(kRm2, fb::Rotation::None);
    const double scale = 1404.0 / 1264.0;
    const touch::Point p = touch::to_window(kRm2.ranges, f, 1403, 0, scale);
    EXPECT_NEAR(p.x, 1403 / scale, 1e-9);
    EXPECT_NEAR(p.y, 1871 / scale, 1e-9);
    // A touchscreen that has not reported its ranges yet: every point is the
    // start of the axis (mirrored: its end), never past the panel.
    const touch::Ranges none{0, 0, 0, 0, false, true};
    EXPECT_EQ(touch::to_pixel(none, f, 702, 399), (fb::Point{0, 1871}));
    EXPECT_EQ(touch::to_window(none, f, 702, 399), (touch::Point{0, 1871}));
    // The widest ranges a device can report, on the widest surface a panel
    // can claim: the arithmetic holds, the ends land on the ends.
    const touch::Ranges widest{INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, true, false};
    EXPECT_EQ(touch::to_pixel(widest, UINT32_MAX, UINT32_MAX, INT32_MAX, INT32_MAX), (fb::Point{0, UINT32_MAX - 1}));
    EXPECT_EQ(touch::to_pixel(widest, UINT32_MAX, UINT32_MAX, INT32_MIN, 0), (fb::Point{UINT32_MAX - 1, 2147483647}));
}

TEST(Gestures, OneRuleWithEachScreensThreshold) {
    using D = gesture::Direction;
    using A = gesture::Axes;
    struct Case {
        const char* what;
        double dx, dy, threshold;
        A axes;
        std::optional<D> want;
    };
    const Case cases[] = {
        {"97 up turns a page", 10, -97, 97, A::Both, D::Up},
        {"96 is a tap", 0, 96, 97, A::Both, std::nullopt},
        {"97 down", -96, 97, 97, A::Both, D::Down},
        {"as far across as along is a tap", 120, -120, 97, A::Both, std::nullopt},
        {"left", -97, 3, 97, A::Both, D::Left},
        {"right", 200, -199, 97, A::Both, D::Right},
        {"a vertical screen takes no sideways stroke", 200, 0, 97, A::Vertical, std::nullopt},
        {"a horizontal screen takes no upward stroke", 0, -200, 97, A::Horizontal, std::nullopt},
        {"the list swipe's own distance", 0, -97, gesture::kSwipeTravel, A::Vertical, D::Up},
        {"96.5 is short of the list swipe", 0, -96.5, gesture::kSwipeTravel, A::Vertical, std::nullopt},
        {"96.5 is more than one short", 96.5, 0, gesture::kSwipeMoreThanOneShort, A::Horizontal, D::Right},
        {"96 is not more than one short", -96, 0, gesture::kSwipeMoreThanOneShort, A::Horizontal, std::nullopt},
        {"97 is both", -97, 0, gesture::kSwipeMoreThanOneShort, A::Horizontal, D::Left},
        {"solitaire's 32", 32, 0, 32, A::Both, D::Right},
        {"solitaire's 31 is a tap", 0, 31.9, 32, A::Both, std::nullopt},
        {"a tile of 325", 0, -324, 325, A::Both, std::nullopt},
        {"no travel", 0, 0, 0, A::Both, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(gesture::swipe(c.dx, c.dy, c.threshold, c.axes), c.want) << c.what;
}

}  // namespace
