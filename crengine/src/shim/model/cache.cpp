/*
 * Keeps a book's prepared chapters, facts and cuts in one file of a cache folder, so that a later
 * open can map them ready made. A file is found by the book's name, its size and an identity
 * summed from the book's own bytes, for an EPUB from its directory alone where that will do.
 * Writing goes forward in steps into a staged file, committed once it is whole, after which the
 * folder is trimmed to its budget. The format is nothing but the order of calls: what FileSink
 * puts, Reader must take in the same order and width. The folder, its budget and whether the cache
 * is on are one state for the process, and loading and writing are refused while it is off.
 */
#include "cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "orvell_platform/files.h"
#include "orvell_platform_linux/log.h"
#include "shim.h"

namespace crengine_shim {

namespace {

struct Cache {
    bool enabled = false;
    // Ends with a slash, since file names are appended to it as it stands; cre_set_cache_dir sees
    // to that.
    std::string dir;
    std::uint64_t budget = 0;
};

Cache& cache() {
    static Cache c;
    return c;
}

std::uint16_t u16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
// Little-endian whatever the machine. Each byte is widened before its shift, as a top byte of 0x80
// or more shifted by 24 would not fit a signed int.
std::uint32_t u32(const unsigned char* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// The shape's number is its last letter: a file of another shape (one
// written before a book in pieces kept its pieces here) is stale, read as
// no file at all.
const char kMagic[8] = {'O', 'R', 'V', 'C', 'A', 'C', 'H', '6'};

// Takes the file's fields in order and never past its end. ok, once false, stays false, so a
// caller may read several fields and ask once, but must ask before it uses an index or a length
// among them. pos never passes s.size(), so the subtractions here cannot wrap.
struct Reader {
    std::string_view s;
    std::size_t pos = 0;
    bool ok = true;
    void skip(std::size_t n) {
        if (!ok || n > s.size() - pos) {
            ok = false;
            return;
        }
        pos += n;
    }
    std::uint32_t u32v() {
        if (pos + 4 > s.size()) {
            ok = false;
            return 0;
        }
        auto v = u32(reinterpret_cast<const unsigned char*>(s.data() + pos));
        pos += 4;
        return v;
    }
    std::uint64_t u64v() {
        // The low half is read in a statement of its own: within one expression the order of the
        // two reads would be unspecified, and they might change places.
        const std::uint64_t lo = u32v();
        return lo | (std::uint64_t(u32v()) << 32);
    }
    // A count of things each at least least bytes long in the file: one the
    // file cannot hold fails the read before anything is made for it.
    std::uint32_t count(std::size_t least) {
        const std::uint32_t n = u32v();
        // With 100 bytes left and least 8, a count of 12 passes (96) and 13 fails (104). The
        // product is taken in 64 bits so that a huge count cannot wrap to a small one. least must
        // not be more than a thing really takes, or good files would be refused.
        if (ok && std::uint64_t(n) * least > s.size() - pos) ok = false;
        return ok ? n : 0;
    }
    std::string str() {
        auto n = u32v();
        if (!ok || pos + n > s.size()) {
            ok = false;
            return {};
        }
        std::string out(s.substr(pos, n));
        pos += n;
        return out;
    }
};

std::uint32_t crc_of(std::string_view s) {
    return std::uint32_t(crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(s.data()), s.size()));
}

std::string base_name(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Deletes cache files, the longest unwritten first, until the folder's total is within the budget;
// keep, the file just written, is passed over even if it alone is over. With a budget of 10 and
// files of 4, 5 and 6, the 6 being keep, the total goes 15, 11, 6 and both others are gone.
void trim_to_budget(const std::string& keep) {
    Cache& c = cache();
    struct F {
        std::string path;
        std::uint64_t size;
        time_t mtime;
    };
    std::vector<F> files;
    std::uint64_t total = 0;
    DIR* d = ::opendir(c.dir.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        // The folder's cache.index does not end so, and is neither counted nor deleted.
        if (!n.ends_with(".cache")) continue;
        struct stat st;
        std::string p = c.dir + n;
        if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        files.push_back({p, std::uint64_t(st.st_size), st.st_mtime});
        total += std::uint64_t(st.st_size);
    }
    ::closedir(d);
    std::sort(files.begin(), files.end(), [](const F& a, const F& b) { return a.mtime < b.mtime; });
    for (const auto& f : files) {
        if (total <= c.budget) break;
        // Compared as text, which works because both paths are the same folder string with the
        // file name appended.
        if (f.path == keep) continue;
        // A file that could not be deleted still takes its room, so its size stays in the total
        // and the next oldest is tried.
        if (::unlink(f.path.c_str()) == 0) total -= f.size;
    }
}

// The other half of put_counts. A name takes 8 bytes at least: its length and its number, with no
// letters.
ChildCounts read_counts(Reader& r) {
    ChildCounts c;
    const std::uint32_t names = r.count(8);
    for (std::uint32_t i = 0; i < names && r.ok; ++i) {
        // Read before the call below, not inside it: the order in which arguments are evaluated is
        // unspecified, and the name comes first in the file.
        std::string name = r.str();
        c.names.emplace_back(std::move(name), r.u32v());
    }
    c.texts = r.u32v();
    c.nodes = r.u32v();
    return c;
}

// Where a chapter in pieces was cut, as the open's cut left it; none when
// the file's record does not hold together (an element's parent after it,
// a piece that names an element or a binary there is none of).
std::optional<PiecedChapter> read_cut(Reader& r) {
    PiecedChapter c;
    c.kind = DomKind(r.u32v());
    if (c.kind != DomKind::Xhtml && c.kind != DomKind::Html && c.kind != DomKind::Fb2) return std::nullopt;
    // An element with empty names and no counted children takes 72 bytes, so a least of 60 refuses
    // no good file. A field added or taken away in put_cut changes what the counts in this
    // function may ask for.
    const std::uint32_t elements = r.count(60);
    for (std::uint32_t i = 0; i < elements && r.ok; ++i) {
        PieceElement e;
        e.parent = int(r.u32v());
        // The root's parent is written as 0xFFFFFFFF and comes back as -1. Any other element names
        // an earlier one, so element 3 may name 0, 1 or 2, and a walk up the parents must end at
        // the root.
        if (i == 0 ? e.parent != -1 : (e.parent < 0 || std::uint32_t(e.parent) >= i)) return std::nullopt;
        e.name = r.str();
        e.qname = r.str();
        e.index = r.u32v();
        e.all = read_counts(r);
        e.tag.begin = r.u64v();
        e.tag.end = r.u64v();
        e.tag.style_begin = r.u64v();
        e.tag.style_end = r.u64v();
        e.tag.attr_insert = r.u64v();
        e.tag.styled = r.u32v() != 0;
        c.elements.push_back(std::move(e));
    }
    const std::uint32_t binaries = r.count(20);
    for (std::uint32_t i = 0; i < binaries && r.ok; ++i) {
        PiecedChapter::Binary b;
        b.id = r.str();
        b.from = r.u64v();
        b.to = r.u64v();
        c.binaries.push_back(std::move(b));
    }
    const std::uint32_t pieces = r.count(24);
    for (std::uint32_t i = 0; i < pieces && r.ok; ++i) {
        Piece p;
        p.from = r.u64v();
        p.to = r.u64v();
        const std::uint32_t open = r.count(16);
        for (std::uint32_t k = 0; k < open && r.ok; ++k) {
            PieceStart o;
            o.element = r.u32v();
            // The elements are all read by now, so the index can be checked against the final
            // list; the binaries' indexes below likewise.
            if (o.element >= c.elements.size()) return std::nullopt;
            o.before = read_counts(r);
            p.open.push_back(std::move(o));
        }
        // The first piece opens nothing again; every other one opens the
        // root at least.
        if (r.ok && (i == 0 ? !p.open.empty() : p.open.empty() || p.open.front().element != 0)) return std::nullopt;
        const std::uint32_t shown = r.count(4);
        for (std::uint32_t k = 0; k < shown && r.ok; ++k) {
            p.binaries.push_back(r.u32v());
            if (p.binaries.back() >= c.binaries.size()) return std::nullopt;
        }
        c.pieces.push_back(std::move(p));
    }
    c.head_end = r.u64v();
    c.head_more = r.str();
    c.carried = read_counts(r);
    c.outer = r.str();
    c.root_end = r.u64v();
    const std::uint32_t ids = r.count(12);
    for (std::uint32_t i = 0; i < ids && r.ok; ++i) {
        const std::uint64_t hash = r.u64v();
        const std::uint32_t piece = r.u32v();
        // A piece number is checked here once, so that an id looked up later cannot lead outside
        // the pieces.
        if (piece >= c.pieces.size()) return std::nullopt;
        c.ids.emplace_back(hash, piece);
    }
    // The loops above stop quietly when a read fails, so this is where a short file is found out.
    // The ids must be in order of hash, then of piece, and a cut with no root or no piece is
    // refused.
    if (!r.ok || c.elements.empty() || c.pieces.empty() || !std::is_sorted(c.ids.begin(), c.ids.end()))
        return std::nullopt;
    return c;
}

}  // namespace

// Sums an EPUB's ZIP directory and end record instead of the whole file. The directory holds the
// CRC-32 and sizes of the members, so a changed member shows in it. Anything but a plain one-disk
// ZIP whose parts meet exactly gives nullopt, and book_identity then sums the whole file.
std::optional<std::uint32_t> epub_cache_identity(OpenedFile& file) {
    const std::uint64_t S = file.size();
    if (S < 22 || S > 4294967294ull) return std::nullopt;
    // The end record is 22 bytes and its comment at most 65535, so a record that ends the file
    // begins within the last 65557 bytes.
    const std::uint64_t T = std::min<std::uint64_t>(S, 65557);
    std::string kept;
    if (!file.read_exactly(S - T, std::size_t(T), kept)) return std::nullopt;
    // Kept for the load, whatever is found in it: nothing read here is read
    // from the file again.
    file.keep(S - T, kept);
    const auto* tail = reinterpret_cast<const unsigned char*>(kept.data());
    std::int64_t found = -1;
    // From the last place a record could begin, backwards. The index is signed so that the loop
    // can end below zero.
    for (std::int64_t i = std::int64_t(T) - 22; i >= 0; --i) {
        const unsigned char* p = tail + i;
        if (u32(p) != 0x06054b50u) continue;
        // The four signature bytes may also turn up inside a comment or a member, so the record
        // must end exactly where the file does: with a 10-byte comment, i + 22 + 10 has to be T.
        if (std::uint64_t(i) + 22 + u16(p + 20) == T) {
            found = i;
            break;
        }
    }
    if (found < 0) return std::nullopt;
    const unsigned char* end = tail + found;
    const std::uint16_t disk = u16(end + 4), dir_disk = u16(end + 6), on_disk = u16(end + 8), total = u16(end + 10);
    const std::uint32_t dir_size = u32(end + 12), dir_offset = u32(end + 16);
    if (disk != 0 || dir_disk != 0) return std::nullopt;
    if (on_disk != total) return std::nullopt;
    // 65535 is the mark that the true count stands in a ZIP64 record, which is not read here.
    if (total < 1 || total > 65534) return std::nullopt;
    if (dir_size > 4194304u) return std::nullopt;
    // The directory must end where the end record begins. In a file of 100000 bytes with no
    // comment the tail starts at 34443 and found is 65535, so the record is at 99978; a directory
    // of 978 bytes must then begin at 99000.
    if (std::uint64_t(dir_offset) + dir_size != S - T + std::uint64_t(found)) return std::nullopt;
    // Room for one whole header, which the loop below relies on: it checks the room only from the
    // second header on.
    if (dir_size < 46) return std::nullopt;
    // The directory lies in the tail, or begins before it: then only the
    // part before the tail is read, and kept with it.
    std::uint64_t from = S - T;
    if (dir_offset < from) {
        std::string before;
        if (!file.read_exactly(dir_offset, std::size_t(from - dir_offset), before)) return std::nullopt;
        before += kept;
        // The old buffer goes with this move, and tail and end point into it. Both at and end are
        // taken afresh below, and tail must not be used again.
        kept = std::move(before);
        from = dir_offset;
        file.keep(from, kept);
    }
    const auto* at = reinterpret_cast<const unsigned char*>(kept.data());
    const std::string_view dir(kept.data() + (dir_offset - from), dir_size);
    end = at + (S - T + std::uint64_t(found) - from);
    std::size_t pos = 0;
    for (unsigned k = 0; k < total; ++k) {
        // A header's fixed part is 46 bytes, and all of it must lie in the directory before any
        // field is looked at.
        if (k > 0 && (pos > dir.size() || dir.size() - pos <= 45)) return std::nullopt;
        const auto* h = reinterpret_cast<const unsigned char*>(dir.data()) + pos;
        if (u32(h) != 0x02014b50u) return std::nullopt;
        if (u16(h + 34) != 0) return std::nullopt;
        // All ones in either size sends a reader to a ZIP64 field, so such a book is left to the
        // whole-file sum.
        if (u32(h + 20) == 0xFFFFFFFFu || u32(h + 24) == 0xFFFFFFFFu) return std::nullopt;
        // A member's own header has to lie before the directory.
        if (u32(h + 42) >= dir_offset) return std::nullopt;
        // The fixed part, then the name, the extra field and the comment, whose lengths stand at
        // 28, 30 and 32.
        std::size_t len = 46u + u16(h + 28) + u16(h + 30) + u16(h + 32);
        if (len > dir.size() - pos) return std::nullopt;
        pos += len;
    }
    // The headers counted must fill the directory to its last byte, with nothing left over that
    // the count does not own.
    if (pos != dir.size()) return std::nullopt;
    static const char label[] = "Orvell EPUB directory identity v1";  // 33 characters and its NUL
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // Summed first, so that this identity differs in kind from a plain CRC of the same bytes.
    // Another label would give these books new identities, and their cache files would no longer
    // be found.
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(label), 34);
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(dir.data()), uInt(dir.size()));
    // The length comes to T - found: the end record with its comment, up to the end of the file.
    crc = ::crc32(crc, end, uInt(S - (S - T + std::uint64_t(found))));
    return std::uint32_t(crc);
}

