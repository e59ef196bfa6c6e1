// The store of the metadata of the books calibre sent: what it keeps and
// what it will not, a record at its bound from both sides, the earlier
// version's file carried over (its faults counted, the file set aside), a
// damaged database set aside, a full card, and the session's use of it
// (calibre's later metadata, a removed book, a book replaced by hand).
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

#include "calibre_kept_file.h"
#include "calibre_store.h"
#include "orvell_records/calibre_sent.h"
#include "orvell_records/store.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "peer.h"

namespace {

using namespace velmar_ravidura;
namespace fs = std::filesystem;
using velmar_ravidura::testing::Peer;

Json calibre_metadata(const std::string& uuid, const std::string& title) {
    return {{"uuid", uuid},
            {"title", title},
            {"authors", {"Zofia Ćwik", 5, "Ann Other"}},  // a number in the list is no author
            {"author_sort", "Ćwik, Zofia"},
            {"series", "Noce"},
            {"series_index", 1.5},
            {"tags", {"Polish"}},
            {"languages", {"pol"}},
            {"last_modified", "2023-11-14T22:13:20+00:00"},
            {"thumbnail", {120, 160, "/9j/4AAQ"}},
            {"user_metadata", Json::object()},
            {"comments", "left out"}};
}

TEST(CalibreStore, WhatCalibreSendsAndWhatIsNotKept) {
    auto k = calibre_store::from_calibre(calibre_metadata("u-1", "Łódź nocą"));
    ASSERT_TRUE(k) << k.error().message;
    EXPECT_EQ(k->title, "Łódź nocą");
    EXPECT_EQ(k->authors, (std::vector<std::string>{"Zofia Ćwik", "Ann Other"}));
    EXPECT_EQ(k->series_index, 1.5);
    EXPECT_EQ(k->thumbnail, Json({120, 160, "/9j/4AAQ"}));
    k->lpath = "a.epub";
    k->size = 9;
    // A line of the earlier file reads back as the record it was made from.
    const auto back = calibre_store::record_of(calibre_store::to_line(*k));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, *k);

    struct Case {
        const char* name;
        Json metadata;
        bool kept;
    } cases[] = {
        {"no uuid", {{"title", "T"}}, false},
        {"a uuid that is no text", {{"uuid", 5}, {"title", "T"}}, false},
        {"not an object", Json::array({1, 2}), false},
        {"a title of 100 KiB", {{"uuid", "u"}, {"title", std::string(100 * 1024, 't')}}, false},
        {"tags of 70 KiB", {{"uuid", "u"}, {"tags", std::vector<std::string>(7000, std::string(10, 'g'))}}, false},
        {"only a uuid", {{"uuid", "u"}}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(calibre_store::from_calibre(c.metadata).has_value(), c.kept) << c.name;
    // A cover beyond the bound is left out, the rest kept.
    auto big = calibre_metadata("u-2", "T");
    big["thumbnail"] = {1, 1, std::string(calibre_store::MAX_THUMBNAIL_BYTES + 1, 'A')};
    auto without = calibre_store::from_calibre(big);
    ASSERT_TRUE(without);
    EXPECT_TRUE(without->thumbnail.is_null());
    // So is one that is no base64: written out, quotes would double it.
    big["thumbnail"] = {1, 1, std::string(1000, '"')};
    EXPECT_TRUE(calibre_store::from_calibre(big)->thumbnail.is_null());
}

// A book's record with a title that makes its row exactly `bytes` long.
calibre_store::KeptBook of_row_size(const std::string& lpath, std::size_t bytes) {
    calibre_store::KeptBook b;
    b.lpath = lpath;
    b.size = 3;
    b.uuid = "u-" + lpath;
    const std::size_t bare = calibre_store::record_text(b).size();
    b.title = std::string(bytes - bare, 't');
    return b;
}

// Every book keeps its cover, however many there are (they are on the
// card, not in memory): a record found by lpath comes without it, and the
// cover is read alone when calibre asks for it.
TEST(CalibreStore, EveryCoverIsKeptAndReadOnlyWhenAsked) {
    orvell_testing::TempDir dir;
    const std::string cover(calibre_store::MAX_THUMBNAIL_BYTES, 'A');
    {
        calibre_store::CalibreStore store;
        store.open(dir.path);
        ASSERT_TRUE(store.is_open()) << store.broken;
        for (int i = 0; i < 80; ++i) {  // 20 MiB of covers
            calibre_store::KeptBook b;
            b.lpath = "b" + std::to_string(i) + ".epub";
            b.size = 10;
            b.uuid = "u" + std::to_string(i);
            b.thumbnail = {1, 1, cover};
            ASSERT_TRUE(store.put(b));
        }
    }
    calibre_store::CalibreStore store;
    store.open(dir.path);
    for (int i : {0, 79}) {
        const std::string lpath = "b" + std::to_string(i) + ".epub";
        auto found = store.find(lpath, 10);
        ASSERT_TRUE(found) << lpath;
        EXPECT_EQ(found->uuid, "u" + std::to_string(i));
        EXPECT_TRUE(found->thumbnail.is_null());
        EXPECT_EQ(store.thumbnail(lpath, 10), Json({1, 1, cover}));
        // Another size is another file, which the record does not describe.
        EXPECT_EQ(store.find(lpath, 11), nullptr);
        EXPECT_TRUE(store.thumbnail(lpath, 11).is_null());
    }
}

// A row is written within the bound it is read with: one at the bound is
// kept and read back, one over it refused; one planted over it is skipped
// when read, and the rows beside it stay.
TEST(CalibreStore, ARecordIsReadWithTheBoundItIsWrittenWith) {
    orvell_testing::TempDir dir;
    calibre_store::CalibreStore store;
    store.open(dir.path);
    ASSERT_TRUE(store.is_open()) << store.broken;
    const auto at = of_row_size("at.epub", calibre_store::MAX_RECORD_BYTES);
    ASSERT_TRUE(store.put(at));
    auto found = store.find("at.epub", 3);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, at);
    const auto over = of_row_size("over.epub", calibre_store::MAX_RECORD_BYTES + 1);
    const auto refused = store.stage(over);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, orvell_platform::ErrorKind::InvalidInput);
    EXPECT_EQ(store.find("over.epub", 3), nullptr);
    store.close();

