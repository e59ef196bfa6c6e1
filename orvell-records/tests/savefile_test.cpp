// An app's saved file: what reads, what is set aside, and writes that
// leave no temporary behind.
#include "orvell_records/savefile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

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
    EXPECT_EQ(aside->path, dir / "data" / "save.invalid");
    EXPECT_FALSE(aside->replaced_oldest);
    EXPECT_FALSE(fs::exists(path));

    ASSERT_TRUE(write(path, "new\n", "save.tmp").has_value());
    EXPECT_EQ(orvell_testing::slurp(path), "new\n");
    EXPECT_EQ(orvell_testing::slurp(aside->path), "old\n");
    EXPECT_FALSE(fs::exists(dir / "data" / "save.tmp"));
    EXPECT_FALSE(fs::exists(path.string() + ".new"));

    EXPECT_FALSE(set_aside(dir / "data" / "missing.save").has_value());
    orvell_testing::spill(dir / "file", "x");
    EXPECT_FALSE(write(dir / "file" / "game.save", "x").has_value());
}

// Bad saves one after another (a damaged card, then another): each is kept
// under a name of its own, up to kKeptAside; the next one takes the place
// of the oldest, and the sentence says so. Nothing else in the folder is
// touched.
TEST(SaveFile, EachSetAsideFileKeepsANameOfItsOwnUpToTheBound) {
    orvell_testing::TempDir dir;
    const fs::path folder = dir / "data", path = folder / "game.save";
    fs::create_directories(folder);
    orvell_testing::spill(folder / "game.save.invalid.notes", "the user's own file");
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (int i = 1; i <= kKeptAside; ++i) {
        orvell_testing::spill(path, "bad " + std::to_string(i) + "\n");
        // The older a bad save, the older its last change.
        fs::last_write_time(path, base + std::chrono::minutes(i));
        auto aside = set_aside(path, "game.save.invalid");
        ASSERT_TRUE(aside) << aside.error().text();
        const fs::path want =
            folder / (i == 1 ? std::string("game.save.invalid") : "game.save.invalid." + std::to_string(i));
        EXPECT_EQ(aside->path, want);
        EXPECT_FALSE(aside->replaced_oldest);
        EXPECT_EQ(set_aside_sentence(path, *aside), path.string() + " was set aside as " + want.string() +
                                                        ", so that the next save does not write over it");
    }
    // Past the bound: the oldest (the first) makes way.
    orvell_testing::spill(path, "bad 9\n");
    auto ninth = set_aside(path, "game.save.invalid");
    ASSERT_TRUE(ninth);
    EXPECT_EQ(ninth->path, folder / "game.save.invalid");
    EXPECT_TRUE(ninth->replaced_oldest);
    EXPECT_EQ(set_aside_sentence(path, *ninth),
              path.string() + " was set aside as " + (folder / "game.save.invalid").string() +
                  ", so that the next save does not write over it; the oldest of the 8 files kept there was replaced");
    EXPECT_EQ(orvell_testing::slurp(folder / "game.save.invalid"), "bad 9\n");
    for (int i = 2; i <= kKeptAside; ++i)
        EXPECT_EQ(orvell_testing::slurp(folder / ("game.save.invalid." + std::to_string(i))),
                  "bad " + std::to_string(i) + "\n");
    EXPECT_FALSE(fs::exists(folder / "game.save.invalid.9"));
    EXPECT_EQ(orvell_testing::slurp(folder / "game.save.invalid.notes"), "the user's own file");

    // The next one takes the place of the next oldest.
    orvell_testing::spill(path, "bad 10\n");
    auto tenth = set_aside(path, "game.save.invalid");
    ASSERT_TRUE(tenth);
    EXPECT_EQ(tenth->path, folder / "game.save.invalid.2");
    EXPECT_TRUE(tenth->replaced_oldest);

    // The line the games write names where the file went.
    orvell_testing::spill(path, "bad 11\n");
    std::string said;
    set_aside_saying(path, "game", [&](std::string_view line) { said = line; });
    EXPECT_EQ(said, "the game that did not load is kept as " + (folder / "save.invalid").string());
}

}  // namespace
}  // namespace orvell_records::savefile
