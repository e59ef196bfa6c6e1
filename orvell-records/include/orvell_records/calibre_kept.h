// calibre's metadata of the books it sent, as the calibre daemon keeps it in
// the books folder: one definition of the record, of the daemon's tables and
// of the earlier version's file, for the daemon that writes them and the
// screens that read them (orvell_records/calibre_sent.h), and their tests.
//
// The database (".velmar-calibre-books.sqlite") holds one row per book: its
// lpath, the size of the file the record describes, calibre's uuid, whether
// the book has landed, the record (calibre's metadata as JSON without its
// cover) and the cover as calibre's [width, height, base64 JPEG]. It is a
// file on the card, so it is outside input to whoever opens it: it is read
// only when it is a regular file with the daemon's mark and exactly the
// daemon's tables, through orvell_records::sqlite::Database.
//
// The earlier version's file (".velmar-calibre-books.jsonl", JSON lines: a
// line naming the format, then one record with its thumbnail per book) is
// read a line at a time, carried over by the daemon and then set aside.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvell_platform/error.h"

struct sqlite3;

namespace orvell_records::calibre_kept {

// The database's name in the books root: hidden, so neither the walk nor
// calibre (whose lpaths never name a hidden file) can reach it. SQLite keeps
// its journal beside it under the same name with "-journal" while a
// transaction is open.
inline constexpr std::string_view DATABASE_NAME = ".velmar-calibre-books.sqlite";
inline constexpr std::string_view JOURNAL_SUFFIX = "-journal";
inline constexpr std::string_view DATABASE_ASIDE_NAME = ".velmar-calibre-books.sqlite.unreadable";
// A journal that is no file (a link, a folder, a pipe), set aside alone.
inline constexpr std::string_view JOURNAL_ASIDE_NAME = ".velmar-calibre-books.sqlite-journal.unreadable";
// The earlier version's file, and the names it is set aside under once read.
inline constexpr std::string_view OLD_FILE_NAME = ".velmar-calibre-books.jsonl";
inline constexpr std::string_view OLD_CARRIED_NAME = ".velmar-calibre-books.jsonl.carried-over";
inline constexpr std::string_view OLD_ASIDE_NAME = ".velmar-calibre-books.jsonl.unreadable";
inline constexpr std::string_view HEADER = R"({"format":"velmar-ravidura calibre books","version":1})";

// "BOOKS" in SQLite's application id: this daemon's database, not another's;
// and the version of its tables (another is a later version's: not read).
inline constexpr std::int64_t APPLICATION_ID = 0x424f4f4b;
inline constexpr std::int64_t VERSION = 1;
// The daemon's tables, as it makes them. A database holds exactly these
// (as SQLite keeps their definitions) or it is not the daemon's.
inline constexpr const char* SCHEMA =
    "CREATE TABLE IF NOT EXISTS books("
    " id INTEGER PRIMARY KEY,"
    " lpath TEXT NOT NULL,"
    " size INTEGER NOT NULL,"
    " uuid TEXT NOT NULL,"
    " placed INTEGER NOT NULL,"
    " record BLOB NOT NULL,"
    " thumbnail BLOB);"
    "CREATE INDEX IF NOT EXISTS books_by_lpath ON books(lpath, placed);"
    "CREATE INDEX IF NOT EXISTS books_by_uuid ON books(uuid);";
// The marks, set in the transaction that makes the tables.
inline constexpr const char* MARKS = "PRAGMA application_id = 1112493899; PRAGMA user_version = 1;";

// A record larger than this without its thumbnail is not kept: no book's
// names, tags and languages come near it.
inline constexpr std::size_t MAX_RECORD_BYTES = 64 * 1024;
// calibre's thumbnail of a cover 240 pixels high is some 20 KB as base64.
inline constexpr std::size_t MAX_THUMBNAIL_BYTES = 256 * 1024;
// A line of the earlier version's file: a record and its thumbnail.
inline constexpr std::size_t MAX_LINE_BYTES = MAX_RECORD_BYTES + MAX_THUMBNAIL_BYTES + 1024;
// A thumbnail as kept: calibre's [width, height, base64], within its bound.
inline constexpr std::size_t MAX_THUMBNAIL_JSON_BYTES = MAX_THUMBNAIL_BYTES + 64;
// A record nests three levels (the read columns' values one more); a text
// nested deeper is no record, and is not read into a tree.
inline constexpr std::size_t MAX_DEPTH = 8;

struct KeptBook {
    std::string lpath;
    std::uint64_t size = 0;  // of the file calibre sent; another size is another file
    std::string uuid;
    std::string title;
    std::vector<std::string> authors;
    std::string author_sort;
    std::string series;
    std::optional<double> series_index;
    std::vector<std::string> tags;
    std::vector<std::string> languages;
    std::string last_modified;  // calibre's text, as sent
    // null, or [width, height, base64 JPEG]; only where the exchange at hand
    // sends it (a record found by lpath comes without it).
    nlohmann::json thumbnail;
    // calibre's values of the read and read-date columns the device syncs
    // (when it names them), with the reader's own state when they came:
    // calibre expects the device to take its values, and a device that
    // reported its own unchanged state instead would overwrite calibre's.
    std::optional<nlohmann::json> read_sent;
    bool read_then = false;
    std::optional<nlohmann::json> date_sent;
    std::optional<std::uint64_t> date_then;

