#include "orvell_records/calibre_sent.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "calibre_kept_file.h"
#include "orvell_testing/files.h"

namespace {

namespace fs = std::filesystem;
namespace cs = orvell_records::calibre_sent;
using Json = nlohmann::json;

constexpr const char* kFile = ".velmar-calibre-books.jsonl";
constexpr const char* kHeader = R"({"format":"velmar-ravidura calibre books","version":1})";

// A book's record as the calibre daemon writes it.
std::string record(const std::string& lpath, std::uint64_t size, const std::string& title,
                   const std::vector<std::string>& authors, Json series = nullptr, Json index = nullptr,
                   Json thumbnail = nullptr) {
    Json j = {{"author_sort", ""},
              {"authors", authors},
              {"languages", Json::array()},
              {"last_modified", "2026-12-01T10:00:00+00:00"},
              {"lpath", lpath},
              {"series", series},
              {"series_index", index},
              {"size", size},
              {"tags", Json::array()},
              {"thumbnail", thumbnail},
              {"title", title},
              {"uuid", "6f0b6a9e-0c4b-4f8e-9d55-" + std::to_string(size)}};
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The same looked up through a refreshed store (the session) and through
// one asked once (the reader).
template <class Check>
void both_ways(const fs::path& books, Check check) {
    for (const bool refreshed : {true, false}) {
        SCOPED_TRACE(refreshed ? "refreshed" : "asked once");
        auto store = cs::open(books);
        if (refreshed) store->refresh();
        check(*store);
    }
}

TEST(CalibreSent, WhatCalibreSentForTheFileItSent) {
    orvell_testing::TempDir d;
    const fs::path books = d / "books";
    // "/9j/" is how a JPEG's first bytes read in base64.
    const std::string jpeg = "\xFF\xD8\xFF\xE0 not much of a picture\xFF\xD9";
    const std::string b64 = "/9j/4CBub3QgbXVjaCBvZiBhIHBpY3R1cmX/2Q==";
    d.file(std::string("books/") + kFile,
           std::string(kHeader) + "\n" +
               record("Ana Ferro/The Ember Glacier 4.epub", 4096, "Renamed Harbour Chronicle",
                      {"Quentin Marlowe", "Ana Ferro"}, "Harbour Tales", 4.5, Json::array({60, 80, b64})) +
               "\n" + "not json at all\n" + std::string(20, '[') + std::string(20, ']') + "\n" +
               R"({"lpath":"no uuid.epub","size":1,"title":"x"})" + "\n" +
               record("Ana \"Q\" Ferro/Ém – ☃.epub", 77, "  Snow   Man ", {"Zoë"}) + "\n" +
               std::string(400 * 1024, 'x') + "\n" + record("late.epub", 5, "first", {}) + "\n" +
               record("late.epub", 5, "second", {}) + "\n");
    both_ways(books, [&](cs::Store& store) {
        const auto sent = store.find("Ana Ferro/The Ember Glacier 4.epub", 4096);
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->title, "Renamed Harbour Chronicle");
        EXPECT_EQ(sent->authors, (std::vector<std::string>{"Quentin Marlowe", "Ana Ferro"}));
        EXPECT_EQ(sent->series, "Harbour Tales");
        EXPECT_EQ(sent->series_index, 4.5);
        EXPECT_EQ(sent->cover, "");  // not asked for
        EXPECT_EQ(store.find("Ana Ferro/The Ember Glacier 4.epub", 4096, true)->cover, jpeg);
        // The file replaced by hand (another size) is another book.
        EXPECT_FALSE(store.find("Ana Ferro/The Ember Glacier 4.epub", 4095));
        EXPECT_FALSE(store.find("Ana Ferro/the ember glacier 4.epub", 4096));
        EXPECT_FALSE(store.find("no uuid.epub", 1));
        const auto quoted = store.find("Ana \"Q\" Ferro/Ém – ☃.epub", 77, true);
        ASSERT_TRUE(quoted);
        EXPECT_EQ(quoted->title, "Snow Man");
        EXPECT_EQ(quoted->cover, "");
        EXPECT_EQ(store.find("late.epub", 5)->title, "second");
    });
    EXPECT_EQ(cs::authors_text({"Quentin Marlowe", "Ana Ferro"}), "Quentin Marlowe & Ana Ferro");
    EXPECT_EQ(cs::whole_index(4.5), 4u);
    EXPECT_EQ(cs::whole_index(0.0), 0u);
    EXPECT_EQ(cs::whole_index(-1.0), std::nullopt);
    EXPECT_EQ(cs::whole_index(1e12), std::nullopt);
}

TEST(CalibreSent, ARefreshSeesWhatCalibreSentSince) {
    orvell_testing::TempDir d;
    const fs::path books = d / "books";
    const auto put = [&](const std::string& title) {
        orvell_testing::put(books / kFile, std::string(kHeader) + "\n" + record("a.epub", 10, title, {"A"}) + "\n");
    };
    auto store = cs::open(books);
    store->refresh();
    EXPECT_FALSE(store->find("a.epub", 10));  // nothing kept yet
    put("Before");
    store->refresh();
    EXPECT_EQ(store->find("a.epub", 10)->title, "Before");
    put("After the update");
    store->refresh();
    EXPECT_EQ(store->find("a.epub", 10)->title, "After the update");
    // Another program's file, or a later format: nothing of it is read.
    orvell_testing::put(books / kFile,
                        std::string(R"({"format":"other","version":2})") + "\n" + record("a.epub", 10, "x", {}) + "\n");
    store->refresh();
    EXPECT_FALSE(store->find("a.epub", 10));
    EXPECT_FALSE(cs::open(books)->find("a.epub", 10));
}

TEST(CalibreSent, ABookFindsTheStoreOfItsBooksFolder) {
    orvell_testing::TempDir d;
    d.file("books/Ana Ferro/Sent.epub", std::string(300, 's'));
    d.file("books/Ana Ferro/By hand.epub", std::string(200, 'h'));
    d.file("books/Replaced.epub", std::string(120, 'r'));
    d.file(std::string("books/") + kFile, std::string(kHeader) + "\n" +
                                              record("Ana Ferro/Sent.epub", 300, "Calibre's", {"Q"}) + "\n" +
                                              record("Replaced.epub", 100, "Old", {"Q"}) + "\n");
    const auto sent = cs::for_book(d / "books/Ana Ferro/./Sent.epub");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->title, "Calibre's");
    EXPECT_FALSE(cs::for_book(d / "books/Ana Ferro/By hand.epub"));
    EXPECT_FALSE(cs::for_book(d / "books/Replaced.epub"));
    EXPECT_FALSE(cs::for_book(d / "books/Gone.epub"));
    EXPECT_TRUE(cs::kept_in(d / "books"));
    EXPECT_FALSE(cs::kept_in(d / "books/Ana Ferro"));
}

}  // namespace