    // Another program wrote a row over the bound.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path / std::string(calibre_store::DATABASE_NAME)).c_str(), &db), SQLITE_OK);
    const std::string planted = calibre_store::record_text(over);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(
                  db, "INSERT INTO books(lpath, size, uuid, placed, record) VALUES('over.epub', 3, 'u', 1, ?1)", -1,
                  &st, nullptr),
              SQLITE_OK);
    sqlite3_bind_blob(st, 1, planted.data(), static_cast<int>(planted.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(db);
    store.open(dir.path);
    const auto lines = orvell_testing::said([&] { EXPECT_EQ(store.find("over.epub", 3), nullptr); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].find("\"over.epub\"") != std::string::npos && lines[0].ends_with("so it is not read"))
        << lines[0];
    EXPECT_TRUE(store.find("at.epub", 3));
}

// The earlier version's file is read once, line by line, into the store,
// and set aside whole under a name of its own (never deleted); a bad line
// is counted, not kept; a file of another format gives nothing.
TEST(CalibreStore, TheEarlierFileIsCarriedOverOnceAndSetAside) {
    calibre_store::KeptBook good;
    good.lpath = "a.epub";
    good.size = 3;
    good.uuid = "u-good";
    good.title = "Good";
    good.thumbnail = {120, 160, "/9j/4AAQ"};
    const std::string header = std::string(calibre_store::HEADER) + "\n";
    const std::string line = calibre_store::to_line(good);
    struct Case {
        const char* name;
        std::string text;
        std::size_t books;
        std::string said;  // what the line says after the count
        std::string_view aside;
    } cases[] = {
        {"a good file", header + line + "\n", 1, "", calibre_store::OLD_CARRIED_NAME},
        {"no line end at its end", header + line, 1, "", calibre_store::OLD_CARRIED_NAME},
        {"a line that is not JSON", header + line + "\n{\"uu\n", 1, " (1 line(s) not used: line 3 is not JSON",
         calibre_store::OLD_CARRIED_NAME},
        {"a line nested too deep", header + std::string(100000, '[') + "\n" + line, 1,
         " (1 line(s) not used: line 2 is not JSON", calibre_store::OLD_CARRIED_NAME},
        {"a line over the bound", header + std::string(calibre_store::MAX_LINE_BYTES + 1, 'x') + "\n" + line + "\n", 1,
         " (1 line(s) not used: line 2 is longer than a record may be)", calibre_store::OLD_CARRIED_NAME},
        {"a record without its lpath", header + "{\"uuid\":\"u\",\"size\":1}\n" + line, 1,
         " (1 line(s) not used: line 2 is not a book's record)", calibre_store::OLD_CARRIED_NAME},
        {"another format", "{\"format\":\"something else\"}\n" + line + "\n", 0,
         " (1 line(s) not used: line 1 does not name this format)", calibre_store::OLD_ASIDE_NAME},
        {"not UTF-8", header + "\xff\n", 0, " (1 line(s) not used: line 2 is not JSON", calibre_store::OLD_ASIDE_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orvell_testing::TempDir dir;
        const fs::path old = dir.path / std::string(calibre_store::OLD_FILE_NAME);
        orvell_testing::put(old, c.text);
        calibre_store::CalibreStore store;
        const auto lines = orvell_testing::said([&] { store.open(dir.path); });
        ASSERT_EQ(lines.size(), 2u);
        const std::string carried = "velmar-calibred: carried the metadata of " + std::to_string(c.books) +
                                    " book(s) over from " + old.string() + " into " +
                                    (dir.path / std::string(calibre_store::DATABASE_NAME)).string() + c.said;
        EXPECT_TRUE(lines[0].starts_with(carried)) << lines[0];
        // What the user may want back is where it was set aside, whole.
        EXPECT_FALSE(fs::exists(old));
        EXPECT_EQ(orvell_testing::slurp(dir.path / std::string(c.aside)), c.text);
        auto found = store.find("a.epub", 3);
        EXPECT_EQ(found != nullptr, c.books == 1);
        if (found) {
            auto without = good;
            without.thumbnail = nullptr;
            EXPECT_EQ(*found, without);
            EXPECT_EQ(store.thumbnail("a.epub", 3), good.thumbnail);
        }
        // Read once: a second open finds nothing to carry.
        store.close();
        EXPECT_TRUE(orvell_testing::said([&] { store.open(dir.path); }).empty());
    }
}

// A file of millions of short bad lines is read through with one line in
// hand and one sentence kept: the count is said, and the file set aside.
TEST(CalibreStore, AFileOfManyBadLinesIsCountedNotKept) {
    orvell_testing::TempDir dir;
    const fs::path old = dir.path / std::string(calibre_store::OLD_FILE_NAME);
    {
        const std::string text = std::string(calibre_store::HEADER) + "\n";
        std::FILE* f = std::fopen(old.c_str(), "w");
        ASSERT_TRUE(f);
        std::fwrite(text.data(), 1, text.size(), f);
        for (int i = 0; i < 2'000'000; ++i) std::fwrite("{\n", 1, 2, f);
        std::fclose(f);
    }
    calibre_store::CalibreStore store;
    const auto lines = orvell_testing::said([&] { store.open(dir.path); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" (2000000 line(s) not used: line 2 is not JSON"), std::string::npos) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(", and 1999999 more)")) << lines[0];
    EXPECT_TRUE(fs::exists(dir.path / std::string(calibre_store::OLD_ASIDE_NAME)));
    EXPECT_TRUE(store.is_open());
}

// A database SQLite cannot read (or another program's) is set aside under
// a name of its own, never written over, and a new one made.
TEST(CalibreStore, AnUnreadableDatabaseIsSetAsideAndANewOneMade) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"not a database", std::string(8192, 'x')},
        {"a damaged one", std::string("SQLite format 3") + std::string(1, '\0') + std::string(4096, '\x7f')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        orvell_testing::TempDir dir;
        const fs::path path = dir.path / std::string(calibre_store::DATABASE_NAME);
        orvell_testing::put(path, c.bytes);
        calibre_store::CalibreStore store;
        (void)orvell_testing::said([&] { store.open(dir.path); });
        ASSERT_TRUE(store.is_open()) << store.broken;
        EXPECT_EQ(orvell_testing::slurp(dir.path / std::string(calibre_store::DATABASE_ASIDE_NAME)), c.bytes);
        auto b = of_row_size("a.epub", 200);
        ASSERT_TRUE(store.put(b));
        EXPECT_TRUE(store.find("a.epub", 3));
    }
    // Another program's database, whole and readable, is not taken over.
    orvell_testing::TempDir dir;
    const fs::path path = dir.path / std::string(calibre_store::DATABASE_NAME);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, "CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES('mine')", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    const std::string theirs = orvell_testing::slurp(path);
    calibre_store::CalibreStore store;
    (void)orvell_testing::said([&] { store.open(dir.path); });
    ASSERT_TRUE(store.is_open());
    EXPECT_EQ(orvell_testing::slurp(dir.path / std::string(calibre_store::DATABASE_ASIDE_NAME)), theirs);
}

