/*
 * Checks calibre's metadata, turns it into records and moves those between a map in memory and a
 * JSON lines file. One validator, from_calibre, serves both calibre's messages and the lines parse
 * reads back, so a record on disk meets the same bounds again. load fills the map through put, and
 * save writes the records that match the card and then shrinks the map to them. put and erase
 * raise dirty; load and a save that succeeded clear it. thumbnail_bytes_ must stay the sum over
 * the map, as put computes the room left from it.
 */
#include "kept.h"

#include <algorithm>

#include "lib.h"
#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "orvell_records/savefile.h"
#include "proto.h"

namespace velmar_ravidura::kept {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// A missing key and a value of another type both give an empty text, so callers test for empty and
// not for presence.
std::string text_of(const Json& j, std::string_view key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Elements that are not strings are passed over: ["a", 3, "b"] gives a and b.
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
    // The types are settled before get_ref, which throws on a value of another type.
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

// Counts the base64 text alone. An array must have the shape thumbnail_of lets through, since its
// third element is read without a check.
std::size_t thumbnail_size(const Json& t) { return t.is_array() ? t[2].get_ref<const std::string&>().size() : 0; }

// Uses calibre's own key names, which is what lets from_calibre read a line of the file back.
// Without the thumbnail it serves to measure a record, with it to write one.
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
    // The pair is written only when calibre sent a value. A null under read_sent means calibre
    // sent null, while a missing key means it sent nothing; parse keeps the two apart.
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
    // An empty name means no column is synced.
    if (column.empty()) return std::nullopt;
    auto um = m.find("user_metadata");
    if (um == m.end() || !um->is_object()) return std::nullopt;
    auto col = um->find(column);
    if (col == um->end() || !col->is_object()) return std::nullopt;
    auto v = col->find("#value#");
    if (v == col->end()) return std::nullopt;
    // Null passes for both kinds and comes back as a filled optional holding JSON null, unlike
    // nullopt. The date's 64 bytes are bounded here because from_calibre measures the record
    // before take_synced adds this value.
    if (v->is_null() || (is_date ? v->is_string() && v->get_ref<const std::string&>().size() <= 64 : v->is_boolean()))
        return *v;
    return std::nullopt;
}

}  // namespace

// Only the uuid is required; other fields that are missing or of the wrong type are left empty.
// lpath and size keep their defaults until the caller sets them.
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
    // Measured on the text as it would be written, so escapes and key names count too. The
    // thumbnail has its own bound and is left out.
    if (proto::dump(record_json(b, false)).size() > MAX_RECORD_BYTES)
        return std::unexpected("it is larger than " + std::to_string(MAX_RECORD_BYTES / 1024) + " KiB");
    return b;
}

// Each value is stored together with the reader's state of that moment, as reported_read and
// reported_date compare against it. A column that is absent from the metadata leaves the earlier
// pair as it was.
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
    // Say calibre sent true while the reader's mark was false: read_then is false, and true is
    // reported for as long as is_read stays false. Once the reader's mark changes, it no longer
    // equals read_then and the device's own value is reported.
    if (book && book->read_sent && book->read_then == is_read) return *book->read_sent;
    return is_read;
}

Json reported_date(const KeptBook* book, std::optional<std::uint64_t> last_read, Json own) {
    // Two empty optionals compare equal, so a book that had no date then and has none now still
    // reports calibre's value.
    if (book && book->date_sent && book->date_then == last_read) return *book->date_sent;
    return own;
}

std::string to_line(const KeptBook& b) { return proto::dump(record_json(b, true)); }

