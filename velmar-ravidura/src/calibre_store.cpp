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
#include "orvell_records/savefile.h"
#include "proto.h"
#include "sqlite_statement.h"

namespace velmar_ravidura::calibre_store {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

std::string text_of(const Json& j, std::string_view key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::vector<std::string> texts_of(const Json& j, std::string_view key) {
    std::vector<std::string> out;
    auto it = j.find(key);
    if (it == j.end() || !it->is_array()) return out;
    for (const auto& v : *it)
        if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
}

// calibre's thumbnail: [width, height, base64 JPEG]; anything else, or one
// beyond the bound, is none.
Json thumbnail_of(const Json& j) {
    auto it = j.find("thumbnail");
    if (it == j.end() || !it->is_array() || it->size() != 3) return nullptr;
    const Json& t = *it;
    if (!t[0].is_number_integer() || !t[1].is_number_integer() || !t[2].is_string()) return nullptr;
    // base64, as calibre writes it: nothing in it grows when written out.
    const std::string& data = t[2].get_ref<const std::string&>();
    if (data.size() > MAX_THUMBNAIL_BYTES) return nullptr;
    const bool base64 = std::all_of(data.begin(), data.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
               c == '=';
    });
    return base64 ? t : Json();
}

Json record_json(const KeptBook& b, bool with_thumbnail) {
    Json j = {
        {"author_sort", b.author_sort},
        {"authors", b.authors},
        {"languages", b.languages},
        {"last_modified", b.last_modified},
        {"lpath", b.lpath},
        {"series", b.series.empty() ? Json() : Json(b.series)},
        {"series_index", b.series_index ? Json(*b.series_index) : Json()},
        {"size", b.size},
        {"tags", b.tags},
        {"title", b.title},
        {"uuid", b.uuid},
    };
    j["thumbnail"] = with_thumbnail ? b.thumbnail : Json();
    if (b.read_sent) {
        j["read_sent"] = *b.read_sent;
        j["read_then"] = b.read_then;
    }
    if (b.date_sent) {
        j["date_sent"] = *b.date_sent;
        j["date_then"] = b.date_then ? Json(*b.date_then) : Json();
    }
    return j;
}

// A column's value as calibre sends it, when it is one of the column's kind.
std::optional<Json> column_value(const Json& m, std::string_view column, bool is_date) {
    if (column.empty()) return std::nullopt;
    auto um = m.find("user_metadata");
    if (um == m.end() || !um->is_object()) return std::nullopt;
    auto col = um->find(column);
    if (col == um->end() || !col->is_object()) return std::nullopt;
    auto v = col->find("#value#");
    if (v == col->end()) return std::nullopt;
    if (v->is_null() || (is_date ? v->is_string() && v->get_ref<const std::string&>().size() <= 64 : v->is_boolean()))
        return *v;
    return std::nullopt;
}

}  // namespace

std::expected<KeptBook, std::string> from_calibre(const Json& m) {
    if (!m.is_object()) return std::unexpected(std::string("the metadata is not an object"));
    KeptBook b;
    b.uuid = text_of(m, "uuid");
    // calibre's uuids are 36 characters; a book without one cannot be matched.
    if (b.uuid.empty() || b.uuid.size() > 128) return std::unexpected(std::string("it has no usable uuid"));
    b.title = text_of(m, "title");
    b.authors = texts_of(m, "authors");
    b.author_sort = text_of(m, "author_sort");
    b.series = text_of(m, "series");
    if (auto it = m.find("series_index"); it != m.end() && it->is_number()) b.series_index = it->get<double>();
    b.tags = texts_of(m, "tags");
    b.languages = texts_of(m, "languages");
    b.last_modified = text_of(m, "last_modified");
    b.thumbnail = thumbnail_of(m);
    if (proto::dump(record_json(b, false)).size() > MAX_RECORD_BYTES)
        return std::unexpected("it is larger than " + std::to_string(MAX_RECORD_BYTES / 1024) + " KiB");
    return b;
}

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

Json reported_read(const KeptBook* book, bool is_read) {
    if (book && book->read_sent && book->read_then == is_read) return *book->read_sent;
    return is_read;
}

Json reported_date(const KeptBook* book, std::optional<std::uint64_t> last_read, Json own) {
    if (book && book->date_sent && book->date_then == last_read) return *book->date_sent;
    return own;
}

std::string to_line(const KeptBook& b) { return proto::dump(record_json(b, true)); }