// The path's ending decides only how the sum is made. A name such as book.Epub matches neither
// spelling and is summed whole, which is slower but still gives an identity.
std::uint32_t book_identity(const std::string& path, OpenedFile& file) {
    std::optional<std::uint32_t> id;
    if (path.ends_with(".epub") || path.ends_with(".EPUB")) id = epub_cache_identity(file);
    if (!id) {
        // The whole file's, what was kept of it taken from memory.
        uLong crc = ::crc32(0L, Z_NULL, 0);
        std::vector<char> buf(1 << 16);
        for (std::uint64_t at = 0;;) {
            const long r = file.read_at(at, buf.size(), buf.data());
            if (r <= 0) break;
            crc = ::crc32(crc, reinterpret_cast<const Bytef*>(buf.data()), uInt(r));
            at += std::uint64_t(r);
        }
        id = std::uint32_t(crc);
    }
    return *id;
}

bool cache_enabled() { return cache().enabled; }

// The caller's error names the folder or the book; why the card refused
// (full, read-only) is said here.
static void say_unwritten(const std::string& file, const orvell_platform::Error& why) {
    orvell_platform_linux::log::say("crengine: " + file + " could not be written: " + why.text());
}

bool cache_init(const std::string& dir, std::uint64_t budget_bytes) {
    Cache& c = cache();
    // Off before anything is tried, so a failure below leaves no cache rather than the former
    // folder still in use. The index is rewritten on each call, which also shows that the folder
    // can be written to.
    c.enabled = false;
    if (auto made = orvell_platform::files::make_dirs(dir); !made) {
        say_unwritten(dir, made.error());
        return false;
    }
    std::string index = "# document cache of the reader's engine\nbudget=" + std::to_string(budget_bytes) + "\n";
    if (auto written = orvell_platform::files::write_whole(dir + "cache.index", index); !written) {
        say_unwritten(dir + "cache.index", written.error());
        return false;
    }
    c.enabled = true;
    c.dir = dir;
    c.budget = budget_bytes;
    return true;
}

