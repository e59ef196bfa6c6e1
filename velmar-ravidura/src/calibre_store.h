// The metadata calibre sent for the books it put on the card, kept in a
// database of the daemon's own in the books root, so that the device reports
// each book back as calibre knows it: calibre matches a device's books to
// its library by their uuid, and its cache of what it sent by the uuid, the
// lpath and the last-modified time.
//
// One row per book (its lpath, the size of the file the record describes,
// calibre's uuid, the record and its cover thumbnail), each written in a
// transaction of its own as the book lands, so a kill, a power cut or a full
// card loses at most the book at hand, never the books before it. Rows are
// read one at a time by lpath or uuid and within the bound they were
// written with: the daemon never holds the table in memory.
//
// The file of an earlier version (JSON lines, rewritten whole per batch) is
// read once, line by line, carried over and set aside.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvell_platform/error.h"

struct sqlite3;

namespace velmar_ravidura::calibre_store {

// The database's name in the books root: hidden, so neither the walk nor
// calibre (whose lpaths never name a hidden file) can reach it. SQLite keeps
// its journal beside it under the same name with "-journal" while a
// transaction is open.
inline constexpr std::string_view DATABASE_NAME = ".velmar-calibre-books.sqlite";
inline constexpr std::string_view DATABASE_ASIDE_NAME = ".velmar-calibre-books.sqlite.unreadable";
// The earlier version's file, and the names it is set aside under once read.
inline constexpr std::string_view OLD_FILE_NAME = ".velmar-calibre-books.jsonl";
inline constexpr std::string_view OLD_CARRIED_NAME = ".velmar-calibre-books.jsonl.carried-over";
inline constexpr std::string_view OLD_ASIDE_NAME = ".velmar-calibre-books.jsonl.unreadable";
inline constexpr std::string_view HEADER = R"({"format":"velmar-ravidura calibre books","version":1})";
// A record larger than this without its thumbnail is not kept: no book's
// names, tags and languages come near it.
inline constexpr std::size_t MAX_RECORD_BYTES = 64 * 1024;
// calibre's thumbnail of a cover 240 pixels high is some 20 KB as base64.
inline constexpr std::size_t MAX_THUMBNAIL_BYTES = 256 * 1024;
// A line of the earlier version's file: a record and its thumbnail.
inline constexpr std::size_t MAX_LINE_BYTES = MAX_RECORD_BYTES + MAX_THUMBNAIL_BYTES + 1024;
// A thumbnail as kept: calibre's [width, height, base64], within its bound.
inline constexpr std::size_t MAX_THUMBNAIL_JSON_BYTES = MAX_THUMBNAIL_BYTES + 64;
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

// A book's metadata as calibre sends it (SEND_BOOK's "metadata",
// SEND_BOOK_METADATA's "data"), or why it is not kept. The lpath and size
// are the caller's.
std::expected<KeptBook, std::string> from_calibre(const nlohmann::json& metadata);

// Takes calibre's values of the synced columns from its metadata (a
// column's "#value#" in "user_metadata"), with the reader's state now.
void take_synced(KeptBook& book, const nlohmann::json& metadata, std::string_view read_column,
                 std::string_view date_column, bool is_read, std::optional<std::uint64_t> last_read);
// The read mark and last-read date the device reports: calibre's values
// while the reader's state is still what it was when they came.
nlohmann::json reported_read(const KeptBook* book, bool is_read);
nlohmann::json reported_date(const KeptBook* book, std::optional<std::uint64_t> last_read, nlohmann::json own);

// One line of the earlier version's file (no line end).
std::string to_line(const KeptBook& book);
// A book's record as kept in its row: to_line without the thumbnail.
std::string record_text(const KeptBook& book);
// A record read back (a line of the earlier file, a row's record), or why
// it is not a book's record. The thumbnail is taken when it holds one.
std::expected<KeptBook, std::string> record_of(std::string_view text);

// Reads the earlier version's file as it arrives, a piece at a time: every
// line is handed on as a book or counted as a fault, and nothing is held
// but the line at hand (a line over the bound is skipped as it passes).
class OldFileReader {
public:
    explicit OldFileReader(std::function<void(KeptBook)> on_book) : on_book_(std::move(on_book)) {}
    void feed(std::string_view bytes);
    // The end of the file: the last line, when it has no line end.
    void finish();

