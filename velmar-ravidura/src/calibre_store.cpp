/*
 * Keeps what calibre sent about each book as rows of an SQLite table, where `placed` = 1 marks the
 * row that lookups see and `placed` = 0 one still waiting. open() comes first: it settles what
 * stands at the database's name, makes or accepts the tables, and carries the older file's books
 * in. stage() then writes a waiting row, place() swaps it in for the lpath's former row, and
 * drop() forgets it. Damage met by a statement sets damaged_ through failed(); lookups then answer
 * as if nothing were kept, until stage() has the file set aside and a new one opened. tidy()
 * brings the rows back into line with the files on the card.
 */
#include "calibre_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "lib.h"
#include "orvell_platform/fd.h"
#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "orvell_records/bounded_json.h"
#include "orvell_records/calibre_kept.h"
#include "orvell_records/savefile.h"
#include "proto.h"

namespace velmar_ravidura::calibre_store {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// A column's value as calibre sends it, when it is one of the column's kind.
std::optional<Json> column_value(const Json& m, std::string_view column, bool is_date) {
    // nullopt means there is nothing usable from calibre, which differs from a JSON null: null is
    // a value calibre sent, for a column it holds empty.
    if (column.empty()) return std::nullopt;
    auto um = m.find("user_metadata");
    if (um == m.end() || !um->is_object()) return std::nullopt;
    auto col = um->find(column);
    if (col == um->end() || !col->is_object()) return std::nullopt;
    auto v = col->find("#value#");
    if (v == col->end()) return std::nullopt;
    // Null passes for both kinds. Otherwise a date must be a string of at most 64 bytes and a read
    // mark a real boolean, so a number 1 is refused rather than taken for true.
    if (v->is_null() || (is_date ? v->is_string() && v->get_ref<const std::string&>().size() <= 64 : v->is_boolean()))
        return *v;
    return std::nullopt;
}

}  // namespace

// Stores calibre's value together with the reader's own state at that moment; reported_read() and
// reported_date() later compare the two. A column that is missing or of the wrong kind leaves its
// earlier pair as it was.
void take_synced(KeptBook& book, const Json& metadata, std::string_view read_column, std::string_view date_column,
                 bool is_read, std::optional<std::uint64_t> last_read) {
    if (!metadata.is_object()) return;
    if (auto v = column_value(metadata, read_column, false)) {
        book.read_sent = std::move(*v);
        book.read_then = is_read;
    }
    if (auto v = column_value(metadata, date_column, true)) {
        book.date_sent = std::move(*v);
        book.date_then = last_read;
    }
}

// Calibre's own value goes back for as long as the reader's state is what it was at the sync. If
// calibre sent null while the book was unread, null is reported, not false; once the book is read,
// is_read no longer equals read_then and true is reported.
Json reported_read(const KeptBook* book, bool is_read) {
    if (book && book->read_sent && book->read_then == is_read) return *book->read_sent;
    return is_read;
}

// The same rule for the date. Two absent last_read values compare equal, so a date calibre sent
// for a book without one is still reported until the reader has a last_read to give; then `own`
// takes over.
Json reported_date(const KeptBook* book, std::optional<std::uint64_t> last_read, Json own) {
    if (book && book->date_sent && book->date_then == last_read) return *book->date_sent;
    return own;
}

// ---- the database -----------------------------------------------------------

std::uint64_t room_for(const KeptBook& book) {
    // The row's bytes on the table's pages, as much again for the pages the
    // journal copies and the index, and some pages of the b-trees above.
    const std::uint64_t row =
        record_text(book).size() + (book.thumbnail.is_array() ? kept::dump(book.thumbnail).size() : 0);
    // A row of 10,000 bytes asks for 2 * 10,000 + 65,536 = 85,536 bytes.
    return 2 * row + 64 * 1024;
}

fs::path database_in(const fs::path& books) { return books / std::string(DATABASE_NAME); }