// What a card may hold at the store's name, or its journal's, that is not
// the daemon's database (each with the daemon's mark where it is one): a
// view of a query that never ends held the book list for ever, triggers
// that never end held the first book's record, and a folder, a pipe or a
// link refused every book. At the session's first look it is set aside,
// kept as it lies for whoever wants it, and said once; every book calibre
// sends is then taken with its record in a new database.
TEST(CalibreStore, WhatIsPlantedAtTheStoresNameIsSetAsideOnceAndTheBooksAreKept) {
    for (const calibre_kept::Planted planted : calibre_kept::kAllPlanted) {
        SCOPED_TRACE(calibre_kept::planted_name(planted));
        Peer p;
        calibre_kept::plant(p.config.books, planted, {"Old.epub", 3, "Planted"});
        const fs::path db = calibre_store::database_in(p.config.books);
        const std::string journal = db.string() + "-journal";
        const bool at_journal = fs::exists(fs::symlink_status(journal));
        const fs::path at = at_journal ? fs::path(journal) : db;
        const auto kind = fs::symlink_status(at).type();
        const fs::path aside =
            p.config.books / std::string(at_journal ? calibre_store::JOURNAL_ASIDE_NAME : calibre_store::DATABASE_ASIDE_NAME);
        std::vector<std::string> lines;
        for (const std::string lpath : {"First.epub", "Second.epub"}) {
            const std::string bytes(100, 'b');
            p.s().receive = bytes;
            const auto said = orvell_testing::said([&] {
                EXPECT_TRUE(answer_message(p.s(), {CalibreOpcode::SEND_BOOK,
                                                   {{"lpath", lpath},
                                                    {"length", bytes.size()},
                                                    {"metadata", calibre_metadata("u-" + lpath, lpath)}}}));
            });
            lines.insert(lines.end(), said.begin(), said.end());
            const auto answers = p.answers();
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_EQ(answers[0].opcode, CalibreOpcode::OK) << answers[0].arguments.dump();
            EXPECT_EQ(orvell_testing::slurp(p.config.books / lpath), bytes);
            const auto kept = p.s().store.find(lpath, bytes.size());
            ASSERT_TRUE(kept);
            EXPECT_EQ(kept->uuid, "u-" + lpath);
        }
        // Set aside as it lies, and said once.
        EXPECT_EQ(fs::symlink_status(aside).type(), kind);
        const std::string said_aside = at.string() + " is ";
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.find(said_aside) != std::string::npos; }),
                  1)
            << ::testing::PrintToString(lines);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.find(" was set aside as ") != std::string::npos; }),
                  1)
            << ::testing::PrintToString(lines);
        EXPECT_EQ(fs::symlink_status(db).type(), fs::file_type::regular);
        // The screens read the new database.
        EXPECT_EQ(orvell_records::calibre_sent::open(p.config.books)->find("Second.epub", 100)->title, "Second.epub");
    }
}

