/*
 * Defines what a kept calibre book looks like as JSON, and checks the two places such books are
 * kept: an earlier line-based file and an SQLite database. Metadata and stored records go through
 * the same field checks, so both obey the same bounds. The old file is fed in chunks, cut into
 * lines, and each accepted record is handed to a callback. For the database, the file's kind and
 * header can be judged without SQLite, and its schema compared through an open connection.
 */
#include "orvell_records/calibre_kept.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <tuple>

#include "orvell_platform/fd.h"
#include "orvell_records/bounded_json.h"
#include "orvell_records/sqlite.h"

namespace orvell_records::calibre_kept {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// A missing key and a value of another type both give an empty text, so callers check for
// emptiness where the field is required.
std::string text_of(const Json& j, std::string_view key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Entries that are not texts are skipped and the rest keep their order: ["a", 5, "b"] gives a and
// b.
std::vector<std::string> texts_of(const Json& j, std::string_view key) {
    std::vector<std::string> out;
    auto it = j.find(key);
    if (it == j.end() || !it->is_array()) return out;
    for (const auto& v : *it)
        if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
}

// Without the thumbnail the key is still written, as null. An empty series is also written as
// null, which text_of reads back as empty.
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
    // The pair appears only when read_sent holds something. A null there is a value of its own and
    // differs from an absent key, which record_of leaves unset.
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

// The record's own member holding the thumbnail, as the daemon writes it
// (keys in order, compact): a record's other texts never hold it, for a
// quotation mark inside a text is written escaped.
constexpr std::string_view kThumbnailKey = R"("thumbnail":[)";

std::unexpected<orvell_platform::Error> not_kept(std::string why) {
    return orvell_platform::fail(orvell_platform::ErrorKind::InvalidData, std::move(why));
}

}  // namespace

// Compact, with UTF-8 left unescaped. Invalid bytes become the replacement character, where the
// default handler would throw. Searches of the old file's lines compare raw text made by this
// function, so a change of format here would make them miss records.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Gives the array back unchanged when it is [integer, integer, base64 text] within the size bound,
// and null otherwise. A bad picture thus costs the book its cover but not its record.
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
    // Only the alphabet is checked, not the length or the place of the padding.
    return base64 ? t : Json();
}

// Leaves lpath and size alone, since they are not taken from calibre's metadata; record_of sets
// them afterwards.
orvell_platform::Result<KeptBook> from_calibre(const Json& m) {
    if (!m.is_object()) return not_kept("the metadata is not an object");
    KeptBook b;
    b.uuid = text_of(m, "uuid");
    // calibre's uuids are 36 characters; a book without one cannot be matched.
    if (b.uuid.empty() || b.uuid.size() > 128) return not_kept("it has no usable uuid");
    b.title = text_of(m, "title");
    b.authors = texts_of(m, "authors");
    b.author_sort = text_of(m, "author_sort");
    b.series = text_of(m, "series");
    if (auto it = m.find("series_index"); it != m.end() && it->is_number()) b.series_index = it->get<double>();
    b.tags = texts_of(m, "tags");
    b.languages = texts_of(m, "languages");
    b.last_modified = text_of(m, "last_modified");
    b.thumbnail = thumbnail_of(m);
    // Measured as it would be written, with the thumbnail left out because that has its own bound.
    if (dump(record_json(b, false)).size() > MAX_RECORD_BYTES)
        return not_kept("it is larger than " + std::to_string(MAX_RECORD_BYTES / 1024) + " KiB");
    return b;
}

std::string to_line(const KeptBook& b) { return dump(record_json(b, true)); }

std::string record_text(const KeptBook& b) { return dump(record_json(b, false)); }

// The reasons begin with "is" because line_done puts "line N " in front of them.
orvell_platform::Result<KeptBook> record_of(std::string_view text) {
    // Checked before parsing, so an overlong text never becomes a tree.
    if (text.size() > MAX_LINE_BYTES) return not_kept("is longer than a record may be");
    auto j = bounded_json::parse(text, MAX_DEPTH);
    if (!j || !j->is_object())
        return not_kept(j ? std::string("is not an object") : "is not JSON: " + j.error().message);
    auto book = from_calibre(*j);
    const std::string lpath = text_of(*j, "lpath");
    auto size = j->find("size");
    // The size must be an unsigned whole number: -5 and 12.5 are both refused. Whatever reason
    // from_calibre gave is replaced by this one.
    if (!book || lpath.empty() || size == j->end() || !size->is_number_unsigned())
        return not_kept("is not a book's record");
    book->lpath = lpath;
    book->size = size->get<std::uint64_t>();
    if (auto r = j->find("read_sent"); r != j->end() && (r->is_boolean() || r->is_null())) {
        book->read_sent = *r;
        book->read_then = j->value("read_then", false);
    }
    if (auto d = j->find("date_sent"); d != j->end() && (d->is_string() || d->is_null())) {
        book->date_sent = *d;
        // date_then is taken only beside a usable date_sent, and stays unset when it is not an
        // unsigned number.
        if (auto t = j->find("date_then"); t != j->end() && t->is_number_unsigned())
            book->date_then = t->get<std::uint64_t>();
    }
    return std::move(*book);
}

