#include "orvell_platform/base64.h"

#include <gtest/gtest.h>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

using orvell_platform::Base64Spaces;
using orvell_platform::from_base64;
using orvell_platform::is_base64;

TEST(Base64, DecodesWhatTheStandardsVectorsAndCoreutilsWrite) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"Zg==", "f"},         {"Zm8=", "fo"},         {"Zm9v", "foo"},
        {"Zm9vYg==", "foob"}, {"Zm9vYmE=", "fooba"}, {"Zm9vYmFy", "foobar"}, {"+/8=", "\xfb\xff"},
    };
    for (const auto& [text, bytes] : vectors) EXPECT_EQ(from_base64(text), std::optional<std::string>(bytes)) << text;

    // Every byte value, at each of the three lengths a last group can hold.
    if (!orvell_testing::have("base64")) GTEST_SKIP() << "base64 is not installed";
    orvell_testing::TempDir dir;
    for (std::size_t n : {256u, 257u, 258u}) {
        std::string bytes(n, '\0');
        for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
        const auto file = dir.file("in", bytes);
        auto text = orvell_testing::run("base64 -w0 " + orvell_testing::sh(file.string()));
        ASSERT_TRUE(text);
        EXPECT_EQ(from_base64(*text), bytes) << n << " bytes";
    }
}

// Each text in both modes: the bytes, or none. White space and a padding
// left out whole are what the skipping mode forgives; the alphabet and
// padding in the wrong place are held alike.
TEST(Base64, HoldsTheSameRulesWithWhiteSpaceRefusedOrSkipped) {
    using R = std::optional<std::string>;
    const R none = std::nullopt;
    struct Case {
        std::string text;
        R refused, skipped;
    } cases[] = {
        {"", "", ""},
        {"Zm9v\n", none, "foo"},
        {"Zm 9v", none, "foo"},
        {" Zm9v", none, "foo"},
        {"Zm9v\r\nYg==", none, "foob"},
        {"Zm9v\tYmFy\v\f", none, "foobar"},
        {"Zg= =", none, "f"},
        {"Zg==\n", none, "f"},
        {" \n\r\t", none, ""},
        // Padding: only the last one or two places, and nothing after it;
        // a book's text may leave it out, but not in part.
        {"Zg=", none, none},
        {"Zg", none, "f"},
        {"Zm8", none, "fo"},
        {"Zm9vYg\n", none, "foob"},
        {"Zm9vYmE", none, "fooba"},
        {"+/8", none, "\xfb\xff"},
        {"Zm9vY", none, none},
        {"Zm9vY\n", none, none},
        {"Zm9vYg=", none, none},
        {"Z===", none, none},
        {"====", none, none},
        {"Zg=a", none, none},
        {"Zg==Zm8=", none, none},
        {"Zg==\nZm8=", none, none},
        {"Zm=v", none, none},
        // Outside the alphabet, white space or not about it.
        {"Zm9-", none, none},
        {"Zm9_", none, none},
        {"Zm9*", none, none},
        {"Zm9v\n*", none, none},
        {"Zm9\xc3\xa9", none, none},
        {std::string("Zm9\0", 4), none, none},
        {std::string("Zm9v\0", 5), none, none},
        {"Zm9v&#10;", none, none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(from_base64(c.text), c.refused) << c.text;
        EXPECT_EQ(from_base64(c.text, Base64Spaces::skipped), c.skipped) << c.text;
        EXPECT_EQ(is_base64(c.text), c.refused.has_value()) << c.text;
        EXPECT_EQ(is_base64(c.text, Base64Spaces::skipped), c.skipped.has_value()) << c.text;
    }
}

// Text as coreutils wraps it (76 characters a line), and as a book might
// (CR LF, indented lines): the same bytes as the one run of it.
TEST(Base64, SkippedWhiteSpaceGivesWhatTheOneLineGives) {
    if (!orvell_testing::have("base64")) GTEST_SKIP() << "base64 is not installed";
    orvell_testing::TempDir dir;
    std::string bytes(4000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + 7);
    const auto file = dir.file("in", bytes);
    const auto wrapped = orvell_testing::run("base64 " + orvell_testing::sh(file.string()));
    ASSERT_TRUE(wrapped);
    ASSERT_NE(wrapped->find('\n'), std::string::npos);
    EXPECT_EQ(from_base64(*wrapped), std::nullopt);
    EXPECT_EQ(from_base64(*wrapped, Base64Spaces::skipped), bytes);
    std::string indented;
    for (char c : *wrapped) indented += c == '\n' ? std::string("\r\n\t  ") : std::string(1, c);
    EXPECT_EQ(from_base64(indented, Base64Spaces::skipped), bytes);
}

}  // namespace
