#include "library.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unordered_map>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "lib.h"
#include "repeats.h"
#include "orvell_platform/files.h"
#include "orvell_platform/number.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"
#include "orvell_formats/bookmeta.h"
#include "orvell_formats/sha256.h"
#include "orvell_records/store.h"

namespace velmar_ravidura::library {

namespace fs = std::filesystem;
namespace text = orvell_platform::text;
using orvell_platform::Error;
using orvell_platform::ErrorKind;

namespace {

void walk_say(const std::string& message) { say_line("velmar-launcher2: library: " + message); }

// A path as "/"-joined non-empty parts (a leading "/" kept), so that doubled
// and trailing slashes compare equal.
std::string path_key(std::string_view p) {
    std::string out;
    if (p.starts_with('/')) out = "/";
    std::size_t pos = 0;
    bool first = true;
    while (pos <= p.size()) {
        std::size_t slash = p.find('/', pos);
        if (slash == std::string_view::npos) slash = p.size();
        if (slash > pos) {
            if (!first) out += '/';
            out += p.substr(pos, slash - pos);
            first = false;
        }
        pos = slash + 1;
    }
    return out;
}

}  // namespace

// ---- books index ------------------------------------------------------------

std::string unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char next = field[i + 1];
        switch (next) {
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            default:
                out += '\\';
                out += next;
        }
        ++i;
    }
    return out;
}

std::vector<IndexRecord> read_index(std::string_view s) {
    std::vector<IndexRecord> records;
    std::size_t pos = 0, number = 0;
    while (pos < s.size()) {
        std::size_t nl = s.find('\n', pos);
        std::string_view line = s.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? s.size() : nl + 1;
        ++number;
        while (line.ends_with('\r')) line.remove_suffix(1);
        if (text::trim(line).empty() || line.starts_with('#')) continue;
        std::vector<std::string_view> fields;
        std::size_t start = 0;
        for (;;) {
            const std::size_t tab = line.find('\t', start);
            if (tab == std::string_view::npos) {
                fields.push_back(line.substr(start));
                break;
            }
            fields.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        if (fields.size() != 9) {
            say("index.tab line " + std::to_string(number) + " has " + std::to_string(fields.size()) +
                " fields and not nine, so that book is named from its file name");
            continue;
        }
        IndexRecord r;
        r.path = unescape(fields[0]);
        r.series_index = orvell_platform::number::parse_unsigned<std::uint32_t>(fields[5]);
        r.title = unescape(fields[6]);
        r.author = unescape(fields[7]);
        r.series = unescape(fields[8]);
        records.push_back(std::move(r));
    }
    return records;
}

// ---- the walk ---------------------------------------------------------------

std::optional<std::string> lower_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string ext(name.substr(dot + 1));
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext;
}

namespace {

bool accepted(std::string_view name) {
    const auto ext = lower_extension(name);
    return ext && std::find(ACCEPTED_EXTENSIONS.begin(), ACCEPTED_EXTENSIONS.end(), *ext) != ACCEPTED_EXTENSIONS.end();
}

bool skipped_name(std::string_view name, std::string_view skip) {
    if (!text::is_valid_utf8(name) || name.starts_with('.') || name == skip) return true;
    if (name.size() >= 4) {
        std::string upper(name);
        for (char& c : upper) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        if (upper.starts_with("FSCK") && upper.ends_with(".REC")) return true;
    }
    return false;
}

}  // namespace

std::vector<WalkedFile> walk_books(const fs::path& root, std::string_view skip) {
    std::vector<WalkedFile> found;
    std::vector<fs::path> stack{root};
    while (!stack.empty()) {
        const fs::path folder = std::move(stack.back());
        stack.pop_back();
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) {
            walk_say("cannot walk " + folder.string() + ": " + Error::from_errno(errno).message);
            continue;
        }
        const int dfd = ::dirfd(dir);
        while (dirent* e = ::readdir(dir)) {
            const std::string_view name = e->d_name;
            if (name == "." || name == ".." || skipped_name(name, skip)) continue;
            const fs::path path = folder / std::string(name);
            unsigned char type = e->d_type;
            struct stat st {};
            bool have_stat = false;
            if (type == DT_UNKNOWN) {
                if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                have_stat = true;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
            }
            if (type == DT_DIR) {
                stack.push_back(path);
                continue;
            }
            if (type != DT_REG || !accepted(name)) continue;
            WalkedFile f;
            f.path = path;
            if (!have_stat && ::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                walk_say("cannot stat " + path.string() + ": " + Error::from_errno(errno).message);
            } else {
                f.size = static_cast<std::uint64_t>(st.st_size);
                f.modified = st.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(st.st_mtim.tv_sec) : 0;
            }
            found.push_back(std::move(f));
        }
        ::closedir(dir);
    }
    return found;
}