std::string record_text(const KeptBook& b) { return proto::dump(record_json(b, false)); }

std::expected<KeptBook, std::string> record_of(std::string_view text) {
    if (text.size() > MAX_LINE_BYTES) return std::unexpected(std::string("is longer than a record may be"));
    auto j = proto::parse_json(text, MAX_DEPTH);
    if (!j || !j->is_object())
        return std::unexpected(j ? std::string("is not an object") : "is not JSON: " + j.error());
    auto book = from_calibre(*j);
    const std::string lpath = text_of(*j, "lpath");
    auto size = j->find("size");
    if (!book || lpath.empty() || size == j->end() || !size->is_number_unsigned())
        return std::unexpected(std::string("is not a book's record"));
    book->lpath = lpath;
    book->size = size->get<std::uint64_t>();
    if (auto r = j->find("read_sent"); r != j->end() && (r->is_boolean() || r->is_null())) {
        book->read_sent = *r;
        book->read_then = j->value("read_then", false);
    }
    if (auto d = j->find("date_sent"); d != j->end() && (d->is_string() || d->is_null())) {
        book->date_sent = *d;
        if (auto t = j->find("date_then"); t != j->end() && t->is_number_unsigned())
            book->date_then = t->get<std::uint64_t>();
    }
    return std::move(*book);
}

// ---- the earlier version's file --------------------------------------------

void OldFileReader::feed(std::string_view bytes) {
    while (!bytes.empty() && !unusable_) {
        any_ = true;
        const std::size_t nl = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, nl);
        // Past the bound the line's bytes are only counted as passing.
        if (!over_) {
            if (line_.size() + piece.size() > MAX_LINE_BYTES) {
                over_ = true;
                line_.clear();
                line_.shrink_to_fit();
            } else {
                line_.append(piece);
            }
        }
        if (nl == std::string_view::npos) return;
        bytes.remove_prefix(nl + 1);
        line_done();
    }
}

void OldFileReader::finish() {
    if (!line_.empty() || over_) line_done();
    if (!header_ && any_ && !unusable_) {
        unusable_ = true;
        fault("line 1 does not name this format");
    }
}

void OldFileReader::fault(const std::string& why) {
    if (faults_++ == 0) first_fault_ = why;
}

void OldFileReader::line_done() {
    ++number_;
    const bool over = over_;
    over_ = false;
    // The line's buffer is kept for the next line: millions of short lines
    // cost no allocation each.
    struct Clear {
        std::string& line;
        ~Clear() { line.clear(); }
    } clear{line_};
    if (!header_) {
        if (over || line_ != HEADER) {
            unusable_ = true;
            fault("line 1 does not name this format");
            return;
        }
        header_ = true;
        return;
    }
    // Only the first fault's sentence is kept: the others are counted
    // without making one (or parsing what is plainly no record).
    if (over) {
        if (faults_++ == 0) first_fault_ = "line " + std::to_string(number_) + " is longer than a record may be";
        return;
    }
    if (line_.empty()) return;
    if (faults_ > 0 && (line_.size() < 2 || line_.front() != '{' || line_.back() != '}')) {
        ++faults_;
        return;
    }
    auto book = record_of(line_);
    if (!book) {
        if (faults_++ == 0) first_fault_ = "line " + std::to_string(number_) + " " + book.error();
        return;
    }
    ++books_;
    on_book_(std::move(*book));
}

// ---- the database -----------------------------------------------------------

