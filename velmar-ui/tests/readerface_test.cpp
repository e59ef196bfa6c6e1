/*
 * Checks how a book's record and its cover thumbnail are written for Home. Each write_home call
 * gets the facts plus a Change that puts, keeps or removes the thumbnail, and returns its problems
 * as text, an empty list meaning success. The scratch folder carries files from one call to the
 * next, so the order of the calls matters.
 */
#include "velmar_ui/readerface.h"

#include <gtest/gtest.h>

#include "store_tools.h"

namespace rf = velmar_ui::readerface;
using store_tools::slurp;
using store_tools::TempDir;

TEST(ReaderFace, FlatKeepsValuesOnOneLine) {
    // The equals sign becomes a blank between its two neighbours, hence three blanks, and the ends
    // are trimmed.
    EXPECT_EQ(rf::flat(" Mr = Smith "), "Mr   Smith");
    // Carriage return and line feed each turn into one blank.
    EXPECT_EQ(rf::flat("#a\r\nb\t"), "a  b");
}

TEST(ReaderFace, WriteHomePutsTheThumbnailThenTheRecord) {
    TempDir d;
    rf::Facts facts{"/books/a.epub", "A", "B", 42, "abc"};
    auto record = d / "data/abc.home";
    auto thumb = d / "state/abc.thumb.pgm";
    auto problems = rf::write_home(record, thumb, facts, rf::Change::put(2, 1, {0, 255}));
    EXPECT_TRUE(problems.empty());
    // The length 2 is given because the first pixel is a zero byte, which would otherwise end the
    // string.
    EXPECT_EQ(slurp(thumb), std::string("P5\n2 1\n255\n") + std::string("\x00\xff", 2));
    EXPECT_EQ(velmar_ui::face::Facts::parse(slurp(record)), facts);
    EXPECT_TRUE(slurp(record).starts_with("# velmar-linux reader: one book of Home's row.\n"));
    // No half-made .new file may stay behind after a successful write.
    EXPECT_FALSE(std::filesystem::exists(d / "data/abc.new"));
    EXPECT_FALSE(std::filesystem::exists(d / "state/abc.thumb.new"));

    // A bad picture is a problem, and the record is still written.
    facts.percent = 43;
    problems = rf::write_home(record, thumb, facts, rf::Change::put(0, 5, {}));
    EXPECT_EQ(problems, std::vector<std::string>{"a cover of 0 by 5 is not a picture"});
    EXPECT_EQ(velmar_ui::face::Facts::parse(slurp(record)).percent, 43u);

    EXPECT_TRUE(rf::write_home(record, thumb, facts, rf::Change::keep()).empty());
    EXPECT_TRUE(std::filesystem::exists(thumb));
    EXPECT_TRUE(rf::write_home(record, thumb, facts, rf::Change::remove()).empty());
    EXPECT_FALSE(std::filesystem::exists(thumb));
    // Removing a thumbnail that is already gone is no problem.
    EXPECT_TRUE(rf::write_home(record, thumb, facts, rf::Change::remove()).empty());
}

TEST(ReaderFace, FailuresNameTheFileThatCouldNotBeWritten) {
    TempDir d;
    store_tools::put(d / "file", "x");
    // "file" is a regular file, so no folder can be made below it.
    auto problems = rf::write_home(d / "file/sub/abc.home", d / "t.pgm", {}, rf::Change::keep());
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(problems[0].starts_with("cannot make " + (d / "file/sub").string() + ": ")) << problems[0];

    // A folder with something in it stands where the record should go, so the last step fails and
    // abc.new must be cleared away.
    std::filesystem::create_directories(d / "abc.home/full");
    problems = rf::write_home(d / "abc.home", d / "t.pgm", {}, rf::Change::keep());
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(problems[0].starts_with("cannot put " + (d / "abc.home").string() + " in place: ")) << problems[0];
    EXPECT_FALSE(std::filesystem::exists(d / "abc.new"));
}
