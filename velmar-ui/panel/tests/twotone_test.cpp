/*
 * Checks how a rectangle of the screen is cut into parts that are either two-tone or left as they
 * are. Zones holds one quantise mode and the rectangles it applies to; split() returns parts
 * tagged with that mode inside a zone and with Off elsewhere. The mode chosen through the
 * environment is tested on its own.
 */
#include "velmar_ui/panel/twotone.h"

#include <gtest/gtest.h>

#include <random>

#include "orvell_testing/env.h"

namespace {

using orvell_testing::ScopedEnv;
using velmar_ui::fb::Rect;
using velmar_ui::twotone::Part;
using velmar_ui::twotone::Quantise;
using velmar_ui::twotone::Zones;

// The match is exact and case-sensitive: "Ordered" with a capital, an empty value and an unset
// variable all fall back to Threshold.
TEST(TwoTone, ShippedChoiceFromTheEnvironment) {
    const struct {
        std::optional<std::string> value;
        Quantise want;
    } cases[] = {{"off", Quantise::Off},           {"ordered", Quantise::Ordered},
                 {"Ordered", Quantise::Threshold}, {std::nullopt, Quantise::Threshold},
                 {"", Quantise::Threshold},        {"threshold", Quantise::Threshold}};
    for (const auto& c : cases) {
        ScopedEnv env("VELMAR_DITHER", c.value);
        EXPECT_EQ(velmar_ui::twotone::shipped(), c.want) << c.value.value_or("(unset)");
    }
}

TEST(TwoTone, SplitAroundOneZone) {
    Zones z(Quantise::Threshold);
    z.add({50, 0, 100, 50});
    z.add({0, 0, 0, 10});  // empty: not added
    EXPECT_EQ(z.rects().size(), 1u);
    // The zone reaches x = 150 and is clipped to 100. Cuts are made per band of rows, so the lower
    // band stays one part of full width; the order of the parts is compared too.
    const std::vector<Part> want{
        {{0, 0, 50, 50}, Quantise::Off}, {{50, 0, 50, 50}, Quantise::Threshold}, {{0, 50, 100, 50}, Quantise::Off}};
    EXPECT_EQ(z.split({0, 0, 100, 100}), want);
    EXPECT_TRUE(z.split({0, 0, 0, 100}).empty());
}

TEST(TwoTone, SplitWithoutZonesOrWhenOff) {
    Zones none(Quantise::Ordered);
    EXPECT_EQ(none.split({1, 2, 3, 4}), (std::vector<Part>{{{1, 2, 3, 4}, Quantise::Off}}));
    Zones off(Quantise::Off);
    off.add({0, 0, 10, 10});
    EXPECT_EQ(off.split({0, 0, 5, 5}), (std::vector<Part>{{{0, 0, 5, 5}, Quantise::Off}}));
}

TEST(TwoTone, SplitCoversTheRectangleExactlyAndPartsAgreeWithTheZones) {
    std::mt19937 gen(7);
    auto rng = [&gen] { return static_cast<std::uint32_t>(gen()); };
    for (int round = 0; round < 200; ++round) {
        Zones z(Quantise::Ordered);
        // Zero zones is a valid draw, and zones may overlap, be empty or lie outside the
        // rectangle. The fixed seed repeats the same rounds on each run.
        const int n = static_cast<int>(rng() % 4);
        for (int i = 0; i < n; ++i) z.add({rng() % 40, rng() % 40, rng() % 30, rng() % 30});
        const Rect r{rng() % 20, rng() % 20, 1 + rng() % 40, 1 + rng() % 40};
        const auto parts = z.split(r);
        std::vector<int> hits(40 * 80 * 2, 0);
        for (const Part& p : parts) {
            for (std::uint32_t y = p.rect.y; y < p.rect.y + p.rect.h; ++y) {
                for (std::uint32_t x = p.rect.x; x < p.rect.x + p.rect.w; ++x) {
                    // This must come before the count: inside r, x and y stay below 60, which
                    // keeps y * 80 + x within the 6400 entries.
                    ASSERT_TRUE(x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h);
                    ++hits[y * 80 + x];
                    bool inside = false;
                    for (const Rect& q : z.rects()) inside |= x >= q.x && x < q.x + q.w && y >= q.y && y < q.y + q.h;
                    ASSERT_EQ(p.quantise, inside ? Quantise::Ordered : Quantise::Off) << x << "," << y;
                }
            }
        }
        // Exactly one hit per pixel rules out both gaps and overlapping parts.
        for (std::uint32_t y = r.y; y < r.y + r.h; ++y)
            for (std::uint32_t x = r.x; x < r.x + r.w; ++x) ASSERT_EQ(hits[y * 80 + x], 1);
    }
}

}  // namespace