// Every row of the store's table, staged ones too: "lpath size placed".
std::vector<std::string> rows_of(const fs::path& db_path) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT lpath, size, placed FROM books ORDER BY id", -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                rows.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + " " +
                               std::to_string(sqlite3_column_int64(st, 1)) + " " +
                               std::to_string(sqlite3_column_int(st, 2)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

// A kill between a book's rename and its record's taking the lpath: the
// next look at the card gives the book the record written for it before
// calibre was told to send it; a record whose book never landed goes.
TEST(CalibreStore, ABookThatLandedJustBeforeAKillKeepsItsRecord) {
    Peer p;
    {
        calibre_store::CalibreStore store;
        store.open(p.config.books);
        auto landed = of_row_size("Landed.epub", 300);
        ASSERT_TRUE(store.stage(landed));
        auto lost = of_row_size("Lost.epub", 300);
        ASSERT_TRUE(store.stage(lost));
        // An earlier record of the lpath, of the file the landed one replaced.
        auto before = of_row_size("Landed.epub", 300);
        before.size = 99;
        before.uuid = "u-before";
        ASSERT_TRUE(store.put(before));
    }
    orvell_testing::put(p.config.books / "Landed.epub", "abc");
    const auto landed = library::offered(p.s()).at(0);
    ASSERT_EQ(p.s().books.size(), 1u);
    ASSERT_TRUE(landed);
    EXPECT_EQ(landed->uuid, "u-Landed.epub");
    ASSERT_TRUE(landed->kept);
    EXPECT_EQ(rows_of(calibre_store::database_in(p.config.books)), std::vector<std::string>{"Landed.epub 3 1"});
}

// A small file system of the test's own, in a mount namespace of this
// thread's (so nothing of it is seen outside); the reason when it cannot
// be made.
std::string small_card(const fs::path& at, const char* size) {
    static const std::string unshared = [] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("no mount namespace of the test's own: ") + std::strerror(errno);
        return std::string();
    }();
    if (!unshared.empty()) return unshared;
    fs::create_directories(at);
    const std::string options = std::string("size=") + size;
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return {};
}

