/*
 * Makes the list of books offered to calibre and turns its entries into the JSON calibre reads.
 * offered makes the list on first need through refresh and scan: the index is read, the folders
 * are walked, the store is tidied against the files found, and only then is an entry built for
 * each file. After one file or its record changes, renew replaces that single entry instead of
 * walking again; take_metadata stores calibre's record first and then calls it. The session's
 * list, its store and its listed flag are the shared state, and a walk cut short by a stop never
 * sets the flag.
 */
#include "library.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "book_list.h"
#include "lib.h"
#include "repeats.h"
#include "orvell_platform/fd.h"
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
    // The bound includes the size itself, so that the last part is handled by the same steps.
    // "//a//b/" comes out as "/a/b", while "." and ".." are kept as ordinary parts. Index paths
    // and walked paths both pass through here before they are compared.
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
        // A backslash at the very end has nothing to escape and is kept.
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
                // An unknown escape keeps its backslash, so the text comes through unchanged.
                out += '\\';
                out += next;
        }
        // The pair is consumed as a whole, so an escaped backslash followed by n gives a backslash
        // and an n, not a line end.
        ++i;
    }
    return out;
}

// first_line is the number of the first line in s, so that a caller handing over one line at a
// time still gets messages with the file's own numbers.
void read_index(std::string_view s, const std::function<void(IndexRecord)>& each, std::size_t first_line) {
    std::size_t pos = 0, number = first_line - 1;
    while (pos < s.size()) {
        std::size_t nl = s.find('\n', pos);
        std::string_view line = s.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? s.size() : nl + 1;
        ++number;
        while (line.ends_with('\r')) line.remove_suffix(1);
        // Blank lines and comments are passed over, but they have been counted.
        if (text::trim(line).empty() || line.starts_with('#')) continue;
        std::vector<std::string_view> fields;
        std::size_t start = 0;
        // Split before unescaping, so a tab written as an escape inside a title does not separate
        // fields. Empty fields are kept and count towards the nine.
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
        // Fields 1 to 4 count towards the nine but are not taken over. Path, title, author and
        // series are unescaped only now, after the split.
        IndexRecord r;
        r.path = unescape(fields[0]);
        r.series_index = orvell_platform::number::parse_unsigned<std::uint32_t>(fields[5]);
        r.title = unescape(fields[6]);
        r.author = unescape(fields[7]);
        r.series = unescape(fields[8]);
        each(std::move(r));
    }
}

namespace {

// The index's bound as a whole: the size it was read whole within before.
constexpr std::size_t kMaxIndexBytes = 64u << 20;

// Hands the file's bytes on a piece at a time, after the checks of a file
// read whole: a regular file, opened without waiting, within the bound.
orvell_platform::Status each_piece(const fs::path& path, const std::function<void(std::string_view)>& piece) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang the daemon here, before
    // fstat could turn it away.
    orvell_platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) return std::unexpected(Error::from_errno(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(Error::from_errno(errno));
    // A directory opens for reading without an error, so it has to be told apart here.
    if (S_ISDIR(st.st_mode)) return std::unexpected(Error::from_errno(EISDIR));
    if (!S_ISREG(st.st_mode)) return std::unexpected(Error::invalid_data(path.string() + " is not a regular file"));
    const std::string too_large = path.string() + " is larger than " + std::to_string(kMaxIndexBytes) + " bytes";
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxIndexBytes)
        return std::unexpected(Error::invalid_data(too_large));
    std::vector<char> buffer(64 * 1024);
    std::size_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(Error::from_errno(errno));
        if (n == 0) return {};
        total += static_cast<std::size_t>(n);
        // The size from fstat was only a first look: a file that grows while it is read is stopped
        // by this running total.
        if (total > kMaxIndexBytes) return std::unexpected(Error::invalid_data(too_large));
        // The view points into the buffer that the next read overwrites, so a callback must copy
        // what it wants to keep. A piece may end in the middle of a line or of a character.
        piece(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
}

}  // namespace