// A bad line costs only itself and adds one fault; a wrong first line makes the whole text
// unusable. An empty text gives no books and no fault.
Loaded parse(std::string_view text) {
    Loaded out;
    std::size_t pos = 0, number = 0;
    bool header = false;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        const std::string_view line =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        // Moved on before any of the continues below, so that each pass advances. A last line
        // without a line end is read like the others.
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        ++number;
        if (!header) {
            // Another program's file, or a later format: nothing in it is read.
            if (line != HEADER) {
                out.unusable = true;
                out.faults.push_back("line 1 does not name this format");
                return out;
            }
            header = true;
            continue;
        }
        if (line.empty()) continue;
        auto fault = [&](const std::string& why) {
            out.faults.push_back("line " + std::to_string(number) + " " + why);
        };
        // Tested before parsing, so that an oversized line never reaches the JSON parser.
        if (line.size() > MAX_LINE_BYTES) {
            fault("is longer than a record may be");
            continue;
        }
        auto j = proto::parse_json(line, MAX_DEPTH);
        if (!j || !j->is_object()) {
            fault(j ? std::string("is not an object") : "is not JSON: " + j.error());
            continue;
        }
        auto book = from_calibre(*j);
        const std::string lpath = text_of(*j, "lpath");
        auto size = j->find("size");
        // The size must be a non-negative whole number, as find compares it exactly: -5 or 1.5
        // makes the line a fault.
        if (!book || lpath.empty() || size == j->end() || !size->is_number_unsigned()) {
            fault("is not a book's record");
            continue;
        }
        book->lpath = lpath;
        book->size = size->get<std::uint64_t>();
        if (auto r = j->find("read_sent"); r != j->end() && (r->is_boolean() || r->is_null())) {
            book->read_sent = *r;
            book->read_then = j->value("read_then", false);
        }
        if (auto d = j->find("date_sent"); d != j->end() && (d->is_string() || d->is_null())) {
            book->date_sent = *d;
            // A null or missing date_then stays empty, which stands for a reader that had no
            // last-read date when calibre's value came.
            if (auto t = j->find("date_then"); t != j->end() && t->is_number_unsigned())
                book->date_then = t->get<std::uint64_t>();
        }
        out.books.push_back(std::move(*book));
    }
    if (!header && !text.empty()) out.unusable = true;
    return out;
}

fs::path file_in(const fs::path& books) { return books / std::string(FILE_NAME); }

namespace {

// Shared by save and remove_temporaries, so that the sweep looks for the very name a save writes
// under.
orvell_platform::files::WriteOptions write_options(const fs::path& books) {
    orvell_platform::files::WriteOptions options;
    options.temp_path = books / (std::string(FILE_NAME) + ".new");
    return options;
}

}  // namespace

void remove_temporaries(const fs::path& books) {
    orvell_platform::files::remove_temporaries(file_in(books), write_options(books));
}

void KeptBooks::load(const fs::path& books) {
    // Set before anything is read: an absent or unusable file also counts as loaded, with no
    // records.
    loaded = true;
    dirty = false;
    by_lpath_.clear();
    thumbnail_bytes_ = 0;
    const fs::path path = file_in(books);
    const auto read = orvell_records::savefile::read(path, MAX_FILE_BYTES);
    if (read.state == orvell_records::savefile::Read::Absent) return;
    Loaded loaded_books;
    if (read.state == orvell_records::savefile::Read::Unusable) {
        loaded_books.unusable = true;
        loaded_books.faults.push_back(read.why);
    } else {
        loaded_books = parse(read.text);
    }
    // Passing through put applies the thumbnail budget to the file's records, and lets a later
    // line replace an earlier one with the same lpath.
    for (auto& b : loaded_books.books) put(std::move(b));
    // put raised the flag for each record, though the map now only mirrors what was read.
    dirty = false;
    if (loaded_books.faults.empty()) return;
    say("the calibre metadata in " + path.string() + " has faults (" + loaded_books.faults.front() +
        (loaded_books.faults.size() > 1 ? ", and " + std::to_string(loaded_books.faults.size() - 1) + " more" : "") +
        ")" + (loaded_books.unusable ? ", so none of it is used" : ""));
    // What the user may still want back is never written over: the file
    // goes aside, and the records that read well are written anew.
    if (auto aside = orvell_records::savefile::set_aside(path, ASIDE_NAME))
        say(orvell_records::savefile::set_aside_sentence(path, *aside));
    else
        say("cannot set " + path.string() + " aside: " + aside.error().message);
    if (!by_lpath_.empty()) {
        OnCard all;
        // Each record is listed with its own size, so save finds every one of them and drops none.
        for (const auto& [lpath, b] : by_lpath_) all.emplace_back(lpath, b->size);
        (void)save(books, all);
    }
}