// A full card: the record that does not fit fails whole (SQLite's full
// answer, with ENOSPC), and the records before it read on.
TEST(CalibreStore, AFullCardFailsTheRecordWholeAndKeepsTheOthers) {
    orvell_testing::TempDir dir;
    if (const std::string why = small_card(dir / "card", "512k"); !why.empty()) GTEST_SKIP() << why;
    calibre_store::CalibreStore store;
    store.open(dir / "card");
    ASSERT_TRUE(store.is_open()) << store.broken;
    ASSERT_TRUE(store.put(of_row_size("first.epub", 1000)));
    // Every block of the card taken.
    {
        std::FILE* f = std::fopen((dir / "card/filler.bin").c_str(), "w");
        ASSERT_TRUE(f);
        const std::string block(4096, 'f');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
        }
        std::fclose(f);
    }
    auto big = of_row_size("second.epub", 60'000);
    const auto lines = orvell_testing::said([&] {
        const auto staged = store.stage(big);
        ASSERT_FALSE(staged);
        EXPECT_EQ(staged.error().os_code, ENOSPC) << staged.error().message;
    });
    EXPECT_FALSE(lines.empty());
    EXPECT_EQ(store.find("second.epub", 3), nullptr);
    EXPECT_TRUE(store.find("first.epub", 3));
    fs::remove(dir / "card/filler.bin");
    EXPECT_TRUE(store.put(big));
    EXPECT_TRUE(store.find("second.epub", 3));
    store.close();
    ::umount2((dir / "card").c_str(), MNT_DETACH);
}

// A card the book fits on but its record does not: calibre is refused the
// book in a sentence, before it sends it, and nothing of it stays (no
// file, no temporary, no record). Room made, the same book is taken whole.
TEST(CalibreStore, ABookWhoseRecordTheCardCannotTakeIsRefused) {
    Peer p;
    if (const std::string why = small_card(p.config.books, "1m"); !why.empty()) GTEST_SKIP() << why;
    library::refresh(p.s());
    ASSERT_TRUE(p.s().store.is_open()) << p.s().store.broken;
    const auto free_now = [&] { return measure_space(p.config.books).free; };
    Json metadata = calibre_metadata("u-full", "Pełna karta");
    metadata["thumbnail"] = {1, 1, std::string(calibre_store::MAX_THUMBNAIL_BYTES, 'A')};
    const std::string bytes(1000, 'b');
    // Room for the book and the margin, not for its record.
    orvell_testing::put(p.config.books / "filler.bin",
                        std::string(free_now() - library::ROOM_MARGIN_BYTES - bytes.size() - 8192, 'f'));
    const auto sent = [&] {
        p.s().receive = bytes;
        return orvell_testing::said([&] {
            EXPECT_TRUE(
                answer_message(p.s(), {CalibreOpcode::SEND_BOOK,
                                       {{"lpath", "Full.epub"}, {"length", bytes.size()}, {"metadata", metadata}}}));
        });
    };
    auto lines = sent();
    auto answers = p.answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].opcode, CalibreOpcode::ERROR);
    EXPECT_EQ(answers[0].arguments["message"], "There is no room on this device for Full.epub.");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("velmar-calibred: there is no room for \"Full.epub\" (1000 bytes, ")) << lines[0];
    // Nothing of the refused book stays: no file, no temporary, no record
    // (staged or placed).
    const auto nothing_of_it = [&] {
        EXPECT_FALSE(fs::exists(p.config.books / "Full.epub"));
        for (const auto& e : fs::directory_iterator(p.config.books))
            EXPECT_FALSE(library::is_temporary_name(e.path().filename().string())) << e.path();
        EXPECT_EQ(p.s().store.find("Full.epub", bytes.size()), nullptr);
        EXPECT_EQ(rows_of(calibre_store::database_in(p.config.books)), std::vector<std::string>{});
    };
    nothing_of_it();

    // Room made: the same book is taken with its record.
    fs::remove(p.config.books / "filler.bin");
    lines = sent();
    answers = p.answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].opcode, CalibreOpcode::OK);
    EXPECT_EQ(orvell_testing::slurp(p.config.books / "Full.epub"), bytes);
    auto found = p.s().store.find("Full.epub", bytes.size());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->uuid, "u-full");
    for (const auto& e : fs::directory_iterator(p.config.books))
        EXPECT_FALSE(library::is_temporary_name(e.path().filename().string())) << e.path();
    p.s().store.close();
    ::umount2(p.config.books.c_str(), MNT_DETACH);
}