namespace {

// The daemon's database, as its store writes it.
TEST(CalibreSent, TheDaemonsDatabaseIsReadWithItsBounds) {
    orvell_testing::TempDir d;
    const fs::path books = d / "books";
    const std::string jpeg = "\xFF\xD8\xFF\xE0 not much of a picture\xFF\xD9";
    const std::string b64 = "/9j/4CBub3QgbXVjaCBvZiBhIHBpY3R1cmX/2Q==";
    const auto raw = [](const std::string& lpath, std::string record, std::optional<std::string> thumbnail = {}) {
        return calibre_kept::Row{lpath, 10, std::move(record), std::move(thumbnail)};
    };
    const std::string plain = record("x.epub", 10, "Plain", {"A"});
    // A record at the daemon's bound is read; one a byte over it is not.
    std::string at_bound = record("x.epub", 10, "", {"A"});
    at_bound.insert(at_bound.find(R"("title":"")") + 9, 64 * 1024 - at_bound.size(), 't');
    ASSERT_EQ(at_bound.size(), 64u * 1024);
    std::string over_bound = at_bound;
    over_bound.insert(over_bound.find(R"("title":"")") + 9, "t");
    const std::string big_thumbnail = Json::array({60, 80, std::string(256 * 1024 + 64, 'A')}).dump();
    calibre_kept::put(books, {{"Ana Ferro/The Ember Glacier 4.epub",
                               4096,
                               "Renamed Harbour Chronicle",
                               {"Quentin Marlowe", "Ana Ferro"},
                               "Harbour Tales",
                               4.5,
                               b64},
                              {"Ana \"Q\" Ferro/Ém – ☃.epub", 77, "  Snow   Man ", {"Zoë"}, "", {}, ""}});
    both_ways(books, [&](cs::Store& store) {
        const auto sent = store.find("Ana Ferro/The Ember Glacier 4.epub", 4096);
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->title, "Renamed Harbour Chronicle");
        EXPECT_EQ(sent->authors, (std::vector<std::string>{"Quentin Marlowe", "Ana Ferro"}));
        EXPECT_EQ(sent->series, "Harbour Tales");
        EXPECT_EQ(sent->series_index, 4.5);
        EXPECT_EQ(sent->cover, "");  // not asked for
        EXPECT_EQ(store.find("Ana Ferro/The Ember Glacier 4.epub", 4096, true)->cover, jpeg);
        EXPECT_FALSE(store.find("Ana Ferro/The Ember Glacier 4.epub", 4095));
        EXPECT_FALSE(store.find("Ana Ferro/the ember glacier 4.epub", 4096));
        // A name SQL would read as more than a name is only a name.
        EXPECT_FALSE(store.find("x' OR '1'='1", 4096));
        const auto quoted = store.find("Ana \"Q\" Ferro/Ém – ☃.epub", 77, true);
        ASSERT_TRUE(quoted);
        EXPECT_EQ(quoted->title, "Snow Man");
        EXPECT_EQ(quoted->cover, "");
    });

