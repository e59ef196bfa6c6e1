#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>

#include "library_fixtures.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "velmar_launcher/applications.h"
#include "velmar_launcher/artwork.h"
#include "velmar_launcher/library.h"
#include "orvell_records/store.h"

namespace {

namespace fs = std::filesystem;
namespace lib = velmar_launcher::library;
using launcher_test::Meta;
using lib::ReadingState;
using velmar_launcher::applications::can_open;
using velmar_launcher::applications::is_epub;

TEST(Applications, BooksAreEpubsAndTheFormatsKoreaderOpens) {
    for (const char* yes : {"Book.EPUB", "b.Epub", "b.azw3", "b.PDF", "x/y.cbz", "a.b.htm", ".hidden.epub"}) {
        EXPECT_TRUE(can_open(yes)) << yes;
    }
    for (const char* no : {"b.kepub", "README", "b.", "b.docx", "b.epub.part", ".epub", "b.\xff\xfe", "x/.epub",
                           "b.epub/", "dir.epub/README", "x/..", "..", "."}) {
        EXPECT_FALSE(can_open(no)) << no;
    }
    EXPECT_TRUE(is_epub("B.ePub"));
    EXPECT_FALSE(is_epub("b.pdf"));
}

TEST(BookFromPath, MetadataFirstThenTheFileName) {
    orvell_testing::TempDir dir;
    struct Case {
        std::string name;
        std::string bytes;
        lib::BookMeta want;
    };
    const std::vector<Case> cases = {
        {"x.epub",
         launcher_test::epub({"  The Title ", "An Author", "Saga", 3u, ""}),
         {3u, "The Title", "An Author", "Saga"}},
        // A blank title falls back to the file name; the author stays.
        {"Named Book.epub", launcher_test::epub({"   ", "Someone", "", {}, ""}), {{}, "Named Book", "Someone", {}}},
        // No metadata at all: title and author from the name.
        {"The_Hobbit_-_J.R.R._Tolkien.epub", launcher_test::epub({}), {{}, "The Hobbit", "J.R.R. Tolkien", {}}},
        {"Dune - Frank Herbert.pdf", "%PDF-1.4", {{}, "Dune", "Frank Herbert", {}}},
        {"tale.fb2",
         "<?xml version=\"1.0\"?><FictionBook><description><title-info><author><first-name>Anna</first-name>"
         "<last-name>Karenina</last-name></author><book-title>Tale</book-title><sequence name=\"Cycle\" number=\"2\"/>"
         "</title-info></description></FictionBook>",
         {2u, "Tale", "Anna Karenina", "Cycle"}},
        {".dotted title.txt", "text", {{}, ".dotted title", "", {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lib::book_from_path(dir.file(c.name, c.bytes)), c.want);
    }
}

// Books far larger than the device's memory (sparse files here): the
// title comes from the head alone.
TEST(BookFromPath, HugeBooksAreReadByTheirHead) {
    orvell_testing::TempDir dir;
    const auto be32 = [](std::string& s, std::uint32_t v) {
        for (int k = 3; k >= 0; --k) s.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
    };
    // PalmDB header, record 0 at 80 with a MOBI header of 232 bytes, EXTH
    // with one author and one title.
    std::string mobi = "Palm";
    mobi.resize(60, '\0');
    mobi += "BOOKMOBI";
    mobi.resize(76, '\0');
    mobi += std::string("\x00\x01", 2);
    be32(mobi, 80);
    mobi.resize(80 + 16, '\0');
    mobi += "MOBI";
    be32(mobi, 232);
    mobi.resize(80 + 128, '\0');
    be32(mobi, 0x40);
    mobi.resize(80 + 16 + 232, '\0');
    mobi += "EXTH";
    be32(mobi, 12 + 14 + 13);
    be32(mobi, 2);
    be32(mobi, 100), be32(mobi, 14), mobi += "Writer";
    be32(mobi, 503), be32(mobi, 13), mobi += "Heavy";
    const struct {
        std::string name, head;
        lib::BookMeta want;
    } cases[] = {
        {"Big - Someone.fb2",
         "<?xml version=\"1.0\"?><FictionBook><description><title-info><author><last-name>Writer</last-name></author>"
         "<book-title>Heavy</book-title></title-info></description><body>",
         {{}, "Heavy", "Writer", {}}},
        {"Big - Someone.mobi", mobi, {{}, "Heavy", "Writer", {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path book = dir.file(c.name, c.head);
        ASSERT_EQ(::truncate(book.c_str(), off_t{3} << 30), 0);
        EXPECT_EQ(lib::book_from_path(book), c.want);
    }
}

TEST(BookFromPath, UnreadableBooksAreLoggedAndNamedAfterTheirFile) {
    orvell_testing::TempDir dir;
    const fs::path broken = dir.file("Broken Book - Nobody.epub", "not a zip");
    const auto said = orvell_testing::said([&] {
        const auto m = lib::book_from_path(broken);
        EXPECT_EQ(m.title, "Broken Book");
        EXPECT_EQ(m.author, "Nobody");
    });
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said[0].starts_with("velmar-launcher2: library: " + broken.string() + ": ")) << said[0];

    const fs::path folder = dir / "Folder.fb2";
    fs::create_directories(folder);
    const auto said2 = orvell_testing::said([&] { EXPECT_EQ(lib::book_from_path(folder).title, "Folder"); });
    ASSERT_EQ(said2.size(), 1u);
    EXPECT_TRUE(said2[0].starts_with("velmar-launcher2: library: cannot read " + folder.string() + ": ")) << said2[0];
}

TEST(Index, KeepsRecordsWhoseStampIsUnchanged) {
    orvell_testing::TempDir dir;
    const fs::path b = dir.file("books/b.epub", launcher_test::epub({"B", "Writer", "", {}, ""}));
    const fs::path a = dir.file("books/a.pdf", "%PDF");
    dir.file("books/notes.docx", "no book");
    lib::Index index(dir / "art");
    const auto& first = index.scan({b, a, dir / "books/notes.docx", dir / "books/gone.epub", b});
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(index.reads(), 2u);
    EXPECT_EQ(first[0].path, a);  // path order
    EXPECT_EQ(first[0].type, "PDF");
    EXPECT_EQ(first[0].size, 4u);
    EXPECT_EQ(first[1].meta.title, "B");
    const auto cover = velmar_launcher::artwork::art_path(dir / "art", b);
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->parent_path(), dir / "art");
    EXPECT_EQ(first[1].stamp, lib::stamp_of(*cover));

    index.scan({a, b});
    EXPECT_EQ(index.reads(), 0u);
    orvell_testing::spill(b, launcher_test::epub({"B2", "Writer", "", {}, ""}));
    const auto& third = index.scan({a, b});
    EXPECT_EQ(index.reads(), 1u);
    EXPECT_EQ(third[1].meta.title, "B2");
    EXPECT_EQ(index.scan({a}).size(), 1u);
}

// The index's records are kept in the cover folder: a new index (the next
// start) reads only the books that changed, one that is gone leaves the
// file, and a file that is not a scan file is set aside by reading every
// book again and writing it anew.
TEST(Index, ANewIndexReadsOnlyTheBooksThatChangedSinceTheLastScan) {
    orvell_testing::TempDir dir;
    fs::create_directories(dir / "cache");
    const fs::path b = dir.file("books/b.epub", launcher_test::epub({"B\tTabbed", "Writer \\ Co", "Saga\nTwo", 2, ""}));
    const fs::path a = dir.file("books/a.pdf", "%PDF");
    const fs::path c = dir.file("books/c.epub", launcher_test::epub({"C", "Other", "", {}, ""}));
    std::vector<lib::ScanRecord> first;
    {
        lib::Index index(dir / "cache");
        first = index.scan({a, b, c});
        EXPECT_EQ(index.reads(), 3u);
    }
    ASSERT_EQ(first.size(), 3u);
    EXPECT_TRUE(first[1].meta.series);
    EXPECT_EQ(first[1].meta.series_index, std::optional<std::uint32_t>(2));
    {
        lib::Index index(dir / "cache");
        EXPECT_EQ(index.scan({a, b, c}), first);
        EXPECT_EQ(index.reads(), 0u);
    }
    orvell_testing::spill(b, launcher_test::epub({"B2", "Writer", "", {}, ""}));
    {
        lib::Index index(dir / "cache");
        const auto& again = index.scan({a, b});
        EXPECT_EQ(index.reads(), 1u);
        ASSERT_EQ(again.size(), 2u);
        EXPECT_EQ(again[1].meta.title, "B2");
    }
    {
        lib::Index index(dir / "cache");
        EXPECT_EQ(index.records().size(), 2u);  // c left the file with its scan
        index.scan({a, b});
        EXPECT_EQ(index.reads(), 0u);
    }
    orvell_testing::spill(dir / "cache" / lib::Index::kFileName, "library-scan 1\nbroken\n");
    const auto said = orvell_testing::said([&] {
        lib::Index index(dir / "cache");
        index.scan({a, b});
        EXPECT_EQ(index.reads(), 2u);
    });
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("is not a scan file"), std::string::npos) << said[0];
    lib::Index index(dir / "cache");
    index.scan({a, b});
    EXPECT_EQ(index.reads(), 0u);
}

// Each book's path digest (its reader records' and cover's name) is taken
// once, kept in the scan file, and a file of the first version (without
// them) is read and written anew with them, without reading a book.
TEST(Index, ThePathDigestsAreKeptInTheScanFile) {
    orvell_testing::TempDir dir;
    fs::create_directories(dir / "cache");
    const fs::path a = dir.file("books/a.epub", launcher_test::epub({"A", "Writer", "", {}, ""}));
    const fs::path b = dir.file("books/sub/b.epub", launcher_test::epub({"B", "Other", "", {}, ""}));
    std::vector<lib::ScanRecord> first;
    {
        lib::Index index(dir / "cache");
        first = index.scan({b.string(), a.string()});
    }
    ASSERT_EQ(first.size(), 2u);
    for (const auto& r : first) EXPECT_EQ(r.digest, orvell_records::store::digest_of(r.path)) << r.path;
    const fs::path file = dir / "cache" / lib::Index::kFileName;
    const std::string second = orvell_testing::slurp(file);
    ASSERT_TRUE(second.starts_with("library-scan 2\n"));
    EXPECT_NE(second.find(first[0].digest), std::string::npos);
    // The kept digest names the book's reading record.
    dir.file("data/" + orvell_records::store::digest_of(b.string()) + ".read", "finished=yes\n");
    const auto books = lib::books_of(first, {}, dir / "data");
    ASSERT_EQ(books.size(), 2u);
    EXPECT_EQ(books[0].state.kind, lib::ReadingState::Kind::Unread);
    EXPECT_EQ(books[1].state.kind, lib::ReadingState::Kind::Finished);

    // The same records as the first version wrote them.
    std::string old = "library-scan 1\n" + second.substr(std::string_view("library-scan 2\n").size());
    for (const auto& r : first) old.replace(old.find("\t" + r.digest), r.digest.size() + 1, "");
    orvell_testing::spill(file, old);
    ASSERT_EQ(lib::parse_scan_file(old), first);
    {
        lib::Index index(dir / "cache");
        EXPECT_EQ(index.scan({a.string(), b.string()}), first);
        EXPECT_EQ(index.reads(), 0u);
    }
    EXPECT_EQ(orvell_testing::slurp(file), second);
}

TEST(Index, ScanFilesOfTheWrongShapeAreRefused) {
    const std::string good = "library-scan 1\n/b/x.epub\t12\t5\t1700000000\tEPUB\tT\tA\t+S\t3\n";
    ASSERT_TRUE(lib::parse_scan_file(good));
    EXPECT_EQ(lib::parse_scan_file(good)->at(0).meta.series_index, std::optional<std::uint32_t>(3));
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"no header", "/b/x.epub\t12\t5\t1700000000\tEPUB\tT\tA\t-\t\n"},
        {"another version", "library-scan 3\n"},
        {"a digest too short", "library-scan 2\n/b/x.epub\t" + std::string(63, 'a') + "\t12\t5\t1\tEPUB\tT\tA\t-\t\n"},
        {"a digest in capitals", "library-scan 2\n/b/x.epub\t" + std::string(64, 'A') + "\t12\t5\t1\tEPUB\tT\tA\t-\t\n"},
        {"no digest in the second version", "library-scan 2\n/b/x.epub\t12\t5\t1700000000\tEPUB\tT\tA\t-\t\n"},
        {"cut short", good.substr(0, good.size() - 1)},
        {"a field missing", "library-scan 1\n/b/x.epub\t12\t5\t1700000000\tEPUB\tT\tA\t-\n"},
        {"a field more", "library-scan 1\n/b/x.epub\t12\t5\t1700000000\tEPUB\tT\tA\t-\t\t\n"},
        {"an unknown escape", "library-scan 1\n/b/x\\q.epub\t12\t5\t1700000000\tEPUB\tT\tA\t-\t\n"},
        {"a size past 64 bits", "library-scan 1\n/b/x.epub\t12\t99999999999999999999\t1\tEPUB\tT\tA\t-\t\n"},
        {"a stamp not a number", "library-scan 1\n/b/x.epub\t1x\t5\t1\tEPUB\tT\tA\t-\t\n"},
        {"no series mark", "library-scan 1\n/b/x.epub\t12\t5\t1\tEPUB\tT\tA\tS\t\n"},
        {"an empty path", "library-scan 1\n\t12\t5\t1\tEPUB\tT\tA\t-\t\n"},
    };
    for (const auto& c : cases) EXPECT_FALSE(lib::parse_scan_file(c.text)) << c.what;
}

// The saves of a scan file under faults. A child (this program, running
// the hidden test below) scans a Books folder twice, a book more the second
// time, and saves after each scan; strace kills it, or fails with a full
// card, at each write and each rename in turn.
constexpr const char* kChildBooks = "VELMAR_SCAN_CHILD_BOOKS";
constexpr const char* kChildCovers = "VELMAR_SCAN_CHILD_COVERS";

std::vector<std::string> books_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The two scans the child makes: all books but the last, then all.
void scan_twice(const fs::path& books, const fs::path& covers) {
    auto all = books_in(books);
    lib::Index index(covers);
    index.scan(std::vector<std::string>(all.begin(), all.end() - 1));
    index.scan(all);
}

TEST(ScanFileChild, DISABLED_ScansTwice) {
    const char* books = std::getenv(kChildBooks);
    const char* covers = std::getenv(kChildCovers);
    ASSERT_TRUE(books && covers);
    scan_twice(books, covers);
}

std::vector<std::string> temporaries_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().find(".~") != std::string::npos) out.push_back(e.path().filename());
    return out;
}