std::uint64_t room_for(const KeptBook& book) {
    // The row's bytes on the table's pages, as much again for the pages the
    // journal copies and the index, and some pages of the b-trees above.
    const std::uint64_t row =
        record_text(book).size() + (book.thumbnail.is_array() ? proto::dump(book.thumbnail).size() : 0);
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

// "BOOKS" in SQLite's application id: this daemon's database, not another's.
constexpr std::int64_t kApplicationId = 0x424f4f4b;
constexpr int kVersion = 1;
// What SQLite may hold in one value; a record and a thumbnail are well within.
constexpr int kLongestValue = 1 << 20;

using sqlite::exec;
using sqlite::Statement;

bool is_damage(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Moves the database, and the journal a stopped transaction left with it,
// aside under names of their own; a new one is made in its place.
void set_aside_database(const fs::path& path) {
    auto aside = orvell_records::savefile::set_aside(path, DATABASE_ASIDE_NAME);
    if (!aside) {
        say("cannot set " + path.string() + " aside: " + aside.error().message);
        return;
    }
    say(orvell_records::savefile::set_aside_sentence(path, *aside));
    // SQLite finds a database's journal by its name: the two go together.
    const fs::path journal = path.string() + "-journal";
    const fs::path journal_aside = aside->path.string() + "-journal";
    if (::renameat2(AT_FDCWD, journal.c_str(), AT_FDCWD, journal_aside.c_str(), RENAME_NOREPLACE) != 0 &&
        errno != ENOENT)
        say("cannot set " + journal.string() + " aside: " + orvell_platform::Error::from_errno(errno).message);
}

}  // namespace

void remove_temporaries(const fs::path& books) {
    orvell_platform::files::remove_temporaries(books / std::string(OLD_FILE_NAME), old_write_options(books));
}

CalibreStore::~CalibreStore() { close(); }

void CalibreStore::close() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

orvell_platform::Error CalibreStore::error_of(int code) const {
    std::string message = db_ && sqlite3_errcode(db_) == code ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    const int primary = code & 0xff;
    if (primary == SQLITE_FULL) return {orvell_platform::ErrorKind::Other, std::move(message), ENOSPC};
    if (primary == SQLITE_IOERR) return {orvell_platform::ErrorKind::Other, std::move(message), EIO};
    if (primary == SQLITE_TOOBIG) return orvell_platform::Error::invalid_input(std::move(message));
    if (is_damage(code)) return orvell_platform::Error::invalid_data(std::move(message));
    return orvell_platform::Error::other(std::move(message));
}

void CalibreStore::failed(std::string_view what, int code) const {
    say("cannot " + std::string(what) + " in " + path_.string() + ": " + error_of(code).message);
    if (!is_damage(code)) return;
    // A damaged database is read no further this session; the next one
    // sets it aside and begins a new one.
    damaged_ = true;
}

bool CalibreStore::make_schema() {
    const int rc = exec(db_,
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
                        "COMMIT;");
    if (rc != SQLITE_OK) {
        (void)exec(db_, "ROLLBACK");
        failed("make the tables", rc);
        return false;
    }
    return true;
}

void CalibreStore::open(const fs::path& books) {
    static_assert(kApplicationId == 1112493899);
    close();
    loaded = true;
    damaged_ = false;
    broken.clear();
    path_ = database_in(books);
    for (int attempt = 0; attempt < 2; ++attempt) {
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                                 nullptr);
        db_ = db;
        if (rc == SQLITE_OK) {
            sqlite3_extended_result_codes(db_, 0);
            sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, kLongestValue);
            // The rollback journal, written through before each commit: a
            // book's row is on the card when calibre hears of it, a power
            // cut at any moment leaves the database as it was before the
            // transaction or after, and the journal is gone between books
            // (so it takes no room of the card's when a book's is counted).
            // WAL needs shared memory beside the file, which a FAT card
            // does not promise, and its log grows until a checkpoint.
            rc = exec(db_,
                      "PRAGMA journal_mode = DELETE;"
                      "PRAGMA synchronous = FULL;"
                      "PRAGMA cache_size = -1024;"
                      "PRAGMA cell_size_check = ON;");
        }
        std::int64_t application = 0, version = 0, tables = 0;
        if (rc == SQLITE_OK) {
            Statement q(db_,
                        "SELECT (SELECT application_id FROM pragma_application_id),"
                        " (SELECT user_version FROM pragma_user_version),"
                        " (SELECT count(*) FROM sqlite_schema)");
            rc = q.step();
            if (rc == SQLITE_ROW) {
                application = q.integer(0);
                version = q.integer(1);
                tables = q.integer(2);
                rc = SQLITE_OK;
            }
        }
        const bool foreign = rc == SQLITE_OK && tables > 0 && (application != kApplicationId || version != kVersion);
        if (rc == SQLITE_OK && !foreign && make_schema()) break;
        if (rc != SQLITE_OK) {
            const std::string why = error_of(rc).message;
            say("cannot open " + path_.string() + ": " + why);
            broken = why;
        }
        close();
        // Damaged, or another program's or a later version's: kept for
        // whoever wants it back, never written over.
        if (attempt == 0 && (foreign || is_damage(rc) || damaged_)) {
            if (foreign) say(path_.string() + " is not this daemon's database of calibre's books");
            set_aside_database(path_);
            damaged_ = false;
            broken.clear();
            continue;
        }
        if (broken.empty()) broken = "the database could not be made";
        return;
    }
    carry_over(books);
}