// The state goes back to off, with no folder; the files in the folder stay for the next
// cache_init.
void cache_close() { cache() = Cache{}; }

// For /books/a.epub of 1234 bytes with identity 0xab this gives a.epub.1234.000000ab.cache. The
// book's folder is not in the name, so a book moved elsewhere still finds its file.
std::string cache_file_name(const std::string& book_path, std::uint64_t size, std::uint32_t identity) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", identity);
    return base_name(book_path) + "." + std::to_string(size) + "." + hex + ".cache";
}

// Fills a book of its own and moves it into the caller's at the very end, so a file that is
// missing, stale or broken returns false and leaves book as it was. The reads follow
// CacheWrite::step put for put; a change to either needs the other changed and a new last letter
// in kMagic.
bool cache_load(const std::string& book_path, std::uint64_t size, std::uint32_t identity, Book& book) {
    Cache& c = cache();
    if (!c.enabled) return false;
    const std::string path = c.dir + cache_file_name(book_path, size, identity);
    std::uint64_t t0 = steady_micros();
    // Mapped, not read: the book's text stays in the file until a prepared
    // copy or a page needs it, and the copy MuPDF reads is this file's bytes.
    auto file = BookFile::map(path);
    std::uint64_t t1 = steady_micros();
    if (!file) return false;
    const std::string_view s = file->bytes();
    // 16 bytes are the magic, the identity and the format, the least that is worth reading on.
    if (s.size() < 16 || std::memcmp(s.data(), kMagic, 8) != 0) return false;
    Reader r{s, 8};
    if (r.u32v() != identity) return false;
    Book b;
    b.format = Format(r.u32v());
    b.title = r.str();
    b.authors = r.str();
    b.language = r.str();
    b.description = r.str();
    // Reads what put_summed wrote: length, bytes, CRC-32. The bytes are stepped over, not read;
    // their place is noted in the file as a prepared member, and that member's index is returned.
    // It is -1 once a read has failed, so the index may be used only while r.ok holds.
    auto member = [&](std::string name) {
        const std::uint32_t n = r.u32v();
        const std::size_t at = r.pos;
        r.skip(n);
        const std::uint32_t crc = r.u32v();
        if (!r.ok) return -1;
        file->add_prepared(std::move(name), at, n, crc);
        return int(file->members().size() - 1);
    };
    b.cover_member = member("cover");
    b.names_cover = r.u32v() != 0;
    // The lengths the long chapters were cut by: a file cut by others
    // names other pieces than this open would, and is stale.
    const PieceSizes sizes = piece_sizes(), later = first_layout_sizes();
    if (r.u64v() != sizes.above || r.u64v() != sizes.piece || r.u64v() != sizes.reach) return false;
    if (r.u64v() != later.above || r.u64v() != later.piece || r.u64v() != later.reach) return false;
    const std::uint32_t pieced = r.count(8);
    for (std::uint32_t i = 0; i < pieced && r.ok; ++i) {
        std::string name = r.str();
        auto cut = read_cut(r);
        if (!cut) return false;
        b.pieced.push_back({std::move(name), std::move(*cut)});
    }
    const std::uint32_t spine = r.count(12);
    for (std::uint32_t i = 0; i < spine && r.ok; ++i) {
        Chapter ch{r.str()};
        ch.pieced = int(r.u32v());
        ch.piece = r.u32v();
        // A chapter that was not cut has pieced -1 and piece 0; any other must name a cut read
        // above and a piece within it. The cuts therefore come before the spine in the file.
        if (ch.pieced < -1 || ch.pieced >= int(b.pieced.size()) ||
            (ch.pieced >= 0 ? ch.piece >= b.pieced[std::size_t(ch.pieced)].cut.count() : ch.piece != 0))
            return false;
        b.spine.push_back(std::move(ch));
    }
    b.accel_key = r.str();
    b.accel = r.str();
    // Not read through count(): nothing is set aside for the number beforehand, and the loop ends
    // at the first read that fails.
    std::uint32_t families = r.u32v();
    for (std::uint32_t i = 0; i < families && r.ok; ++i) b.css_families.push_back(r.str());
    // The type scales of the tables, with the width and size they are for.
    b.tables.width = int(r.u32v());
    const std::uint32_t em = r.u32v();
    // The scale's bits are carried over as they are, so the value comes back exactly and not
    // rounded by way of text.
    std::memcpy(&b.tables.em, &em, sizeof em);
    std::uint32_t scaled = r.u32v();
    for (std::uint32_t i = 0; i < scaled && r.ok; ++i) {
        std::string name = r.str();
        std::vector<int>& scales = b.tables.scales[name];
        std::uint32_t n = r.u32v();
        for (std::uint32_t k = 0; k < n && r.ok; ++k) scales.push_back(int(r.u32v()));
    }
    // The chapters hyphenated when the file was written, so that opening
    // again with the same dictionary hyphenates nothing.
    b.hyphenated_tag = r.str();
    std::uint32_t hyphenated = r.u32v();
    for (std::uint32_t i = 0; i < hyphenated && r.ok; ++i) {
        Entry h;
        h.name = r.str();
        h.member = member(h.name);
        b.hyphenated.push_back(std::move(h));
    }
    std::uint32_t entries = r.u32v();
    // The file is mapped whole, so the time is shared among the entries.
    std::uint64_t share = entries ? (t1 - t0) / entries : 0;
    for (std::uint32_t i = 0; i < entries && r.ok; ++i) {
        Entry e;
        e.name = r.str();
        e.member = member(e.name);
        // Bit 1 says that table was known and 2 gives its answer; 4 and 8 do the same for svg; 16
        // marks a piece. So 13 is table known and false, svg known and true, and 0 leaves both
        // unset, to be found out later.
        const std::uint32_t known = r.u32v();
        if (known & 1) e.table = (known & 2) != 0;
        if (known & 4) e.svg = (known & 8) != 0;
        e.piece = (known & 16) != 0;
        // After a failed read member is -1, which as an index would lie far outside the list.
        if (r.ok) e.crc = file->members()[std::size_t(e.member)].crc;
        note_storage_read(r.ok ? file->members()[std::size_t(e.member)].size : 0, share);
        b.entries.push_back(std::move(e));
    }
    // Bytes left over mean that the reads and the writes did not keep step, so the file is refused
    // even though every read succeeded.
    if (!r.ok || r.pos != s.size() || b.format != Format::Epub) return false;
    // The members noted in the entries are indexes into this file, so the mapping goes with the
    // book. It is moved last, as the lambda and the loops above still use it.
    b.file = std::move(file);
    book = std::move(b);
    return true;
}