// The card fills while the book arrives (another program took the room),
// so the record cannot take the lpath's place once the book is in: the
// book is removed again and the connection ends, so calibre knows it did
// not arrive; no book is left without its record, nor a stray file.
TEST(CalibreStore, ABookWhoseRecordCannotBePlacedIsRemovedAgain) {
    Peer p;
    if (const std::string why = small_card(p.config.books, "1m"); !why.empty()) GTEST_SKIP() << why;
    library::refresh(p.s());
    ASSERT_TRUE(p.s().store.is_open()) << p.s().store.broken;
    p.s().connection.set_limits({std::chrono::seconds(60), std::chrono::seconds(60)});
    const std::string bytes(10, 'b');
    // Once the daemon said OK, everything but one page is taken: the book's
    // bytes fit, SQLite's journal does not.
    std::thread calibre([&] {
        std::string got;
        char c;
        while (got.find("[0,{}]") == std::string::npos && ::read(p.calibre.get(), &c, 1) == 1) got += c;
        std::FILE* f = std::fopen((p.config.books / "late.bin").c_str(), "w");
        if (f) {
            const std::string block(4096, 'f');
            while (measure_space(p.config.books).free > 4096 &&
                   std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
            }
            std::fclose(f);
        }
        p.send_raw(bytes);
    });
    orvell_platform::Status r;
    const auto lines = orvell_testing::said([&] {
        r = answer_message(
            p.s(),
            {CalibreOpcode::SEND_BOOK,
             {{"lpath", "Late.epub"}, {"length", bytes.size()}, {"metadata", calibre_metadata("u-late", "Późno")}}});
    });
    calibre.join();
    EXPECT_FALSE(r) << "the connection ends";
    EXPECT_FALSE(fs::exists(p.config.books / "Late.epub"));
    for (const auto& e : fs::directory_iterator(p.config.books))
        EXPECT_FALSE(library::is_temporary_name(e.path().filename().string())) << e.path();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "velmar-calibred: the metadata of \"Late.epub\" could not be kept, so the book was removed "
                        "again"),
              lines.end());
    EXPECT_EQ(p.s().store.find("Late.epub", bytes.size()), nullptr);
    EXPECT_TRUE(p.s().books.empty());
    p.s().store.close();
    ::umount2(p.config.books.c_str(), MNT_DETACH);
}

