/*
 * Checks SHA-256 in its one-shot, streamed and shortened forms. Fixed vectors and sha256sum vouch
 * for hex, and hex then serves as the reference for Hasher and short_hex, so a failure in the
 * first two tests puts the later ones in doubt as well.
 */
#include "orvell_formats/sha256.h"

#include <gtest/gtest.h>

#include "codec_tools.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

using orvell_formats::sha256::digest;
using orvell_formats::sha256::hex;
using orvell_formats::sha256::short_hex;
using orvell_testing::have;
using orvell_testing::run;
using orvell_testing::sh;
using orvell_testing::spill;
using orvell_testing::TempDir;

TEST(Sha256, KnownVectors) {
    EXPECT_EQ(hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // The raw digest has its bytes in the order of the hex text: the first is ba and the last of
    // the 32 is ad.
    const auto d = digest("abc");
    EXPECT_EQ(d[0], 0xba);
    EXPECT_EQ(d[31], 0xad);
}

// Lengths around the block edges (55 bytes fit one block with the tail, 56
// need two), checked against sha256sum.
TEST(Sha256, MatchesSha256sumAcrossBlockEdges) {
    if (!have("sha256sum")) GTEST_SKIP() << "sha256sum is not installed";
    TempDir dir;
    for (std::size_t n : {1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 100000u}) {
        const std::string data = codec_tools::random_bytes(n, static_cast<unsigned>(n));
        spill(dir / "in", data);
        auto out = run("sha256sum < " + sh((dir / "in").string()));
        ASSERT_TRUE(out.has_value());
        // sha256sum prints a file name after the 64 digits, so only the digits are compared.
        EXPECT_EQ(hex(data), out->substr(0, 64)) << "length " << n;
    }
}

// The streaming form agrees with the one-shot form whatever the pieces'
// lengths, block edges included.
TEST(Sha256, StreamedInAnyPiecesIsTheSameDigest) {
    const std::string data = codec_tools::random_bytes(70000, 7u);
    // Pieces of 64 keep to block edges until the last 48 bytes, 63 and 65 drift across them, and
    // 70000 hands over everything in one update.
    for (std::size_t piece : {1u, 3u, 55u, 63u, 64u, 65u, 4096u, 65536u, 70000u}) {
        orvell_formats::sha256::Hasher h;
        for (std::size_t at = 0; at < data.size(); at += piece) h.update(std::string_view(data).substr(at, piece));
        EXPECT_EQ(h.finish_hex(), hex(data)) << "pieces of " << piece;
    }
    // Finishing without a single update must equal hashing empty input.
    orvell_formats::sha256::Hasher empty;
    EXPECT_EQ(empty.finish_hex(), hex(""));
}

TEST(Sha256, ShortHexIsTheFirstSixteenDigits) {
    for (std::string_view s : {"", "abc", "/mnt/onboard/books/a.epub"}) {
        const std::string s16 = short_hex(s);
        EXPECT_EQ(s16.size(), 16u);
        // Sixteen digits are the first 8 bytes of the digest, so a short name can be matched
        // against the full one by its prefix.
        EXPECT_EQ(s16, hex(s).substr(0, 16));
    }
}

}  // namespace
