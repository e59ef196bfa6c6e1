#include "velmar_ui/services/cover_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace cr = velmar_ui::cover_render;
using Bytes = std::vector<std::uint8_t>;

TEST(CoverRender, QuantisesToSixteenLevels) {
    EXPECT_EQ(cr::render(Bytes{8}, 1, 1, 1, 1), Bytes{0});
    EXPECT_EQ(cr::render(Bytes{9}, 1, 1, 1, 1), Bytes{17});
    EXPECT_EQ(cr::render(Bytes(64, 255), 8, 8, 8, 8), Bytes(64, 255));
    EXPECT_EQ(cr::render(Bytes(64, 0), 8, 8, 8, 8), Bytes(64, 0));

    // A flat 128 becomes a mix of 119 and 136 that averages close to 128.
    const Bytes mid = cr::render(Bytes(64 * 64, 128), 64, 64, 64, 64);
    ASSERT_EQ(mid.size(), 64u * 64u);
    EXPECT_TRUE(std::all_of(mid.begin(), mid.end(), [](auto v) { return v == 119 || v == 136; }));
    const double mean = std::accumulate(mid.begin(), mid.end(), 0.0) / double(mid.size());
    EXPECT_NEAR(mean, 128.0, 0.5);
    EXPECT_GT(std::count(mid.begin(), mid.end(), 119), 1000);
}

TEST(CoverRender, SpreadsTheErrorSerpentine) {
    // 60 lies 8 below the level 68: the first pixel gives 68 and pushes
    // 7/16 of -8 to the right, so the second reads 56.5 and gives 51.
    const Bytes out = cr::render(Bytes{60, 60, 60, 60, 60, 60}, 3, 2, 3, 2);
    EXPECT_EQ(out[0], 68);
    EXPECT_EQ(out[1], 51);
    // Row two runs right to left, so its rightmost pixel is decided first and
    // carries what row one pushed below it.
    std::vector<float> below(5, 0.0f);
    float carry = 0;
    Bytes expect(6);
    for (int x = 0; x < 3; ++x) {  // row one, left to right
        float v = std::clamp(60.0f + carry, 0.0f, 255.0f);
        float level = std::round(v / 17.0f) * 17.0f;
        expect[x] = static_cast<std::uint8_t>(level);
        float e = v - level;
        carry = e * (7 * 0.0625f);
        below[x] += e * (3 * 0.0625f);
        below[x + 1] += e * (5 * 0.0625f);
        below[x + 2] += e * 0.0625f;
    }
    carry = 0;
    for (int x = 2; x >= 0; --x) {  // row two, right to left
        float v = std::clamp(60.0f + below[x + 1] + carry, 0.0f, 255.0f);
        float level = std::round(v / 17.0f) * 17.0f;
        expect[3 + x] = static_cast<std::uint8_t>(level);
        carry = (v - level) * (7 * 0.0625f);
    }
    EXPECT_EQ(out, expect);
}

TEST(CoverRender, ScalesBilinearly) {
    // Same size reads every source pixel exactly: levels pass unchanged.
    const Bytes levels = {0, 17, 34, 51, 68, 85, 102, 119, 136};
    EXPECT_EQ(cr::render(levels, 3, 3, 3, 3), levels);
    // 2 x 1 to 4 x 1 reads positions -0.25 (clamped), 0.25, 0.75 and 1.25 (clamped).
    EXPECT_EQ(cr::render(Bytes{0, 204}, 2, 1, 4, 1), (Bytes{0, 51, 153, 204}));
    // Shrinking a checker to one pixel reads its centre, 127.5, whose level
    // is 7.5 steps, rounded away from zero to 136.
    EXPECT_EQ(cr::render(Bytes{0, 255, 255, 0}, 2, 2, 1, 1), Bytes{136});
}

TEST(CoverRender, RefusesMismatchedSizes) {
    EXPECT_TRUE(cr::render(Bytes(8), 3, 3, 3, 3).empty());
    EXPECT_TRUE(cr::render(Bytes(10), 3, 3, 3, 3).empty());
    EXPECT_TRUE(cr::render(Bytes(9), 3, 3, 0, 3).empty());
    EXPECT_TRUE(cr::render(Bytes{}, 0, 0, 3, 3).empty());
}