// The session keeps what calibre sends, forgets a book calibre removes or
// one replaced by hand, and takes calibre's later metadata of a book on the
// card (its own change, or a book it matched without a uuid).
TEST(CalibreStore, TheSessionKeepsWhatCalibreSendsOfBooksOnTheCard) {
    Peer p;
    orvell_testing::put(p.config.books / "Hand/Copied - Some One.epub", "by hand");
    const auto send = [&](const std::string& lpath, const Json& metadata, const std::string& bytes) {
        p.s().receive = bytes;
        EXPECT_TRUE(answer_message(p.s(), {CalibreOpcode::SEND_BOOK,
                                           {{"lpath", lpath},
                                            {"length", bytes.size()},
                                            {"thisBook", 0},
                                            {"totalBooks", 1},
                                            {"metadata", metadata}}}));
        return p.answers();
    };
    send("Lodz.epub", calibre_metadata("u-1", "Łódź nocą"), "book one");
    const auto list = [&] {
        EXPECT_TRUE(answer_message(p.s(), {CalibreOpcode::GET_BOOK_COUNT, Json::object()}));
        std::map<std::string, Json> out;
        for (auto& a : p.answers())
            if (a.arguments.contains("lpath")) out[a.arguments["lpath"]] = a.arguments;
        return out;
    };
    auto books = list();
    EXPECT_EQ(books["Lodz.epub"]["uuid"], "u-1");
    EXPECT_EQ(books["Lodz.epub"]["last_modified"], "2023-11-14T22:13:20+00:00");
    EXPECT_EQ(books["Hand/Copied - Some One.epub"]["uuid"], library::uuid_of("Hand/Copied - Some One.epub"));

    // calibre matched the hand-copied book by its title and sends its
    // metadata; and changes the title of the other.
    EXPECT_TRUE(answer_message(p.s(), {CalibreOpcode::SEND_BOOKLISTS, {{"count", 2}}}));
    Json hand = calibre_metadata("u-hand", "Copied");
    hand["lpath"] = "Hand/Copied - Some One.epub";
    Json changed = calibre_metadata("u-1", "Łódź nocą, wydanie drugie");
    changed["lpath"] = "Lodz.epub";
    changed["last_modified"] = "2024-01-01T00:00:00+00:00";
    Json elsewhere = calibre_metadata("u-x", "Nowhere");
    elsewhere["lpath"] = "Not/Here.epub";
    const auto lines = orvell_testing::said([&] {
        for (const auto& [i, data] : {std::pair{0, hand}, {1, elsewhere}, {2, changed}})
            EXPECT_TRUE(answer_message(
                p.s(), {CalibreOpcode::SEND_BOOK_METADATA, {{"index", i}, {"count", 3}, {"data", data}}}));
    });
    // Numbers from a peer, at their ends, end a batch and wrap nothing.
    for (auto [index, count] : {std::pair{std::numeric_limits<std::int64_t>::max(), std::int64_t{2}},
                                {std::int64_t{0}, std::numeric_limits<std::int64_t>::min()},
                                {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}})
        EXPECT_TRUE(answer_message(p.s(), {CalibreOpcode::SEND_BOOK_METADATA, {{"index", index}, {"count", count}}}));
    EXPECT_TRUE(p.answers().empty()) << "calibre waits for no answer";
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-calibred: calibre sent the metadata of \"Not/Here.epub\", which "
                                              "is not a book this device offered"});
    books = list();
    EXPECT_EQ(books["Hand/Copied - Some One.epub"]["uuid"], "u-hand");
    EXPECT_EQ(books["Lodz.epub"]["last_modified"], "2024-01-01T00:00:00+00:00");
    EXPECT_TRUE(answer_message(p.s(), {CalibreOpcode::NOOP, {{"priKey", 1}}}));
    auto full = p.answers();
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(full[0].arguments["title"], "Łódź nocą, wydanie drugie");
    EXPECT_EQ(full[0].arguments["series_index"], 1.5);

    // Kept across connections: a new session reads the file.
    {
        Peer q;
        q.config.books = p.config.books;
        q.config.data = p.config.data;
        EXPECT_TRUE(answer_message(q.s(), {CalibreOpcode::GET_BOOK_COUNT, Json::object()}));
        std::map<std::string, std::string> uuids;
        for (auto& a : q.answers())
            if (a.arguments.contains("lpath")) uuids[a.arguments["lpath"]] = a.arguments["uuid"];
        EXPECT_EQ(uuids["Lodz.epub"], "u-1");
        EXPECT_EQ(uuids["Hand/Copied - Some One.epub"], "u-hand");
    }

    // Replaced by hand (another size): the record describes another file.
    orvell_testing::put(p.config.books / "Hand/Copied - Some One.epub", "another file by hand");
    books = list();
    EXPECT_EQ(books["Hand/Copied - Some One.epub"]["uuid"], library::uuid_of("Hand/Copied - Some One.epub"));
    // Removed by calibre: its record goes with it.
    EXPECT_TRUE(answer_message(p.s(), {CalibreOpcode::DELETE_BOOK, {{"lpaths", {"Lodz.epub"}}}}));
    const auto removed = p.answers();
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[1].arguments["uuid"], "u-1");
    EXPECT_EQ(p.s().store.find("Lodz.epub", 8), nullptr);
}

}  // namespace

namespace {

// With a read column set, calibre sends its value with each book and
// expects the device to take it: reporting the reader's own unchanged state
// instead would overwrite calibre's column. The reader's own change wins.
TEST(CalibreStore, CalibresReadColumnStandsUntilTheReaderChangesTheBook) {
    Peer p(DaemonSettings{"", "#read", "#read_date"});
    const auto send = [&](const std::string& lpath, const std::string& uuid, Json read, Json date) {
        Json m = calibre_metadata(uuid, "T");
        m["user_metadata"] = {{"#read", {{"datatype", "bool"}, {"#value#", read}}},
                              {"#read_date", {{"datatype", "datetime"}, {"#value#", date}}}};
        p.s().receive = "bytes";
        EXPECT_TRUE(
            answer_message(p.s(), {CalibreOpcode::SEND_BOOK, {{"lpath", lpath}, {"length", 5}, {"metadata", m}}}));
        (void)p.answers();
    };
    send("read-in-calibre.epub", "u-1", true, "2026-05-01T10:00:00+00:00");
    send("unread.epub", "u-2", false, nullptr);
    const auto reported = [&] {
        EXPECT_TRUE(answer_message(p.s(), {CalibreOpcode::GET_BOOK_COUNT, Json::object()}));
        std::map<std::string, std::pair<Json, Json>> out;
        for (auto& a : p.answers())
            if (a.arguments.contains("lpath"))
                out[a.arguments["lpath"]] = {a.arguments["_is_read_"], a.arguments["_last_read_date_"]};
        return out;
    };
    auto r = reported();
    EXPECT_EQ(r["read-in-calibre.epub"].first, true);
    EXPECT_EQ(r["read-in-calibre.epub"].second, "2026-05-01T10:00:00+00:00");
    EXPECT_EQ(r["unread.epub"].first, false);
    EXPECT_EQ(r["unread.epub"].second, nullptr);

    // The reader finishes the unread one: its own state goes to calibre.
    orvell_records::speed::Speed s;
    s.pages = 3;
    s.finished = true;
    std::filesystem::create_directories(p.config.data);
    orvell_records::store::save_speed_in(p.config.data, (p.config.books / "unread.epub").string(), s);
    r = reported();
    EXPECT_EQ(r["unread.epub"].first, true);
    EXPECT_EQ(r["read-in-calibre.epub"].first, true);
}

}  // namespace