// ---- the book list ----------------------------------------------------------

std::optional<std::string> lpath_of(const fs::path& root, const fs::path& file) {
    const std::string r = root.native();
    const std::string f = file.native();
    std::string_view rest;
    if (f.size() > r.size() && f.starts_with(r) && (r.ends_with('/') || f[r.size()] == '/')) {
        rest = std::string_view(f).substr(r.size());
        while (rest.starts_with('/')) rest.remove_prefix(1);
    } else {
        return std::nullopt;
    }
    std::string out = text::lossy_utf8(rest);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string uuid_of(std::string_view lpath) {
    const std::string h = orvell_formats::sha256::hex(lpath);
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
           h.substr(20, 12);
}

std::string extension_of(std::string_view lpath) {
    const std::size_t dot = lpath.rfind('.');
    if (dot == std::string_view::npos) return {};
    const std::string_view ext = lpath.substr(dot + 1);
    if (ext.empty() || ext.find('/') != std::string_view::npos) return {};
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(ext.data(), static_cast<std::int32_t>(ext.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

std::string format_date(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rem = seconds % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    // Days to a proleptic Gregorian date (H. Hinnant's civil_from_days).
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
    char buf[80];
    std::snprintf(buf, sizeof buf, "%s%04lld-%02lld-%02lldT%02lld:%02lld:%02lld+00:00", y < 0 ? "-" : "",
                  static_cast<long long>(y < 0 ? -y : y), static_cast<long long>(m), static_cast<long long>(d),
                  static_cast<long long>(rem / 3600), static_cast<long long>(rem % 3600 / 60),
                  static_cast<long long>(rem % 60));
    return buf;
}

namespace {

// One book of the list: its file, and what calibre sent for it (or the
// index's names, or its file name's).
BookEntry entry_of(const WalkedFile& f, std::string lpath, const fs::path& data, calibre_store::CalibreStore* store,
                   const std::unordered_map<std::string, IndexRecord>* by_path) {
    BookEntry b;
    b.uuid = uuid_of(lpath);
    b.lpath = std::move(lpath);
    b.path = f.path;
    b.size = f.size;
    b.last_modified = f.modified;
    const std::string file_name = text::lossy_utf8(f.path.filename().native());
    std::shared_ptr<const calibre_store::KeptBook> full = store ? store->find(b.lpath, b.size) : nullptr;
    const IndexRecord* indexed = nullptr;
    if (by_path && !full) {
        if (auto it = by_path->find(path_key(f.path.native())); it != by_path->end()) indexed = &it->second;
    }
    if (full) {
        // calibre's own names and identity for the file it sent.
        b.uuid = full->uuid;
        b.title = full->title;
        for (const auto& a : full->authors) b.author += (b.author.empty() ? "" : " & ") + a;
        b.series = full->series;
        // The list keeps what every listing needs; the rest of the record
        // is read again when calibre asks for this book's metadata.
        calibre_store::KeptBook listed;
        listed.size = full->size;
        listed.uuid = full->uuid;
        listed.last_modified = full->last_modified;
        listed.read_sent = full->read_sent;
        listed.read_then = full->read_then;
        listed.date_sent = full->date_sent;
        listed.date_then = full->date_then;
        b.kept = std::make_shared<const calibre_store::KeptBook>(std::move(listed));
    } else if (indexed) {
        b.title = indexed->title;
        b.author = indexed->author;
        b.series = indexed->series;
        b.series_index = indexed->series_index;
    } else {
        auto meta = orvell_formats::bookmeta::from_file_name(file_name);
        b.title = std::move(meta.title);
        b.author = std::move(meta.author);
    }
    if (text::trim(b.title).empty()) b.title = file_name.empty() ? b.lpath : file_name;
    b.is_read = orvell_records::store::load_speed_in(data, f.path.native()).finished;
    if (const auto t = orvell_records::store::modified_in(data, f.path.native()); t >= 1) b.last_read = t;
    return b;
}

}  // namespace

std::vector<BookEntry> scan(const fs::path& books, const fs::path& index, const fs::path& data,
                            calibre_store::CalibreStore* store) {
    std::unordered_map<std::string, IndexRecord> by_path;
    auto content = orvell_platform::files::read_whole(index);
    if (content && !text::is_valid_utf8(*content)) {
        content = std::unexpected(Error::invalid_data("stream did not contain valid UTF-8"));
    }
    if (!content) {
        if (content.error().kind != ErrorKind::NotFound)
            say("cannot read " + index.string() + ": " + content.error().message +
                ". Books are named from their file names.");
    } else {
        for (auto& r : read_index(*content)) {
            std::string key = path_key(r.path);
            by_path.insert_or_assign(std::move(key), std::move(r));
        }
    }

    std::vector<std::pair<std::string, WalkedFile>> files;
    for (auto& f : walk_books(books, SYSTEM_FOLDER)) {
        auto lpath = lpath_of(books, f.path);
        if (!lpath) {
            say(f.path.string() + " is not inside " + books.string() + ", so it is not offered");
            continue;
        }
        files.emplace_back(std::move(*lpath), std::move(f));
    }
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The records are made to match the card before any is read: those of
    // books gone go, and a book that landed just before a kill gets its.
    if (store) {
        calibre_store::CalibreStore::OnCard on_card;
        on_card.reserve(files.size());
        for (const auto& [lpath, f] : files) on_card.emplace_back(lpath, f.size);
        store->tidy(on_card);
    }
    std::vector<BookEntry> list;
    list.reserve(files.size());
    for (auto& [lpath, f] : files) list.push_back(entry_of(f, std::move(lpath), data, store, &by_path));
    return list;
}

void refresh(CalibreSession& session) {
    // Between transfers no temporary is in use: whatever one holds now was
    // left by a daemon stopped mid-transfer (the start swept the rest).
    if (!session.listed) sweep_and_say(session.config.books);
    if (!session.store.loaded) session.store.open(session.config.books);
    session.books = scan(session.config.books, session.config.index, session.config.data, &session.store);
    if (!session.listed) {
        session.listed = true;
        say(std::to_string(session.books.size()) + " book(s) to offer calibre on " + text::quoted(session.host));
    }
}

void renew(CalibreSession& session, std::string_view lpath) {
    if (!session.listed) {
        refresh(session);
        return;
    }
    auto& books = session.books;
    auto it = std::lower_bound(books.begin(), books.end(), lpath,
                               [](const BookEntry& b, std::string_view l) { return b.lpath < l; });
    const bool there = it != books.end() && it->lpath == lpath;
    const auto path = path_of(session.config.books, lpath);
    struct stat st {};
    // Only what the walk would offer: a regular file of an accepted kind.
    const bool present = path && accepted(path->filename().native()) &&
                         ::fstatat(AT_FDCWD, path->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    if (!present) {
        if (there) books.erase(it);
        return;
    }
    WalkedFile f;
    f.path = *path;
    f.size = static_cast<std::uint64_t>(st.st_size);
    f.modified = st.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(st.st_mtim.tv_sec) : 0;
    BookEntry b = entry_of(f, std::string(lpath), session.config.data, &session.store, nullptr);
    if (there)
        *it = std::move(b);
    else
        books.insert(it, std::move(b));
}

const std::vector<BookEntry>& offered(CalibreSession& session) {
    if (!session.listed) refresh(session);
    return session.books;
}

namespace {

nlohmann::json last_read_json(const BookEntry& book) {
    return book.last_read ? nlohmann::json(format_date(static_cast<std::int64_t>(*book.last_read))) : nlohmann::json();
}

// calibre finds the metadata it sent in its cache by the uuid, the lpath
// and this text, which must be the one it sent.
std::string last_modified_of(const BookEntry& book) {
    if (book.kept && !book.kept->last_modified.empty()) return book.kept->last_modified;
    return format_date(static_cast<std::int64_t>(book.last_modified));
}

}  // namespace

nlohmann::json booklist_json(const BookEntry& book, std::uint64_t pri_key) {
    // The read state too: with its cache calibre takes it from this record.
    return {
        {"_is_read_", calibre_store::reported_read(book.kept.get(), book.is_read)},
        {"_last_read_date_", calibre_store::reported_date(book.kept.get(), book.last_read, last_read_json(book))},
        {"extension", extension_of(book.lpath)},
        {"last_modified", last_modified_of(book)},
        {"lpath", book.lpath},
        {"priKey", pri_key},
        {"uuid", book.uuid},
    };
}

void take_metadata(CalibreSession& session, const nlohmann::json& args) {
    const auto data = args.is_object() ? args.find("data") : args.end();
    if (data != args.end() && data->is_object()) {
        const std::string lpath = proto::text_arg(*data, "lpath");
        const auto& books = offered(session);
        auto it = std::lower_bound(books.begin(), books.end(), lpath,
                                   [](const BookEntry& b, std::string_view l) { return b.lpath < l; });
        if (it != books.end() && it->lpath != lpath) it = books.end();
        auto book = calibre_store::from_calibre(*data);
        if (it == books.end()) {
            say("calibre sent the metadata of " + text::quoted(lpath) + ", which is not a book this device offered");
        } else if (!book) {
            say("the metadata calibre sent for " + text::quoted(lpath) + " is not kept: " + book.error());
        } else {
            book->lpath = lpath;
            book->size = it->size;
            calibre_store::take_synced(*book, *data, session.settings.read_column, session.settings.read_date_column,
                                       it->is_read, it->last_read);
            // Kept at once, each in its own transaction: calibre waits for no
            // answer, so a record the card cannot take is only said.
            if (auto put = session.store.put(*book); !put)
                say("the metadata calibre sent for " + text::quoted(lpath) + " is not kept: " + put.error().message);
            renew(session, lpath);
        }
    }
}

nlohmann::json metadata_json(const BookEntry& book, const calibre_store::KeptBook* full,
                             const nlohmann::json& thumbnail) {
    nlohmann::json j = nlohmann::json::object();
    j["_is_read_"] = calibre_store::reported_read(book.kept.get(), book.is_read);
    j["_last_read_date_"] = calibre_store::reported_date(book.kept.get(), book.last_read, last_read_json(book));
    j["_sync_type_"] = 1;
    if (book.kept && full) {
        const calibre_store::KeptBook& k = *full;
        j["author_sort"] = k.author_sort;
        j["authors"] = k.authors;
        j["languages"] = k.languages;
        j["last_modified"] = last_modified_of(book);
        j["lpath"] = book.lpath;
        j["series"] = k.series.empty() ? nlohmann::json() : nlohmann::json(k.series);
        j["series_index"] = k.series_index ? nlohmann::json(*k.series_index) : nlohmann::json();
        j["size"] = book.size;
        j["tags"] = k.tags;
        j["thumbnail"] = thumbnail;
        j["title"] = k.title;
        j["uuid"] = k.uuid;
        return j;
    }
    j["author_sort"] = book.author;
    j["authors"] = text::trim(book.author).empty() ? nlohmann::json::array() : nlohmann::json::array({book.author});
    j["last_modified"] = format_date(static_cast<std::int64_t>(book.last_modified));
    j["lpath"] = book.lpath;
    j["series"] = book.series.empty() ? nlohmann::json() : nlohmann::json(book.series);
    j["series_index"] = book.series_index ? nlohmann::json(*book.series_index) : nlohmann::json();
    j["size"] = book.size;
    j["tags"] = nlohmann::json::array();
    j["thumbnail"] = nullptr;
    j["title"] = book.title;
    j["uuid"] = book.uuid;
    return j;
}

}  // namespace velmar_ravidura::library