namespace {

// The file of an earlier version's save a kill stopped.
orvell_platform::files::WriteOptions old_write_options(const fs::path& books) {
    orvell_platform::files::WriteOptions options;
    options.temp_path = books / (std::string(OLD_FILE_NAME) + ".new");
    return options;
}

using orvell_records::sqlite::exec;
using orvell_records::sqlite::is_damage;
using orvell_records::sqlite::Statement;
using orvell_records::calibre_kept::Found;
using orvell_records::calibre_kept::Tables;

// Moves the database, and the journal a stopped transaction left with it,
// aside under names of their own, so that a new one is made in its place;
// false (said) when it would not move.
bool set_aside_database(const fs::path& path) {
    auto aside = orvell_records::savefile::set_aside(path, DATABASE_ASIDE_NAME);
    if (!aside) {
        say("cannot set " + path.string() + " aside: " + aside.error().message);
        return false;
    }
    say(orvell_records::savefile::set_aside_sentence(path, *aside));
    // SQLite finds a database's journal by its name: the two go together.
    const fs::path journal = path.string() + std::string(kept::JOURNAL_SUFFIX);
    // Built from the name the database really got, so it can be known only after the move. A
    // journal left at the old name would lie beside the new database, and the one set aside would
    // lack what rolls its stopped transaction back.
    const fs::path journal_aside = aside->path.string() + std::string(kept::JOURNAL_SUFFIX);
    // RENAME_NOREPLACE keeps a journal already at the target name from being overwritten. ENOENT
    // is the plain case of no journal and is not said.
    if (::renameat2(AT_FDCWD, journal.c_str(), AT_FDCWD, journal_aside.c_str(), RENAME_NOREPLACE) != 0 &&
        errno != ENOENT)
        say("cannot set " + journal.string() + " aside: " + orvell_platform::Error::from_errno(errno).message);
    return true;
}

}  // namespace

void remove_temporaries(const fs::path& books) {
    orvell_platform::files::remove_temporaries(books / std::string(OLD_FILE_NAME), old_write_options(books));
}

CalibreStore::~CalibreStore() { close(); }

void CalibreStore::close() { database_.close(); }

// The connection's message is used just while it still belongs to `code`. A statement run since,
// such as a ROLLBACK, can have replaced it, and then SQLite's general text for the code serves.
orvell_platform::Error CalibreStore::error_of(int code) const {
    std::string message = db() && sqlite3_errcode(db()) == code ? sqlite3_errmsg(db()) : sqlite3_errstr(code);
    // The low byte of an extended code is its primary code: SQLITE_IOERR_WRITE is 778, and 778 &
    // 0xff is 10, SQLITE_IOERR. Without the mask the comparisons below would miss the extended
    // forms.
    const int primary = code & 0xff;
    if (primary == SQLITE_INTERRUPT) message = "a statement on it ran past its bound, so it is not this daemon's";
    // The errno goes along with the message, so that a caller can tell a full card (ENOSPC) from a
    // failing one (EIO).
    if (primary == SQLITE_FULL) return {orvell_platform::ErrorKind::Other, std::move(message), ENOSPC};
    if (primary == SQLITE_IOERR) return {orvell_platform::ErrorKind::Other, std::move(message), EIO};
    if (primary == SQLITE_TOOBIG) return orvell_platform::Error::invalid_input(std::move(message));
    if (is_damage(code)) return orvell_platform::Error::invalid_data(std::move(message));
    return orvell_platform::Error::other(std::move(message));
}

void CalibreStore::failed(std::string_view what, int code) const {
    say("cannot " + std::string(what) + " in " + path_.string() + ": " + error_of(code).message);
    if (!is_damage(code)) return;
    // A damaged database is read no further; the next write (or the next
    // session) sets it aside and begins a new one.
    damaged_ = true;
}

// Tables and marks are made in one transaction, because open_database() takes tables without the
// daemon's mark for another program's: a kill between the two would otherwise cost the daemon its
// own database. The ROLLBACK's result is ignored, as there may be no transaction left to end.
bool CalibreStore::make_schema() {
    const std::string sql = std::string("BEGIN IMMEDIATE;") + kept::SCHEMA + kept::MARKS + "COMMIT;";
    const int rc = exec(db(), sql.c_str());
    if (rc != SQLITE_OK) {
        (void)exec(db(), "ROLLBACK");
        failed("make the tables", rc);
        return false;
    }
    return true;
}