namespace {

// The tables and marks of a database, as SQLite keeps their definitions.
std::vector<std::string> schema_of(const fs::path& db_path) {
    sqlite3* db = nullptr;
    std::vector<std::string> out;
    if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT type || ' ' || name || ': ' || coalesce(sql, '') FROM sqlite_schema"
                       " UNION ALL SELECT 'application_id ' || application_id FROM pragma_application_id"
                       " UNION ALL SELECT 'user_version ' || user_version FROM pragma_user_version ORDER BY 1",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

}  // namespace

// The library and the reader read the daemon's database through their own
// reader, and their tests write it through their own helper: both must
// agree with the store, so that a change of its tables breaks here first.
TEST(CalibreStore, TheScreensReadWhatTheStoreKeeps) {
    namespace cs = orvell_records::calibre_sent;
    orvell_testing::TempDir dir;
    const fs::path by_store = dir / "store", by_helper = dir / "helper";
    fs::create_directories(by_store);
    // The largest cover the store keeps, and a record near its bound.
    const std::string cover(calibre_store::MAX_THUMBNAIL_BYTES, 'A');
    std::string long_title(calibre_store::MAX_RECORD_BYTES - 1024, 't');
    {
        calibre_store::CalibreStore store;
        store.open(by_store);
        ASSERT_TRUE(store.is_open()) << store.broken;
        auto book = calibre_store::from_calibre(calibre_metadata("u-1", "Łódź nocą"));
        ASSERT_TRUE(book) << book.error().message;
        book->lpath = "Zofia Ćwik/Łódź nocą.epub";
        book->size = 100000;
        book->thumbnail = {120, 160, cover};
        ASSERT_TRUE(store.put(*book));
        auto longest = calibre_store::from_calibre(calibre_metadata("u-2", long_title));
        ASSERT_TRUE(longest) << longest.error().message;
        longest->lpath = "long.epub";
        longest->size = 7;
        longest->thumbnail = nullptr;
        ASSERT_TRUE(store.put(*longest));
        // A book about to arrive is not on the card yet.
        auto staged = *longest;
        staged.lpath = "arriving.epub";
        ASSERT_TRUE(store.stage(staged));
    }
    for (const bool refreshed : {true, false}) {
        auto screens = cs::open(by_store);
        if (refreshed) screens->refresh();
        const auto sent = screens->find("Zofia Ćwik/Łódź nocą.epub", 100000, true);
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->title, "Łódź nocą");
        EXPECT_EQ(sent->authors, (std::vector<std::string>{"Zofia Ćwik", "Ann Other"}));
        EXPECT_EQ(sent->series, "Noce");
        EXPECT_EQ(sent->series_index, 1.5);
        EXPECT_EQ(sent->cover.size(), cover.size() / 4 * 3);
        EXPECT_EQ(screens->find("long.epub", 7)->title, long_title);
        EXPECT_FALSE(screens->find("arriving.epub", 7));
    }

    calibre_kept::put(by_helper,
                      {{"Zofia Ćwik/Łódź nocą.epub", 100000, "Łódź nocą", {"Zofia Ćwik"}, "Noce", 1.5, "/9j/4AAQ"}});
    const auto tables = schema_of(calibre_store::database_in(by_store));
    ASSERT_GE(tables.size(), 5u);  // the table, its indexes, the two marks
    EXPECT_EQ(schema_of(calibre_kept::database_in(by_helper)), tables);
    calibre_store::CalibreStore store;
    store.open(by_helper);
    ASSERT_TRUE(store.is_open()) << store.broken;
    EXPECT_FALSE(fs::exists(by_helper / std::string(calibre_store::DATABASE_ASIDE_NAME)));
    const auto found = store.find("Zofia Ćwik/Łódź nocą.epub", 100000);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, "Łódź nocą");
    EXPECT_EQ(found->authors, (std::vector<std::string>{"Zofia Ćwik"}));
    EXPECT_EQ(found->series, "Noce");
    EXPECT_EQ(found->series_index, 1.5);
    EXPECT_EQ(store.thumbnail("Zofia Ćwik/Łódź nocą.epub", 100000), Json({60, 80, "/9j/4AAQ"}));
}
