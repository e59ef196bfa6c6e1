/*
 * Checks sha1::hex against the sha1sum program and a fixed digest, then password_hash, which
 * hashes password followed by challenge, against sha1::hex and Python's hashlib.
 */
#include "sha1.h"

#include <gtest/gtest.h>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

using namespace velmar_ravidura;

TEST(Sha1, MatchesSha1sumAcrossThePaddingBoundaries) {
    if (!orvell_testing::have("sha1sum")) GTEST_SKIP() << "sha1sum is not installed";
    orvell_testing::TempDir dir;
    // Padding adds at least 9 bytes: 55 + 9 just fills a 64-byte block, 56 spills into a second,
    // and 119 and 120 repeat that one block later.
    for (std::size_t n : {0u, 1u, 3u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u}) {
        std::string bytes(n, '\0');
        for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 31 + n);
        const auto file = dir.file("in", bytes);
        const auto out = orvell_testing::run("sha1sum " + orvell_testing::sh(file.string()));
        ASSERT_TRUE(out);
        // The 40 hex digits come first; the file name after them is cut off.
        EXPECT_EQ(sha1::hex(bytes), out->substr(0, 40)) << n << " bytes";
    }
    EXPECT_EQ(sha1::hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Sha1, PasswordAnswer) {
    // An empty password or challenge gives an empty answer, not a digest.
    EXPECT_EQ(sha1::password_hash("", "2024-01-01T00:00:00+00:00"), "");
    EXPECT_EQ(sha1::password_hash("secret", ""), "");
    EXPECT_EQ(sha1::password_hash("secret", "challenge"), sha1::hex("secretchallenge"));
    EXPECT_NE(sha1::password_hash("secret", "challenge"), sha1::password_hash("challenge", "secret"));
    // calibre hashes the UTF-8 bytes: what python's hashlib gives.
    const auto py = orvell_testing::run(
        std::string(orvell_testing::kPython) +
        " -c \"import hashlib;print(hashlib.sha1('pässwort'.encode()+'2026-12-17T14:50:11+00:00'.encode()).hexdigest())\"");
    ASSERT_TRUE(py);
    // Python's print ends its output with a newline.
    EXPECT_EQ(sha1::password_hash("pässwort", "2026-12-17T14:50:11+00:00") + "\n", *py);
}

}  // namespace
