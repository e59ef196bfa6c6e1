// An app's saved file: what reads, what is set aside, and writes that
// leave no temporary behind.
#include "orvell_records/savefile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "orvell_testing/files.h"

namespace velmar_ui::savefile {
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

    // A dangling link is there, and unusable, not a first start.
    fs::create_symlink(dir / "gone", dir / "link.save");
    EXPECT_EQ(read(dir / "link.save", 64).state, Read::Unusable);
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
}  // namespace velmar_ui::savefile