// Killed at any write or rename, the child leaves the scan file as it was
// or as one of its saves made it, whole; a full card at any of them leaves
// the same, says which file it could not write, and the file kept is never
// the one the failed save was for. A temporary left by a kill goes at the
// next start's save.
TEST(Index, AScanFileSavedUnderFaultsIsAlwaysAWholeOne) {
    if (!orvell_testing::strace_injects()) GTEST_SKIP() << "strace cannot inject faults here";
    orvell_testing::TempDir dir;
    for (const char* name : {"a", "b", "c"})
        dir.file(std::string("books/") + name + ".epub", launcher_test::epub({std::string("Title ") + name, "Writer", "", {}, ""}));
    const fs::path books = dir / "books";
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const auto child = [&](const fs::path& covers, const std::string& strace) {
        return "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 " + std::string(kChildBooks) + "=" +
               orvell_testing::sh(books.string()) + " " + kChildCovers + "=" + orvell_testing::sh(covers.string()) +
               " " + strace + " " + orvell_testing::sh(self) +
               " --gtest_also_run_disabled_tests --gtest_filter=ScanFileChild.DISABLED_ScansTwice";
    };
    for (const char* call : {"write", "rename"}) {
        // The calls the child makes untouched, but the sanitizer runtime's.
        orvell_testing::TempDir untouched;
        const auto whens = orvell_testing::traced_calls(
            [&](const std::string& strace) { return child(untouched.path, strace); }, call,
            [](const std::string& line) { return !orvell_testing::a_sanitizers_call(line); });
        ASSERT_TRUE(whens) << call;
        ASSERT_GE(whens->size(), 2u) << call;
        for (const char* fault : {"signal=KILL", "error=ENOSPC"}) {
            const bool kill = std::string_view(fault) == "signal=KILL";
            // Which of the texts were left (each folder's texts are its own).
            bool left_before = false, left_first = false;
            int refused = 0;
            for (const int when : *whens) {
                const std::string where = std::string(call) + " #" + std::to_string(when) + " " + fault;
                SCOPED_TRACE(where);
                orvell_testing::TempDir covers;
                const fs::path file = covers / lib::Index::kFileName;
                // The texts: a save of another day (the first book alone),
                // then the child's two saves, made here for this folder.
                std::string before, first, second;
                {
                    const auto all = books_in(books);
                    lib::Index index(covers.path);
                    index.scan({all[0]});
                    before = orvell_testing::slurp(file);
                    index.scan({all.begin(), all.end() - 1});
                    first = orvell_testing::slurp(file);
                    index.scan(all);
                    second = orvell_testing::slurp(file);
                }
                ASSERT_TRUE(before != first && first != second);
                orvell_testing::spill(file, before);
                const fs::path err = dir / "said";
                const auto status =
                    orvell_testing::run(child(covers.path, std::string("strace -qq -o /dev/null -e inject=") + call +
                                                               ":" + fault + ":when=" + std::to_string(when)) +
                                        " >/dev/null 2>" + orvell_testing::sh(err.string()) + "; echo $?");
                ASSERT_TRUE(status);
                const std::string on_card = orvell_testing::slurp(file);
                ASSERT_TRUE(on_card == before || on_card == first || on_card == second) << "a torn file:\n" << on_card;
                ASSERT_TRUE(lib::parse_scan_file(on_card));
                left_before |= on_card == before;
                left_first |= on_card == first;
                const std::string cannot = "velmar-launcher2: library: cannot write " + file.string() +
                                           ": No space left on device (os error 28)";
                const auto lines = orvell_testing::unstamped(orvell_testing::slurp(err));
                const bool said = std::find(lines.begin(), lines.end(), cannot) != lines.end();
                if (kill) {
                    EXPECT_EQ(*status, "137\n");
                    EXPECT_FALSE(said);
                    // The next start's save, untouched, takes what the
                    // kill left and writes the second scan's file.
                    ASSERT_TRUE(orvell_testing::run(child(covers.path, "") + " >/dev/null 2>&1"));
                    EXPECT_EQ(orvell_testing::slurp(file), second);
                    EXPECT_EQ(temporaries_in(covers.path), std::vector<std::string>{});
                } else {
                    EXPECT_EQ(*status, "0\n");
                    EXPECT_EQ(temporaries_in(covers.path), std::vector<std::string>{});
                    // Both saves are made: the second's file is on the
                    // card, or the second was refused, which is said, and
                    // the first's is.
                    if (said) ++refused;
                    EXPECT_TRUE(on_card == second || (on_card == first && said)) << orvell_testing::slurp(err);
                }
            }
            if (kill) {
                // The kills fell at both saves and past them.
                EXPECT_TRUE(left_before && left_first) << call;
            } else {
                EXPECT_GE(refused, 2) << call << ": the faults did not fall on both saves";
                EXPECT_TRUE(left_first) << call << ": no fault fell on the second save";
            }
        }
    }
}

