// The metadata file of the books calibre sent: what it keeps and what it
// will not, a damaged file set aside with its good records kept, and the
// session's use of it (calibre's later metadata, a removed book, a book
// replaced by hand).
#include <gtest/gtest.h>

#include <limits>

#include "kept.h"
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

TEST(Kept, WhatCalibreSendsAndWhatIsNotKept) {
    auto k = kept::from_calibre(calibre_metadata("u-1", "Łódź nocą"));
    ASSERT_TRUE(k) << k.error();
    EXPECT_EQ(k->title, "Łódź nocą");
    EXPECT_EQ(k->authors, (std::vector<std::string>{"Zofia Ćwik", "Ann Other"}));
    EXPECT_EQ(k->series_index, 1.5);
    EXPECT_EQ(k->thumbnail, Json({120, 160, "/9j/4AAQ"}));
    k->lpath = "a.epub";
    k->size = 9;
    // A line of the file reads back as the record it was made from.
    const auto back = kept::parse(std::string(kept::HEADER) + "\n" + kept::to_line(*k) + "\n");
    ASSERT_EQ(back.books.size(), 1u);
    EXPECT_EQ(back.books[0], *k);
    EXPECT_TRUE(back.faults.empty());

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
    for (const Case& c : cases) EXPECT_EQ(kept::from_calibre(c.metadata).has_value(), c.kept) << c.name;
    // A cover beyond the bound is left out, the rest kept.
    auto big = calibre_metadata("u-2", "T");
    big["thumbnail"] = {1, 1, std::string(kept::MAX_THUMBNAIL_BYTES + 1, 'A')};
    auto without = kept::from_calibre(big);
    ASSERT_TRUE(without);
    EXPECT_TRUE(without->thumbnail.is_null());
    // So is one that is no base64: written out, quotes would double it.
    big["thumbnail"] = {1, 1, std::string(1000, '"')};
    EXPECT_TRUE(kept::from_calibre(big)->thumbnail.is_null());
}

TEST(Kept, ThumbnailsAreKeptUpToTheirBudget) {
    kept::KeptBooks books;
    const std::string cover(kept::MAX_THUMBNAIL_BYTES, 'A');
    std::size_t whole = 0;
    const std::size_t fit = kept::MAX_THUMBNAILS_BYTES / cover.size();
    for (std::size_t i = 0; i < fit + 3; ++i) {
        kept::KeptBook b;
        b.lpath = "b" + std::to_string(i) + ".epub";
        b.uuid = "u" + std::to_string(i);
        b.thumbnail = {1, 1, cover};
        whole += books.put(std::move(b)) ? 1 : 0;
    }
    EXPECT_EQ(whole, fit);
    // Kept again in its own place, a book's cover takes the room it had.
    kept::KeptBook again;
    again.lpath = "b0.epub";
    again.uuid = "u0";
    again.thumbnail = {1, 1, cover};
    EXPECT_TRUE(books.put(again));
    EXPECT_FALSE(books.find("b0.epub", 0)->thumbnail.is_null());
    EXPECT_TRUE(books.find("b" + std::to_string(fit + 1) + ".epub", 0)->thumbnail.is_null());
}

TEST(Kept, AFileWithFaultsIsSetAsideAndItsGoodRecordsStay) {
    Peer p;
    kept::KeptBook good;
    good.lpath = "a.epub";
    good.size = 3;
    good.uuid = "u-good";
    good.title = "Good";
    const fs::path file = p.config.books / std::string(kept::FILE_NAME);
    struct Case {
        const char* name;
        std::string text;
        std::size_t books;
    } cases[] = {
        {"a line that is not JSON", std::string(kept::HEADER) + "\n" + kept::to_line(good) + "\n{\"uu\n", 1},
        {"a line nested too deep",
         std::string(kept::HEADER) + "\n" + std::string(100000, '[') + "\n" + kept::to_line(good), 1},
        {"a record without its lpath",
         std::string(kept::HEADER) + "\n{\"uuid\":\"u\",\"size\":1}\n" + kept::to_line(good), 1},
        {"another format", "{\"format\":\"something else\"}\n" + kept::to_line(good) + "\n", 0},
        {"not UTF-8", std::string(kept::HEADER) + "\n\xff\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(p.config.books);
        orvell_testing::put(file, c.text);
        kept::KeptBooks books;
        const auto lines = orvell_testing::said([&] { books.load(p.config.books); });
        ASSERT_GE(lines.size(), 2u);
        EXPECT_TRUE(lines[0].starts_with("velmar-calibred: the calibre metadata in " + file.string() + " has faults"))
            << lines[0];
        // What the user may want back is where it was set aside, whole.
        EXPECT_EQ(orvell_testing::slurp(p.config.books / std::string(kept::ASIDE_NAME)), c.text);
        EXPECT_EQ(books.find("a.epub", 3) != nullptr, c.books == 1);
        if (c.books == 1) {
            EXPECT_EQ(orvell_testing::slurp(file), std::string(kept::HEADER) + "\n" + kept::to_line(good) + "\n");
        } else {
            EXPECT_FALSE(fs::exists(file));
        }
    }
}

// The session keeps what calibre sends, forgets a book calibre removes or
// one replaced by hand, and takes calibre's later metadata of a book on the
// card (its own change, or a book it matched without a uuid).
TEST(Kept, TheSessionKeepsWhatCalibreSendsOfBooksOnTheCard) {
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
    EXPECT_EQ(orvell_testing::slurp(p.config.books / std::string(kept::FILE_NAME)), std::string(kept::HEADER) + "\n");
}

}  // namespace

namespace {

// With a read column set, calibre sends its value with each book and
// expects the device to take it: reporting the reader's own unchanged state
// instead would overwrite calibre's column. The reader's own change wins.
TEST(Kept, CalibresReadColumnStandsUntilTheReaderChangesTheBook) {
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