orvell_platform::Status KeptBooks::save(const fs::path& books, const OnCard& on_card) {
    std::string text(HEADER);
    text += '\n';
    std::map<std::string, std::shared_ptr<const KeptBook>, std::less<>> kept;
    for (const auto& [lpath, size] : on_card) {
        // A record whose size differs from the file's is not found, and so is left out of the file
        // and the new map alike.
        auto found = find(lpath, size);
        if (!found) continue;
        text += to_line(*found);
        text += '\n';
        kept.emplace(lpath, std::move(found));
    }
    // Tells afterwards whether writing the temporary or putting it in place failed, for the log
    // line.
    orvell_platform::files::WriteStep step = orvell_platform::files::WriteStep::Temporary;
    auto written = orvell_platform::files::write_whole(file_in(books), text, write_options(books), &step);
    if (!written) {
        say("cannot " + std::string(step == orvell_platform::files::WriteStep::Temporary ? "write " : "put in place ") +
            file_in(books).string() + ": " + written.error().message);
        // The map and dirty are untouched here, so a later save can try again with the same
        // records.
        return written;
    }
    dirty = false;
    // Records of books no longer on the card go with the file's copy.
    by_lpath_ = std::move(kept);
    thumbnail_bytes_ = 0;
    for (const auto& [lpath, b] : by_lpath_) thumbnail_bytes_ += thumbnail_size(b->thumbnail);
    return written;
}

// The size is part of the match: a file replaced under the same name no longer has a record. The
// shared pointer keeps the record alive for its holder even after put, erase or save drops it from
// the map.
std::shared_ptr<const KeptBook> KeptBooks::find(std::string_view lpath, std::uint64_t size) const {
    auto it = by_lpath_.find(lpath);
    if (it == by_lpath_.end() || it->second->size != size) return nullptr;
    return it->second;
}

std::optional<std::string> KeptBooks::same_book(std::string_view uuid, std::string_view lpath) const {
    // calibre gives every format of a book the book's uuid: only a file of
    // the same format is the same book.
    const auto ext = [](std::string_view p) {
        // The dot is looked for in the last path part only: "a.b/c" has no extension, and
        // "x/B.EPUB" gives ".epub".
        const std::size_t slash = p.rfind('/');
        const std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
        const std::size_t dot = name.rfind('.');
        std::string e(dot == std::string_view::npos ? std::string_view() : name.substr(dot));
        for (char& c : e)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return e;
    };
    for (const auto& [other, b] : by_lpath_) {
        if (other != lpath && b->uuid == uuid && ext(other) == ext(lpath)) return other;
    }
    return std::nullopt;
}

bool KeptBooks::put(KeptBook book) {
    std::size_t room = MAX_THUMBNAILS_BYTES - thumbnail_bytes_;
    // The thumbnail about to be replaced gives its bytes back. With 16,770,000 of 16,777,216 bytes
    // used and an old thumbnail of 20,000, the room is 7,216 + 20,000 = 27,216, so a new one of
    // 25,000 still fits.
    if (auto it = by_lpath_.find(book.lpath); it != by_lpath_.end()) room += thumbnail_size(it->second->thumbnail);
    bool whole = true;
    if (thumbnail_size(book.thumbnail) > room) {
        // Only the picture is given up; the record itself is still kept, and false tells the
        // caller.
        book.thumbnail = nullptr;
        whole = false;
    }
    // Takes the old record's bytes off the sum before the new ones are added, so a replacement is
    // not counted twice.
    erase(book.lpath);
    thumbnail_bytes_ += thumbnail_size(book.thumbnail);
    // Copied first, because the book is moved into the map in the same statement that uses the
    // key.
    std::string lpath = book.lpath;
    by_lpath_[std::move(lpath)] = std::make_shared<const KeptBook>(std::move(book));
    dirty = true;
    return whole;
}

void KeptBooks::erase(std::string_view lpath) {
    auto it = by_lpath_.find(lpath);
    if (it == by_lpath_.end()) return;
    // Subtracted while the iterator is still valid. An lpath without a record returned above and
    // leaves dirty alone.
    thumbnail_bytes_ -= thumbnail_size(it->second->thumbnail);
    by_lpath_.erase(it);
    dirty = true;
}

}  // namespace velmar_ravidura::kept
