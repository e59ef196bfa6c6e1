/*
 * Follows a screen orientation from a word in a file to pixels and keys. orient::parse and
 * orient::read turn the word into an index from 0 to 3, rotation_for combines that index with the
 * panel's native shape into a Rotation, and the Rotation maps points and rectangles between the
 * logical page and the panel. keys_reversed and through_for take the same pair, rotation and
 * native shape, to decide whether the page keys swap.
 */
#include "velmar_ui/services/orient.h"

#include <gtest/gtest.h>

#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "velmar_ui/panel/fb_rotation.h"

namespace {

using orvell_testing::ScopedEnv;
using orvell_testing::spill;
using orvell_testing::TempDir;
using velmar_ui::fb::Point;
using velmar_ui::fb::Rect;
using velmar_ui::fb::Rotation;
namespace orient = velmar_ui::orient;

constexpr std::uint32_t W = 1404, H = 1872;

TEST(Rotation, GeometryOfTheFourTurns) {
    struct Case {
        Rotation r;
        Point size, origin, last;
        const char* name;
    };
    // origin is where logical (0, 0) lands on the panel, and last is where the opposite corner
    // lands. Cw90 sends logical (x, y) to (W - 1 - y, x), so (0, 0) lands on (1403, 0) and (1871,
    // 1403) on (0, 1871).
    const Case cases[] = {
        {Rotation::None, {W, H}, {0, 0}, {W - 1, H - 1}, "None"},
        {Rotation::Cw90, {H, W}, {W - 1, 0}, {0, H - 1}, "Cw90"},
        {Rotation::Cw180, {W, H}, {W - 1, H - 1}, {0, 0}, "Cw180"},
        {Rotation::Cw270, {H, W}, {0, H - 1}, {W - 1, 0}, "Cw270"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.r.name(), c.name);
        EXPECT_EQ(c.r.logical_size(W, H), c.size);
        EXPECT_EQ(c.r.to_panel(0, 0, W, H), c.origin);
        EXPECT_EQ(c.r.to_panel(c.size.x - 1, c.size.y - 1, W, H), c.last);
        // Every logical point comes back from its panel pixel.
        for (Point p : {Point{0, 0}, Point{17, 3}, Point{c.size.x - 1, 0}, Point{5, c.size.y - 1}}) {
            Point px = c.r.to_panel(p.x, p.y, W, H);
            EXPECT_LT(px.x, W);
            EXPECT_LT(px.y, H);
            EXPECT_EQ(c.r.to_logical(px.x, px.y, W, H), p);
        }
        // A rectangle maps to the span of its corners' images.
        const Rect r{10, 20, 30, 40};
        // Corners are inclusive, hence the - 1 here and the + 1 below. Under Cw90 the corners (10,
        // 20) and (39, 59) land on (1383, 10) and (1344, 39), so the wanted rectangle starts at
        // (1344, 10) and is 40 wide and 30 high.
        Point a = c.r.to_panel(r.x, r.y, W, H), b = c.r.to_panel(r.x + r.w - 1, r.y + r.h - 1, W, H);
        Rect want{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) - std::min(a.x, b.x) + 1,
                  std::max(a.y, b.y) - std::min(a.y, b.y) + 1};
        EXPECT_EQ(c.r.rect_to_panel(r, W, H), want);
    }
}

TEST(Rotation, InverseSaturatesBeyondThePanel) {
    EXPECT_EQ(Rotation(Rotation::Cw90).to_logical(1403, 10, W, H), (Point{10, 0}));
    // The logical y here is 1403 - px, which 5000 would take below zero; it is held at 0 instead
    // of wrapping round.
    EXPECT_EQ(Rotation(Rotation::Cw90).to_logical(5000, 10, W, H), (Point{10, 0}));
    EXPECT_EQ(Rotation(Rotation::Cw180).to_logical(5000, 9000, W, H), (Point{0, 0}));
    EXPECT_EQ(Rotation(Rotation::Cw270).to_logical(3, 9000, W, H), (Point{0, 3}));
}

// Anything but the exact strings counts as unset, and the panel's shape then picks the fallback:
// None for portrait, Cw90 for landscape. An explicit "0" still beats the landscape fallback, as
// the first case shows.
TEST(Rotation, FromEnvAcceptsOnlyTheFourExactValues) {
    const struct {
        std::optional<std::string> value;
        bool portrait;
        Rotation want;
    } cases[] = {
        {"0", false, Rotation::None},          {"90", true, Rotation::Cw90},   {"180", true, Rotation::Cw180},
        {"270", false, Rotation::Cw270},       {" 90", true, Rotation::None},  {" 90", false, Rotation::Cw90},
        {"+90", true, Rotation::None},         {"+90", false, Rotation::Cw90}, {std::nullopt, true, Rotation::None},
        {std::nullopt, false, Rotation::Cw90}, {"", true, Rotation::None},     {"45", false, Rotation::Cw90},
        {"\xff", true, Rotation::None},
    };
    for (const auto& c : cases) {
        ScopedEnv env("VELMAR_FB_ROTATE", c.value);
        EXPECT_EQ(Rotation::from_env_for(c.portrait), c.want) << c.value.value_or("(unset)") << " " << c.portrait;
    }
}