namespace {

// The cache file as it is written: bytes gathered a piece at a time and
// handed to the file whenever a piece is full, so a long book's file (its
// text twice over when it is hyphenated) is never held whole in memory
// beside the book it is made from.
class FileSink {
public:
    // The descriptor is borrowed: nothing here closes it, and its owner must keep it open until
    // finish() has run.
    explicit FileSink(int fd) : fd_(fd) { buf_.reserve(kPiece); }
    void put(std::string_view bytes) {
        if (!ok_) return;
        // What is held goes out first, so the bytes stay in order. With 200 KiB held, 100 KiB more
        // empties the buffer and is then held itself; 300 KiB empties it and goes straight to the
        // file. The buffer so never outgrows what was reserved.
        if (buf_.size() + bytes.size() > kPiece) flush();
        if (bytes.size() >= kPiece) {
            write(bytes);
            return;
        }
        buf_ += bytes;
    }
    // Low byte first, as u32 reads it back; put_u64 likewise puts the low half first.
    void put_u32(std::uint32_t v) {
        char b[4];
        for (int i = 0; i < 4; ++i) b[i] = char((v >> (8 * i)) & 0xFF);
        put({b, 4});
    }
    void put_u64(std::uint64_t v) {
        put_u32(std::uint32_t(v));
        put_u32(std::uint32_t(v >> 32));
    }
    void put_str(std::string_view s) {
        put_u32(std::uint32_t(s.size()));
        put(s);
    }
    void put_counts(const ChildCounts& c) {
        put_u32(std::uint32_t(c.names.size()));
        for (const auto& [name, n] : c.names) {
            put_str(name);
            put_u32(n);
        }
        put_u32(c.texts);
        put_u32(c.nodes);
    }
    // Field for field what read_cut takes. The elements and binaries go before the pieces, and the
    // pieces before the ids, because read_cut checks each index against a list it has already
    // read.
    void put_cut(const PiecedChapter& c) {
        put_u32(std::uint32_t(c.kind));
        put_u32(std::uint32_t(c.elements.size()));
        for (const auto& e : c.elements) {
            put_u32(std::uint32_t(e.parent));
            put_str(e.name);
            put_str(e.qname);
            put_u32(e.index);
            put_counts(e.all);
            put_u64(e.tag.begin);
            put_u64(e.tag.end);
            put_u64(e.tag.style_begin);
            put_u64(e.tag.style_end);
            put_u64(e.tag.attr_insert);
            put_u32(e.tag.styled ? 1 : 0);
        }
        put_u32(std::uint32_t(c.binaries.size()));
        for (const auto& b : c.binaries) {
            put_str(b.id);
            put_u64(b.from);
            put_u64(b.to);
        }
        put_u32(std::uint32_t(c.pieces.size()));
        for (const auto& p : c.pieces) {
            put_u64(p.from);
            put_u64(p.to);
            put_u32(std::uint32_t(p.open.size()));
            for (const auto& o : p.open) {
                put_u32(o.element);
                put_counts(o.before);
            }
            put_u32(std::uint32_t(p.binaries.size()));
            for (const std::uint32_t b : p.binaries) put_u32(b);
        }
        put_u64(c.head_end);
        put_str(c.head_more);
        put_counts(c.carried);
        put_str(c.outer);
        put_u64(c.root_end);
        put_u32(std::uint32_t(c.ids.size()));
        for (const auto& [hash, piece] : c.ids) {
            put_u64(hash);
            put_u32(piece);
        }
    }
    // Text with its CRC-32, for the prepared copy's headers.
    void put_summed(std::string_view bytes, const std::optional<std::uint32_t>& crc) {
        put_u32(std::uint32_t(bytes.size()));
        put(bytes);
        // A sum already known saves a pass over the text, but it must be the sum of these very
        // bytes: it goes into the file unchecked.
        put_u32(crc ? *crc : crc_of(bytes));
    }
    // Must come before the commit, or the last bytes, up to a whole buffer, would be missing.
    // Failures of earlier puts come out here too, as put itself reports nothing.
    orvell_platform::Status finish() {
        flush();
        return status_;
    }

private:
    static constexpr std::size_t kPiece = 256 * 1024;
    void write(std::string_view bytes) {
        // After the first failure nothing more is written, and status_ keeps that failure's
        // reason.
        if (!ok_) return;
        status_ = orvell_platform::files::write_to(fd_, bytes);
        ok_ = bool(status_);
    }
    void flush() {
        write(buf_);
        buf_.clear();
    }
    int fd_;
    std::string buf_;
    bool ok_ = true;
    orvell_platform::Status status_;
};

}  // namespace

