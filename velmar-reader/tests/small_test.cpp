// The reader's small pure services: thumbnail arguments, chapters of a
// page, resident reuse and the process's memory figures.
#include <sys/stat.h>
#include <utime.h>

#include "chapter/chapter.h"
#include "helpers.h"
#include "modes/app.h"
#include "orvell_testing/files.h"
#include "resident/resident.h"
#include "thumbargs/thumbargs.h"

namespace {

using orvell_testing::TempDir;

TEST(ThumbArgs, BoundsAndRefusals) {
    using velmar_reader::thumbargs::bounds;
    using P = std::pair<std::uint32_t, std::uint32_t>;
    EXPECT_EQ(bounds({"b", "o"}), P(256, 339));
    EXPECT_EQ(bounds({"b", "o", "2048", "2048"}), P(2048, 2048));
    EXPECT_EQ(bounds({"b", "o", "+1", "1"}), P(1, 1));
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"b", "o", "0", "100"}, "Cover dimensions must be between 1 and 2048 pixels"},
        {{"b", "o", "2049", "10"}, "Cover dimensions must be between 1 and 2048 pixels"},
        {{"b", "o", "-5", "10"}, "Invalid cover width"},
        {{"b", "o", "+", "10"}, "Invalid cover width"},
        {{"b", "o", "", "10"}, "Invalid cover width"},
        {{"b", "o", "10", "ten"}, "Invalid cover height"},
        {{"b", "o", "4294967296", "1"}, "Invalid cover width"},
        {{"b", "o", "10"}, "Expected BOOK OUT.pgm [WIDTH HEIGHT]"},
        {{"b"}, "Expected BOOK OUT.pgm [WIDTH HEIGHT]"},
    };
    for (const Case& c : cases) {
        auto got = bounds(c.args);
        ASSERT_FALSE(got) << c.error;
        EXPECT_EQ(got.error().text(), c.error);
    }
}

TEST(Chapters, LocateAPage) {
    using velmar_reader::chapter::Entry;
    using velmar_reader::chapter::locate;
    using velmar_reader::chapter::Located;
    const std::vector<Entry> three = {{"A", 1}, {"B", 5}, {"C", 5}};
    EXPECT_EQ(locate(three, 7, 12), (Located{"C", 3, 8}));
    EXPECT_EQ(locate(three, 4, 12), (Located{"A", 4, 4}));
    const std::vector<Entry> late = {{"Later", 3}, {"Unplaced", 0}, {"End", 10}};
    EXPECT_EQ(locate(late, 2, 12), (Located{}));
    EXPECT_EQ(locate(late, 5, 12), (Located{"Later", 3, 7}));
    EXPECT_EQ(locate({}, 1, 1), (Located{}));
}

TEST(Resident, ReusesOnlyTheSameUnchangedFile) {
    using velmar_reader::resident::facts_of;
    using velmar_reader::resident::reusable;
    TempDir d;
    const auto book = d.file("books/a.epub", "one");
    const auto facts = facts_of(book);
    ASSERT_TRUE(facts);
    EXPECT_TRUE(reusable(book, facts, book));
    EXPECT_TRUE(reusable(book, facts, d.path.string() + "/books//./a.epub"));
    EXPECT_FALSE(reusable(book, std::nullopt, book));
    std::filesystem::create_directory_symlink(d / "books", d / "link");
    EXPECT_FALSE(reusable(book, facts, d / "link/a.epub")) << "another path text is another request";
    EXPECT_FALSE(reusable(book, facts, d / "books/../books/a.epub"));

    struct timespec times[2] = {{0, UTIME_OMIT}, {1234567, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, book.c_str(), times, 0), 0);
    EXPECT_FALSE(reusable(book, facts, book)) << "touched, same size";

    const auto now = facts_of(book);
    d.file("books/b.epub", "two");
    std::filesystem::rename(d / "books/b.epub", book);
    EXPECT_FALSE(reusable(book, now, book)) << "replaced by another file";
    std::filesystem::remove(book);
    EXPECT_FALSE(reusable(book, now, book)) << "deleted";
}

TEST(ProcessFigures, StatusKb) {
    using velmar_reader::app::status_kb_in;
    const std::string status = "Name:\treader\nVmHWM:\t  2048 kB\r\nVmRSS:\t+1500 kB\nVmSwap:\t-1 kB\nVmLck:\t+ kB\n";
    EXPECT_EQ(status_kb_in(status, "VmHWM:"), 2048u);
    EXPECT_EQ(status_kb_in(status, "VmRSS:"), 1500u);
    EXPECT_EQ(status_kb_in(status, "VmSwap"), 0u);
    EXPECT_EQ(status_kb_in(status, "VmLck:"), 0u);
    EXPECT_EQ(status_kb_in(status, "VmPTE:"), 0u);
    EXPECT_EQ(status_kb_in("VmRSS:\t99999999999999999999999 kB\n", "VmRSS:"), 0u);
    EXPECT_GT(velmar_reader::app::status_kb("VmRSS:"), 0u);
    EXPECT_GT(velmar_reader::app::memory_available_kb(), 0u);
}

}  // namespace
