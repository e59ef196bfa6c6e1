/*
 * Checks the SHA-1 digest against python's hashlib and one fixed vector. The test lays messages of
 * several lengths end to end in one file, then runs a generated script that cuts the file at the
 * same lengths and prints one digest per line. Both sides must walk the lengths in the same order,
 * since messages and digests are matched by position alone.
 */
#include "orvell_platform/sha1.h"

#include <gtest/gtest.h>

#include <string>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

std::string hex(const std::array<std::uint8_t, 20>& d) {
    std::string out;
    for (std::uint8_t b : d) out += "0123456789abcdef"[b >> 4], out += "0123456789abcdef"[b & 15];
    return out;
}

// Lengths about each place the padding changes (the tail's marker and
// length in one block or two) and over several blocks, against python's
// hashlib on the same bytes.
TEST(Sha1, MatchesHashlibAcrossThePaddingBoundaries) {
    orvell_testing::TempDir dir;
    const std::size_t lengths[] = {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 70000};
    std::string script = "import hashlib,sys\nd=open(sys.argv[1],'rb').read()\nfor n in [";
    std::string all;
    for (std::size_t n : lengths) {
        script += std::to_string(n) + ",";
        for (std::size_t i = 0; i < n; ++i) all += static_cast<char>((i * 131 + n) & 0xFF);
    }
    script += "]:\n  print(hashlib.sha1(d[:n]).hexdigest()); d=d[n:]\n";
    const auto file = dir.file("in", all);
    const auto code = dir.file("sha1.py", script);
    const auto out = orvell_testing::run(std::string(orvell_testing::kPython) + " " + orvell_testing::sh(code.string()) +
                                         " " + orvell_testing::sh(file.string()));
    ASSERT_TRUE(out);
    std::size_t at = 0, line = 0;
    for (std::size_t n : lengths) {
        // 40 hex digits and a newline make 41 characters per digest, so the second one starts at
        // offset 41.
        const std::string want = out->substr(line, 40);
        EXPECT_EQ(hex(orvell_platform::sha1(std::string_view(all).substr(at, n))), want) << n << " bytes";
        at += n;
        line += 41;
    }
    // Output left over here would mean the script printed more than one line per length.
    EXPECT_EQ(line, out->size());
    EXPECT_EQ(hex(orvell_platform::sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

}  // namespace
