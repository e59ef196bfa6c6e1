/*
 * Checks the MD5 code against fixed vectors, md5sum and dd, and pins down the partial digest that
 * names a file by 1 KiB samples of it. Whole digests are taken both in one call and through Md5
 * fed in pieces. For partial digests, dd_identity rebuilds the expected value in the shell from
 * the same offsets, so separate tools judge the C++ sampling. Comparisons with those tools are
 * skipped where they are not installed.
 */
#include "orvell_formats/md5.h"

#include <gtest/gtest.h>

#include "codec_tools.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

namespace md5 = orvell_formats::md5;
using orvell_testing::have;
using orvell_testing::run;
using orvell_testing::sh;
using orvell_testing::spill;
using orvell_testing::TempDir;

TEST(Md5, Rfc1321Vectors) {
    EXPECT_EQ(md5::hex_of(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5::hex_of("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5::hex_of("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(md5::hex_of("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
              "57edf4a22be3c955ac49da2e2107b67a");
    // The explicit length keeps the leading NUL in the string, and the result shows that a byte
    // below 0x10 still gives two digits.
    EXPECT_EQ(md5::to_hex(std::string("\x00\xab", 2)), "00ab");
}

// Fed in pieces of every size, through every block edge, against md5sum.
TEST(Md5, MatchesMd5sumHoweverItIsFed) {
    if (!have("md5sum")) GTEST_SKIP() << "md5sum is not installed";
    TempDir dir;
    // MD5 pads with at least one byte and an 8-byte length, so 55 + 9 = 64 just fills a block and
    // 56 spills into a second. 119 and 120 are the same edge one block later.
    for (std::size_t n : {1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u, 65537u}) {
        const std::string data = codec_tools::random_bytes(n, static_cast<unsigned>(n) + 100);
        spill(dir / "in", data);
        auto out = run("md5sum < " + sh((dir / "in").string()));
        ASSERT_TRUE(out.has_value());
        const std::string want = out->substr(0, 32);
        EXPECT_EQ(md5::hex_of(data), want) << n;
        for (std::size_t piece : {1u, 7u, 64u, 100u}) {
            md5::Md5 m;
            // substr clamps at the end of the data, so the last piece may be shorter: 1000 bytes
            // in pieces of 64 end with one of 40.
            for (std::size_t at = 0; at < data.size(); at += piece) m.update(std::string_view(data).substr(at, piece));
            EXPECT_EQ(md5::to_hex(m.finish()), want) << n << " in pieces of " << piece;
        }
    }
}

// The identity computed from dd's samples: 1 KiB at 0 and at 1024 * 4^k.
std::string dd_identity(const std::filesystem::path& file) {
    // The parentheses join the samples into one stream for md5sum. A skip past the end of the file
    // yields no bytes and a block cut by the end yields what is there, so short files need no
    // special case.
    std::string cmd = "( for k in 0 1 4 16 64 256 1024 4096 16384 65536 262144 1048576; do dd if=" + sh(file.string()) +
                      " bs=1024 skip=$k count=1 2>/dev/null; done ) | md5sum";
    auto out = run(cmd);
    return out ? out->substr(0, 32) : "";
}

TEST(Md5, PartialDigestEqualsOneFromDdSamples) {
    if (!have("dd") || !have("md5sum")) GTEST_SKIP() << "dd or md5sum is missing";
    TempDir dir;
    struct Case {
        const char* name;
        std::size_t size;
    };
    // The sizes stop at or inside different samples: 1025 leaves one byte in the second, 1500
    // leaves 476, and 2 MiB reaches seven samples, the last at 1 MiB.
    for (const Case& c : {Case{"empty", 0}, Case{"k1", 1024}, Case{"k1p1", 1025}, Case{"mid", 1500}, Case{"five", 5000},
                          Case{"two-mib", 2u << 20}}) {
        const auto file = dir / c.name;
        spill(file, codec_tools::random_bytes(c.size, static_cast<unsigned>(c.size)));
        auto got = md5::partial_of_file(file);
        ASSERT_TRUE(got.has_value()) << c.name;
        EXPECT_EQ(*got, dd_identity(file)) << c.name;
    }
    // A sparse file larger than the last sample offset, with marks at the
    // far samples, checks the 4^k offsets up to a gibibyte.
    const auto sparse = dir / "sparse";
    // 1100 MiB lies beyond the last sample, which starts at 1048576 * 1024 bytes, or 1 GiB.
    ASSERT_TRUE(run("truncate -s 1100M " + sh(sparse.string())));
    for (const char* seek : {"0", "1024", "65536", "262144", "1048576"}) {
        // Each mark holds its own block number, so a sample taken from another offset changes the
        // digest. Without conv=notrunc, dd would cut the file at the seek position and lose its
        // length.
        ASSERT_TRUE(run("printf 'mark at %s' " + std::string(seek) + " | dd of=" + sh(sparse.string()) +
                        " bs=1024 seek=" + seek + " conv=notrunc 2>/dev/null"));
    }
    auto got = md5::partial_of_file(sparse);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, dd_identity(sparse));
}

TEST(Md5, PartialDigestEdges) {
    TempDir dir;
    const std::string content = codec_tools::random_bytes(5000, 3);
    spill(dir / "five", content);
    // Bytes 0-1023, 1024-2047 and 4096-4999, in this order.
    EXPECT_EQ(md5::partial_of_file(dir / "five").value(), md5::hex_of(content.substr(0, 2048) + content.substr(4096)));
    spill(dir / "k", content.substr(0, 1024));
    EXPECT_EQ(md5::partial_of_file(dir / "k").value(), md5::hex_of(content.substr(0, 1024)));
    spill(dir / "empty", "");
    EXPECT_EQ(md5::partial_of_file(dir / "empty").value(), md5::hex_of(""));

    testing::internal::CaptureStderr();
    EXPECT_FALSE(md5::partial_of_file(dir / "missing").has_value());
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(" velmar-linux: cannot read " + (dir / "missing").string() +
                       " to name it for the sync server: No such file or directory"),
              std::string::npos)
        << log;

    testing::internal::CaptureStderr();
    // A directory can be opened but not read, so this failure comes from the first read and has a
    // message of its own.
    EXPECT_FALSE(md5::partial_of_file(dir.path).has_value());
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(" velmar-linux: " + dir.path.string() + " would not read at byte 0: Is a directory"),
              std::string::npos)
        << log;
}

}  // namespace
