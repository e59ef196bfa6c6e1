#include "book_list.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "peer.h"

namespace {

using namespace velmar_ravidura;
using namespace velmar_ravidura::library;
namespace fs = std::filesystem;
using orvell_testing::TempDir;

std::vector<BookEntry> all_of(BookList& list) {
    std::vector<BookEntry> out;
    EXPECT_TRUE(list.each([&](const BookEntry& b, std::size_t position) {
        EXPECT_EQ(position, out.size());
        out.push_back(b);
        return true;
    }));
    EXPECT_EQ(out.size(), list.size());
    return out;
}

std::vector<std::string> lpaths_of(const std::vector<BookEntry>& books) {
    std::vector<std::string> out;
    for (const auto& b : books) out.push_back(b.lpath);
    return out;
}

BookEntry book(std::string lpath, std::string title = "T") {
    BookEntry b;
    b.lpath = std::move(lpath);
    b.path = "/books/" + b.lpath;
    b.title = std::move(title);
    b.uuid = uuid_of(b.lpath);
    return b;
}

// The list in its database is the list a sort of the walk in memory made:
// by bytes, stable, so that two files of one lpath (a "\" in a name is a
// "/" to calibre) keep the walk's order, and each is found at its place.
TEST(BookList, TheCardsBooksComeInTheOrderOfAStableSortOfTheWalk) {
    TempDir dir;
    const fs::path books = dir / "books";
    for (const char* name : {"b.epub", "B.epub", "a.epub", "a/b.epub", "a\\b.epub", "a/a.epub", "\xc3\xa9.epub",
                             "z.epub", "a.epub.epub", "x/y/z.fb2", "x\\y/z.fb2"})
        orvell_testing::put(books / name, name);
    std::vector<std::pair<std::string, std::string>> walked;  // lpath, path
    ASSERT_TRUE(walk_books(books, SYSTEM_FOLDER, [&](WalkedFile f) {
        walked.emplace_back(*lpath_of(books, f.path), f.path.string());
        return true;
    }));
    std::stable_sort(walked.begin(), walked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    BookList list;
    ASSERT_TRUE(scan(books, dir / "index.tab", dir.path, list));
    const auto listed = all_of(list);
    ASSERT_EQ(listed.size(), walked.size());
    for (std::size_t i = 0; i < walked.size(); ++i) {
        EXPECT_EQ(listed[i].lpath, walked[i].first) << i;
        EXPECT_EQ(listed[i].path.string(), walked[i].second) << i;
        EXPECT_EQ(list.at(i).value().path, listed[i].path) << i;
        // By lpath, the first of its lpath.
        const auto first =
            std::find_if(walked.begin(), walked.end(), [&](const auto& w) { return w.first == walked[i].first; });
        EXPECT_EQ(list.find(walked[i].first).value().path.string(), first->second) << i;
    }
    EXPECT_FALSE(list.at(walked.size()));
    EXPECT_FALSE(list.find("a"));
    EXPECT_FALSE(list.find("missing.epub"));
}

// Books that arrive and go between two lists (a book received, removed or
// described) take and leave their places: calibre's priKey is the place of
// the list as it is now, and each field reads back as it was put.
TEST(BookList, BooksThatComeAndGoKeepTheOrderAndTheirFields) {
    TempDir dir;
    BookList list;
    ASSERT_TRUE(list.start(dir.path));
    for (const char* l : {"b.epub", "d.epub", "f.epub"}) list.append(book(l));
    list.finish();

    calibre_store::KeptBook kept;
    kept.size = 7;
    kept.uuid = "u-c";
    kept.last_modified = "2024-01-01T00:00:00+00:00";
    kept.read_sent = nullptr;
    kept.read_then = true;
    kept.date_sent = "2023-05-06T07:08:09+00:00";
    kept.date_then = 1'700'000'000;
    BookEntry c = book("c.epub", "Calibre's");
    c.author = "A & B";
    c.series = "S";
    c.series_index = 4'000'000'000u;
    c.size = UINT64_MAX;
    c.last_modified = 1;
    c.last_read = 2;
    c.is_read = true;
    c.kept = std::make_shared<const calibre_store::KeptBook>(kept);
    list.put(c);
    list.put(book("a.epub"));
    list.erase("d.epub");
    list.erase("d.epub");  // gone already: nothing else goes
    list.put(book("f.epub", "Renamed"));
    EXPECT_EQ(lpaths_of(all_of(list)), (std::vector<std::string>{"a.epub", "b.epub", "c.epub", "f.epub"}));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.at(3).value().title, "Renamed");
    EXPECT_EQ(list.at(0).value().lpath, "a.epub");
    const BookEntry back = list.at(2).value();
    EXPECT_EQ(back.lpath, c.lpath);
    EXPECT_EQ(back.path, c.path);
    EXPECT_EQ(back.title, c.title);
    EXPECT_EQ(back.author, c.author);
    EXPECT_EQ(back.series, c.series);
    EXPECT_EQ(back.series_index, c.series_index);
    EXPECT_EQ(back.size, c.size);
    EXPECT_EQ(back.last_modified, c.last_modified);
    EXPECT_EQ(back.last_read, c.last_read);
    EXPECT_EQ(back.uuid, c.uuid);
    EXPECT_EQ(back.is_read, c.is_read);
    ASSERT_TRUE(back.kept);
    EXPECT_EQ(*back.kept, kept);
    // What calibre is sent of it is what it was sent before.
    EXPECT_EQ(booklist_json(back, 2), booklist_json(c, 2));
    EXPECT_EQ(metadata_json(back), metadata_json(c));
    // Absent read and date values stay absent, and a book without calibre's
    // record has none.
    calibre_store::KeptBook bare;
    bare.uuid = "u-b";
    BookEntry b = book("b.epub");
    b.kept = std::make_shared<const calibre_store::KeptBook>(bare);
    list.put(b);
    EXPECT_EQ(*list.find("b.epub").value().kept, bare);
    EXPECT_FALSE(list.find("a.epub").value().kept);
    EXPECT_FALSE(list.find("a.epub").value().series_index);
    EXPECT_FALSE(list.find("a.epub").value().last_read);
}

// The database is the list's alone: one a stopped daemon left is replaced,
// it goes with the list, and a data folder that takes no file leaves the
// list to SQLite's temporary database.
TEST(BookList, ItsFileIsMadeAnewAndGoesWithTheList) {
    TempDir dir;
    const fs::path file = dir / std::string(BookList::FILE_NAME);
    orvell_testing::put(file, "left by a daemon that was stopped");
    {
        BookList list;
        ASSERT_TRUE(list.start(dir.path));
        EXPECT_TRUE(list.in_folder());
        list.append(book("a.epub"));
        list.finish();
        ASSERT_TRUE(list.start(dir.path));  // a second list starts empty
        EXPECT_TRUE(list.empty());
        list.append(book("b.epub"));
        list.finish();
        EXPECT_EQ(lpaths_of(all_of(list)), std::vector<std::string>{"b.epub"});
        EXPECT_FALSE(list.broken());
        EXPECT_TRUE(fs::exists(file));
    }
    EXPECT_FALSE(fs::exists(file));

    BookList elsewhere;
    ASSERT_TRUE(elsewhere.start(dir / "no such folder"));
    EXPECT_FALSE(elsewhere.in_folder());
    elsewhere.append(book("a.epub"));
    elsewhere.finish();
    EXPECT_EQ(elsewhere.find("a.epub").value().lpath, "a.epub");
    EXPECT_FALSE(fs::exists(dir / "no such folder"));
}

// A data folder the list does not fit in (a full card): the list is made
// again in SQLite's temporary database, whole, rather than offer calibre
// the books that fitted.
TEST(BookList, ADataFolderTooSmallForTheListLeavesItToATemporaryDatabase) {
    if (::geteuid() != 0) GTEST_SKIP() << "a small tmpfs needs root";
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no mount namespace of the test's own: " << std::strerror(errno);
    TempDir dir;
    const fs::path data = dir / "data";
    fs::create_directories(data);
    ASSERT_EQ(::mount("tmpfs", data.c_str(), "tmpfs", 0, "size=48k"), 0) << std::strerror(errno);
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{data};
    constexpr std::size_t kBooks = 600;  // some 200 KB of rows
    for (std::size_t i = 0; i < kBooks; ++i)
        orvell_testing::put(dir / "books" / ("Some Author/A Title of Some Length " + std::to_string(i) + ".epub"), "x");

    BookList list;
    std::vector<std::string> lines;
    lines = orvell_testing::said([&] { EXPECT_TRUE(scan(dir / "books", dir / "index.tab", data, list)); });
    EXPECT_FALSE(list.in_folder());
    EXPECT_FALSE(list.broken());
    EXPECT_EQ(list.size(), kBooks);
    EXPECT_EQ(all_of(list).size(), kBooks);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("velmar-calibred: cannot keep the book list in " +
                                     (data / std::string(BookList::FILE_NAME)).string() + ": "))
        << lines[0];
    EXPECT_EQ(lines[1], "velmar-calibred: the book list is made again in a temporary database");
    EXPECT_FALSE(fs::exists(data / std::string(BookList::FILE_NAME)));
}