    bool operator==(const KeptBook&) const = default;
};

// JSON as the daemon writes it: compact, keys in ascending byte order,
// bytes that are no UTF-8 replaced.
std::string dump(const nlohmann::json& value);

// A book's metadata as calibre sends it (SEND_BOOK's "metadata",
// SEND_BOOK_METADATA's "data"), or why it is not kept (the sentence's end:
// "it has no usable uuid"). The lpath and size
// are the caller's.
orvell_platform::Result<KeptBook> from_calibre(const nlohmann::json& metadata);
// The "thumbnail" member of an object when it is calibre's thumbnail within
// its bound ([width, height, base64]); null otherwise.
nlohmann::json thumbnail_of(const nlohmann::json& holder);

// One line of the earlier version's file (no line end).
std::string to_line(const KeptBook& book);
// A book's record as kept in its row: to_line without the thumbnail.
std::string record_text(const KeptBook& book);
// A record read back (a line of the earlier file, a row's record), or why
// it is not a book's record. The thumbnail is taken when it holds one.
orvell_platform::Result<KeptBook> record_of(std::string_view text);

// Reads the earlier version's file as it arrives, a piece at a time: every
// line is handed on as a book or counted as a fault, and nothing is held
// but the line at hand (a line over the bound is skipped as it passes).
class OldFileReader {
public:
    // Where a line's thumbnail lies in the file, when it was left there.
    struct Place {
        std::uint64_t at = 0;
        std::size_t bytes = 0;  // 0: the line has none
    };
    // A book read; false ends the reading (the rest is not looked at).
    using OnBook = std::function<bool(KeptBook, Place)>;
    struct Options {
        // The thumbnails are not parsed but left in the file, their places
        // handed on: reading every record then costs no picture.
        bool leave_thumbnails = false;
        // Only the lines holding this text are read (a look for one book:
        // its lpath as the daemon writes it); empty: every line.
        std::string only_holding;
    };

    explicit OldFileReader(OnBook on_book) : on_book_(std::move(on_book)) {}
    OldFileReader(OnBook on_book, Options options) : on_book_(std::move(on_book)), options_(std::move(options)) {}
    void feed(std::string_view bytes);
    // The end of the file: the last line, when it has no line end.
    void finish();

    // Another program's file, or a later format: nothing in it is read.
    bool unusable() const { return unusable_; }
    // The reading was ended (unusable, or the caller had enough).
    bool ended() const { return unusable_ || enough_; }
    std::size_t books() const { return books_; }
    std::size_t faults() const { return faults_; }
    // The first fault, as a sentence ("line 3 is not JSON: ...").
    const std::string& first_fault() const { return first_fault_; }

private:
    void line_done();
    void fault(const std::string& why);

    OnBook on_book_;
    Options options_;
    std::string line_;
    bool over_ = false;  // the line at hand passed the bound: the rest of it is skipped
    bool header_ = false;
    bool unusable_ = false;
    bool enough_ = false;
    bool any_ = false;
    std::uint64_t fed_ = 0;     // bytes fed so far
    std::uint64_t line_at_ = 0;  // where the line at hand began
    std::size_t number_ = 0;
    std::size_t books_ = 0;
    std::size_t faults_ = 0;
    std::string first_fault_;
};

// What stands at the database's name (or its journal's), looked at without
// following a link, opening a pipe or waiting on anything.
struct Found {
    enum Kind {
        None,         // nothing there
        Empty,        // an empty file (the daemon makes its tables in it)
        NotAFile,     // a folder, a link, a pipe, a device or a socket
        NotOurs,      // a file that is no database of the daemon's mark (or its journal: unused)
        Unmarked,     // an SQLite database without any program's mark
        Database,     // an SQLite database with the daemon's mark and version
    } kind = None;
    std::string what;  // NotAFile: "a folder", "a link", ...; NotOurs: why not
};
Found look_at_database(const std::filesystem::path& path);
// The same for the file open on fd (opened without following a link or
// waiting), which the caller goes on to read through that descriptor.
Found look_at_database(int fd);
// The journal: None, a regular file (Database), or NotAFile.
Found look_at_journal(const std::filesystem::path& database);

// The tables of an open database, as SQLite reads their definitions.
enum class Tables { Ours, None, Other };
// SQLite's error code when they cannot be read.
std::expected<Tables, int> tables_of(sqlite3* db);

}  // namespace orvell_records::calibre_kept