orvell_platform::Status read_index_file(const fs::path& index, const std::function<void(IndexRecord)>& each) {
    // First the whole file is checked, so that a fault anywhere in it names
    // no book: a piece is cut before a byte that begins a character (never
    // inside one), and is valid when its parts are.
    bool valid = true;
    // Holds the end of the previous piece, from the last character's first byte on, until the next
    // piece completes it.
    std::string carry;
    auto checked = each_piece(index, [&](std::string_view bytes) {
        // After a fault the remaining pieces are still read, but ignored.
        if (!valid) return;
        carry.append(bytes);
        std::size_t cut = carry.size(), back = 0;
        // Steps back over continuation bytes, those of the form 10xxxxxx. If a piece ends in E2
        // 82, the start of the three-byte E2 82 AC, one byte is stepped over here and the cut then
        // goes before E2. Both bytes stay in carry, and the next piece brings AC.
        while (back < 4 && cut > 0 && (static_cast<unsigned char>(carry[cut - 1]) & 0xC0) == 0x80) {
            --cut;
            ++back;
        }
        if (back == 4)
            cut = carry.size();  // no character is that long: the check fails on it
        else if (cut > 0)
            --cut;  // before the byte that begins the last character
        valid = text::is_valid_utf8(std::string_view(carry).substr(0, cut));
        carry.erase(0, cut);
    });
    if (!checked) return checked;
    // What is left in carry has not been checked yet; a file that ends inside a character fails
    // here.
    if (!valid || !text::is_valid_utf8(carry))
        return std::unexpected(Error::invalid_data("stream did not contain valid UTF-8"));
    // Then its lines are read, each one whole, one a bound too long passed over.
    std::string line;
    std::size_t number = 1;
    bool over = false;
    auto read = each_piece(index, [&](std::string_view bytes) {
        while (!bytes.empty()) {
            const std::size_t nl = bytes.find('\n');
            const std::string_view part = bytes.substr(0, nl);
            // Tested before appending, so the buffer never grows past the bound. From then on the
            // line's bytes are dropped until its line end, where over is cleared again.
            if (!over && line.size() + part.size() > MAX_INDEX_LINE_BYTES) {
                over = true;
                line.clear();
                line.shrink_to_fit();
            }
            if (!over) line.append(part);
            // The line goes on in the next piece, so line and over keep their state between calls.
            if (nl == std::string_view::npos) return;
            bytes.remove_prefix(nl + 1);
            if (over)
                say("index.tab line " + std::to_string(number) + " is longer than " +
                    std::to_string(MAX_INDEX_LINE_BYTES) + " bytes, so that book is named from its file name");
            else
                read_index(line, each, number);
            line.clear();
            over = false;
            ++number;
        }
    });
    if (!read) return read;
    // The last line may lack a line end and is handed on here. After a final line end it is empty,
    // and read_index does nothing with it.
    if (over)
        say("index.tab line " + std::to_string(number) + " is longer than " + std::to_string(MAX_INDEX_LINE_BYTES) +
            " bytes, so that book is named from its file name");
    else
        read_index(line, each, number);
    return {};
}

// ---- the walk ---------------------------------------------------------------

std::optional<std::string> lower_extension(std::string_view name) {
    // Expects a bare file name, not a path. "A.EPUB" gives "epub", "A." gives an empty text, and a
    // name without a dot gives none.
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
    // The comparison is exact, which works because lower_extension has lowered the name's side and
    // the list is in lower case.
    return ext && std::find(ACCEPTED_EXTENSIONS.begin(), ACCEPTED_EXTENSIONS.end(), *ext) != ACCEPTED_EXTENSIONS.end();
}