    // Another program's file, or a later format: nothing in it is read.
    bool unusable() const { return unusable_; }
    std::size_t books() const { return books_; }
    std::size_t faults() const { return faults_; }
    // The first fault, as a sentence ("line 3 is not JSON: ...").
    const std::string& first_fault() const { return first_fault_; }

private:
    void line_done();
    void fault(const std::string& why);

    std::function<void(KeptBook)> on_book_;
    std::string line_;
    bool over_ = false;  // the line at hand passed the bound: the rest of it is skipped
    bool header_ = false;
    bool unusable_ = false;
    bool any_ = false;
    std::size_t number_ = 0;
    std::size_t books_ = 0;
    std::size_t faults_ = 0;
    std::string first_fault_;
};

// The room a book's row takes on the card, for the room check: its record
// and thumbnail, and the pages SQLite writes for them (the table's, the
// index's and the journal's).
std::uint64_t room_for(const KeptBook& book);

class CalibreStore {
public:
    CalibreStore() = default;
    CalibreStore(const CalibreStore&) = delete;
    CalibreStore& operator=(const CalibreStore&) = delete;
    ~CalibreStore();

    // Opens the database in `books` (making it when there is none), carrying
    // the earlier version's file over once. A database SQLite cannot read is
    // set aside and a new one made. Without a database (the card will not
    // take one) nothing is kept, and the sentence of why is `broken`.
    void open(const std::filesystem::path& books);
    void close();
    bool is_open() const { return db_ != nullptr; }

    // The record of a file, when it describes that file (its size), without
    // the thumbnail; a row over the bound is skipped.
    std::shared_ptr<const KeptBook> find(std::string_view lpath, std::uint64_t size);
    // The thumbnail of the record of that file: null when there is none.
    nlohmann::json thumbnail(std::string_view lpath, std::uint64_t size);
    // The lpath of a kept book with this uuid and extension, but another lpath.
    std::optional<std::string> same_book(std::string_view uuid, std::string_view lpath);

    // The record of a book about to arrive, written (committed) before calibre
    // is told to send it; it describes no file until `place`. Its row id, or
    // the error (os_code ENOSPC for a full card).
    orvell_platform::Result<std::int64_t> stage(const KeptBook& book);
    // The staged record takes its lpath's place, as its book has.
    orvell_platform::Status place(std::int64_t staged, std::string_view lpath);
    // A staged record whose book did not land.
    void drop(std::int64_t staged);
    // Keeps a record in place of any for its lpath, at once.
    orvell_platform::Status put(const KeptBook& book);
    orvell_platform::Status erase(std::string_view lpath);

    // The size of the book on the card under an lpath (the first, where two
    // files give the same lpath), or none: a look-up, so the card's books
    // are never gathered in memory for it.
    using OnCard = std::function<std::optional<std::uint64_t>(std::string_view lpath)>;
    // Forgets the records that describe no file on the card (books gone or
    // replaced by hand), and places the staged record of a book that landed
    // just before a kill.
    void tidy(const OnCard& on_card);

    bool loaded = false;
    std::string broken;  // why there is no database, when there is none

private:
    void carry_over(const std::filesystem::path& books);
    bool make_schema();
    // An error of SQLite on this database, as the platform's error.
    orvell_platform::Error error_of(int code) const;
    // A statement's failure: said, and the database given up when SQLite
    // found it damaged (it is set aside at the next open).
    void failed(std::string_view what, int code) const;

    sqlite3* db_ = nullptr;
    std::filesystem::path path_;
    mutable bool damaged_ = false;
};

std::filesystem::path database_in(const std::filesystem::path& books);
// Removes the temporaries of a save of the earlier version a kill stopped.
void remove_temporaries(const std::filesystem::path& books);

}  // namespace velmar_ravidura::calibre_store