// The file is written in parts: its head (the book's facts, cover, spine,
// layout and styles), then the prepared chapters and the entries a few at a
// time, then its sync and rename. The book must stay what it was between
// parts; what a relayout or a new dictionary may change is noted at the
// start, and a write that finds it changed is given up.
struct CacheWrite::State {
    std::string file;
    std::uint32_t identity = 0;
    // out writes to the descriptor of staged, so staged has to stay open while out is in use.
    std::optional<orvell_platform::files::StagedFile> staged;
    std::optional<FileSink> out;
    // Passed in this order and never back; a step may cross several of them or stop within one.
    enum class Phase { Head, Hyphenated, Entries, Commit, Done } phase = Phase::Head;
    // The next chapter or entry to write, counted within the present phase and set to 0 when a
    // phase with a list begins.
    std::size_t next = 0;
    std::uint64_t written_micros = 0, began = 0;
    // What the book was when the write began.
    std::string hyphenated_tag, accel_key;
    std::size_t hyphenated = 0, entries = 0;
    bool changed = false;
};

// Defaulted here and not in the class, because destroying or replacing state_ needs State whole,
// and it is defined just above.
CacheWrite::CacheWrite() = default;
CacheWrite::~CacheWrite() = default;
CacheWrite::CacheWrite(CacheWrite&&) noexcept = default;
CacheWrite& CacheWrite::operator=(CacheWrite&&) noexcept = default;

