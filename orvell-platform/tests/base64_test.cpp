#include "orvell_platform/base64.h"

#include <gtest/gtest.h>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

using orvell_platform::from_base64;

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

TEST(Base64, RefusesWhatIsNotPaddedBase64) {
    for (const char* text : {"Zg=", "Zg", "Zm9vY", "Z===", "====", "Zg=a", "Zg==Zm8=", "Zm9-", "Zm9_", "Zm9v\n",
                             "Zm 9v", " Zm9v", "Zm9v\r\nYg==", "Zm9\xc3\xa9"})
        EXPECT_EQ(from_base64(text), std::nullopt) << text;
    EXPECT_EQ(from_base64(std::string("Zm9\0", 4)), std::nullopt);
}

}  // namespace