// `loaded` says that opening was tried, not that it worked; `broken` holds the reason when it did
// not. The older file is looked for after each successful open here, but not when writable() opens
// a new database in a damaged one's place.
void CalibreStore::open(const fs::path& books) {
    close();
    loaded = true;
    damaged_ = false;
    broken.clear();
    path_ = database_in(books);
    if (open_database()) carry_over(books);
}

// The first attempt may find something foreign or damaged and move it away; the second then meets
// a free name. Two strings sort the failures: `why` means the file is not usable as the daemon's
// and is to be set aside, `broken` means it could not be opened for another reason, such as a read
// error, and it stays where it is.
bool CalibreStore::open_database() {
    const std::string name = path_.string();
    for (int attempt = 0; attempt < 2; ++attempt) {
        close();
        damaged_ = false;
        broken.clear();
        // SQLite would follow a link at the journal's name, or wait on a
        // pipe there, and no write is possible beside a folder.
        if (const Found journal = kept::look_at_journal(path_); journal.kind == Found::NotAFile) {
            const fs::path at = name + std::string(kept::JOURNAL_SUFFIX);
            say(at.string() + " is " + journal.what + ", not a journal of this daemon's database of calibre's books");
            if (auto aside = orvell_records::savefile::set_aside(at, JOURNAL_ASIDE_NAME))
                say(orvell_records::savefile::set_aside_sentence(at, *aside));
            else
                say("cannot set " + at.string() + " aside: " + aside.error().message);
        }
        // Why what stands at the database's name is not the daemon's
        // database: set aside, never written over.
        std::string why;
        // Looked at before SQLite opens the name, since that open may create the file. The kind
        // found here is needed again below, to tell the daemon's marked database from tables that
        // merely look like it.
        const Found found = kept::look_at_database(path_);
        if (found.kind == Found::NotAFile) why = "it is " + found.what;
        if (found.kind == Found::NotOurs) why = found.what;
        if (why.empty()) {
            int rc = database_.open(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                    orvell_records::sqlite::kWholeTableSteps);
            // The tables, before any query of the daemon's own.
            std::expected<Tables, int> tables = std::unexpected(rc);
            if (rc == SQLITE_OK) tables = kept::tables_of(db());
            if (tables) {
                // The rollback journal, written through before each commit:
                // a book's row is on the card when calibre hears of it, a
                // power cut at any moment leaves the database as it was
                // before the transaction or after, and the journal is gone
                // between books (so it takes no room of the card's when a
                // book's is counted). WAL needs shared memory beside the
                // file, which a FAT card does not promise, and its log
                // grows until a checkpoint.
                rc = exec(db(),
                          "PRAGMA journal_mode = DELETE;"
                          "PRAGMA synchronous = FULL;"
                          "PRAGMA cache_size = -1024;");
            } else {
                rc = tables.error();
            }
            if (rc == SQLITE_OK) {
                // Four outcomes: foreign tables and unmarked ones give a `why`, marked ones are
                // ready for use, and a database with neither kind of table gets the schema. Should
                // make_schema() fail, both strings are still empty and the lines below fill one
                // in.
                if (*tables == Tables::Other) why = "its tables are not this daemon's";
                // Tables of the daemon's without its mark: another program's.
                else if (*tables == Tables::Ours && found.kind != Found::Database)
                    why = "it is another program's, or a later version's";
                else if (*tables == Tables::Ours || make_schema())
                    return true;
            } else if (is_damage(rc)) {
                why = error_of(rc).message;
            } else {
                broken = error_of(rc).message;
                say("cannot open " + name + ": " + broken);
            }
            // make_schema's failure, said already: damaged or not.
            if (why.empty() && broken.empty() && damaged_) why = "it will not take the daemon's tables";
            if (why.empty() && broken.empty()) broken = "the database could not be made";
        }
        // The connection goes before the file is renamed. It also leaves db() null on each failing
        // return, which is what makes the other methods turn back at their first line.
        close();
        if (!why.empty() && attempt == 0) {
            // Kept for whoever wants it back, never written over; said once,
            // and the books sent from now on are kept in a new one.
            say(name + " is not this daemon's database of calibre's books: " + why);
            if (set_aside_database(path_)) continue;
            broken = "it could not be set aside";
            return false;
        }
        if (broken.empty()) broken = why.empty() ? "the database could not be made" : why;
        return false;
    }
    return false;
}