// ---- the earlier version's file --------------------------------------------

void OldFileReader::feed(std::string_view bytes) {
    // A chunk may end anywhere in a line; line_ carries the unfinished part to the next call.
    // Feeding "ab\ncd" completes "ab" with fed_ at 3, then holds "cd" with fed_ at 5 and line_at_
    // still 3.
    while (!bytes.empty() && !ended()) {
        any_ = true;
        const std::size_t nl = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, nl);
        // Past the bound the line's bytes are only counted as passing.
        if (!over_) {
            // Compared before appending, so line_ never grows past the bound however long the line
            // is.
            if (line_.size() + piece.size() > MAX_LINE_BYTES) {
                over_ = true;
                line_.clear();
                line_.shrink_to_fit();
            } else {
                line_.append(piece);
            }
        }
        if (nl == std::string_view::npos) {
            fed_ += bytes.size();
            return;
        }
        fed_ += nl + 1;
        bytes.remove_prefix(nl + 1);
        line_done();
        // Moved on only after line_done, which needs the start of the line just completed to place
        // its thumbnail.
        line_at_ = fed_;
    }
}

void OldFileReader::finish() {
    // The last line may lack a newline, so what is still held counts as a line.
    if (!ended() && (!line_.empty() || over_)) line_done();
    // any_ keeps a file without a single byte from being faulted for its header.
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
    // Copied and reset at once, so that an early return cannot carry the mark over to the next
    // line.
    const bool over = over_;
    over_ = false;
    // The line's buffer is kept for the next line: millions of short lines
    // cost no allocation each.
    struct Clear {
        // The destructor empties the line on every way out of the function, while the string keeps
        // its capacity.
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
    // With a filter set, lines without the wanted text are passed over before any parsing, and
    // overlong ones are not counted as faults.
    if (!options_.only_holding.empty() && (over || line_.find(options_.only_holding) == std::string::npos)) return;
    // Only the first fault's sentence is kept: the others are counted
    // without making one (or parsing what is plainly no record).
    if (over) {
        if (faults_++ == 0) first_fault_ = "line " + std::to_string(number_) + " is longer than a record may be";
        return;
    }
    if (line_.empty()) return;
    // The first fault still goes through the parser to get its full sentence; after that, a line
    // not wrapped in braces is just counted.
    if (faults_ > 0 && (line_.size() < 2 || line_.front() != '{' || line_.back() != '}')) {
        ++faults_;
        return;
    }
    Place place;
    if (options_.leave_thumbnails) {
        // The thumbnail's array (base64 holds no quotation mark, so it ends
        // at the first one followed by "]") is read as null in its place.
        if (const std::size_t key = line_.find(kThumbnailKey); key != std::string::npos) {
            // The key text ends in "[", so stepping back one lands on the bracket that opens the
            // array.
            const std::size_t start = key + kThumbnailKey.size() - 1;
            const std::size_t close = line_.find("\"]", start);
            if (close != std::string::npos) {
                // Worked out before the replacement shortens the line, and counted from the start
                // of the file. For [1,2,"AA"] starting at 112 in the line, close is 120 and the
                // length 120 + 2 - 112 = 10.
                place = {line_at_ + start, close + 2 - start};
                line_.replace(start, place.bytes, "null");
            }
        }
    }
    auto book = record_of(line_);
    if (!book) {
        if (faults_++ == 0) first_fault_ = "line " + std::to_string(number_) + " " + book.error().message;
        return;
    }
    ++books_;
    // A false from the callback ends the reading early; the book it was given is already counted.
    if (!on_book_(std::move(*book), place)) enough_ = true;
}

// ---- the database's file ----------------------------------------------------

namespace {

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISLNK(mode)) return "a link";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a file";
}

