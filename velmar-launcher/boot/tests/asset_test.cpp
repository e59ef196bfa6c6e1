// The question picture: what the chooser accepts and what it says about
// the rest, against pictures made by netpbm.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "asset.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

using boot_chooser::read_asset;
using boot_chooser::rgb565_of;
using orvell_testing::sh;

// pgmramp -tb runs from black in the top row to white in the bottom row, which is why the first
// pixel must be 0 and the last 255. A raster read from the wrong offset or upside down would miss
// one of them.
TEST(ChooserAsset, NetpbmPicturesOfThePanelsSizeAndOneRowShort) {
    if (!orvell_testing::have("pgmramp") || !orvell_testing::have("pamcut")) GTEST_SKIP() << "netpbm is not installed";
    orvell_testing::TempDir dir;
    const std::string ramp = (dir.path / "chooser.pgm").string();
    const std::string shorter = (dir.path / "short.pgm").string();
    ASSERT_TRUE(orvell_testing::run("pgmramp -tb 1404 1872 > " + sh(ramp)));
    // -bottom names the last row kept, counted from 0, so 1870 leaves 1871 rows, one too few for
    // the panel.
    ASSERT_TRUE(orvell_testing::run("pamcut -bottom 1870 " + sh(ramp) + " > " + sh(shorter)));

    auto picture = read_asset(ramp, 1404, 1872);
    ASSERT_TRUE(picture) << picture.error().text();
    EXPECT_EQ(picture->pixels.front(), 0);
    EXPECT_EQ(picture->pixels.back(), 255);
    // Written back, it is the file netpbm wrote.
    EXPECT_TRUE(picture->pgm() == orvell_testing::slurp(ramp));

    auto refused = read_asset(shorter, 1404, 1872);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), shorter + " is 1404x1871 and this panel is 1404x1872");
}

TEST(ChooserAsset, WhatItSaysAboutAFileItCannotUse) {
    orvell_testing::TempDir dir;
    const auto missing = dir.path / "none.pgm";
    EXPECT_EQ(read_asset(missing, 4, 2).error().text(),
              missing.string() + " could not be read: No such file or directory (os error 2)");
    // P2 is the plain-text form of PGM. The test fixes the start of the message and requires some
    // reason after it, but leaves the wording of that reason open.
    const auto ascii = dir.file("ascii.pgm", "P2\n4 2\n255\n0 0 0 0 0 0 0 0\n");
    const auto said = read_asset(ascii, 4, 2).error().text();
    EXPECT_TRUE(said.starts_with("cannot read " + ascii.string() + ": ")) << said;
    EXPECT_GT(said.size(), ("cannot read " + ascii.string() + ": ").size());
    // A directory must fail as a read error; the system's own reason after the colon is not fixed
    // here.
    const auto folder = read_asset(dir.path, 4, 2).error().text();
    EXPECT_TRUE(folder.starts_with(dir.path.string() + " could not be read: ")) << folder;
    const auto ok = dir.file("tiny.pgm", std::string("P5\n4 2\n255\n") + std::string(8, '\x80'));
    EXPECT_EQ(read_asset(ok, 4, 2)->pixels, std::vector<std::uint8_t>(8, 0x80));
    // 2x4 needs the same eight bytes as 4x2, so the refusal has to come from comparing the
    // dimensions and not the amount of data.
    EXPECT_EQ(read_asset(ok, 2, 4).error().text(), ok.string() + " is 4x2 and this panel is 2x4");
    // A pipe in the picture's place is refused at once, well inside the
    // chooser's deadline (a child with five seconds to live holds the read).
    const auto pipe = dir.path / "pipe.pgm";
    // Opening a FIFO for reading normally blocks until a writer appears, and this one has no
    // writer. If read_asset waited on it, the alarm would end the child by a signal and the status
    // would not be 0.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto piped = orvell_testing::in_child([&] {
        ::alarm(5);
        const auto r = read_asset(pipe, 4, 2);
        return !r && r.error().text() ==
                           pipe.string() + " could not be read: " + pipe.string() + " is not a regular file"
                   ? 0
                   : 1;
    });
    EXPECT_EQ(piped.status, 0);
}

TEST(ChooserAsset, GreyToTheSurfacesRgb565) {
    struct Case {
        std::uint8_t grey;
        std::uint16_t rgb565;
    };
    // The low bits are cut off, not rounded. Grey 128 gives 16 in the five-bit fields and 32 in
    // the six-bit one, so 0x8000 + 0x0400 + 0x0010 = 0x8410. Green has one more bit, so it changes
    // first at 4, while red and blue stay 0 until 8: 7 gives 0x0020 and 8 gives 0x0841.
    for (const Case& c : {Case{0, 0x0000}, Case{255, 0xFFFF}, Case{128, 0x8410}, Case{3, 0x0000}, Case{7, 0x0020},
                          Case{8, 0x0841}, Case{4, 0x0020}})
        EXPECT_EQ(rgb565_of(c.grey), c.rgb565) << int(c.grey);
}

}  // namespace