// A scan file cut short at any length (a card pulled, a crash before the
// file's blocks were on it) is refused, or read as the records it still
// holds whole, every one of them the same as written: never a record cut
// short and taken for a whole one. The index goes on from it and reads
// only the books it does not hold.
TEST(Index, AScanFileCutShortAnywhereIsNeverReadAsAWholeOne) {
    orvell_testing::TempDir dir;
    std::vector<std::string> books;
    const std::vector<Meta> metas = {{"Plain", "Writer", "", {}, ""},
                                     {"Tab\there", "New\nline", "Back\\slash", 12, ""},
                                     {"Series", "Third", "Cycle", 3, ""},
                                     {"Last", "Fourth", "", {}, ""}};
    for (std::size_t i = 0; i < metas.size(); ++i)
        books.push_back(dir.file("books/" + std::to_string(i) + " book.epub", launcher_test::epub(metas[i])).string());
    std::vector<lib::ScanRecord> whole;
    {
        lib::Index index(dir / "covers");
        whole = index.scan(books);
    }
    ASSERT_EQ(whole.size(), books.size());
    const fs::path file = dir / "covers" / lib::Index::kFileName;
    const std::string text = orvell_testing::slurp(file);
    std::size_t taken = 0;
    for (std::size_t length = 0; length < text.size(); ++length) {
        const auto read = lib::parse_scan_file(text.substr(0, length));
        if (!read) continue;
        ++taken;
        ASSERT_LT(read->size(), whole.size()) << length;
        EXPECT_TRUE(std::equal(read->begin(), read->end(), whole.begin())) << "cut at " << length;
        // Only a cut at a record's end is read at all.
        EXPECT_EQ(text[length - 1], '\n') << length;
    }
    EXPECT_EQ(taken, whole.size());  // the header alone, and after each record but the last
    // Cut after its second record, the file gives the index those two and
    // it reads the other two books; cut inside the third, it is refused
    // and every book is read. Each time the file is whole once more.
    const std::size_t second_end = text.find('\n', text.find('\n', text.find('\n') + 1) + 1) + 1;
    for (const std::size_t length : {second_end, second_end + 10}) {
        SCOPED_TRACE(length);
        orvell_testing::spill(file, text.substr(0, length));
        lib::Index index(dir / "covers");
        const std::size_t kept = length == second_end ? 2 : 0;
        EXPECT_EQ(index.records().size(), kept);
        EXPECT_EQ(index.scan(books), whole);
        EXPECT_EQ(index.reads(), books.size() - kept);
        EXPECT_EQ(orvell_testing::slurp(file), text);
    }
    // A folder at its name: nothing can be read there nor written over it.
    // The scan goes on, reading every book, says both, and leaves the
    // folder as it was.
    fs::remove(file);
    fs::create_directories(file / "kept");
    const auto said = orvell_testing::said([&] {
        lib::Index index(dir / "covers");
        EXPECT_EQ(index.scan(books), whole);
        EXPECT_EQ(index.reads(), books.size());
    });
    EXPECT_EQ(said, (std::vector<std::string>{
                        "velmar-launcher2: library: cannot read " + file.string() + ": Is a directory (os error 21)",
                        "velmar-launcher2: library: cannot write " + file.string() + ": Is a directory (os error 21)"}));
    EXPECT_TRUE(fs::is_directory(file / "kept"));
}

