/*
 * Builds small reading folders on disk and checks what recents::list and recents::value_of make of
 * them. The main test writes books, .home records, .read files and thumbnails, then runs the
 * listing inside said, so that the entries and the logged lines can both be compared. A record
 * that yields no book must cost a log line, not the rest of the row. Ages are set by hand through
 * record, which keeps the expected order independent of when the files were written.
 */
#include "orvell_records/recents.h"

#include <gtest/gtest.h>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"

namespace recents = orvell_records::recents;
namespace fs = std::filesystem;
using orvell_testing::put;
using orvell_testing::said;
using orvell_testing::TempDir;

namespace {

// mtime counts seconds since the Unix epoch. The file clock may have another epoch, so from_sys
// converts the value first.
void record(const fs::path& dir, const std::string& digest, const std::string& body, std::int64_t mtime) {
    put(dir / (digest + ".home"), body);
    auto when = fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(mtime)));
    // Set after put, because writing the body would stamp the file with the current time.
    fs::last_write_time(dir / (digest + ".home"), when);
}

}  // namespace

TEST(Recents, ListsHomeRecordsOfExistingBooksNewestFirst) {
    TempDir d;
    auto home = d / "data";
    auto thumbs = d / "state";
    put(d / "books/Dune.epub", "x");
    put(d / "books/Emma.epub", "x");
    put(d / "books/Ulysses.epub", "x");
    record(home, "bbb", "path=" + (d / "books/Dune.epub").string() + "\ntitle=Dune\nauthor=Herbert\npercent=42\n",
           2000);
    // The blank title falls back to the file name, and the percent that is no number becomes 0.
    // The time equals that of bbb, to force a tie.
    record(home, "aaa", "path=" + (d / "books/Emma.epub").string() + "\ntitle=   \npercent=x\n", 2000);
    record(home, "ccc", "path=" + (d / "books/Ulysses.epub").string() + "\ntitle=Ulysses\n", 3000);
    record(home, "gone", "path=" + (d / "books/Gone.epub").string() + "\n", 4000);
    record(home, "nopath", "title=Nothing\n", 4000);
    // An empty digest: the book exists, yet this yields neither an entry nor a log line.
    put(home / ".home", "path=" + (d / "books/Dune.epub").string() + "\n");
    put(home / "ddd.pos", "p\n");
    // The first finished line wins and the blanks around its value are dropped, so ccc counts as
    // finished. The value is case-sensitive: YES below does not count.
    put(home / "ccc.read", "finished = yes \nfinished=no\n");
    put(home / "aaa.read", "finished=YES\n");
    put(thumbs / "ccc.thumb.pgm", std::string("P5 1 1 255 ") + '\x80');
    put(thumbs / "aaa.thumb.pgm", "P2 1 1 255 1");

    std::vector<recents::Recent> list;
    auto lines = said([&] { list = recents::list(home, thumbs, 3); });
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].digest, "ccc");
    EXPECT_EQ(list[0].modified, 3000);
    EXPECT_TRUE(list[0].finished);
    ASSERT_TRUE(list[0].thumb);
    EXPECT_EQ(list[0].thumb->pixels, std::vector<std::uint8_t>{0x80});
    // Equal times: ascending digest.
    EXPECT_EQ(list[1].digest, "aaa");
    EXPECT_EQ(list[1].title, "Emma.epub");
    EXPECT_EQ(list[1].percent, 0u);
    EXPECT_FALSE(list[1].finished);
    EXPECT_FALSE(list[1].thumb);
    EXPECT_EQ(list[2].digest, "bbb");
    EXPECT_EQ(list[2].title, "Dune");
    EXPECT_EQ(list[2].author, "Herbert");
    EXPECT_EQ(list[2].percent, 42u);
    EXPECT_FALSE(list[2].thumb);  // missing: silently none
    EXPECT_FALSE(list[2].new_);

    // Sorted so that the order of logging does not matter; the expected lines stand in sorted
    // order too.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "velmar-launcher2: face: face.conf says percent=\"x\", which is not a number - the card says 0% read",
                  "velmar-launcher2: home: " + (home / "gone.home").string() + " names \"" +
                      (d / "books/Gone.epub").string() + "\", which is not a file here, so that book is not on the row",
                  "velmar-launcher2: home: " + (home / "nopath.home").string() +
                      " names \"\", which is not a file here, so that book is not on the row",
                  "velmar-launcher2: home: " + (thumbs / "aaa.thumb.pgm").string() +
                      " is not a picture this can read: this is \"P2\" and not a binary PGM. The row draws the "
                      "book glyph instead.",
              }));

    // No thumbnails asked for: none read, none complained about.
    lines = said([&] { list = recents::list(home, thumbs, 0); });
    // The three lines left are the bad percent and the two records without a book.
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_FALSE(list[0].thumb);
}

TEST(Recents, EmptyOrMissingFolders) {
    TempDir d;
    put(d / "only/x.pos", "p");
    put(d / "only/x.read", "pages=1");
    EXPECT_TRUE(recents::list(d / "only", d.path, 5).empty());
    std::vector<recents::Recent> list;
    // A missing folder is silent, while a plain file in its place, below, is reported.
    EXPECT_TRUE(said([&] { list = recents::list(d / "missing", d.path, 5); }).empty());
    EXPECT_TRUE(list.empty());
    put(d / "afile", "x");
    auto lines = said([&] { list = recents::list(d / "afile", d.path, 5); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("velmar-launcher2: home: cannot read " + (d / "afile").string() + ": "));
    EXPECT_TRUE(lines[0].ends_with(", so the row is empty"));
}

TEST(Recents, ValueOfTakesTheFirstMatchingLine) {
    EXPECT_EQ(recents::value_of("# c\n finished = yes\nfinished=no\n", "finished"), "yes");
    // Keys are case-sensitive, and a line without "=" does not match.
    EXPECT_EQ(recents::value_of("Finished=yes\nfinished\n", "finished"), std::nullopt);
    EXPECT_EQ(recents::value_of("k=\"q\"", "k"), "\"q\"");
}