// Called by stage() alone, so a lookup never replaces the database. Without an open connection it
// just says no; after damage it opens an empty database, and the earlier records stay in the file
// set aside.
bool CalibreStore::writable() {
    if (!database_) return false;
    if (!damaged_) return true;
    close();
    say(path_.string() + " is not this daemon's database of calibre's books: it was found damaged");
    if (!set_aside_database(path_)) {
        broken = "it could not be set aside";
        return false;
    }
    return open_database();
}

// All or nothing: the books go in under one transaction, and the older file is renamed only after
// the COMMIT. If a kill comes between the two, the next open reads the file again, and the DELETE
// ahead of each INSERT replaces the rows instead of doubling them.
void CalibreStore::carry_over(const fs::path& books) {
    const fs::path old = books / std::string(OLD_FILE_NAME);
    // O_NOFOLLOW refuses a link at this name, and O_NONBLOCK keeps the open from waiting on a
    // pipe; fstat on the same descriptor then turns away what is not a regular file.
    orvell_platform::UniqueFd fd(::open(old.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (errno != ENOENT)
            say("cannot read " + old.string() + ": " + orvell_platform::Error::from_errno(errno).message);
        return;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        say("cannot read " + old.string() + ": it is not a file");
        return;
    }
    if (int rc = exec(db(), "BEGIN IMMEDIATE"); rc != SQLITE_OK) {
        failed("carry the earlier metadata over", rc);
        return;
    }
    int failure = SQLITE_OK;
    // Called for each book the reader completes. The SQLite code is left in `failure`, which the
    // read loop checks before each chunk. Of two entries with the same lpath, the later one stays.
    OldFileReader reader([&](KeptBook book, OldFileReader::Place) {
        Statement gone(db(), "DELETE FROM books WHERE lpath = ?1 AND placed = 1");
        if ((failure = gone.text(1, book.lpath).run()) != SQLITE_OK) return false;
        const std::string thumbnail = book.thumbnail.is_array() ? kept::dump(book.thumbnail) : std::string();
        Statement add(db(),
                      "INSERT INTO books(lpath, size, uuid, placed, record, thumbnail) VALUES(?1, ?2, ?3, 1, ?4, ?5)");
        add.text(1, book.lpath)
            .integer(2, static_cast<std::int64_t>(book.size))
            .text(3, book.uuid)
            .blob(4, record_text(book));
        // No cover is stored as NULL, not as an empty blob, so that thumbnail() can tell it
        // without parsing.
        if (thumbnail.empty())
            add.null(5);
        else
            add.blob(5, thumbnail);
        failure = add.run();
        return failure == SQLITE_OK;
    });
    std::vector<char> chunk(64 * 1024);
    bool read_whole = false;
    std::string read_error;
    // A requested stop ends the loop with read_whole still false, so the transaction is rolled
    // back and the next open starts over.
    while (failure == SQLITE_OK && !STOP_REQUESTED.load()) {
        const ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            read_error = orvell_platform::Error::from_errno(errno).message;
            break;
        }
        if (n == 0) {
            reader.finish();
            read_whole = true;
            break;
        }
        reader.feed(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
        // An unusable file counts as read to its end: it is then set aside below instead of being
        // tried again at each open.
        if (reader.unusable()) {
            read_whole = true;
            break;
        }
    }
    if (!read_whole || failure != SQLITE_OK) {
        // Nothing of it is taken: the file stays, to be read whole next time.
        (void)exec(db(), "ROLLBACK");
        if (failure != SQLITE_OK)
            failed("carry the earlier metadata over", failure);
        else if (!read_error.empty())
            say("cannot read " + old.string() + ": " + read_error);
        return;
    }
    if (int rc = exec(db(), "COMMIT"); rc != SQLITE_OK) {
        (void)exec(db(), "ROLLBACK");
        failed("carry the earlier metadata over", rc);
        return;
    }
    std::string line = "carried the metadata of " + std::to_string(reader.books()) + " book(s) over from " +
                       old.string() + " into " + path_.string();
    if (reader.faults() > 0)
        line += " (" + std::to_string(reader.faults()) + " line(s) not used: " + reader.first_fault() +
                (reader.faults() > 1 ? ", and " + std::to_string(reader.faults() - 1) + " more" : "") + ")";
    say(line);
    // Never read twice, and never deleted: what the user may still want
    // back stays on the card.
    const bool unreadable = reader.unusable() || (reader.books() == 0 && reader.faults() > 0);
    // With 0 books and 3 faults the file gets the name for unreadable ones; with 5 books and 3
    // faults, or with nothing in it at all, the name for carried ones.
    if (auto aside = orvell_records::savefile::set_aside(old, unreadable ? OLD_ASIDE_NAME : OLD_CARRIED_NAME))
        say(orvell_records::savefile::set_aside_sentence(old, *aside));
    else
        say("cannot set " + old.string() + " aside: " + aside.error().message);
}

// The size must match as well as the lpath: a row of another size describes a file that has since
// been replaced, and it counts as no record.
std::shared_ptr<const KeptBook> CalibreStore::find(std::string_view lpath, std::uint64_t size) {
    if (!db() || damaged_) return nullptr;
    // A record over the bound comes back as NULL, so its bytes are not fetched, while the row
    // itself still shows that there is one to report.
    Statement q(db(),
                "SELECT size, CASE WHEN length(record) <= ?2 THEN record END FROM books"
                " WHERE lpath = ?1 AND placed = 1");
    q.text(1, lpath).integer(2, static_cast<std::int64_t>(MAX_RECORD_BYTES));
    const int rc = q.step();
    if (rc == SQLITE_DONE) return nullptr;
    if (rc != SQLITE_ROW) {
        failed("read the record of " + orvell_platform::text::quoted(lpath), rc);
        return nullptr;
    }
    if (static_cast<std::uint64_t>(q.integer(0)) != size) return nullptr;
    if (q.is_null(1)) {
        say("the record of " + orvell_platform::text::quoted(lpath) + " in " + path_.string() +
            " is larger than a record may be, so it is not read");
        return nullptr;
    }
    auto book = record_of(q.bytes(1));
    if (!book) {
        say("the record of " + orvell_platform::text::quoted(lpath) + " in " + path_.string() + " " + book.error().message);
        return nullptr;
    }
    // The lpath and size come from the row's match, not from the record's text. The cover is left
    // null, since thumbnail() reads it on its own when it is wanted.
    book->lpath = std::string(lpath);
    book->size = size;
    book->thumbnail = nullptr;
    return std::make_shared<const KeptBook>(std::move(*book));
}

// Null stands for no row, no cover, a cover over the bound, and one that does not parse. What does
// parse is wrapped under its key again so that kept::thumbnail_of() can judge it.
Json CalibreStore::thumbnail(std::string_view lpath, std::uint64_t size) {
    if (!db() || damaged_) return nullptr;
    Statement q(db(),
                "SELECT CASE WHEN length(thumbnail) <= ?3 THEN thumbnail END FROM books"
                " WHERE lpath = ?1 AND size = ?2 AND placed = 1");
    q.text(1, lpath)
        .integer(2, static_cast<std::int64_t>(size))
        .integer(3, static_cast<std::int64_t>(MAX_THUMBNAIL_JSON_BYTES));
    const int rc = q.step();
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) failed("read the cover of " + orvell_platform::text::quoted(lpath), rc);
        return nullptr;
    }
    if (q.is_null(0)) return nullptr;
    auto j = orvell_records::bounded_json::parse(q.bytes(0), MAX_DEPTH);
    if (!j) return nullptr;
    return kept::thumbnail_of(Json{{"thumbnail", std::move(*j)}});
}