// A library of 10,000 books comes back from its scan file whole, and its
// records hold little more than the file's own bytes.
TEST(Index, TenThousandRecordsComeBackWhole) {
    orvell_testing::TempDir dir;
    std::vector<lib::ScanRecord> records;
    for (int i = 0; i < 10000; ++i) {
        lib::ScanRecord r;
        const std::string author = "Author " + std::to_string(i / 7);
        r.path = "/mnt/onboard/Books/" + author + "/A title of some length, number " + std::to_string(i) + ".epub";
        r.digest = orvell_records::store::digest_of(r.path);
        r.meta.title = "A title of some length, number " + std::to_string(i);
        r.meta.author = author;
        if (i % 3 == 0) {
            r.meta.series = "A series " + std::to_string(i / 30);
            r.meta.series_index = std::uint32_t(i % 30);
        }
        r.size = 100000 + std::uint64_t(i);
        r.modified = 1700000000 + i;
        r.type = "EPUB";
        r.stamp = lib::stamp_of(dir / "covers" / (r.digest + ".pgm"));
        records.push_back(std::move(r));
    }
    fs::create_directories(dir / "covers");
    const std::string text = lib::scan_file_text(records);
    orvell_testing::spill(dir / "covers" / lib::Index::kFileName, text);
    const std::size_t before = mallinfo2().uordblks;
    auto index = std::make_unique<lib::Index>(dir / "covers");
    const std::size_t held = mallinfo2().uordblks - before;
    EXPECT_EQ(index->records(), records);
    // Each record's strings and its entry by path: a little more than the
    // bytes of its line (2.6 MB for a file of 2.3 MB).
    EXPECT_LT(held, text.size() * 2) << held << " bytes held for a file of " << text.size();
    RecordProperty("scan_file_bytes", std::to_string(text.size()));
    RecordProperty("records_heap_bytes", std::to_string(held));
}