    struct Case {
        const char* what;
        calibre_kept::Row row;
        std::optional<std::string> title;  // none: nothing found
        std::string cover;
    };
    const std::vector<Case> cases = {
        {"a plain record", raw("x.epub", plain), "Plain", ""},
        {"not JSON", raw("x.epub", "not json at all"), std::nullopt, ""},
        {"not an object", raw("x.epub", "[1,2]"), std::nullopt, ""},
        {"nested too deep", raw("x.epub", std::string(20, '[') + std::string(20, ']')), std::nullopt, ""},
        {"at the record's bound", raw("x.epub", at_bound), std::string(64 * 1024 - plain.size() + 5, 't'), ""},
        {"over the record's bound", raw("x.epub", over_bound), std::nullopt, ""},
        {"a thumbnail", raw("x.epub", plain, Json::array({60, 80, b64}).dump()), "Plain", jpeg},
        {"a thumbnail over its bound", raw("x.epub", plain, big_thumbnail), "Plain", ""},
        {"a thumbnail that is none", raw("x.epub", plain, R"({"a":1})"), "Plain", ""},
        {"a book not landed yet", {"x.epub", 10, plain, {}, false}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calibre_kept::put_rows(books, {c.row});
        both_ways(books, [&](cs::Store& store) {
            const auto sent = store.find("x.epub", 10, true);
            ASSERT_EQ(sent.has_value(), c.title.has_value());
            if (!sent) return;
            EXPECT_EQ(sent->title.size(), c.title->size());
            EXPECT_TRUE(sent->cover == c.cover) << sent->cover.size() << " bytes of cover";
        });
    }
}

TEST(CalibreSent, TheDatabaseTakesThePlaceOfTheEarlierFile) {
    orvell_testing::TempDir d;
    const fs::path books = d / "books";
    // A card the daemon has not started on since: the earlier file is read.
    orvell_testing::put(books / kFile,
                        std::string(kHeader) + "\n" + record("a.epub", 10, "From the file", {"A"}) + "\n");
    auto store = cs::open(books);
    store->refresh();
    EXPECT_EQ(store->find("a.epub", 10)->title, "From the file");
    EXPECT_TRUE(cs::kept_in(books));
    // The daemon carried it over: the database is read, never the file.
    calibre_kept::put(books, {{"a.epub", 10, "From the database", {"A"}}});
    store->refresh();
    EXPECT_EQ(store->find("a.epub", 10)->title, "From the database");
    EXPECT_EQ(cs::open(books)->find("a.epub", 10)->title, "From the database");
    // What the daemon commits since is seen at the next refresh.
    calibre_kept::put(books, {{"a.epub", 10, "Updated", {"A"}}});
    store->refresh();
    EXPECT_EQ(store->find("a.epub", 10)->title, "Updated");
    fs::remove(books / kFile);
    EXPECT_TRUE(cs::kept_in(books));
    EXPECT_FALSE(fs::exists(books / "missing") || cs::kept_in(books / "missing"));
    // Another program's database, or a later version's: nothing of it is read.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(calibre_kept::database_in(books).c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 2", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    EXPECT_FALSE(cs::open(books)->find("a.epub", 10));
    // A file that is no database finds nothing, and is left as it was.
    orvell_testing::put(calibre_kept::database_in(books), "not a database");
    store->refresh();
    EXPECT_FALSE(store->find("a.epub", 10));
    EXPECT_FALSE(cs::open(books)->find("a.epub", 10));
    EXPECT_EQ(orvell_testing::slurp(calibre_kept::database_in(books)), "not a database");
    // The reader never makes the database.
    EXPECT_FALSE(cs::open(d / "empty")->find("a.epub", 10));
    EXPECT_FALSE(fs::exists(calibre_kept::database_in(d / "empty")));
}

// Everything in a folder as it lies: each name with its kind, a file's bytes.
std::vector<std::string> as_it_lies(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const auto kind = e.symlink_status().type();
        std::string line = fs::relative(e.path(), folder).string() + " " + std::to_string(static_cast<int>(kind));
        if (kind == fs::file_type::regular) line += " " + orvell_testing::slurp(e.path());
        if (kind == fs::file_type::symlink) line += " -> " + fs::read_symlink(e.path()).string();
        out.push_back(std::move(line));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// What a card may hold at the daemon's database's name that is not the
// daemon's database (each with the daemon's mark where it is one): the
// library and the reader find nothing in it, they return (a view of a query
// that never ends, a pipe, would hold them for ever), and they leave it as
// it lies. Where only the journal beside a sound database is no file, its
// books are found again once that is gone.
TEST(CalibreSent, WhatIsPlantedAtTheDatabasesNameFindsNothingAndIsLeftAsItLies) {
    for (const calibre_kept::Planted planted : calibre_kept::kAllPlanted) {
        SCOPED_TRACE(calibre_kept::planted_name(planted));
        orvell_testing::TempDir d;
        const fs::path books = d / "books";
        calibre_kept::plant(books, planted, {"a.epub", 10, "Planted"});
        orvell_testing::put(books / "a.epub", std::string(10, 'a'));
        const auto before = as_it_lies(books);
        both_ways(books, [&](cs::Store& store) { EXPECT_FALSE(store.find("a.epub", 10, true)); });
        EXPECT_FALSE(cs::for_book(books / "a.epub", true));
        EXPECT_EQ(as_it_lies(books), before);
        const fs::path journal = calibre_kept::database_in(books).string() + "-journal";
        if (fs::exists(fs::symlink_status(journal)) && fs::remove_all(journal) > 0) {
            both_ways(books, [&](cs::Store& store) {
                const auto sent = store.find("a.epub", 10);
                ASSERT_TRUE(sent);
                EXPECT_EQ(sent->title, "Planted");
            });
        }
    }
}

// What is put at the database's name, or its journal's, between the
// store's look at the file and SQLite's open (the one moment a swap on the
// card could change what SQLite reads or make it wait on a pipe for good)
// is never what it reads: the file looked at is the file read.
std::function<void(const fs::path&)> swap_in;
void swap_before_open(const fs::path& database) {
    if (swap_in) swap_in(database);
}

TEST(CalibreSent, WhatIsSwappedInBeforeTheOpenIsNeverRead) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& database, const fs::path& other)> swap;
        const char* title;  // what is found; none: nothing
    };
    const std::vector<Case> cases = {
        {"another database of the daemon's",
         [](const fs::path& database, const fs::path& other) {
             fs::rename(calibre_kept::database_in(other), database);
         },
         "Looked at"},
        {"a pipe",
         [](const fs::path& database, const fs::path& other) {
             ASSERT_EQ(::mkfifo((other / "pipe").c_str(), 0600), 0);
             fs::rename(other / "pipe", database);
         },
         "Looked at"},
        // The journal is opened only when it may hold a transaction to play
        // back: a pipe there is no journal, and the file is not read past it.
        {"a pipe at the journal's name",
         [](const fs::path& database, const fs::path&) {
             ASSERT_EQ(::mkfifo((database.string() + "-journal").c_str(), 0600), 0);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        orvell_testing::TempDir d;
        const fs::path books = d / "books", other = d / "other";
        calibre_kept::put(books, {{"a.epub", 10, "Looked at"}});
        calibre_kept::put(other, {{"a.epub", 10, "Swapped in"}});
        int swaps = 0;
        swap_in = [&](const fs::path& database) {
            ++swaps;
            c.swap(database, other);
        };
        cs::testing::set_before_open(&swap_before_open);
        auto store = cs::open(books);
        const auto sent = store->find("a.epub", 10);
        cs::testing::set_before_open(nullptr);
        swap_in = nullptr;
        EXPECT_EQ(swaps, 1);
        ASSERT_EQ(sent.has_value(), c.title != nullptr);
        if (sent) {
            EXPECT_EQ(sent->title, c.title);
        }
    }
}

}  // namespace
