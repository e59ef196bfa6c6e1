/*
 * Checks the greyscale PNG writer from single bytes up to files on disk. The smallest image is
 * compared at fixed offsets, a larger one shows how its data is split into stored blocks, and
 * outside decoders then read back files of several sizes. The remaining tests cover how a tag and
 * a time become a file name, and how save_in joins these steps: it returns either the path written
 * or a NotSaved whose text gives the reason.
 */
#include "orvell_formats/png.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

namespace png = orvell_formats::png;
using orvell_testing::have;
using orvell_testing::kPython;
using orvell_testing::run;
using orvell_testing::sh;
using orvell_testing::slurp;
using orvell_testing::spill;
using orvell_testing::TempDir;

// Pixels that differ from place to place make a shifted or swapped row show up. mt19937 gives the
// same sequence for the same seed everywhere, so a failure can be repeated.
std::vector<std::uint8_t> noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

TEST(Png, OnePixelIsTheExactSeventyBytes) {
    const std::vector<std::uint8_t> px{200};
    auto bytes = png::grey(px, 1, 1);
    ASSERT_TRUE(bytes.has_value());
    const std::string& b = *bytes;
    // The signature is 8 bytes, IHDR 25, IDAT 12 + 13 and IEND 12, which makes 70.
    ASSERT_EQ(b.size(), 70u);
    EXPECT_EQ(b.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(b.substr(8, 8), std::string("\0\0\0\x0dIHDR", 8));
    // Width and height are big-endian 32-bit numbers. After them come bit depth 8, colour type 0
    // for grey, and zeros for compression, filter and interlace.
    EXPECT_EQ(b.substr(16, 13), std::string("\0\0\0\1\0\0\0\1\x08\0\0\0\0", 13));
    EXPECT_EQ(b.substr(33, 8), std::string("\0\0\0\x0dIDAT", 8));
    // zlib header, one final stored block of 2 bytes (filter 0, pixel 200),
    // then Adler-32 0, 202, 0, 201.
    EXPECT_EQ(b.substr(41, 13), std::string("\x78\x01\x01\x02\x00\xfd\xff\x00\xc8\x00\xca\x00\xc9", 13));
    EXPECT_EQ(b.substr(58, 12), std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12));
    // The IHDR CRC is the standard one of its type and data.
    EXPECT_EQ(png::crc32(b.substr(12, 17)), 0x3A7E9B55u);
}

TEST(Png, LargeImagesAreCutIntoStoredBlocks) {
    // Each row gains a filter byte, so the stream holds 300 * 301 = 90300 bytes. A stored block's
    // 16-bit length allows at most 65535, which leaves 24765 for the second block.
    auto img = noise(300 * 300, 1);
    auto bytes = png::grey(img, 300, 300);
    ASSERT_TRUE(bytes.has_value());
    // IDAT data starts after signature, IHDR chunk and the IDAT length/type.
    const std::string& b = *bytes;
    const std::size_t z = 8 + 25 + 8;
    EXPECT_EQ(b.substr(z, 2), "\x78\x01");
    EXPECT_EQ(b[z + 2], '\0');  // not final
    // Stored lengths are little-endian. The casts keep bytes of 0x80 and up from turning negative
    // where char is signed.
    EXPECT_EQ(static_cast<unsigned char>(b[z + 3]) | static_cast<unsigned char>(b[z + 4]) << 8, 65535);
    // Skips the 2-byte zlib header, then the first block's 5-byte header (a flag byte, the length
    // and its complement) and its data.
    const std::size_t second = z + 2 + 5 + 65535;
    EXPECT_EQ(b[second], '\1');  // final
    EXPECT_EQ(static_cast<unsigned char>(b[second + 1]) | static_cast<unsigned char>(b[second + 2]) << 8, 24765);
}

TEST(Png, RefusesSizesThatAreNotAnImage) {
    std::vector<std::uint8_t> px(6);
    // Six bytes do not match 0 * 6 either, so the message shows that the zero side is reported
    // ahead of the buffer's size.
    auto zero = png::grey(px, 0, 6);
    ASSERT_FALSE(zero.has_value());
    EXPECT_EQ(zero.error().message, "a 0 by 6 PNG is not an image");
    auto wrong = png::grey(px, 2, 2);
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error().message, "the buffer holds 6 bytes and a 2 by 2 greymap is 4");
}

