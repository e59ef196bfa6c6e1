#include "velmar_ui/services/seeded_rng.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace seeded = velmar_ui::seeded;

TEST(SeededRng, DrawsOfSeedOneAndSeedZero) {
    auto one = seeded::Rng::from_seed(1);
    EXPECT_EQ(one.next_u64(), 0x0000000040822041ull);
    EXPECT_EQ(one.next_u64(), 0x100041060C011441ull);
    EXPECT_EQ(one.next_u64(), 0x9B1E842F6E862629ull);

    auto zero = seeded::Rng::from_seed(0);
    EXPECT_EQ(zero.state, 0x9E3779B97F4A7C15ull);
    EXPECT_EQ(zero.next_u64(), 0xDC1B77AE0BF34DADull);
    EXPECT_EQ(seeded::Rng{}.state, seeded::Rng::from_seed(0).state);
}

TEST(SeededRng, ShuffleIsFisherYatesOnAllSixtyFourBits) {
    auto rng = seeded::Rng::from_seed(1);
    std::array<int, 9> digits{1, 2, 3, 4, 5, 6, 7, 8, 9};
    seeded::shuffle(rng, std::span<int>(digits));
    EXPECT_EQ(digits, (std::array<int, 9>{3, 5, 9, 8, 4, 6, 1, 2, 7}));
    auto counted = seeded::Rng::from_seed(1);
    for (int i = 0; i < 8; ++i) counted.next_u64();
    EXPECT_EQ(rng.state, counted.state) << "nine items take eight draws";

    // The same length from the same state permutes alike, whatever the items.
    auto again = seeded::Rng::from_seed(1);
    std::array<std::string, 9> words{"a", "b", "c", "d", "e", "f", "g", "h", "i"};
    seeded::shuffle(again, std::span<std::string>(words));
    EXPECT_EQ(words[0], "c");
    EXPECT_EQ(words[8], "g");

    // The second draw of seed 1 picks index 5 of nine on all 64 bits (its
    // low 32 bits would pick 2): shuffling from the state before it swaps
    // the last item with the sixth first.
    auto second = seeded::Rng{0x0000000040822041ull};
    std::array<int, 9> nine{0, 1, 2, 3, 4, 5, 6, 7, 8};
    seeded::shuffle(second, std::span<int>(nine));
    EXPECT_EQ(nine[8], 5);
    for (std::size_t n : {0u, 1u}) {
        auto r = seeded::Rng::from_seed(5);
        std::vector<int> v(n, 7);
        seeded::shuffle(r, std::span<int>(v));
        EXPECT_EQ(r.state, 5u) << n << " items take no draw";
    }
}