TEST(Orientation, ParseTrimsAndComparesExactly) {
    EXPECT_EQ(orient::parse("portrait-right"), 0);
    EXPECT_EQ(orient::parse(" portrait-left\n"), 1);
    // The no-break space goes too, so trimming reaches beyond ASCII white space.
    EXPECT_EQ(orient::parse("\u00a0landscape-buttons-down\r\n"), 2);
    EXPECT_EQ(orient::parse("landscape-buttons-up"), 3);
    EXPECT_EQ(orient::parse("Portrait-left"), std::nullopt);
    EXPECT_EQ(orient::parse("portrait"), std::nullopt);
    EXPECT_EQ(orient::parse(""), std::nullopt);
}

// The result has two layers, and a caller must look at both: an index for a good word, a success
// holding nullopt for a missing file, and an error for an unknown word or a path that cannot be
// read as a file.
TEST(Orientation, ReadFile) {
    TempDir dir;
    spill(dir / "o", "portrait-left\n");
    auto good = orient::read(dir / "o");
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(*good, 1);

    spill(dir / "caps", "Portrait-left\n");
    auto caps = orient::read(dir / "caps");
    ASSERT_FALSE(caps.has_value());
    EXPECT_EQ(caps.error().message, "\"Portrait-left\" is not one of the four orientations");

    auto missing = orient::read(dir / "nothing");
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(*missing, std::nullopt);

    auto folder = orient::read(dir.path);
    ASSERT_FALSE(folder.has_value());
    // rfind with position 0 is a prefix test, so the message may carry more text after this part.
    EXPECT_EQ(folder.error().message.rfind(dir.path.string() + ": Is a directory", 0), 0u) << folder.error().message;
}

TEST(Orientation, FilePathFromTheEnvironment) {
    {
        ScopedEnv env("VELMAR_ORIENTATION_FILE", std::nullopt);
        EXPECT_EQ(orient::file_path(), "/run/velmar-orientation");
    }
    {
        ScopedEnv env("VELMAR_ORIENTATION_FILE", "/tmp/x/orientation");
        EXPECT_EQ(orient::file_path(), "/tmp/x/orientation");
    }
    {
        // An empty value names an empty path, which reads as not found.
        ScopedEnv env("VELMAR_ORIENTATION_FILE", "");
        EXPECT_EQ(orient::file_path(), "");
        auto r = orient::read(orient::file_path());
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(*r, std::nullopt);
    }
}

TEST(Orientation, WordsBecomeRotationsAndReverseTheKeys) {
    // A natively portrait panel (reMarkable) and the natively landscape Kobo.
    const Rotation portrait[] = {Rotation::None, Rotation::Cw180, Rotation::Cw270, Rotation::Cw90};
    // Each entry is the portrait one turned a further 90 degrees: None becomes Cw90, and Cw270
    // comes full circle to None.
    const Rotation landscape[] = {Rotation::Cw90, Rotation::Cw270, Rotation::None, Rotation::Cw180};
    for (std::uint8_t n = 0; n < 4; ++n) {
        SCOPED_TRACE(orient::word(n));
        EXPECT_EQ(orient::rotation_for(n, true), portrait[n]);
        EXPECT_EQ(orient::rotation_for(n, false), landscape[n]);
        // The keys sit reversed exactly for portrait-left and
        // landscape-buttons-down, whichever way the panel is native.
        const bool reversed = n == orient::PortraitLeft || n == orient::LandscapeButtonsDown;
        EXPECT_EQ(orient::keys_reversed(orient::rotation_for(n, true), true), reversed);
        EXPECT_EQ(orient::keys_reversed(orient::rotation_for(n, false), false), reversed);
    }
}

TEST(Orientation, ThroughSwapsThePageKeysWhereTheySitReversed) {
    using orvell_platform_linux::input::Event;
    // A reMarkable held landscape-buttons-down turns Cw270: forward becomes back.
    const Rotation held = orient::rotation_for(orient::LandscapeButtonsDown, true);
    EXPECT_EQ(held, Rotation::Cw270);
    EXPECT_EQ(orient::through_for(Event::page_forward(false), held, true), Event::page_back(false));
    EXPECT_EQ(orient::through_for(Event::page_back(true), held, true), Event::page_forward(true));
    EXPECT_EQ(orient::through_for(Event::touch_down(3, 4), held, true), Event::touch_down(3, 4));
    EXPECT_EQ(orient::through_for(Event::home(), held, true), Event::home());
    // Held the natural way, nothing changes.
    EXPECT_EQ(orient::through_for(Event::page_forward(true), Rotation::None, true), Event::page_forward(true));
    EXPECT_EQ(orient::through_for(Event::page_forward(false), Rotation::Cw90, false), Event::page_forward(false));
    // On a landscape panel None is not the natural hold: it belongs to landscape-buttons-down, so
    // the keys swap, while Cw90 above is portrait-right and leaves them alone.
    EXPECT_EQ(orient::through_for(Event::page_forward(false), Rotation::None, false), Event::page_back(false));
}

}  // namespace
