// For tests: what the calibre daemon keeps in a books folder for the books
// it was sent, written as the daemon writes it, so that the screens' tests
// can put calibre's metadata beside a book as a calibre connection leaves it.
// The daemon's database is written with its tables and marks; the daemon's
// own tests check that its store reads what this writes and the other way.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvell_testing/files.h"

namespace calibre_kept {

struct Record {
    std::string lpath;   // relative to the books folder
    std::uint64_t size;  // of the file calibre sent
    std::string title = {};
    std::vector<std::string> authors = {};
    std::string series = {};  // empty: none
    std::optional<double> series_index = std::nullopt;
    std::string thumbnail_base64 = {};  // empty: none
};

inline std::string uuid_of(const Record& r) {
    return "6f0b6a9e-0c4b-4f8e-9d55-" + std::to_string(std::hash<std::string>{}(r.lpath) % 1000000000000);
}

// The record as the daemon keeps it in its row: without the thumbnail.
inline std::string record_of(const Record& r) {
    using Json = nlohmann::json;
    Json j = {{"author_sort", ""},
              {"authors", r.authors},
              {"languages", Json::array()},
              {"last_modified", "2026-12-01T10:00:00+00:00"},
              {"lpath", r.lpath},
              {"series", r.series.empty() ? Json() : Json(r.series)},
              {"series_index", r.series_index ? Json(*r.series_index) : Json()},
              {"size", r.size},
              {"tags", Json::array()},
              {"thumbnail", Json()},
              {"title", r.title},
              {"uuid", uuid_of(r)}};
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A row of the daemon's table as it lies, for a test of what is not a
// record the daemon would write.
struct Row {
    std::string lpath;
    std::uint64_t size;
    std::string record;
    std::optional<std::string> thumbnail;  // calibre's [width, height, base64] as JSON
    bool placed = true;                    // false: staged, its book not landed yet
    std::string uuid = "6f0b6a9e-0c4b-4f8e-9d55-000000000000";
};

inline std::string thumbnail_of(const Record& r) { return nlohmann::json::array({60, 80, r.thumbnail_base64}).dump(); }

inline std::filesystem::path database_in(const std::filesystem::path& books) {
    return books / ".velmar-calibre-books.sqlite";
}

// Replaces the rows of the books folder's database with these (making it
// when there is none), in one transaction, as the daemon writes in place.
inline void put_rows(const std::filesystem::path& books, const std::vector<Row>& rows) {
    std::filesystem::create_directories(books);
    sqlite3* db = nullptr;
    const auto check = [&](int rc) {
        if (rc != SQLITE_OK && rc != SQLITE_DONE) {
            const std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            sqlite3_close_v2(db);
            throw std::runtime_error("calibre_kept: " + why);
        }
    };
    check(sqlite3_open_v2(database_in(books).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
    check(sqlite3_exec(db,
                       "PRAGMA journal_mode = DELETE;"
                       "BEGIN IMMEDIATE;"
                       "CREATE TABLE IF NOT EXISTS books("
                       " id INTEGER PRIMARY KEY,"
                       " lpath TEXT NOT NULL,"
                       " size INTEGER NOT NULL,"
                       " uuid TEXT NOT NULL,"
                       " placed INTEGER NOT NULL,"
                       " record BLOB NOT NULL,"
                       " thumbnail BLOB);"
                       "CREATE INDEX IF NOT EXISTS books_by_lpath ON books(lpath, placed);"
                       "CREATE INDEX IF NOT EXISTS books_by_uuid ON books(uuid);"
                       "PRAGMA application_id = 1112493899;"
                       "PRAGMA user_version = 1;"
                       "DELETE FROM books;",
                       nullptr, nullptr, nullptr));
    for (const Row& r : rows) {
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v2(
            db, "INSERT INTO books(lpath, size, uuid, placed, record, thumbnail) VALUES(?1, ?2, ?3, ?4, ?5, ?6)", -1,
            &st, nullptr));
        sqlite3_bind_text(st, 1, r.lpath.data(), static_cast<int>(r.lpath.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, static_cast<sqlite3_int64>(r.size));
        sqlite3_bind_text(st, 3, r.uuid.data(), static_cast<int>(r.uuid.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 4, r.placed ? 1 : 0);
        sqlite3_bind_blob(st, 5, r.record.data(), static_cast<int>(r.record.size()), SQLITE_TRANSIENT);
        if (r.thumbnail)
            sqlite3_bind_blob(st, 6, r.thumbnail->data(), static_cast<int>(r.thumbnail->size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(st, 6);
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        check(rc);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_close_v2(db);
}

// Replaces what the books folder keeps with these records, every book landed.
inline void put(const std::filesystem::path& books, const std::vector<Record>& records) {
    std::vector<Row> rows;
    for (const Record& r : records)
        rows.push_back({r.lpath, r.size, record_of(r),
                        r.thumbnail_base64.empty() ? std::nullopt : std::optional(thumbnail_of(r)), true, uuid_of(r)});
    put_rows(books, rows);
}

}  // namespace calibre_kept
