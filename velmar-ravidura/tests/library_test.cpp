/*
 * Tests how a folder of books and a tab-separated index become the records and JSON reported to
 * calibre. The index reader, the date, uuid, extension and path helpers are tested on plain
 * strings. The fixture tests build a real tree in a temporary directory, scan it into a BookList
 * and check the entries that come back. Files, index and reader state must therefore be written
 * before the scan, and entries are then picked by their place in the sorted list.
 */
#include "library.h"

#include "book_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_records/speed.h"
#include "orvell_records/store.h"

namespace {

using namespace velmar_ravidura;
using namespace velmar_ravidura::library;
namespace fs = std::filesystem;
using orvell_testing::TempDir;

std::vector<IndexRecord> records_of(std::string_view text) {
    std::vector<IndexRecord> out;
    read_index(text, [&](IndexRecord r) { out.push_back(std::move(r)); });
    return out;
}

// A fault in one line costs that line or field only: three of the five non-comment lines still
// give records.
TEST(BooksIndex, ReadsNineFieldLinesAndSaysWhichAreNot) {
    const std::string text =
        "# comment\n"
        "\n"
        "a\tb\tc\td\te\tf\tg\th\n"
        "/b/x.epub\t\t\t\t\t12\tT\\tab\tA\\x\tS\\\r\r\n"
        "/b/y.epub\t\t\t\t\t+12\t\t\t\n"
        "   # not a comment, but eight fields\t\t\t\t\t\t\t\n"
        "/b/z.epub\t\t\t\t\t 12\tZ\t\t";
    std::vector<IndexRecord> records;
    const auto lines = orvell_testing::said([&] { records = records_of(text); });
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].path, "/b/x.epub");
    EXPECT_EQ(records[0].series_index, 12u);
    EXPECT_EQ(records[0].title, "T\tab");
    EXPECT_EQ(records[0].author, "A\\x");
    EXPECT_EQ(records[0].series, "S\\");
    EXPECT_EQ(records[1].series_index, 12u);
    // The blank before 12 makes the number invalid, while the plus sign of +12 is accepted.
    EXPECT_EQ(records[2].series_index, std::nullopt);
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            "velmar-calibred: index.tab line 3 has 8 fields and not nine, so that book is named from its file name",
            "velmar-calibred: index.tab line 6 has 8 fields and not nine, so that book is named from its file name"}));
    // A bad series number leaves the record in place without a number; 99999999999 is one that
    // does not fit 32 bits.
    for (const char* bad : {"1.5", "-1", "x", "99999999999"}) {
        auto r = records_of(std::string("p\t\t\t\t\t") + bad + "\t\t\t");
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].series_index, std::nullopt) << bad;
    }
    // A doubled backslash gives one, \n, \r and \t give their control characters, and a backslash
    // at the end stands for itself.
    EXPECT_EQ(unescape("a\\\\b\\nc\\rd\\te\\"), "a\\b\nc\rd\te\\");
}

struct Library : ::testing::Test {
    TempDir dir;
    fs::path books = dir / "books";
    // Each call scans afresh into a new list. The positions handed out must run from 0 without
    // gaps and reach size(), since a position serves as priKey in the book list JSON.
    std::vector<BookEntry> scan_now() {
        BookList list;
        EXPECT_TRUE(scan(books, dir / "index.tab", dir / "data", list));
        std::vector<BookEntry> out;
        EXPECT_TRUE(list.each([&](const BookEntry& b, std::size_t position) {
            EXPECT_EQ(position, out.size());
            out.push_back(b);
            return true;
        }));
        EXPECT_EQ(out.size(), list.size());
        return out;
    }
};

// Extensions match in any case and only the last one counts, so fsck0002.rec.epub is a book. Links
// are not followed: otherwise linked/z.epub and link.epub would be listed.
TEST_F(Library, WalkListsBooksAndSkipsTheRest) {
    orvell_testing::put(books / "b.epub", "bb");
    orvell_testing::put(books / "a/x.EPUB", "x");
    orvell_testing::put(books / ".hidden.epub", "h");
    orvell_testing::put(books / ".folder/in.epub", "h");
    orvell_testing::put(books / "FSCK0001.REC", "f");
    orvell_testing::put(books / "fsck0002.rec.epub", "f");
    orvell_testing::put(books / "notes.txt", "n");
    orvell_testing::put(books / "velmar-linux/y.epub", "y");
    orvell_testing::put(dir / "outside/z.epub", "z");
    fs::create_symlink(dir / "outside", books / "linked");
    fs::create_symlink(books / "b.epub", books / "link.epub");
    std::vector<std::string> lpaths;
    for (auto& b : scan_now()) lpaths.push_back(b.lpath);
    EXPECT_EQ(lpaths, (std::vector<std::string>{"a/x.EPUB", "b.epub", "fsck0002.rec.epub"}));
}