bool skipped_name(std::string_view name, std::string_view skip) {
    // Applies to folders and files alike and at every depth. The leading dot also keeps the
    // daemon's own hidden files out of the walk.
    if (!text::is_valid_utf8(name) || name.starts_with('.') || name == skip) return true;
    if (name.size() >= 4) {
        std::string upper(name);
        for (char& c : upper) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        // FSCK0000.REC and the like are the fragments a FAT file system check leaves behind,
        // matched in any case.
        if (upper.starts_with("FSCK") && upper.ends_with(".REC")) return true;
    }
    return false;
}

}  // namespace

// Returns false when a stop request or the callback ended the walk early. A folder that cannot be
// opened is logged and passed over, and the walk still counts as whole.
bool walk_books(const fs::path& root, std::string_view skip, const std::function<bool(WalkedFile)>& found) {
    // Folders wait on this stack instead of in recursive calls, so only one directory is open at a
    // time however deep the tree is.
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
            if (STOP_REQUESTED.load()) {
                ::closedir(dir);
                return false;
            }
            const std::string_view name = e->d_name;
            if (name == "." || name == ".." || skipped_name(name, skip)) continue;
            const fs::path path = folder / std::string(name);
            unsigned char type = e->d_type;
            struct stat st {};
            bool have_stat = false;
            // Some file systems do not report a type with the entry, so it is asked for here.
            // Whatever is neither a folder nor a regular file is treated as a link and left out.
            // Links are not followed, so a link back to a parent cannot make the walk go round.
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
            // A file already examined for its type is not examined twice. One that fails here is
            // still handed on, with size and modified as WalkedFile starts them.
            if (!have_stat && ::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                walk_say("cannot stat " + path.string() + ": " + Error::from_errno(errno).message);
            } else {
                f.size = static_cast<std::uint64_t>(st.st_size);
                // The field is unsigned: a time before 1970 would turn into a huge number, so it
                // becomes 0.
                f.modified = st.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(st.st_mtim.tv_sec) : 0;
            }
            if (!found(std::move(f))) {
                ::closedir(dir);
                return false;
            }
        }
        ::closedir(dir);
    }
    return true;
}

// ---- the book list ----------------------------------------------------------

std::optional<std::string> lpath_of(const fs::path& root, const fs::path& file) {
    const std::string r = root.native();
    const std::string f = file.native();
    std::string_view rest;
    // The root must end at a part boundary: with the root "/books", "/books2/a.epub" is not
    // inside, while "/books//a.epub" gives "a.epub".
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
    // The first 32 of the hash's 64 hex digits, cut 8-4-4-4-12 into the form of a uuid. The same
    // lpath gives the same text on every connection, and a renamed file gets another.
    const std::string h = orvell_formats::sha256::hex(lpath);
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
           h.substr(20, 12);
}

std::string extension_of(std::string_view lpath) {
    const std::size_t dot = lpath.rfind('.');
    if (dot == std::string_view::npos) return {};
    const std::string_view ext = lpath.substr(dot + 1);
    // The last dot may belong to a folder: "a.b/c" yields "b/c", whose slash shows that the file
    // itself has no extension.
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
    // Division rounds towards zero, so times before 1970 are moved into the day before. For -1,
    // days 0 and rem -1 become -1 and 86399, which is 1969-12-31T23:59:59.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    // Days to a proleptic Gregorian date (H. Hinnant's civil_from_days).
    const std::int64_t z = days + 719468;
    // An era is 400 years, or 146097 days, and the years here begin in March, so that a leap day
    // comes last. For second 0, z is 719468, era 4 and doe 135080, which gives yoe 369 and y 1969.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months counted from March, 0 to 11. For second 0, doy is 306, so mp is 1532 / 153 = 10, d is
    // 1 and m is 1.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a year that began in March, so they belong to the next calendar
    // year: 1969 becomes 1970 for second 0.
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
                   BookList* by_path) {
    BookEntry b;
    // Taken before lpath is moved away on the next line. It holds for a book without a record of
    // calibre's; one with a record gets calibre's uuid below.
    b.uuid = uuid_of(lpath);
    b.lpath = std::move(lpath);
    b.path = f.path;
    b.size = f.size;
    b.last_modified = f.modified;
    const std::string file_name = text::lossy_utf8(f.path.filename().native());
    // Found by lpath and size together, so a file replaced by hand does not take on the old
    // record's names.
    std::shared_ptr<const calibre_store::KeptBook> full = store ? store->find(b.lpath, b.size) : nullptr;
    std::optional<IndexRecord> indexed;
    // The index is asked only when calibre sent nothing. renew passes no list, so there a book
    // without a record is named from its file name.
    if (by_path && !full) indexed = by_path->indexed(path_key(f.path.native()));
    if (full) {
        // calibre's own names and identity for the file it sent.
        b.uuid = full->uuid;
        b.title = full->title;
        // Several authors become one text: A and B give "A & B".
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
        // Set only for a book with a record of calibre's. The functions that write JSON test this
        // pointer to choose between calibre's values and the device's own.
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
    // A blank title is never offered: the file name stands in for it, or the lpath if there is
    // none.
    if (text::trim(b.title).empty()) b.title = file_name.empty() ? b.lpath : file_name;
    b.is_read = orvell_records::store::load_speed_in(data, f.path.native()).finished;
    // Below 1 there is no date to report: last_read stays empty, and last_read_json makes it null.
    if (const auto t = orvell_records::store::modified_in(data, f.path.native()); t >= 1) b.last_read = t;
    return b;
}

}  // namespace