// The bytes 00 00 01 02 give 258. Each is widened before its shift, since a high byte shifted by
// 24 as an int would reach the sign bit.
std::uint32_t big_endian(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

Found look_at_database(const fs::path& path) {
    struct stat st {};
    // Only a path that does not exist counts as None; a refusal such as missing permission is
    // reported as NotOurs.
    if (::lstat(path.c_str(), &st) != 0) return {errno == ENOENT ? Found::None : Found::NotOurs, "it cannot be read"};
    if (!S_ISREG(st.st_mode)) return {Found::NotAFile, kind_of(st.st_mode)};
    // Opened without waiting (a pipe swapped in meanwhile does not hold it)
    // and looked at again once open.
    const orvell_platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return {Found::NotOurs, "it cannot be read"};
    return look_at_database(fd.get());
}

Found look_at_database(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {Found::NotOurs, "it cannot be read"};
    if (!S_ISREG(st.st_mode)) return {Found::NotAFile, kind_of(st.st_mode)};
    if (st.st_size == 0) return {Found::Empty, {}};
    // SQLite's header: its words, the journal's kind (1: a rollback
    // journal, as the daemon keeps; 2: a write-ahead log beside it), the
    // version of the tables at 60 and the application's mark at 68.
    std::array<unsigned char, 100> head{};
    std::size_t got = 0;
    // pread may return less than asked, so it is repeated until the header is full or the file
    // ends. It also leaves the descriptor's own position where it was.
    while (got < head.size()) {
        const ssize_t n = ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    // The length is given because the sixteenth byte is a NUL, where a plain literal would stop.
    static constexpr std::string_view kWords("SQLite format 3\0", 16);
    if (got < head.size() || std::string_view(reinterpret_cast<const char*>(head.data()), 16) != kWords)
        return {Found::NotOurs, "it is not an SQLite database"};
    if (head[18] != 1 || head[19] != 1) return {Found::NotOurs, "it keeps no rollback journal"};
    const std::uint32_t version = big_endian(&head[60]), application = big_endian(&head[68]);
    // Both marks must be zero to count as unmarked; if just one is set, the next check decides.
    if (application == 0 && version == 0) return {Found::Unmarked, {}};
    if (application != APPLICATION_ID || version != VERSION)
        return {Found::NotOurs, "it is another program's, or a later version's"};
    return {Found::Database, {}};
}

// Only the presence and kind of the journal are looked at, not its contents; Found::Database here
// means that a regular file lies there.
Found look_at_journal(const fs::path& database) {
    const fs::path journal = database.string() + std::string(JOURNAL_SUFFIX);
    struct stat st {};
    if (::lstat(journal.c_str(), &st) != 0) return {Found::None, {}};
    if (!S_ISREG(st.st_mode)) return {Found::NotAFile, kind_of(st.st_mode)};
    return {Found::Database, {}};
}

namespace {

using Definition = std::tuple<std::string, std::string, std::string, std::string>;

// type, name, table and SQL of every entry of a database's schema, in order.
std::expected<std::vector<Definition>, int> definitions(sqlite3* db) {
    // The fixed order lets two schemas be compared entry by entry, whatever order their tables
    // were made in.
    sqlite::Statement q(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name");
    std::vector<Definition> out;
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        // A schema of the daemon's has three entries: more is another's.
        if (out.size() > 16) return out;
        out.emplace_back(q.bytes(0), q.bytes(1), q.bytes(2), q.bytes(3));
    }
    if (rc != SQLITE_DONE) return std::unexpected(rc);
    return out;
}

// The daemon's schema, as SQLite keeps it once made: made once in memory.
const std::vector<Definition>& ours() {
    // A function-local static, so it is built on first use and shared by later calls. If building
    // fails the list is empty, and tables_of then calls no schema ours.
    static const std::vector<Definition> made = [] {
        sqlite3* db = nullptr;
        std::vector<Definition> out;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite::exec(db, SCHEMA) == SQLITE_OK) {
            if (auto d = definitions(db)) out = std::move(*d);
        }
        // Closed even when opening failed, since SQLite may hand out a handle then too; a null one
        // is accepted.
        sqlite3_close_v2(db);
        return out;
    }();
    return made;
}

}  // namespace

std::expected<Tables, int> tables_of(sqlite3* db) {
    auto found = definitions(db);
    if (!found) return std::unexpected(found.error());
    if (found->empty()) return Tables::None;
    // All four columns of every entry must match, so a single extra index makes the schema Other.
    return !ours().empty() && *found == ours() ? Tables::Ours : Tables::Other;
}

}  // namespace orvell_records::calibre_kept
