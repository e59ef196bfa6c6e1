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
#include "orvell_records/calibre_kept.h"
#include "orvell_records/sqlite.h"

namespace velmar_ravidura::calibre_store {

// The record, the tables and the earlier file are defined once, in the
// records library, which the screens read them with.
namespace kept = orvell_records::calibre_kept;
using kept::DATABASE_ASIDE_NAME;
using kept::DATABASE_NAME;
using kept::from_calibre;
using kept::HEADER;
using kept::JOURNAL_ASIDE_NAME;
using kept::KeptBook;
using kept::MAX_DEPTH;
using kept::MAX_LINE_BYTES;
using kept::MAX_RECORD_BYTES;
using kept::MAX_THUMBNAIL_BYTES;
using kept::MAX_THUMBNAIL_JSON_BYTES;
using kept::OLD_ASIDE_NAME;
using kept::OLD_CARRIED_NAME;
using kept::OLD_FILE_NAME;
using kept::OldFileReader;
using kept::record_of;
using kept::record_text;
using kept::to_line;

// Takes calibre's values of the synced columns from its metadata (a
// column's "#value#" in "user_metadata"), with the reader's state now.
void take_synced(KeptBook& book, const nlohmann::json& metadata, std::string_view read_column,
                 std::string_view date_column, bool is_read, std::optional<std::uint64_t> last_read);
// The read mark and last-read date the device reports: calibre's values
// while the reader's state is still what it was when they came.
nlohmann::json reported_read(const KeptBook* book, bool is_read);
nlohmann::json reported_date(const KeptBook* book, std::optional<std::uint64_t> last_read, nlohmann::json own);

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
    // the earlier version's file over once. What is not this daemon's
    // database (a file SQLite cannot read, another program's, one whose
    // tables are not exactly the daemon's, a folder, a link or a pipe at its
    // name or its journal's) is set aside, said once, and a new one made.
    // Without a database (the card will not take one) nothing is kept, and
    // the sentence of why is `broken`.
    void open(const std::filesystem::path& books);
    void close();
    bool is_open() const { return static_cast<bool>(database_); }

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
    sqlite3* db() const { return database_.get(); }
    // Opens path_, setting aside what is not the daemon's database; false
    // when there is none (`broken` says why).
    bool open_database();
    // A database found damaged in use is set aside and a new one made, so
    // that the book at hand is kept in it; whether there is one to write.
    bool writable();
    void carry_over(const std::filesystem::path& books);
    bool make_schema();
    // An error of SQLite on this database, as the platform's error.
    orvell_platform::Error error_of(int code) const;
    // A statement's failure: said, and the database given up when SQLite
    // found it damaged or a statement ran past its bound on it (it is set
    // aside at the next write, or the next open).
    void failed(std::string_view what, int code) const;

    orvell_records::sqlite::Database database_;
    std::filesystem::path path_;
    mutable bool damaged_ = false;
};

std::filesystem::path database_in(const std::filesystem::path& books);
// Removes the temporaries of a save of the earlier version a kill stopped.
void remove_temporaries(const std::filesystem::path& books);

}  // namespace velmar_ravidura::calibre_store