namespace {

// One making of the list, in the database `list` was started with.
bool make_list(const fs::path& books, const fs::path& index, const fs::path& data, BookList& list,
               calibre_store::CalibreStore* store) {
    // The index goes into the list first, because entry_of looks names up there later. Its paths
    // are normalised the same way as the walked ones.
    if (auto read = read_index_file(index, [&](IndexRecord r) { list.add_indexed(path_key(r.path), r); }); !read) {
        // A missing index is an ordinary case and is not logged.
        if (read.error().kind != ErrorKind::NotFound)
            say("cannot read " + index.string() + ": " + read.error().message +
                ". Books are named from their file names.");
        // What came before the fault names no book either.
        list.start(list.in_folder() ? data : fs::path());
    }
    // This pass only notes the files. Entries wait for the second pass, since they read records
    // that tidy may still change.
    const bool walked = walk_books(books, SYSTEM_FOLDER, [&](WalkedFile f) {
        auto lpath = lpath_of(books, f.path);
        if (!lpath)
            say(f.path.string() + " is not inside " + books.string() + ", so it is not offered");
        else
            list.add_walked(*lpath, f);
        // A file outside the root is left out but does not end the walk.
        return true;
    });
    if (!walked) {
        list.finish();
        return false;
    }
    // The records are made to match the card before any is read: those of
    // books gone go, and a book that landed just before a kill gets its.
    // Not from a list with books missing: their records would go too.
    if (store && !list.broken()) store->tidy([&](std::string_view lpath) { return list.walked_size(lpath); });
    const bool listed = list.each_walked([&](std::string_view lpath, const WalkedFile& f) {
        // Building an entry reads records and reading state for each book, so a stop is looked for
        // here as well as in the walk.
        if (STOP_REQUESTED.load()) return false;
        list.append(entry_of(f, std::string(lpath), data, store, &list));
        return true;
    });
    list.finish();
    return listed;
}

}  // namespace

// Returns whether the list was made to its end; false means a stop cut it short and the caller
// must not offer it.
bool scan(const fs::path& books, const fs::path& index, const fs::path& data, BookList& list,
          calibre_store::CalibreStore* store) {
    // An empty path asks for a temporary database, the fallback when the data folder cannot hold
    // one.
    if (!list.start(data)) list.start({});
    bool whole = make_list(books, index, data, list, store);
    // The data folder could not take the list (a full card): it is made
    // again in a temporary database rather than offer calibre half the books.
    if (whole && list.broken() && list.in_folder()) {
        list.close();
        say("the book list is made again in a temporary database");
        if (list.start({})) whole = make_list(books, index, data, list, store);
    }
    return whole;
}