std::optional<CacheWrite> CacheWrite::begin(const std::string& book_path, std::uint64_t size, std::uint32_t identity,
                                            const Book& book) {
    Cache& c = cache();
    if (!c.enabled) return std::nullopt;
    auto st = std::make_unique<State>();
    st->file = c.dir + cache_file_name(book_path, size, identity);
    auto staged = orvell_platform::files::StagedFile::open(st->file);
    if (!staged) {
        say_unwritten(st->file, staged.error());
        return std::nullopt;
    }
    st->staged.emplace(std::move(*staged));
    st->out.emplace(st->staged->fd());
    st->identity = identity;
    // step compares these on every call. They are copies, as the book may have changed by then.
    st->hyphenated_tag = book.hyphenated_tag;
    st->accel_key = book.accel_key;
    st->hyphenated = book.hyphenated.size();
    st->entries = book.entries.size();
    st->began = steady_micros();
    CacheWrite w;
    w.state_ = std::move(st);
    return w;
}

// Nothing returned means there is more to do, true that the file is in place, false that there is
// none from this write. The result is given once: a step after the end returns false even if the
// write succeeded.
std::optional<bool> CacheWrite::step(const Book& book, std::uint64_t deadline) {
    State& st = *state_;
    if (st.phase == State::Phase::Done) return false;
    if (book.hyphenated_tag != st.hyphenated_tag || book.accel_key != st.accel_key ||
        book.hyphenated.size() != st.hyphenated || book.entries.size() != st.entries) {
        // The parts already written describe the former book, and the rest would not agree with
        // them, so the whole staged file is dropped.
        st.staged->discard();
        st.phase = State::Phase::Done;
        st.changed = true;
        return false;
    }
    FileSink& out = *st.out;
    bool did_one = false;
    // The first call in a step always says yes, so each step gets something done even when its
    // deadline has passed: with a deadline of 0 the head is written in one step and a chapter in
    // the next. From the second call on the clock decides.
    const auto more = [&] {
        const bool go = !did_one || steady_micros() < deadline;
        did_one = true;
        return go;
    };
    if (st.phase == State::Phase::Head && more()) {
        out.put({kMagic, 8});
        out.put_u32(st.identity);
        out.put_u32(std::uint32_t(book.format));
        out.put_str(book.title);
        out.put_str(book.authors);
        out.put_str(book.language);
        out.put_str(book.description);
        out.put_summed(cover_bytes(book), std::nullopt);
        out.put_u32(book.names_cover ? 1 : 0);
        const PieceSizes sizes = piece_sizes(), later = first_layout_sizes();
        out.put_u64(sizes.above);
        out.put_u64(sizes.piece);
        out.put_u64(sizes.reach);
        out.put_u64(later.above);
        out.put_u64(later.piece);
        out.put_u64(later.reach);
        out.put_u32(std::uint32_t(book.pieced.size()));
        for (const auto& p : book.pieced) {
            out.put_str(p.name);
            out.put_cut(p.cut);
        }
        out.put_u32(std::uint32_t(book.spine.size()));
        for (const auto& ch : book.spine) {
            out.put_str(ch.name);
            out.put_u32(std::uint32_t(ch.pieced));
            out.put_u32(ch.piece);
        }
        out.put_str(book.accel_key);
        out.put_str(book.accel);
        out.put_u32(std::uint32_t(book.css_families.size()));
        for (const auto& f : book.css_families) out.put_str(f);
        out.put_u32(std::uint32_t(book.tables.width));
        std::uint32_t em = 0;
        std::memcpy(&em, &book.tables.em, sizeof em);
        out.put_u32(em);
        out.put_u32(std::uint32_t(book.tables.scales.size()));
        for (const auto& [name, scales] : book.tables.scales) {
            out.put_str(name);
            out.put_u32(std::uint32_t(scales.size()));
            for (int k : scales) out.put_u32(std::uint32_t(k));
        }
        // With no hyphenated chapters the tag is left out, so the file does not claim a dictionary
        // for which it holds nothing.
        out.put_str(book.hyphenated.empty() ? std::string() : book.hyphenated_tag);
        out.put_u32(std::uint32_t(book.hyphenated.size()));
        st.phase = State::Phase::Hyphenated;
        st.next = 0;
    }
    while (st.phase == State::Phase::Hyphenated && more()) {
        if (st.next == book.hyphenated.size()) {
            // The number of entries stands after the last hyphenated chapter, where cache_load
            // looks for it. A book with none comes through here too, so it is written in either
            // case.
            out.put_u32(std::uint32_t(book.entries.size()));
            st.phase = State::Phase::Entries;
            st.next = 0;
            break;
        }
        const auto& h = book.hyphenated[st.next++];
        out.put_str(h.name);
        // A chapter kept deflated goes into the file plain, as the
        // file's copy is mapped and read where it lies.
        if (h.packed)
            out.put_summed(unpacked(book, h), h.crc);
        else
            out.put_summed(entry_view(book, h), h.crc);
    }
    while (st.phase == State::Phase::Entries && more()) {
        if (st.next == book.entries.size()) {
            st.phase = State::Phase::Commit;
            break;
        }
        const auto& e = book.entries[st.next++];
        std::uint64_t t0 = steady_micros();
        // A chapter let go (a piece kept deflated) is read for the file and
        // let go again.
        const bool let_go = (e.again >= 0 || !e.kept.empty()) && e.bytes.empty();
        // Declared outside the condition because bytes below is a view into it and must last until
        // the entry is written.
        std::string again;
        if (let_go) again = entry_copy(book, e);
        const std::string_view bytes = let_go ? std::string_view(again) : entry_view(book, e);
        out.put_str(e.name);
        out.put_summed(bytes, e.crc);
        // The flags cache_load takes apart. A piece with table known and false and svg known and
        // true gives 16 + 1 + 4 + 8, which is 29; an answer not known yet leaves its pair of bits
        // 0.
        out.put_u32((e.table ? 1u | (*e.table ? 2u : 0u) : 0u) | (e.svg ? 4u | (*e.svg ? 8u : 0u) : 0u) |
                    (e.piece ? 16u : 0u));
        const std::uint64_t micros = steady_micros() - t0;
        st.written_micros += micros;
        note_storage_write(std::uint32_t(bytes.size()), micros);
    }
    if (st.phase == State::Phase::Commit && more()) {
        st.phase = State::Phase::Done;
        // What was read of a book's file cut short under its mapping is
        // zeros, not the book: no cache file is made of them.
        const bool read = !(book.file && book.file->cut_short());
        orvell_platform::Status done;
        // The buffer is emptied before the commit, and the commit is reached only if every write
        // succeeded. Whatever fails, the staged file is discarded below.
        if (read) done = out.finish();
        if (read && done) done = st.staged->commit();
        if (!done) say_unwritten(st.file, done.error());
        const bool ok = read && bool(done);
        if (!ok) st.staged->discard();
        // The rest of the file's writing and its sync, beyond the entries.
        const std::uint64_t micros = steady_micros() - st.began;
        // The time already noted for the entries is taken off: of 900 microseconds, 700 of them on
        // entries, 200 are noted here. The min keeps the unsigned subtraction from wrapping.
        if (!book.entries.empty()) note_storage_write(0, micros - std::min(st.written_micros, micros));
        // Only after the commit, so that the new file is in the folder and counted when the total
        // is made.
        if (ok) trim_to_budget(st.file);
        return ok;
    }
    return std::nullopt;
}

