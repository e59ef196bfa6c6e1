/*
 * Builds and keeps a sorted list of books in a SQLite database instead of in memory. start empties
 * the tables and opens a transaction; add_indexed and add_walked then fill two working tables,
 * which indexed, walked_size and each_walked read back while append writes the list itself, and
 * finish drops the working rows and commits. Later, put and erase change single books and clear
 * numbered_, and at renumbers the positions when it next needs them. Without an open database the
 * calls do nothing or find nothing, and failures are logged once for each start.
 */
#include "book_list.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "lib.h"
#include "orvell_records/sqlite.h"

namespace velmar_ravidura {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using orvell_records::sqlite::exec;
using orvell_records::sqlite::Statement;

namespace {

// The columns of a book, in the order `book_of` reads them.
constexpr std::string_view kColumns =
    "lpath, path, title, author, series, series_index, size, modified, last_read, uuid, is_read, kept";

// Unsigned values as SQLite's signed integers, bit for bit both ways.
std::int64_t as_signed(std::uint64_t v) { return static_cast<std::int64_t>(v); }
// The largest unsigned value is stored as -1 and comes back whole. From 2^63 up a value is
// negative to SQLite, so these columns cannot be sorted or compared in SQL.
std::uint64_t as_unsigned(std::int64_t v) { return static_cast<std::uint64_t>(v); }

// What the list keeps of calibre's record of a book: what every listing
// needs (see BookEntry::kept).
std::string kept_text(const calibre_store::KeptBook& k) {
    // The optional fields are written only when set, so that a missing key reads back as unset and
    // not as zero or empty.
    Json j = {{"last_modified", k.last_modified}, {"read_then", k.read_then}, {"size", k.size}, {"uuid", k.uuid}};
    if (k.read_sent) j["read_sent"] = *k.read_sent;
    if (k.date_sent) j["date_sent"] = *k.date_sent;
    if (k.date_then) j["date_then"] = *k.date_then;
    // By default dump throws on a string that is not valid UTF-8; with replace, bad bytes become
    // the replacement character and the book is still kept.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Text that does not parse or is not an object gives null, the same as a book with no record,
// because parse is told not to throw. Missing keys take the defaults given here.
std::shared_ptr<const calibre_store::KeptBook> kept_of(std::string_view text) {
    const Json j = Json::parse(text, nullptr, false);
    if (!j.is_object()) return nullptr;
    calibre_store::KeptBook k;
    k.last_modified = j.value("last_modified", std::string());
    k.read_then = j.value("read_then", false);
    k.size = j.value("size", std::uint64_t{0});
    k.uuid = j.value("uuid", std::string());
    if (auto it = j.find("read_sent"); it != j.end()) k.read_sent = *it;
    if (auto it = j.find("date_sent"); it != j.end()) k.date_sent = *it;
    // A date of another type or a negative one is left unset.
    if (auto it = j.find("date_then"); it != j.end() && it->is_number_unsigned())
        k.date_then = it->get<std::uint64_t>();
    return std::make_shared<const calibre_store::KeptBook>(std::move(k));
}

// Binds a book's columns from `first` on, in kColumns' order.
void bind_book(Statement& s, int first, const BookEntry& b) {
    // Takes twelve parameters in a row, first to first + 11; both callers pass 2, which makes ?2
    // to ?13. The path is bound as a blob since a file name is bytes and need not be valid UTF-8.
    s.text(first, b.lpath).blob(first + 1, b.path.native()).text(first + 2, b.title).text(first + 3, b.author);
    s.text(first + 4, b.series);
    if (b.series_index)
        s.integer(first + 5, *b.series_index);
    else
        s.null(first + 5);
    s.integer(first + 6, as_signed(b.size)).integer(first + 7, as_signed(b.last_modified));
    if (b.last_read)
        s.integer(first + 8, as_signed(*b.last_read));
    else
        s.null(first + 8);
    s.text(first + 9, b.uuid).integer(first + 10, b.is_read ? 1 : 0);
    if (b.kept)
        s.text(first + 11, kept_text(*b.kept));
    else
        s.null(first + 11);
}

// Columns count from 0 here, while bound parameters count from 1. The texts are copied into
// strings because SQLite's own memory for a row lasts only until the statement moves on. A change
// to kColumns must be made here, in bind_book and in put's UPDATE together.
BookEntry book_of(const Statement& s) {
    BookEntry b;
    b.lpath = std::string(s.bytes(0));
    b.path = std::string(s.bytes(1));
    b.title = std::string(s.bytes(2));
    b.author = std::string(s.bytes(3));
    b.series = std::string(s.bytes(4));
    if (!s.is_null(5)) b.series_index = static_cast<std::uint32_t>(s.integer(5));
    b.size = as_unsigned(s.integer(6));
    b.last_modified = as_unsigned(s.integer(7));
    if (!s.is_null(8)) b.last_read = as_unsigned(s.integer(8));
    b.uuid = std::string(s.bytes(9));
    b.is_read = s.integer(10) != 0;
    if (!s.is_null(11)) b.kept = kept_of(s.bytes(11));
    return b;
}

// The rest goes into the SQL as it stands, so it must be fixed text, with values bound through
// parameters.
std::string select_books(std::string_view rest) {
    return "SELECT " + std::string(kColumns) + " FROM list " + std::string(rest);
}

}  // namespace

// The statements run once or more for each book while the list is made, compiled once and reused.
// Compiling needs the tables to exist, so this is built on first use, after start has made them. A
// second index record with the same key replaces the first.
struct BookList::Prepared {
    explicit Prepared(sqlite3* db)
        : add_indexed(db,
                      "INSERT OR REPLACE INTO indexed(key, series_index, title, author, series)"
                      " VALUES(?1, ?2, ?3, ?4, ?5)"),
          indexed(db, "SELECT series_index, title, author, series FROM indexed WHERE key = ?1"),
          add_walked(db, "INSERT INTO walked(lpath, path, size, modified) VALUES(?1, ?2, ?3, ?4)"),
          append(db, "INSERT INTO list(pos, " + std::string(kColumns) +
                         ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)") {}
    Statement add_indexed, indexed, add_walked, append;
};

BookList::Prepared& BookList::prepared() {
    if (!prepared_) prepared_ = std::make_unique<Prepared>(db_);
    return *prepared_;
}

BookList::BookList() = default;
BookList::~BookList() { close(); }

// The prepared statements must go before the connection they belong to. path_ is set only when the
// list is a file in the folder, so a temporary database has nothing to unlink here. The object is
// then as good as new and start can open it again.
void BookList::close() {
    prepared_.reset();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
    count_ = 0;
    making_ = false;
    numbered_ = true;
}

// Only the first failure since start is logged, as a full card would otherwise give a line for
// every book. The text comes from the code alone, not from the connection, so it can be called
// after that is closed.
void BookList::failed(std::string_view what, int code) {
    if (said_) return;
    said_ = true;
    const std::string where = path_.empty() ? std::string("a temporary database") : path_.string();
    say("cannot " + std::string(what) + " in " + where + ": " + sqlite3_errstr(code));
}

// May be called again on an open list, which is then reused and emptied, and also after a making
// that never reached finish: the open transaction has to end first, since BEGIN fails inside
// another. Returns false when no database can be had.
bool BookList::start(const fs::path& folder) {
    if (making_) (void)exec(db_, "ROLLBACK");
    making_ = false;
    count_ = 0;
    numbered_ = true;
    said_ = false;
    if (db_ && !folder.empty() && path_.empty()) close();  // back from the temporary database to the folder
    if (!db_) {
        // Whatever a stopped daemon left is of no use: the list is made anew.
        path_ = folder.empty() ? fs::path() : folder / std::string(FILE_NAME);
        // A missing file is fine. If an old one cannot be removed, the folder is given up, because
        // creating the tables in it again would fail.
        if (!path_.empty() && ::unlink(path_.c_str()) != 0 && errno != ENOENT) path_.clear();
        sqlite3* db = nullptr;
        if (!path_.empty() &&
            sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                            nullptr) != SQLITE_OK) {
            // SQLite usually hands out a connection even when opening fails, and it has to be
            // closed all the same.
            sqlite3_close_v2(db);
            db = nullptr;
        }
        if (!db) {
            // Clearing the path marks the database as temporary: close then unlinks nothing,
            // failed names it rightly, and the next start with a folder tries the folder again.
            path_.clear();
            if (const int rc = sqlite3_open_v2("", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
                rc != SQLITE_OK) {
                sqlite3_close_v2(db);
                failed("make the book list", rc);
                return false;
            }
        }
        db_ = db;
        // A thousand pages of cache at most, whatever the card holds; no
        // journal and no sync, as nothing here must outlive the session.
        const int rc = exec(db_,
                            "PRAGMA journal_mode = OFF;"
                            "PRAGMA synchronous = OFF;"
                            "PRAGMA cache_size = -1024;"
                            "PRAGMA temp_store = FILE;"
                            "PRAGMA locking_mode = EXCLUSIVE;"
                            "CREATE TABLE indexed(key TEXT PRIMARY KEY, series_index INTEGER, title TEXT,"
                            " author TEXT, series TEXT);"
                            "CREATE TABLE walked(seq INTEGER PRIMARY KEY, lpath TEXT NOT NULL, path BLOB NOT NULL,"
                            " size INTEGER NOT NULL, modified INTEGER NOT NULL);"
                            "CREATE INDEX walked_by_lpath ON walked(lpath, seq);"
                            "CREATE TABLE list(id INTEGER PRIMARY KEY, pos INTEGER, lpath TEXT NOT NULL,"
                            " path BLOB NOT NULL, title TEXT NOT NULL, author TEXT NOT NULL, series TEXT NOT NULL,"
                            " series_index INTEGER, size INTEGER NOT NULL, modified INTEGER NOT NULL,"
                            " last_read INTEGER, uuid TEXT NOT NULL, is_read INTEGER NOT NULL, kept TEXT);"
                            "CREATE INDEX list_by_lpath ON list(lpath, id);"
                            "CREATE INDEX list_by_pos ON list(pos);");
        if (rc != SQLITE_OK) {
            // Reported before close, which clears the path that the message names.
            failed("make the book list", rc);
            close();
            return false;
        }
    }
    // A reused database still holds the last list; a new one is empty already and this costs
    // nothing.
    int rc = exec(db_, "DELETE FROM indexed; DELETE FROM walked; DELETE FROM list;");
    if (rc == SQLITE_OK) rc = exec(db_, "BEGIN");
    if (rc != SQLITE_OK) {
        failed("make the book list", rc);
        return false;
    }
    // Set only once the transaction is open, since finish takes it as leave to commit.
    making_ = true;
    return true;
}

void BookList::add_indexed(std::string_view key, const library::IndexRecord& r) {
    if (!db_) return;
    // The statement is shared by all calls, so it must be reset before it can be bound and run
    // again.
    Statement& s = prepared().add_indexed.reset();
    s.text(1, key);
    if (r.series_index)
        s.integer(2, *r.series_index);
    else
        s.null(2);
    s.text(3, r.title).text(4, r.author).text(5, r.series);
    if (const int rc = s.run(); rc != SQLITE_OK) failed("keep the books index", rc);
}

std::optional<library::IndexRecord> BookList::indexed(std::string_view key) {
    if (!db_) return std::nullopt;
    Statement& q = prepared().indexed.reset();
    q.text(1, key);
    std::optional<library::IndexRecord> r;
    if (q.step() == SQLITE_ROW) {
        r.emplace();
        // The table has no path column of its own: the key is given back as the record's path.
        r->path = std::string(key);
        if (!q.is_null(0)) r->series_index = static_cast<std::uint32_t>(q.integer(0));
        r->title = std::string(q.bytes(1));
        r->author = std::string(q.bytes(2));
        r->series = std::string(q.bytes(3));
    }
    q.reset();  // no read left open on the table, which the list's end empties
    return r;
}

// seq is left to SQLite, which numbers the rows as they are added, so files with the same lpath
// keep the order they were found in.
void BookList::add_walked(std::string_view lpath, const library::WalkedFile& f) {
    if (!db_) return;
    Statement& s = prepared().add_walked.reset();
    s.text(1, lpath).blob(2, f.path.native()).integer(3, as_signed(f.size)).integer(4, as_signed(f.modified));
    if (const int rc = s.run(); rc != SQLITE_OK) failed("keep the books found", rc);
}

// Returns false only when the callback stopped the walk; a read error is logged and still gives
// true, as does having no database. Files come sorted by lpath, so those sharing one arrive next
// to each other, first found first.
bool BookList::each_walked(const std::function<bool(std::string_view, const library::WalkedFile&)>& each) {
    if (!db_) return true;
    Statement q(db_, "SELECT lpath, path, size, modified FROM walked ORDER BY lpath, seq");
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        library::WalkedFile f;
        f.path = std::string(q.bytes(1));
        f.size = as_unsigned(q.integer(2));
        f.modified = as_unsigned(q.integer(3));
        // The lpath handed over lives in the current row, so a callback that wants to keep it must
        // copy it.
        if (!each(q.bytes(0), f)) return false;
    }
    if (rc != SQLITE_DONE) failed("read the books found", rc);
    return true;
}

// With several files under one lpath, the size is that of the first found, the one each_walked
// also gives first. No such file and a failed read both give nothing.
std::optional<std::uint64_t> BookList::walked_size(std::string_view lpath) {
    if (!db_) return std::nullopt;
    Statement q(db_, "SELECT size FROM walked WHERE lpath = ?1 ORDER BY seq LIMIT 1");
    q.text(1, lpath);
    if (q.step() != SQLITE_ROW) return std::nullopt;
    return as_unsigned(q.integer(0));
}

// Books must come in lpath order: the position is simply the count so far, while each and renumber
// sort by lpath, and the two have to agree.
void BookList::append(const BookEntry& book) {
    if (!db_) return;
    Statement& s = prepared().append.reset();
    s.integer(1, static_cast<std::int64_t>(count_));
    bind_book(s, 2, book);
    if (const int rc = s.run(); rc != SQLITE_OK) {
        failed("keep the book list", rc);
        return;
    }
    // Counted only after the row is in, so a failed insert leaves no gap in the positions.
    ++count_;
}

// Does nothing unless start succeeded, or when called a second time. The working rows go in the
// same transaction, so only the list remains after the commit.
void BookList::finish() {
    if (!db_ || !making_) return;
    making_ = false;
    int rc = exec(db_, "DELETE FROM indexed; DELETE FROM walked;");
    if (rc == SQLITE_OK) rc = exec(db_, "COMMIT");
    if (rc != SQLITE_OK) failed("keep the book list", rc);
}

// Numbers the rows from 0 in lpath order: with "b" put between "a" at 0 and "c" at 1, they become
// 0, 1 and 2. The flag is set before the work, so a failed run is not repeated at every call of
// at.
void BookList::renumber() {
    numbered_ = true;
    if (!db_) return;
    int rc = exec(db_, "BEGIN");
    {
        // The inner block ends this statement before COMMIT. The updates change pos alone, which
        // is not part of the sort, so they do not disturb the rows still to be read.
        Statement q(db_, "SELECT id FROM list ORDER BY lpath, id");
        std::int64_t position = 0;
        while (rc == SQLITE_OK && (rc = q.step()) == SQLITE_ROW) {
            rc = Statement(db_, "UPDATE list SET pos = ?1 WHERE id = ?2")
                     .integer(1, position++)
                     .integer(2, q.integer(0))
                     .run();
        }
        // Running out of rows is the good end of the loop; any other code falls through to the
        // failure below.
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    if (rc == SQLITE_OK) rc = exec(db_, "COMMIT");
    if (rc != SQLITE_OK) {
        (void)exec(db_, "ROLLBACK");
        failed("number the book list", rc);
    }
}

std::optional<BookEntry> BookList::at(std::size_t position) {
    if (!db_ || position >= count_) return std::nullopt;
    // Left until a position is asked for, so a run of puts and erases costs one pass over the
    // table and not one each.
    if (!numbered_) renumber();
    Statement q(db_, select_books("WHERE pos = ?1"));
    q.integer(1, static_cast<std::int64_t>(position));
    if (q.step() != SQLITE_ROW) return std::nullopt;
    return book_of(q);
}

// Needs no numbering, so it sees a book just put. Among rows with the same lpath it takes the
// lowest id, as put and erase do, so all three mean the same book.
std::optional<BookEntry> BookList::find(std::string_view lpath) {
    if (!db_) return std::nullopt;
    Statement q(db_, select_books("WHERE lpath = ?1 ORDER BY id LIMIT 1"));
    q.text(1, lpath);
    if (q.step() != SQLITE_ROW) return std::nullopt;
    return book_of(q);
}

// Replaces the first book with this lpath or adds a new one. A replaced row keeps its id and
// position, since its place in the order depends on lpath, which is the same.
void BookList::put(const BookEntry& book) {
    if (!db_) return;
    Statement q(db_, "SELECT id FROM list WHERE lpath = ?1 ORDER BY id LIMIT 1");
    q.text(1, book.lpath);
    int rc = q.step();
    if (rc == SQLITE_ROW) {
        Statement up(db_,
                     "UPDATE list SET lpath = ?2, path = ?3, title = ?4, author = ?5, series = ?6, series_index = ?7,"
                     " size = ?8, modified = ?9, last_read = ?10, uuid = ?11, is_read = ?12, kept = ?13 WHERE id = ?1");
        up.integer(1, q.integer(0));
        bind_book(up, 2, book);
        rc = up.run();
    } else if (rc == SQLITE_DONE) {
        // The position stays NULL until renumber, as the new book may belong anywhere in the
        // order. ?1 is left out so that bind_book can start at 2 here too.
        Statement add(db_, "INSERT INTO list(pos, " + std::string(kColumns) +
                               ") VALUES(NULL, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
        bind_book(add, 2, book);
        rc = add.run();
        if (rc == SQLITE_OK) {
            ++count_;
            numbered_ = false;
        }
    }
    if (rc != SQLITE_OK && rc != SQLITE_ROW) failed("keep the book list", rc);
}

void BookList::erase(std::string_view lpath) {
    if (!db_) return;
    // The inner SELECT limits this to one row; a plain DELETE by lpath would take every duplicate,
    // and the count below goes down by just one.
    Statement del(db_, "DELETE FROM list WHERE id = (SELECT id FROM list WHERE lpath = ?1 ORDER BY id LIMIT 1)");
    del.text(1, lpath);
    if (const int rc = del.run(); rc != SQLITE_OK) {
        failed("keep the book list", rc);
        return;
    }
    // An unknown lpath deletes nothing and must leave the count alone. Otherwise a gap is left:
    // taking 1 from 0, 1, 2 leaves 0 and 2, which renumber closes.
    if (sqlite3_changes(db_) > 0) {
        --count_;
        numbered_ = false;
    }
}

// Positions are counted along the way and not read from pos, so they are right even before a
// renumber. Unlike each_walked, this returns false for a read error as well as for a callback that
// stops, so true means every book was seen, or there is no database.
bool BookList::each(const std::function<bool(const BookEntry&, std::size_t)>& each) {
    if (!db_) return true;
    Statement q(db_, select_books("ORDER BY lpath, id"));
    std::size_t position = 0;
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        if (!each(book_of(q), position++)) return false;
    }
    if (rc != SQLITE_DONE) {
        failed("read the book list", rc);
        return false;
    }
    return true;
}

}  // namespace velmar_ravidura