std::optional<std::string> CalibreStore::same_book(std::string_view uuid, std::string_view lpath) {
    if (!db() || damaged_) return std::nullopt;
    // calibre gives every format of a book the book's uuid: only a file of
    // the same format is the same book.
    const auto ext = [](std::string_view p) {
        // The folder part is cut first, so a dot in a folder's name is not taken for an extension:
        // "a.b/Title.EPUB" gives ".epub" and "a.b/title" gives an empty string. Two files without
        // an extension therefore count as the same format.
        const std::size_t slash = p.rfind('/');
        const std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
        const std::size_t dot = name.rfind('.');
        std::string e(dot == std::string_view::npos ? std::string_view() : name.substr(dot));
        for (char& c : e)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return e;
    };
    Statement q(db(), "SELECT lpath FROM books WHERE uuid = ?1 AND placed = 1 AND lpath <> ?2 ORDER BY lpath");
    q.text(1, uuid).text(2, lpath);
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        // A view into the current row, good only until the next step, hence the copy on return.
        const std::string_view other = q.bytes(0);
        if (other.size() <= 1024 && ext(other) == ext(lpath)) return std::string(other);
    }
    if (rc != SQLITE_DONE) failed("look a book up by its uuid", rc);
    return std::nullopt;
}

namespace {

// What a row may hold: the bounds a row is read back with.
std::optional<std::string> unwritable(const KeptBook& book, const std::string& record, const std::string& thumbnail) {
    if (record.size() > MAX_RECORD_BYTES || thumbnail.size() > MAX_THUMBNAIL_JSON_BYTES)
        return "the record of " + orvell_platform::text::quoted(book.lpath) + " is larger than a record may be";
    return std::nullopt;
}

}  // namespace