// Home's kept records: written and read back alike, with the separators
// in a title or path; refused when a place the first frame shows, or the
// position's, is missing, or the file is of another shape.
TEST(HomeStart, KeptRecordsAreReadBackAndFilesOfTheWrongShapeAreRefused) {
    const std::string digest(64, 'a');
    lib::HomeStart start;
    start.total = 12;
    start.position = 11;
    for (const std::size_t place : {0, 1, 2, 3, 4, 5, 6, 7, 9, 11}) {
        orvell_records::recents::Recent r;
        r.digest = digest;
        r.path = "/books/b" + std::to_string(place) + ".epub";
        r.title = place == 2 ? "A\ttab,\na line and a \\" : "T" + std::to_string(place);
        r.author = "W";
        r.modified = place == 9 ? -5 : 0;
        r.percent = static_cast<std::uint32_t>(place * 10);
        r.finished = place == 11;
        start.records.emplace_back(place, std::move(r));
    }
    const std::string text = lib::home_start_text(start);
    EXPECT_EQ(lib::parse_home_start(text), start);
    // What is kept: the first eight places, the position's, and every book
    // with a reading time.
    EXPECT_TRUE(lib::home_start_keeps(7, 11, 0));
    EXPECT_FALSE(lib::home_start_keeps(8, 11, 0));
    EXPECT_TRUE(lib::home_start_keeps(8, 11, 1700000000));
    EXPECT_TRUE(lib::home_start_keeps(11, 11, 0));
    EXPECT_EQ(lib::parse_home_start("home-start 1\n0\t0\n"), lib::HomeStart{});

    const std::string line = "\t0\t0\t0\t" + digest + "\t/b.epub\tT\tW\n";
    std::string seven_places = "home-start 1\n8\t0\n";
    for (int i = 0; i < 7; ++i) seven_places += std::to_string(i) + line;
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"no header", text.substr(text.find('\n') + 1)},
        {"another version", "home-start 2\n0\t0\n"},
        {"cut short", text.substr(0, text.size() - 1)},
        {"no count", "home-start 1\n"},
        {"a position past the count", "home-start 1\n1\t1\n0" + line},
        {"a place past the count", "home-start 1\n1\t0\n0" + line + "1" + line},
        {"places out of order", "home-start 1\n2\t0\n1" + line + "0" + line},
        {"a place the first frame shows missing", seven_places},
        {"the position's place missing", "home-start 1\n2\t1\n0" + line},
        {"a digest that is a path", "home-start 1\n1\t0\n0\t0\t0\t0\t../../etc/passwd\t/b.epub\tT\tW\n"},
        {"an empty path", "home-start 1\n1\t0\n0\t0\t0\t0\t" + digest + "\t\tT\tW\n"},
        {"a finished mark not 0 or 1", "home-start 1\n1\t0\n0\t0\t0\t2\t" + digest + "\t/b.epub\tT\tW\n"},
        {"a field missing", "home-start 1\n1\t0\n0\t0\t0\t0\t" + digest + "\t/b.epub\tT\n"},
        {"an unknown escape", "home-start 1\n1\t0\n0\t0\t0\t0\t" + digest + "\t/b\\q.epub\tT\tW\n"},
        // Home holds a place for every book counted, so a count past what
        // a card holds would take more memory than the device has.
        {"a count past the most books", "home-start 1\n" + std::to_string(lib::HomeStart::kMostBooks + 1) + "\t0\n" +
                                            [&] {
                                                std::string places;
                                                for (int i = 0; i < 8; ++i) places += std::to_string(i) + line;
                                                return places;
                                            }()},
    };
    for (const auto& c : cases) EXPECT_FALSE(lib::parse_home_start(c.text)) << c.what;
    // The most books are still kept.
    std::string most = "home-start 1\n" + std::to_string(lib::HomeStart::kMostBooks) + "\t0\n";
    for (int i = 0; i < 8; ++i) most += std::to_string(i) + line;
    EXPECT_TRUE(lib::parse_home_start(most));
}