void CalibreStore::carry_over(const fs::path& books) {
    const fs::path old = books / std::string(OLD_FILE_NAME);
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
    if (int rc = exec(db_, "BEGIN IMMEDIATE"); rc != SQLITE_OK) {
        failed("carry the earlier metadata over", rc);
        return;
    }
    int failure = SQLITE_OK;
    OldFileReader reader([&](KeptBook book) {
        if (failure != SQLITE_OK) return;
        Statement gone(db_, "DELETE FROM books WHERE lpath = ?1 AND placed = 1");
        if ((failure = gone.text(1, book.lpath).run()) != SQLITE_OK) return;
        const std::string thumbnail = book.thumbnail.is_array() ? proto::dump(book.thumbnail) : std::string();
        Statement add(db_,
                      "INSERT INTO books(lpath, size, uuid, placed, record, thumbnail) VALUES(?1, ?2, ?3, 1, ?4, ?5)");
        add.text(1, book.lpath)
            .integer(2, static_cast<std::int64_t>(book.size))
            .text(3, book.uuid)
            .blob(4, record_text(book));
        if (thumbnail.empty())
            add.null(5);
        else
            add.blob(5, thumbnail);
        failure = add.run();
    });
    std::vector<char> chunk(64 * 1024);
    bool read_whole = false;
    std::string read_error;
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
        if (reader.unusable()) {
            read_whole = true;
            break;
        }
    }
    if (!read_whole || failure != SQLITE_OK) {
        // Nothing of it is taken: the file stays, to be read whole next time.
        (void)exec(db_, "ROLLBACK");
        if (failure != SQLITE_OK)
            failed("carry the earlier metadata over", failure);
        else if (!read_error.empty())
            say("cannot read " + old.string() + ": " + read_error);
        return;
    }
    if (int rc = exec(db_, "COMMIT"); rc != SQLITE_OK) {
        (void)exec(db_, "ROLLBACK");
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
    if (auto aside = orvell_records::savefile::set_aside(old, unreadable ? OLD_ASIDE_NAME : OLD_CARRIED_NAME))
        say(orvell_records::savefile::set_aside_sentence(old, *aside));
    else
        say("cannot set " + old.string() + " aside: " + aside.error().message);
}

std::shared_ptr<const KeptBook> CalibreStore::find(std::string_view lpath, std::uint64_t size) {
    if (!db_ || damaged_) return nullptr;
    Statement q(db_,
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
        say("the record of " + orvell_platform::text::quoted(lpath) + " in " + path_.string() + " " + book.error());
        return nullptr;
    }
    book->lpath = std::string(lpath);
    book->size = size;
    book->thumbnail = nullptr;
    return std::make_shared<const KeptBook>(std::move(*book));
}