// Writes the record unplaced, where find(), thumbnail() and same_book() do not see it, and returns
// the row's id for place() or drop(). The lpath's placed row is untouched until then, so a
// transfer that fails costs nothing already kept.
orvell_platform::Result<std::int64_t> CalibreStore::stage(const KeptBook& book) {
    if (!writable())
        return orvell_platform::fail(orvell_platform::Error::other("there is no database: " + broken));
    const std::string record = record_text(book);
    const std::string thumbnail = book.thumbnail.is_array() ? kept::dump(book.thumbnail) : std::string();
    if (auto why = unwritable(book, record, thumbnail))
        return orvell_platform::fail(orvell_platform::Error::invalid_input(*why));
    Statement add(db(), "INSERT INTO books(lpath, size, uuid, placed, record, thumbnail) VALUES(?1, ?2, ?3, 0, ?4, ?5)");
    add.text(1, book.lpath).integer(2, static_cast<std::int64_t>(book.size)).text(3, book.uuid).blob(4, record);
    if (thumbnail.empty())
        add.null(5);
    else
        add.blob(5, thumbnail);
    if (const int rc = add.run(); rc != SQLITE_OK) {
        failed("keep the record of " + orvell_platform::text::quoted(book.lpath), rc);
        return orvell_platform::fail(error_of(rc));
    }
    return sqlite3_last_insert_rowid(db());
}

// The former row leaves and the staged one takes its place in one transaction. After the first
// failing step the others are skipped and the ROLLBACK brings the former row back.
orvell_platform::Status CalibreStore::place(std::int64_t staged, std::string_view lpath) {
    if (!db() || damaged_)
        return orvell_platform::fail(orvell_platform::Error::other("there is no database: " + broken));
    int rc = exec(db(), "BEGIN IMMEDIATE");
    if (rc == SQLITE_OK) rc = Statement(db(), "DELETE FROM books WHERE lpath = ?1 AND placed = 1").text(1, lpath).run();
    if (rc == SQLITE_OK) {
        Statement up(db(), "UPDATE books SET placed = 1 WHERE id = ?1 AND lpath = ?2 AND placed = 0");
        rc = up.integer(1, staged).text(2, lpath).run();
        // An UPDATE that matches no row is still a success to SQLite. Without this check, an id
        // that is gone, already placed or of another lpath would let the COMMIT through with the
        // former row deleted and nothing in its stead.
        if (rc == SQLITE_OK && sqlite3_changes(db()) != 1) rc = SQLITE_NOTFOUND;
    }
    if (rc == SQLITE_OK) rc = exec(db(), "COMMIT");
    if (rc != SQLITE_OK) {
        (void)exec(db(), "ROLLBACK");
        failed("keep the record of " + orvell_platform::text::quoted(lpath), rc);
        return orvell_platform::fail(error_of(rc));
    }
    return {};
}