// Tells a false from step because the book changed, when a new write may be begun, from one
// because the file could not be written.
bool CacheWrite::given_up() const { return state_->changed; }

// The whole write in one go: no clock reaches a deadline of all ones, so step runs through its
// phases without pausing.
bool cache_save(const std::string& book_path, std::uint64_t size, std::uint32_t identity, const Book& book) {
    auto w = CacheWrite::begin(book_path, size, identity, book);
    if (!w) return false;
    for (;;)
        if (const auto done = w->step(book, ~std::uint64_t{0})) return *done;
}

}  // namespace crengine_shim

using namespace crengine_shim;

extern "C" {

// Returns 0 or what record gives for the error. The body is inside a try because an exception must
// not pass into a C caller.
int cre_set_cache_dir(cre_view* v, const char* dir, int budget_mb) {
    if (!v) return record(nullptr, CRE_ERR_ARG, "no view");
    enter(v);
    try {
        if (!dir || !*dir) return record(v, CRE_ERR_ARG, "no cache directory given");
        if (budget_mb < 1) return record(v, CRE_ERR_ARG, "a cache budget of %d MB is not a budget", budget_mb);
        std::string d = dir;
        // The cache appends file names straight to the folder. It also makes a folder given with
        // and without its slash compare equal below.
        if (d.back() != '/') d += '/';
        Engine& e = engine();
        // The same folder and budget again cost nothing, but only while the cache is on: after a
        // failed cache_init it is off though these still hold the last good values, and the folder
        // has to be set up anew.
        if (d == e.cache_dir && budget_mb == e.cache_mb && cache_enabled()) return 0;
        // Multiplied in 64 bits, as 4096 MB is already 4294967296 bytes, one more than 32 bits can
        // hold.
        if (!cache_init(d, std::uint64_t(budget_mb) * 1048576ull))
            return record(v, CRE_ERR_IO,
                          "the engine would not open a document cache in %s: the directory could not be made, or "
                          "its index could not be written",
                          dir);
        // Noted only after success, so that a folder that failed is tried again on the next call.
        e.cache_dir = d;
        e.cache_mb = budget_mb;
        return 0;
    } catch (...) {
        return record(v, CRE_ERR_INTERNAL, "cre_set_cache_dir threw");
    }
}

}  // extern "C"