// The index is read a piece at a time: a character cut by a piece's end is
// still whole, a fault anywhere names no book, and a line is read up to
// its bound and passed over past it.
TEST(BooksIndex, TheFileIsReadInPiecesWithinItsBounds) {
    TempDir dir;
    const fs::path index = dir / "index.tab";
    const auto records = [&] {
        std::vector<IndexRecord> out;
        auto read = read_index_file(index, [&](IndexRecord r) { out.push_back(std::move(r)); });
        return std::pair{read.has_value(), out};
    };
    const std::string record = "/b/x.epub\t\t\t\t\t\tT\xc3\xa9\tA\t\n";
    // Characters of two, three and four bytes, each with 0 to all of its
    // bytes in the first 64 KB piece the file is read in.
    constexpr std::size_t kPiece = 64 * 1024;
    for (const std::string character : {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9d\x84\x9e"}) {
        for (std::size_t in_first = 0; in_first <= character.size(); ++in_first) {
            // Comment lines up to where the character begins.
            const std::size_t at = kPiece - in_first;
            std::string filler;
            while (filler.size() + 1000 < at) filler += "#" + std::string(998, 'x') + "\n";
            filler += "#" + std::string(at - filler.size() - 1, 'x');
            orvell_testing::put(index, filler + character + "\n" + record);
            auto [ok, got] = records();
            EXPECT_TRUE(ok) << character.size() << " " << in_first;
            ASSERT_EQ(got.size(), 1u) << character.size() << " " << in_first;
            EXPECT_EQ(got[0].title, "T\xc3\xa9");
            // The same with only the character's first byte: no record at all.
            orvell_testing::put(index, filler + character.substr(0, 1) + "\n" + record);
            auto [broken_ok, none] = records();
            EXPECT_FALSE(broken_ok) << character.size() << " " << in_first;
            EXPECT_TRUE(none.empty()) << character.size() << " " << in_first;
        }
    }
    // A bad byte far past the records before it.
    orvell_testing::put(index, record + std::string(200 * 1024, '#') + "\xff\n");
    auto [bad_ok, bad] = records();
    EXPECT_FALSE(bad_ok);
    EXPECT_TRUE(bad.empty());

    // A line at its bound is read; one byte more and it is said and passed
    // over, and the line after it is read.
    const std::string start = "/b/long.epub\t\t\t\t\t\tL\tA\t";  // the series is the rest
    const auto line_of = [&](std::size_t bytes) { return start + std::string(bytes - start.size(), 's') + "\n"; };
    orvell_testing::put(index, line_of(MAX_INDEX_LINE_BYTES) + record);
    auto [ok, got] = records();
    EXPECT_TRUE(ok);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].series.size(), MAX_INDEX_LINE_BYTES - start.size());
    orvell_testing::put(index, line_of(MAX_INDEX_LINE_BYTES + 1) + record);
    std::pair<bool, std::vector<IndexRecord>> over;
    const auto lines = orvell_testing::said([&] { over = records(); });
    EXPECT_TRUE(over.first);
    ASSERT_EQ(over.second.size(), 1u);
    EXPECT_EQ(over.second[0].path, "/b/x.epub");
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-calibred: index.tab line 1 is longer than 65536 bytes, so that "
                                              "book is named from its file name"});
}