TEST_F(Library, NamesFromIndexOrFileNameAndSortsByBytes) {
    orvell_testing::put(books / "Title_One - Some Author.epub", "1");
    orvell_testing::put(books / "Plain.fb2", "22");
    orvell_testing::put(books / "a/b.epub", "3");
    orvell_testing::put(books / "a.epub", "4");
    orvell_testing::put(books / "A.epub", "5");
    orvell_testing::put(books / "s/Ser.mobi", "6");
    orvell_testing::put(books / "s/Empty.azw3", "7");
    // The doubled and trailing slashes of the first path must not stop it from matching
    // s/Ser.mobi.
    orvell_testing::put(dir / "index.tab",
                        (books.string() + "//s/Ser.mobi/\t\t\t\t\t3\tThe Title\tAn Author\tThe Series\n" +
                         books.string() + "/s/Empty.azw3\t\t\t\t\t\t \tX\t\n"));
    const auto list = scan_now();
    std::vector<std::string> lpaths;
    for (auto& b : list) lpaths.push_back(b.lpath);
    // Whole paths are compared byte by byte: capitals come before small letters, and a.epub before
    // a/b.epub because '.' is 0x2E and '/' is 0x2F.
    EXPECT_EQ(lpaths, (std::vector<std::string>{"A.epub", "Plain.fb2", "Title_One - Some Author.epub", "a.epub",
                                                "a/b.epub", "s/Empty.azw3", "s/Ser.mobi"}));
    const auto& title_one = list[2];
    EXPECT_EQ(title_one.title, "Title One");
    EXPECT_EQ(title_one.author, "Some Author");
    const auto& plain = list[1];
    EXPECT_EQ(plain.title, "Plain");
    EXPECT_EQ(plain.size, 2u);
    auto meta = metadata_json(plain);
    // A book without an author gives an empty list, not a list holding an empty string.
    EXPECT_EQ(meta["authors"], nlohmann::json::array());
    EXPECT_EQ(meta["author_sort"], "");
    EXPECT_EQ(meta["_last_read_date_"], nullptr);
    EXPECT_EQ(meta["_is_read_"], false);
    EXPECT_EQ(list[5].title, "Empty.azw3");  // blank index title: the file name
    EXPECT_EQ(list[5].author, "X");
    const auto& ser = list[6];
    EXPECT_EQ(ser.title, "The Title");
    EXPECT_EQ(ser.series, "The Series");
    EXPECT_EQ(ser.series_index, 3u);
    meta = metadata_json(ser);
    // nlohmann::json writes object keys in sorted order, so the whole text can be compared; only
    // the file's time and uuid are taken from the entry.
    EXPECT_EQ(meta.dump(),
              "{\"_is_read_\":false,\"_last_read_date_\":null,\"_sync_type_\":1,\"author_sort\":\"An Author\","
              "\"authors\":[\"An Author\"],\"last_modified\":\"" +
                  format_date(static_cast<std::int64_t>(ser.last_modified)) +
                  "\",\"lpath\":\"s/Ser.mobi\",\"series\":\"The Series\",\"series_index\":3,\"size\":1,"
                  "\"tags\":[],\"thumbnail\":null,\"title\":\"The Title\",\"uuid\":\"" +
                  ser.uuid + "\"}");
    EXPECT_EQ(booklist_json(ser, 6).dump(),
              "{\"_is_read_\":false,\"_last_read_date_\":null,\"extension\":\"mobi\","
              "\"last_modified\":\"" +
                  format_date(static_cast<std::int64_t>(ser.last_modified)) +
                  "\",\"lpath\":\"s/Ser.mobi\",\"priKey\":6,\"uuid\":\"" + ser.uuid + "\"}");
}

// The read mark comes from the saved speed record, which is stored under the book's full path and
// not its lpath.
TEST_F(Library, ReaderStateGivesReadMarkAndDate) {
    orvell_testing::put(books / "read.epub", "r");
    const std::string path = (books / "read.epub").string();
    orvell_records::speed::Speed s;
    s.pages = 3;
    s.finished = true;
    fs::create_directories(dir / "data");
    orvell_records::store::save_speed_in(dir / "data", path, s);
    const auto list = scan_now();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].is_read);
    EXPECT_FALSE(list[0].last_read);  // no reading-state file
}

// The byte 0xFF is not valid UTF-8 and spoils the whole index: the good line before it is dropped
// too, so the title is A from the file name and not T.
TEST_F(Library, UnreadableIndexIsSaidOnceAndNamesComeFromFiles) {
    orvell_testing::put(books / "A - B.epub", "x");
    orvell_testing::put(dir / "index.tab", books.string() + "/A - B.epub\t\t\t\t\t\tT\tU\t\n\xff\n");
    std::vector<BookEntry> list;
    const auto lines = orvell_testing::said([&] { list = scan_now(); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("velmar-calibred: cannot read " + (dir / "index.tab").string() + ": "));
    EXPECT_TRUE(lines[0].ends_with(". Books are named from their file names."));
    EXPECT_EQ(list[0].title, "A");
}

// The dates cover the leap day of 2000, a second before the epoch and the last second of a
// four-digit year. A uuid depends on the lpath alone, so it stays the same from scan to scan.
TEST(Records, DatesUuidsAndExtensions) {
    EXPECT_EQ(format_date(0), "1970-01-01T00:00:00+00:00");
    EXPECT_EQ(format_date(951782400), "2000-02-29T00:00:00+00:00");
    EXPECT_EQ(format_date(-1), "1969-12-31T23:59:59+00:00");
    EXPECT_EQ(format_date(253402300799), "9999-12-31T23:59:59+00:00");
    EXPECT_EQ(uuid_of("a.epub"), uuid_of("a.epub"));
    const std::string u = uuid_of("a.epub");
    EXPECT_EQ(u.size(), 36u);
    EXPECT_EQ(u.substr(8, 1), "-");
    EXPECT_NE(uuid_of("a.epub"), uuid_of("b.epub"));
    // A dot in a folder name starts no extension, and lower-casing goes beyond ASCII, as É shows.
    EXPECT_EQ(extension_of("dir.old/book"), "");
    EXPECT_EQ(extension_of("a/B.KePub"), "kepub");
    EXPECT_EQ(extension_of("book."), "");
    EXPECT_EQ(extension_of("x.ÉPUB"), "épub");
    EXPECT_EQ(lpath_of("/b", "/b/x/y.epub"), "x/y.epub");
    // The root must match as a whole folder name: /bc merely begins with the same letters as /b.
    EXPECT_EQ(lpath_of("/b", "/bc/y.epub"), std::nullopt);
}

}  // namespace