// The files are read back by an independent decoder: Python's zlib for the
// stream and CRCs, Pillow for the picture, and pngcheck.
TEST(Png, IndependentDecodersReadWhatWeWrite) {
    if (!have(kPython)) GTEST_SKIP() << "no " << kPython;
    TempDir dir;
    // The raw string passes Python's backslash escapes through untouched. The script walks the
    // chunks and recomputes each CRC, inflates the joined IDAT data, and strips the filter byte
    // from each row before comparing pixels. Pillow then has to decode the same picture.
    const std::string check = R"(import sys, zlib, struct
data = open(sys.argv[1], 'rb').read()
want = open(sys.argv[2], 'rb').read()
w, h = int(sys.argv[3]), int(sys.argv[4])
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat, types = 8, b'', []
while pos < len(data):
    n, t = struct.unpack('>I4s', data[pos:pos+8])
    body = data[pos+8:pos+8+n]
    crc, = struct.unpack('>I', data[pos+8+n:pos+12+n])
    assert zlib.crc32(t + body) == crc, t
    types.append(t)
    if t == b'IHDR':
        assert struct.unpack('>IIBBBBB', body) == (w, h, 8, 0, 0, 0, 0)
    if t == b'IDAT':
        idat += body
    pos += 12 + n
assert types[0] == b'IHDR' and types[-1] == b'IEND'
raw = zlib.decompress(idat)
rows = [raw[i*(w+1):(i+1)*(w+1)] for i in range(h)]
assert all(r[0] == 0 for r in rows)
assert b''.join(r[1:] for r in rows) == want
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
assert im.size == (w, h) and im.mode == 'L', (im.size, im.mode)
assert im.tobytes() == want
print('ok')
)";
    spill(dir / "check.py", check);
    const bool pngcheck = have("pngcheck");
    // With h * (w + 1) bytes in the stream, the first two sizes fit one stored block and the
    // others need two: 256 by 257 gives 66049, only 514 over the limit.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {3, 2}, {300, 300}, {1404, 50}, {256, 257}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        auto img = noise(std::size_t{w} * h, w * 31 + h);
        auto bytes = png::grey(img, w, h);
        ASSERT_TRUE(bytes.has_value());
        spill(dir / "a.png", *bytes);
        spill(dir / "a.raw", std::string(img.begin(), img.end()));
        // Standard error is joined to the output, so a Python traceback appears in the failed
        // comparison with "ok".
        auto out =
            run(std::string(kPython) + " " + sh((dir / "check.py").string()) + " " + sh((dir / "a.png").string()) +
                " " + sh((dir / "a.raw").string()) + " " + std::to_string(w) + " " + std::to_string(h) + " 2>&1");
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(*out, "ok\n");
        // pngcheck is an extra witness: without it the Python checks still count and the test is
        // not skipped.
        if (pngcheck) {
            auto said = run("pngcheck " + sh((dir / "a.png").string()));
            ASSERT_TRUE(said.has_value()) << "pngcheck refused the file";
            EXPECT_NE(said->find("OK"), std::string::npos) << *said;
        }
    }
}

// Letters are lowered, and a run of bytes other than ASCII letters and digits becomes one dash,
// with none at either end. The four bytes of two accented letters in "a\xc3\xa9\xc3\xa9z" thus
// give a single dash. When nothing remains, the tag is "screen".
TEST(Png, Tags) {
    EXPECT_EQ(png::tag("Page 12 / Chapter 3"), "page-12-chapter-3");
    EXPECT_EQ(png::tag("***"), "screen");
    EXPECT_EQ(png::tag(""), "screen");
    EXPECT_EQ(png::tag("--Ünïcode  Title--"), "n-code-title");
    EXPECT_EQ(png::tag("a\xc3\xa9\xc3\xa9z"), "a-z");
    EXPECT_EQ(png::tag("ABC_def"), "abc-def");
}

TEST(Png, FileNameIsTheUtcTimeAndTheTag) {
    EXPECT_EQ(png::file_name(0, "x"), "19700101-000000-x.png");
    EXPECT_EQ(png::file_name(1700000000, "Page 1"), "20231114-221320-page-1.png");
}

TEST(Png, SaveOnlyToAMountedCard) {
    TempDir dir;
    const std::vector<std::uint8_t> px(12, 128);
    auto folder = dir / "card" / "screenshots";
    // The pixels and size are valid here, so the mount flag alone causes the refusal, and not even
    // the parent folder may be created.
    auto not_mounted = png::save_in(folder, false, px, 4, 3, 0, "t");
    ASSERT_TRUE(std::holds_alternative<png::NotSaved>(not_mounted));
    EXPECT_EQ(std::get<png::NotSaved>(not_mounted).text(),
              "/mnt/onboard is not mounted, so there is nowhere on the card for a screenshot and nothing was written");
    EXPECT_FALSE(std::filesystem::exists(dir / "card"));

    auto bad = png::save_in(folder, true, px, 5, 3, 0, "t");
    ASSERT_TRUE(std::holds_alternative<png::NotSaved>(bad));
    EXPECT_EQ(std::get<png::NotSaved>(bad).text(), "the buffer holds 12 bytes and a 5 by 3 greymap is 15");

    auto saved = png::save_in(folder, true, px, 4, 3, 1700000000, "Shot");
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(saved));
    const auto path = std::get<std::filesystem::path>(saved);
    EXPECT_EQ(path, folder / "20231114-221320-shot.png");
    EXPECT_EQ(slurp(path), *png::grey(px, 4, 3));
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask drops the file type from st_mode and keeps the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    // A second shot in the same second with the same tag replaces the first.
    const std::vector<std::uint8_t> other(12, 3);
    // "Shot" and "shot" reduce to the same tag, so both calls arrive at one file name. The single
    // directory entry counted below also rules out a leftover temporary.
    auto again = png::save_in(folder, true, other, 4, 3, 1700000000, "shot");
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(again));
    EXPECT_EQ(slurp(path), *png::grey(other, 4, 3));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

    // A folder that cannot be made.
    spill(dir / "file", "x");
    // A regular file stands where a parent folder is needed, so creating the folder fails even
    // though the card counts as mounted.
    auto blocked = png::save_in(dir / "file" / "screenshots", true, px, 4, 3, 0, "t");
    ASSERT_TRUE(std::holds_alternative<png::NotSaved>(blocked));
    // Searching backwards from position 0 can match only at the start, which leaves the system's
    // own error text after the colon unchecked.
    EXPECT_EQ(std::get<png::NotSaved>(blocked).text().rfind(
                  "cannot make " + (dir / "file" / "screenshots").string() + ": ", 0),
              0u);
}

}  // namespace
