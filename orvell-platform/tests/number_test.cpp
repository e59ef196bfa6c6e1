#include "orvell_platform/number.h"
#include "orvell_platform/int128.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace number = orvell_platform::number;

TEST(ParseUnsigned, OnePlusThenDigitsWithinTheType) {
    struct Case {
        const char* in;
        std::optional<std::uint32_t> want;
    } cases[] = {
        {"0", 0u},
        {"42", 42u},
        {"+42", 42u},
        {"007", 7u},
        {"4294967295", 4294967295u},
        {"+4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"++1", std::nullopt},
        {"-1", std::nullopt},
        {"+-1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1a", std::nullopt},
        {"0x10", std::nullopt},
        {"1.0", std::nullopt},
        {"\xef\xbc\x91", std::nullopt},  // a full-width digit
    };
    for (const auto& c : cases) EXPECT_EQ(number::parse_unsigned<std::uint32_t>(c.in), c.want) << c.in;
    EXPECT_EQ(number::parse_unsigned<std::uint16_t>("65535"), 65535u);
    EXPECT_EQ(number::parse_unsigned<std::uint16_t>("65536"), std::nullopt);
    EXPECT_EQ(number::parse_unsigned<std::uint64_t>("18446744073709551615"), 18446744073709551615ull);
    EXPECT_EQ(number::parse_unsigned<std::uint64_t>("18446744073709551616"), std::nullopt);
    using u128 = orvell_platform::u128;
    EXPECT_TRUE(number::parse_unsigned<u128>("340282366920938463463374607431768211455") ==
                std::numeric_limits<u128>::max());
    EXPECT_FALSE(number::parse_unsigned<u128>("340282366920938463463374607431768211456"));
}

TEST(ParseUnsigned, OtherBases) {
    EXPECT_EQ(number::parse_unsigned<std::uint32_t>("1F600", 16), 0x1F600u);
    EXPECT_EQ(number::parse_unsigned<std::uint32_t>("+ff", 16), 0xFFu);
    EXPECT_EQ(number::parse_unsigned<std::uint32_t>("0x1F", 16), std::nullopt);
    EXPECT_EQ(number::parse_unsigned<std::uint32_t>("1F", 10), std::nullopt);
    EXPECT_EQ(number::parse_unsigned<std::uint32_t>("100000000", 16), std::nullopt);
}
