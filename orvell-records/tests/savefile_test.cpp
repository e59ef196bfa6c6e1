// An app's saved file: what reads, what is set aside, and writes that
// leave no temporary behind.
#include "orvell_records/savefile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "orvell_testing/files.h"

namespace orvell_records::savefile {
namespace {

namespace fs = std::filesystem;

TEST(SaveFile, ReadsTextWithinItsBoundAndSaysWhyOtherwise) {
    orvell_testing::TempDir dir;
    EXPECT_EQ(read(dir / "none.save", 64).state, Read::Absent);

    const fs::path path = dir.file("game.save", "score=1\n");
    Read ok = read(path, 64);
    EXPECT_EQ(ok.state, Read::Text);
    EXPECT_EQ(ok.text, "score=1\n");

    orvell_testing::spill(path, std::string(65, 'x'));
    Read big = read(path, 64);
    EXPECT_EQ(big.state, Read::Unusable);
    EXPECT_EQ(big.fault, Read::TooLarge);
    EXPECT_NE(big.why.find("larger than 64 bytes"), std::string::npos) << big.why;

    orvell_testing::spill(path, "best=5\n\xc3(");
    EXPECT_EQ(read(path, 64).fault, Read::NotText);

    fs::create_directory(dir / "folder.save");
    EXPECT_EQ(read(dir / "folder.save", 64).fault, Read::System);
}

// What stands at the save's name decides: a link that leads to no file is
// no save (a first start, the link's place free for the first save); a
// link to a save is read through; a pipe or a device is refused as not a
// file without being waited on or read.
TEST(SaveFile, WhatStandsAtTheNameDecides) {
    orvell_testing::TempDir dir;
    const fs::path save = dir.file("real.save", "score=1\n");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        fs::path target;  // the link's target; empty: the name is the fifo itself
        Read::State state;
        Read::Fault fault;
    };
    const Case cases[] = {
        {"dangling.save", dir / "gone", Read::Absent, Read::None},
        {"into-missing-folder.save", dir / "no-folder" / "x", Read::Absent, Read::None},
        {"loop.save", dir / "loop.save", Read::Absent, Read::None},
        {"to-save.save", save, Read::Text, Read::None},
        {"fifo", {}, Read::Unusable, Read::NotRegular},
        {"to-fifo.save", dir / "fifo", Read::Unusable, Read::NotRegular},
        {"to-zero.save", "/dev/zero", Read::Unusable, Read::NotRegular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path at = dir / c.name;
        if (!c.target.empty()) fs::create_symlink(c.target, at);
        const Read r = read(at, 64);
        EXPECT_EQ(r.state, c.state);
        EXPECT_EQ(r.fault, c.fault);
        if (c.fault == Read::NotRegular) {
            EXPECT_EQ(r.why, "not a regular file");
        }
        if (c.state == Read::Text) {
            EXPECT_EQ(r.text, "score=1\n");
        }
    }
    // Set aside, a link goes by itself: what it leads to is left alone.
    ASSERT_TRUE(set_aside(dir / "to-zero.save").has_value());
    EXPECT_TRUE(fs::is_symlink(dir / "save.invalid"));
}

TEST(SaveFile, ASetAsideFileIsKeptWhileTheNextSaveWritesAnew) {
    orvell_testing::TempDir dir;
    const fs::path path = dir / "data" / "game.save";
    ASSERT_TRUE(write(path, "old\n").has_value());  // makes the folder
    auto aside = set_aside(path);
    ASSERT_TRUE(aside.has_value());
    EXPECT_EQ(*aside, dir / "data" / "save.invalid");
    EXPECT_FALSE(fs::exists(path));

    ASSERT_TRUE(write(path, "new\n", "save.tmp").has_value());
    EXPECT_EQ(orvell_testing::slurp(path), "new\n");
    EXPECT_EQ(orvell_testing::slurp(*aside), "old\n");
    EXPECT_FALSE(fs::exists(dir / "data" / "save.tmp"));
    EXPECT_FALSE(fs::exists(path.string() + ".new"));

    EXPECT_FALSE(set_aside(dir / "data" / "missing.save").has_value());
    orvell_testing::spill(dir / "file", "x");
    EXPECT_FALSE(write(dir / "file" / "game.save", "x").has_value());
}

}  // namespace
}  // namespace orvell_records::savefile
