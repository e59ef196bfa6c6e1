#include "orvell_records/calibre_sent.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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
