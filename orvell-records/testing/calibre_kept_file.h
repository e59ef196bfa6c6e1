// For tests: what the calibre daemon keeps in a books folder for the books
// it was sent, written as the daemon writes it, so that the screens' tests
// can put calibre's metadata beside a book as a calibre connection leaves it.
// The daemon's database is written with its tables, its marks and its
// records as the records library defines them for the daemon and the
// screens alike.
#pragma once

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvell_records/calibre_kept.h"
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
    orvell_records::calibre_kept::KeptBook b;
    b.lpath = r.lpath;
    b.size = r.size;
    b.uuid = uuid_of(r);
    b.title = r.title;
    b.authors = r.authors;
    b.series = r.series;
    b.series_index = r.series_index;
    b.last_modified = "2026-12-01T10:00:00+00:00";
    return orvell_records::calibre_kept::record_text(b);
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
    return books / std::string(orvell_records::calibre_kept::DATABASE_NAME);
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
    namespace kept = orvell_records::calibre_kept;
    const std::string make =
        std::string("PRAGMA journal_mode = DELETE; BEGIN IMMEDIATE;") + kept::SCHEMA + kept::MARKS + "DELETE FROM books;";
    check(sqlite3_exec(db, make.c_str(), nullptr, nullptr, nullptr));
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

// What a card may hold at the daemon's database's name (or its journal's)
// that is not the daemon's database, made as a program or a person could:
// each with the daemon's mark where it is a database, so that only its
// tables (or its kind) tell it apart.
enum class Planted {
    EndlessView,      // "books" a view of a recursive query that never ends
    EndlessTriggers,  // the daemon's tables, and triggers that never end on a write
    ForeignTables,    // another program's tables under the daemon's mark
    Folder,           // a folder at the name
    Pipe,             // a FIFO at the name
    Link,             // a link at the name, to a database of the daemon's
    JournalLink,      // the daemon's database, and a link at its journal's name
    JournalFolder,    // the daemon's database, and a folder at its journal's name
    JournalPipe,      // the daemon's database, and a FIFO at its journal's name
};

inline const char* planted_name(Planted p) {
    switch (p) {
        case Planted::EndlessView: return "a view of an endless recursive query";
        case Planted::EndlessTriggers: return "endless triggers";
        case Planted::ForeignTables: return "another program's tables with the daemon's mark";
        case Planted::Folder: return "a folder at the name";
        case Planted::Pipe: return "a pipe at the name";
        case Planted::Link: return "a link at the name";
        case Planted::JournalLink: return "a link at the journal's name";
        case Planted::JournalFolder: return "a folder at the journal's name";
        case Planted::JournalPipe: return "a pipe at the journal's name";
    }
    return "";
}

inline constexpr Planted kAllPlanted[] = {Planted::EndlessView,   Planted::EndlessTriggers, Planted::ForeignTables,
                                          Planted::Folder,        Planted::Pipe,            Planted::Link,
                                          Planted::JournalLink,   Planted::JournalFolder,   Planted::JournalPipe};

// Puts it in the books folder; `record` is a book the database holds where
// it holds one (so that a reader that let it through would find it).
inline void plant(const std::filesystem::path& books, Planted p, const Record& record = {"a.epub", 10, "Planted"}) {
    namespace fs = std::filesystem;
    namespace kept = orvell_records::calibre_kept;
    fs::create_directories(books);
    const fs::path at = database_in(books);
    const fs::path journal = at.string() + std::string(kept::JOURNAL_SUFFIX);
    const auto made = [](const fs::path& path, const std::string& sql) {
        sqlite3* db = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            const std::string why = sqlite3_errmsg(db);
            sqlite3_close(db);
            throw std::runtime_error("calibre_kept: " + why);
        }
        sqlite3_close(db);
    };
    // A recursive query that counts for ever.
    const std::string endless = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) ";
    switch (p) {
        case Planted::EndlessView:
            made(at, "CREATE VIEW books AS " + endless +
                         "SELECT i AS id, '" + record.lpath + "' AS lpath, " + std::to_string(record.size) +
                         " AS size, 'u' AS uuid, 1 AS placed, '{}' AS record, NULL AS thumbnail FROM n"
                         " WHERE i < 0;" + kept::MARKS);
            return;
        case Planted::EndlessTriggers:
            put(books, {record});
            made(at, "CREATE TRIGGER on_insert BEFORE INSERT ON books BEGIN SELECT count(*) FROM (" + endless +
                         "SELECT i FROM n); END;"
                         "CREATE TRIGGER on_update BEFORE UPDATE ON books BEGIN SELECT count(*) FROM (" + endless +
                         "SELECT i FROM n); END;"
                         "CREATE TRIGGER on_delete BEFORE DELETE ON books BEGIN SELECT count(*) FROM (" + endless +
                         "SELECT i FROM n); END;");
            return;
        case Planted::ForeignTables:
            made(at, std::string("CREATE TABLE books(lpath TEXT, size INTEGER, placed INTEGER, record BLOB,"
                                 " thumbnail BLOB, uuid TEXT, id INTEGER);"
                                 "INSERT INTO books VALUES('") +
                         record.lpath + "', " + std::to_string(record.size) + ", 1, '" + record_of(record) +
                         "', NULL, 'u', 1);" + kept::MARKS);
            return;
        case Planted::Folder:
            fs::create_directories(at / "inside");
            return;
        case Planted::Pipe:
            if (::mkfifo(at.c_str(), 0644) != 0) throw std::runtime_error("calibre_kept: cannot make a FIFO");
            return;
        case Planted::Link:
            put(books / ".elsewhere", {record});
            fs::create_symlink(database_in(books / ".elsewhere"), at);
            return;
        case Planted::JournalLink:
            put(books, {record});
            fs::create_symlink(books / ".elsewhere-journal", journal);
            return;
        case Planted::JournalFolder:
            put(books, {record});
            fs::create_directories(journal);
            return;
        case Planted::JournalPipe:
            put(books, {record});
            if (::mkfifo(journal.c_str(), 0644) != 0) throw std::runtime_error("calibre_kept: cannot make a FIFO");
            return;
    }
}

}  // namespace calibre_kept