void CalibreStore::drop(std::int64_t staged) {
    if (!db() || damaged_) return;
    // The condition on `placed` keeps a late drop from removing a record that has become the
    // book's own.
    if (const int rc = Statement(db(), "DELETE FROM books WHERE id = ?1 AND placed = 0").integer(1, staged).run();
        rc != SQLITE_OK)
        failed("forget a record", rc);
}

orvell_platform::Status CalibreStore::put(const KeptBook& book) {
    auto staged = stage(book);
    if (!staged) return std::unexpected(staged.error());
    if (auto placed = place(*staged, book.lpath); !placed) {
        // Otherwise the staged row would stay behind until the next tidy().
        drop(*staged);
        return placed;
    }
    return {};
}

// Removes staged rows of the lpath as well as the placed one, so that tidy() has none left to
// promote. With no usable database there is nothing to forget, and that counts as success.
orvell_platform::Status CalibreStore::erase(std::string_view lpath) {
    if (!db() || damaged_) return {};
    if (const int rc = Statement(db(), "DELETE FROM books WHERE lpath = ?1").text(1, lpath).run(); rc != SQLITE_OK) {
        failed("forget the record of " + orvell_platform::text::quoted(lpath), rc);
        return orvell_platform::fail(error_of(rc));
    }
    return {};
}

// Say the card holds 500 bytes at an lpath with a placed row of 400 and staged rows 7 and 9, both
// of 500. The placed row comes first and goes; 9, the newer, fits and is promoted; 7 finds the
// file described already and goes too. An lpath not on the card loses all its rows.
void CalibreStore::tidy(const OnCard& on_card) {
    if (!db() || damaged_) return;
    // One pass over the rows, a lpath's placed row before its staged ones;
    // only the ids of what changes are held.
    std::vector<std::int64_t> gone, promoted;
    {
        // The rows are only read here and changed afterwards: the block ends this statement before
        // the write transaction begins.
        Statement q(db(), "SELECT id, lpath, size, placed FROM books ORDER BY lpath, placed DESC, id DESC");
        std::string current;
        bool described = false;
        std::optional<std::uint64_t> size;
        bool any = false;
        int rc;
        while ((rc = q.step()) == SQLITE_ROW) {
            const std::string_view lpath = q.bytes(1);
            // `any` covers a first row whose lpath is empty: it would equal the initial `current`,
            // and on_card() would not be asked. Sorting by lpath means one question for each
            // lpath, however many rows it has.
            if (!any || lpath != current) {
                any = true;
                current = std::string(lpath);
                described = false;
                size = on_card(current);
            }
            const bool fits = size && *size == static_cast<std::uint64_t>(q.integer(2));
            if (q.integer(3) == 1) {
                described = fits;
                if (!fits) gone.push_back(q.integer(0));
            } else if (fits && !described) {
                // Its book landed, and a kill came before its record took
                // the lpath's place.
                described = true;
                promoted.push_back(q.integer(0));
            } else {
                gone.push_back(q.integer(0));
            }
        }
        // After a broken walk nothing is changed, not even for the rows already judged.
        if (rc != SQLITE_DONE) {
            failed("look over the records", rc);
            return;
        }
    }
    if (gone.empty() && promoted.empty()) return;
    int rc = exec(db(), "BEGIN IMMEDIATE");
    // Deletions come before promotions, so that an lpath does not hold two placed rows even within
    // the transaction. An error skips the rest, and the ROLLBACK leaves all the rows for a later
    // tidy().
    for (std::int64_t id : gone) {
        if (rc != SQLITE_OK) break;
        rc = Statement(db(), "DELETE FROM books WHERE id = ?1").integer(1, id).run();
    }
    for (std::int64_t id : promoted) {
        if (rc != SQLITE_OK) break;
        rc = Statement(db(), "UPDATE books SET placed = 1 WHERE id = ?1").integer(1, id).run();
    }
    if (rc == SQLITE_OK) rc = exec(db(), "COMMIT");
    if (rc != SQLITE_OK) {
        (void)exec(db(), "ROLLBACK");
        failed("forget the records of books no longer on the card", rc);
    }
}

}  // namespace velmar_ravidura::calibre_store