Json CalibreStore::thumbnail(std::string_view lpath, std::uint64_t size) {
    if (!db_ || damaged_) return nullptr;
    Statement q(db_,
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
    auto j = proto::parse_json(q.bytes(0), MAX_DEPTH);
    if (!j) return nullptr;
    return thumbnail_of(Json{{"thumbnail", std::move(*j)}});
}

std::optional<std::string> CalibreStore::same_book(std::string_view uuid, std::string_view lpath) {
    if (!db_ || damaged_) return std::nullopt;
    // calibre gives every format of a book the book's uuid: only a file of
    // the same format is the same book.
    const auto ext = [](std::string_view p) {
        const std::size_t slash = p.rfind('/');
        const std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
        const std::size_t dot = name.rfind('.');
        std::string e(dot == std::string_view::npos ? std::string_view() : name.substr(dot));
        for (char& c : e)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return e;
    };
    Statement q(db_, "SELECT lpath FROM books WHERE uuid = ?1 AND placed = 1 AND lpath <> ?2 ORDER BY lpath");
    q.text(1, uuid).text(2, lpath);
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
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

orvell_platform::Result<std::int64_t> CalibreStore::stage(const KeptBook& book) {
    if (!db_ || damaged_)
        return orvell_platform::fail(orvell_platform::Error::other("there is no database: " + broken));
    const std::string record = record_text(book);
    const std::string thumbnail = book.thumbnail.is_array() ? proto::dump(book.thumbnail) : std::string();
    if (auto why = unwritable(book, record, thumbnail))
        return orvell_platform::fail(orvell_platform::Error::invalid_input(*why));
    Statement add(db_, "INSERT INTO books(lpath, size, uuid, placed, record, thumbnail) VALUES(?1, ?2, ?3, 0, ?4, ?5)");
    add.text(1, book.lpath).integer(2, static_cast<std::int64_t>(book.size)).text(3, book.uuid).blob(4, record);
    if (thumbnail.empty())
        add.null(5);
    else
        add.blob(5, thumbnail);
    if (const int rc = add.run(); rc != SQLITE_OK) {
        failed("keep the record of " + orvell_platform::text::quoted(book.lpath), rc);
        return orvell_platform::fail(error_of(rc));
    }
    return sqlite3_last_insert_rowid(db_);
}

orvell_platform::Status CalibreStore::place(std::int64_t staged, std::string_view lpath) {
    if (!db_ || damaged_)
        return orvell_platform::fail(orvell_platform::Error::other("there is no database: " + broken));
    int rc = exec(db_, "BEGIN IMMEDIATE");
    if (rc == SQLITE_OK) rc = Statement(db_, "DELETE FROM books WHERE lpath = ?1 AND placed = 1").text(1, lpath).run();
    if (rc == SQLITE_OK) {
        Statement up(db_, "UPDATE books SET placed = 1 WHERE id = ?1 AND lpath = ?2 AND placed = 0");
        rc = up.integer(1, staged).text(2, lpath).run();
        if (rc == SQLITE_OK && sqlite3_changes(db_) != 1) rc = SQLITE_NOTFOUND;
    }
    if (rc == SQLITE_OK) rc = exec(db_, "COMMIT");
    if (rc != SQLITE_OK) {
        (void)exec(db_, "ROLLBACK");
        failed("keep the record of " + orvell_platform::text::quoted(lpath), rc);
        return orvell_platform::fail(error_of(rc));
    }
    return {};
}

void CalibreStore::drop(std::int64_t staged) {
    if (!db_ || damaged_) return;
    if (const int rc = Statement(db_, "DELETE FROM books WHERE id = ?1 AND placed = 0").integer(1, staged).run();
        rc != SQLITE_OK)
        failed("forget a record", rc);
}

orvell_platform::Status CalibreStore::put(const KeptBook& book) {
    auto staged = stage(book);
    if (!staged) return std::unexpected(staged.error());
    if (auto placed = place(*staged, book.lpath); !placed) {
        drop(*staged);
        return placed;
    }
    return {};
}

orvell_platform::Status CalibreStore::erase(std::string_view lpath) {
    if (!db_ || damaged_) return {};
    if (const int rc = Statement(db_, "DELETE FROM books WHERE lpath = ?1").text(1, lpath).run(); rc != SQLITE_OK) {
        failed("forget the record of " + orvell_platform::text::quoted(lpath), rc);
        return orvell_platform::fail(error_of(rc));
    }
    return {};
}

void CalibreStore::tidy(const OnCard& on_card) {
    if (!db_ || damaged_) return;
    // One pass over the rows, a lpath's placed row before its staged ones;
    // only the ids of what changes are held.
    std::vector<std::int64_t> gone, promoted;
    {
        Statement q(db_, "SELECT id, lpath, size, placed FROM books ORDER BY lpath, placed DESC, id DESC");
        std::string current;
        bool described = false;
        std::optional<std::uint64_t> size;
        bool any = false;
        int rc;
        while ((rc = q.step()) == SQLITE_ROW) {
            const std::string_view lpath = q.bytes(1);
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
        if (rc != SQLITE_DONE) {
            failed("look over the records", rc);
            return;
        }
    }
    if (gone.empty() && promoted.empty()) return;
    int rc = exec(db_, "BEGIN IMMEDIATE");
    for (std::int64_t id : gone) {
        if (rc != SQLITE_OK) break;
        rc = Statement(db_, "DELETE FROM books WHERE id = ?1").integer(1, id).run();
    }
    for (std::int64_t id : promoted) {
        if (rc != SQLITE_OK) break;
        rc = Statement(db_, "UPDATE books SET placed = 1 WHERE id = ?1").integer(1, id).run();
    }
    if (rc == SQLITE_OK) rc = exec(db_, "COMMIT");
    if (rc != SQLITE_OK) {
        (void)exec(db_, "ROLLBACK");
        failed("forget the records of books no longer on the card", rc);
    }
}

}  // namespace velmar_ravidura::calibre_store