// A stop is seen between two books of the walk and of the list as it is
// sent: here while the list waits for calibre to read it.
TEST(BookList, AStopEndsTheWalkAndTheListBetweenTwoBooks) {
    velmar_ravidura::testing::Peer p;
    constexpr int kBooks = 3000;  // far more than a socket's buffer holds of the list
    for (int i = 0; i < kBooks; ++i) orvell_testing::put(p.config.books / ("b" + std::to_string(i) + ".epub"), "x");

    STOP_REQUESTED.store(true);
    int found = 0;
    EXPECT_FALSE(walk_books(p.config.books, SYSTEM_FOLDER, [&](WalkedFile) { return ++found, true; }));
    EXPECT_EQ(found, 0);
    const auto refused = answer_message(p.s(), {CalibreOpcode::GET_BOOK_COUNT, Json::object()});
    STOP_REQUESTED.store(false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, orvell_platform::ErrorKind::Interrupted);
    EXPECT_TRUE(p.answers().empty());

    std::atomic<bool> answered{false};
    std::string received;
    std::thread calibre([&, session = ::gettid()] {
        EXPECT_TRUE(orvell_testing::waits_in_call(session, SYS_poll)) << "the list never waited for calibre";
        STOP_REQUESTED.store(true);
        while (!answered.load()) received += p.drain(50);
    });
    const auto stopped = answer_message(p.s(), {CalibreOpcode::GET_BOOK_COUNT, Json::object()});
    answered.store(true);
    calibre.join();
    STOP_REQUESTED.store(false);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().kind, orvell_platform::ErrorKind::Interrupted);
    p.pending = received + p.drain();
    const auto sent = p.answers();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].arguments["count"], kBooks);
    EXPECT_LT(sent.size(), static_cast<std::size_t>(kBooks) + 1);
    EXPECT_EQ(sent.back().arguments["priKey"], sent.size() - 2);
}

}  // namespace