// Home kept over 10,000 books that were each read (so each is kept) comes
// back whole, and its records hold a bounded multiple of the file's bytes.
TEST(HomeStart, TenThousandRecordsComeBackWhole) {
    lib::HomeStart start;
    start.total = 10000;
    start.position = 9999;
    for (std::size_t i = 0; i < start.total; ++i) {
        orvell_records::recents::Recent r;
        const std::string author = "Author " + std::to_string(i / 7);
        r.path = "/mnt/onboard/Books/" + author + "/A title of some length, number " + std::to_string(i) + ".epub";
        r.digest = orvell_records::store::digest_of(r.path);
        r.title = "A title of some length, number " + std::to_string(i);
        r.author = author;
        r.modified = 1700000000 + static_cast<std::int64_t>(i);
        r.percent = static_cast<std::uint32_t>(i % 101);
        r.finished = i % 5 == 0;
        ASSERT_TRUE(lib::home_start_keeps(i, start.position, r.modified));
        start.records.emplace_back(i, std::move(r));
    }
    const std::string text = lib::home_start_text(start);
    // The heap's blocks and the large ones mapped on their own (the
    // records' array).
    const auto in_use = [] {
        const auto m = mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    const std::size_t before = in_use();
    auto read = std::make_unique<std::optional<lib::HomeStart>>(lib::parse_home_start(text));
    const std::size_t held = in_use() - before;
    ASSERT_TRUE(*read);
    EXPECT_EQ(**read, start);
    // Each record's strings and fixed part, about twice the bytes of its
    // line, and the array's room to grow (5.2 MB for a file of 2.0 MB).
    EXPECT_LT(held, text.size() * 3) << held << " bytes held for a file of " << text.size();
    RecordProperty("home_start_bytes", std::to_string(text.size()));
    RecordProperty("records_heap_bytes", std::to_string(held));
}

TEST(ReadingState, FromTheHomeRecordThenTheReadingRecord) {
    orvell_testing::TempDir dir;
    const fs::path book = "/books/a.epub";
    orvell_records::recents::Recent home;
    home.path = book.string();
    home.modified = 1700000000;
    struct Case {
        bool has_home, finished, is_new;
        std::uint32_t percent;
        ReadingState want;
    };
    using K = ReadingState::Kind;
    for (const Case& c :
         {Case{false, false, false, 0, {K::Unread, 0}}, Case{true, true, false, 40, {K::Finished, 0}},
          Case{true, false, true, 0, {K::Unread, 0}}, Case{true, false, true, 5, {K::Reading, 5}},
          Case{true, false, false, 0, {K::Reading, 0}}, Case{true, false, false, 130, {K::Reading, 130}}}) {
        home.finished = c.finished;
        home.new_ = c.is_new;
        home.percent = c.percent;
        const auto [state, last] = lib::reading_state(c.has_home ? &home : nullptr, dir.path, book);
        EXPECT_EQ(state, c.want);
        EXPECT_EQ(last, c.has_home ? 1700000000u : 0u);
    }
    EXPECT_EQ(lib::state_text({K::Reading, 130}), "100% Read");

    // The reading record says finished: Finished, whatever Home says.
    dir.file(orvell_records::store::digest_of(book.native()) + ".read", "finished=yes\n");
    home.finished = false;
    home.percent = 20;
    EXPECT_EQ(lib::reading_state(&home, dir.path, book).first.kind, K::Finished);
    EXPECT_EQ(lib::reading_state(nullptr, dir.path, book).first.kind, K::Finished);
}

TEST(BooksOf, JoinsRecordsWithHomeRecords) {
    orvell_testing::TempDir dir;
    lib::ScanRecord r;
    r.path = "/books/Stem Name.epub";
    r.meta.title = "  ";
    r.meta.series = "S";
    r.size = 10;
    r.modified = 500;
    r.type = "EPUB";
    orvell_records::recents::Recent home;
    home.path = r.path;
    home.percent = 12;
    home.modified = 900;
    const auto books = lib::books_of(std::vector{r}, std::vector{home}, dir.path);
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books[0].title, "Stem Name");
    EXPECT_EQ(books[0].state, (ReadingState{ReadingState::Kind::Reading, 12}));
    EXPECT_EQ(books[0].last_read, 900u);
    EXPECT_EQ(books[0].added, 500u);
    EXPECT_EQ(books[0].series, "S");
}