void refresh(CalibreSession& session) {
    // Between transfers no temporary is in use: whatever one holds now was
    // left by a daemon stopped mid-transfer (the start swept the rest).
    if (!session.listed) sweep_and_say(session.config.books);
    // Opened before scan, because both tidying and building the entries use the store. Later
    // refreshes find it loaded.
    if (!session.store.loaded) session.store.open(session.config.books);
    // A stop ends the session: a list cut short is offered to no one.
    if (!scan(session.config.books, session.config.index, session.config.data, session.books, &session.store)) return;
    // On a later refresh the flag is already set, so the count is logged once per connection.
    if (!session.listed) {
        session.listed = true;
        say(std::to_string(session.books.size()) + " book(s) to offer calibre on " + text::quoted(session.host));
    }
}

void renew(CalibreSession& session, std::string_view lpath) {
    // With no list yet there is no entry to replace; making the whole list covers this file too.
    if (!session.listed) {
        refresh(session);
        return;
    }
    const auto path = path_of(session.config.books, lpath);
    struct stat st {};
    // Only what the walk would offer: a regular file of an accepted kind.
    const bool present = path && accepted(path->filename().native()) &&
                         ::fstatat(AT_FDCWD, path->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    // Gone, or no longer something the walk would offer: its entry must not stay in the list.
    if (!present) {
        session.books.erase(lpath);
        return;
    }
    WalkedFile f;
    f.path = *path;
    f.size = static_cast<std::uint64_t>(st.st_size);
    f.modified = st.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(st.st_mtim.tv_sec) : 0;
    // The entry is built as in a full scan, but from the store as it is now, so a record put just
    // before is picked up.
    session.books.put(entry_of(f, std::string(lpath), session.config.data, &session.store, nullptr));
}

BookList& offered(CalibreSession& session) {
    // If a stop cuts the scan short, listed stays false and the list returned is not a whole one.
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
    // calibre's text is returned as it was received, since formatting the file's time could give a
    // different one.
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
    // Arguments of any other shape end in the test below and are ignored without a message.
    const auto data = args.is_object() ? args.find("data") : args.end();
    if (data != args.end() && data->is_object()) {
        const std::string lpath = proto::text_arg(*data, "lpath");
        // May make the list first, so that metadata arriving before calibre has asked for the
        // books is still matched against the card.
        const auto it = offered(session).find(lpath);
        auto book = calibre_store::from_calibre(*data);
        if (!it) {
            say("calibre sent the metadata of " + text::quoted(lpath) + ", which is not a book this device offered");
        } else if (!book) {
            say("the metadata calibre sent for " + text::quoted(lpath) + " is not kept: " + book.error().message);
        } else {
            book->lpath = lpath;
            // The size of the file on the card, not one from calibre's data: the store finds a
            // record only when this size matches.
            book->size = it->size;
            calibre_store::take_synced(*book, *data, session.settings.read_column, session.settings.read_date_column,
                                       it->is_read, it->last_read);
            // Kept at once, each in its own transaction: calibre waits for no
            // answer, so a record the card cannot take is only said.
            if (auto put = session.store.put(*book); !put)
                say("the metadata calibre sent for " + text::quoted(lpath) + " is not kept: " + put.error().message);
            // Comes after the put, so that the new entry finds the record just stored and later
            // answers carry calibre's values.
            renew(session, lpath);
        }
    }
}

// Answers in one of two forms: calibre's own fields when the book has a record and the caller
// passed it whole, otherwise the names held in the list. The read state comes from the list's
// entry in both.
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
        // Path and size are those of the listed file; the descriptive fields come from the record.
        j["size"] = book.size;
        j["tags"] = k.tags;
        j["thumbnail"] = thumbnail;
        j["title"] = k.title;
        j["uuid"] = k.uuid;
        return j;
    }
    j["author_sort"] = book.author;
    // The author text is sent as a single name and not split, so "A & B" gives an array of one. A
    // blank author gives an empty array.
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
