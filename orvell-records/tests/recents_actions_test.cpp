/*
 * Checks what Home's row does to a book's files and how its carousel moves. mark_finished and
 * mark_unread rewrite the .read record, keeping its figures; mark_unread then also hides the book
 * by removing its Home record and thumbnail and leaving a marker. A failure comes back as a single
 * error text, and the order of the steps decides what is already on disk by then.
 */
#include <gtest/gtest.h>

#include "orvell_testing/files.h"
#include "orvell_records/recents.h"

namespace recents = orvell_records::recents;
namespace fs = std::filesystem;
using orvell_testing::put;
using orvell_testing::slurp;
using orvell_testing::TempDir;

namespace {

const std::string kHeader =
    "# velmar-linux reader: this book's own reading record.\n"
    "# pages and seconds are what Time remaining divides; a gap between two\n"
    "# turns longer than five minutes counts as five, because a book left\n"
    "# open is not being read. Delete this file to start it again.\n";

}  // namespace

TEST(HomeRow, MarkUnreadOfANeverOpenedBook) {
    TempDir d;
    const fs::path data = d / "data", cache = d / "cache";
    ASSERT_TRUE(recents::mark_unread(data, cache, "abc"));
    // A missing record is not an error: the figures start at zero, and the data folder is made on
    // the way.
    EXPECT_EQ(slurp(data / "abc.read"), kHeader + "pages=0\nseconds=0\nsessions=0\nfinished=no\n");
    EXPECT_EQ(slurp(data / "abc.home-hidden"), "hidden from Home\n");
    EXPECT_FALSE(fs::exists(data / "abc.new"));
}

TEST(HomeRow, MarksKeepTheFiguresAndDropThePosition) {
    TempDir d;
    const fs::path data = d / "data", cache = d / "cache";
    // The figures are carried over as trimmed text, not as numbers, so x12 survives. The position
    // and the old comment are dropped.
    put(data / "abc.read", "# old\npos=/body/p[3]\npages=x12\n seconds = 340 \nsessions=2\nfinished=no\n");
    put(data / "abc.home", "record");
    put(cache / "abc.thumb.pgm", "thumb");
    ASSERT_TRUE(recents::mark_finished(data, "abc"));
    EXPECT_EQ(slurp(data / "abc.read"), kHeader + "pages=x12\nseconds=340\nsessions=2\nfinished=yes\n");
    EXPECT_TRUE(fs::exists(data / "abc.home"));
    EXPECT_TRUE(fs::exists(cache / "abc.thumb.pgm"));

    ASSERT_TRUE(recents::mark_unread(data, cache, "abc"));
    EXPECT_EQ(slurp(data / "abc.read"), kHeader + "pages=x12\nseconds=340\nsessions=2\nfinished=no\n");
    EXPECT_FALSE(fs::exists(data / "abc.home"));
    EXPECT_FALSE(fs::exists(cache / "abc.thumb.pgm"));
    EXPECT_TRUE(fs::exists(data / "abc.home-hidden"));
    EXPECT_EQ(recents::thumb_path(cache, "abc"), cache / "abc.thumb.pgm");
}

TEST(HomeRow, FailuresAreOneTextAndWriteNothing) {
    TempDir d;
    const fs::path data = d / "data", cache = d / "cache";
    // A folder at the record's path exists but cannot be read as a file, which is an error, unlike
    // a missing record.
    fs::create_directories(data / "abc.read/inside");
    auto unread = recents::mark_unread(data, cache, "abc");
    ASSERT_FALSE(unread);
    EXPECT_TRUE(unread.error().text().starts_with("cannot read " + (data / "abc.read").string() + ": "))
        << unread.error().text();
    auto finished = recents::mark_finished(data, "abc");
    ASSERT_FALSE(finished);
    EXPECT_TRUE(finished.error().text().starts_with("cannot read ")) << finished.error().text();
    // Reading comes first, so a failed read leaves the book showing on Home.
    EXPECT_FALSE(fs::exists(data / "abc.home-hidden"));

    // Hiding fails after the record was rewritten: the hiding's error comes back.
    put(data / "def.read", "pages=1\n");
    fs::create_directories(cache / "def.thumb.pgm/inside");
    auto hidden = recents::mark_unread(data, cache, "def");
    ASSERT_FALSE(hidden);
    EXPECT_TRUE(hidden.error().text().starts_with("cannot remove " + (cache / "def.thumb.pgm").string() + ": "))
        << hidden.error().text();
    // The rewrite is not undone when hiding fails; the missing figures have been filled in with
    // zeros.
    EXPECT_EQ(slurp(data / "def.read"), kHeader + "pages=1\nseconds=0\nsessions=0\nfinished=no\n");

    // A data folder that cannot be made.
    put(d / "plain", "x");
    auto made = recents::hide_from_home(d / "plain/data", cache, "abc");
    ASSERT_FALSE(made);
    auto finish = recents::mark_finished(d / "plain/data", "abc");
    ASSERT_FALSE(finish);
    EXPECT_TRUE(finish.error().text().starts_with("cannot make " + (d / "plain/data").string() + ": "))
        << finish.error().text();
}

TEST(HomeRow, CarouselSteps) {
    // At most eight books take part: from index 7 of 9, a step forward gives 0. An index past the
    // end is first pulled back to the last place, so 99 of 4 becomes 3 and a step back gives 2.
    // Three or more books wrap round, two stop at either end, and an empty row gives 0.
    struct Case {
        std::size_t count, index;
        std::int32_t step;
        std::size_t next;
    } cases[] = {
        {12, 9, +1, 0}, {2, 1, +1, 1}, {2, 0, -1, 0}, {5, 0, -1, 4}, {0, 3, +1, 0},  {1, 0, +1, 0},
        {3, 2, +1, 0},  {8, 7, +1, 0}, {9, 7, +1, 0}, {4, 1, +1, 2}, {4, 99, -1, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(recents::carousel_step(c.count, c.index, c.step), c.next)
            << c.count << " " << c.index << " " << c.step;
    }
}