// The library keeps its paths as text and orders them as path objects do,
// part by part: every pair here in both orders, against path::compare.
TEST(ComparePaths, OrdersAsPathObjectsDo) {
    const char* paths[] = {"/b/a/x.epub", "/b/a-x.epub", "/b/a/", "/b/a", "/b//a", "/b/a//x.epub", "/b/ab",
                           "/b/A",        "b/a",         "",      "/",    "//",    "/b/a/x.epub/", "/b/\xc3\xa9",
                           "/b/z",        "a",           "a/",    "a//b", "a/b",  "/b/a.epub",  "/b/a0",
                           "/b/a/a",      "/b/a/b.epub", "/b/./a", "/b/../a", "/b//a/x", "/b//a/y", "/b//ab", "/b/a/b/"};
    const auto sign = [](int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); };
    for (const char* a : paths) {
        for (const char* b : paths) {
            EXPECT_EQ(sign(lib::compare_paths(a, b)), sign(fs::path(a).compare(fs::path(b)))) << a << " | " << b;
            // Byte order with the separator first is path order for paths
            // as a walk spells them.
            const auto walked = [](std::string_view p) {
                return p.find("//") == std::string_view::npos && (p.size() <= 1 || !p.ends_with('/'));
            };
            const auto rooted = [](std::string_view p) { return p.starts_with('/'); };
            if (walked(a) && walked(b) && rooted(a) == rooted(b))
                EXPECT_EQ(lib::component_less(a, b), fs::path(a).compare(fs::path(b)) < 0) << a << " | " << b;
        }
    }
}

}  // namespace
