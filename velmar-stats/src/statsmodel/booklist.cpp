/*
 * Scans a folder for Home records and builds a compact, sorted list of the books they name.
 * BookList::read takes a directory entry through a name check, read_record, the parse of its text
 * and a stat of the book's own file; a failure at one of these skips that entry and the scan goes
 * on. Names of 64 lower-case hex digits are packed by hex_bytes and spelled out again by hex_text,
 * while other names are kept whole in odd_.
 */
#include "statsmodel/booklist.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>

#include "orvell_platform/text.h"
#include "orvell_records/book_facts.h"

namespace velmar_stats::statsmodel {

namespace {

constexpr std::string_view kHome = ".home";
// A Home record is a few lines; anything far larger is no record.
constexpr std::size_t kMostBytes = 1u << 20;

// Upper-case digits give -1 too: hex_text writes lower case, so a packed "AB" would come back as
// "ab", which is another file name.
int nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::array<std::uint8_t, 32>> hex_bytes(std::string_view name) {
    if (name.size() != 64) return std::nullopt;
    std::array<std::uint8_t, 32> out{};
    for (std::size_t i = 0; i < 32; ++i) {
        const int hi = nibble(name[2 * i]), lo = nibble(name[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // The first digit is the high half: "a3" gives 10 << 4 | 3 = 163.
        out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return out;
}

std::string hex_text(const std::array<std::uint8_t, 32>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(64, '0');
    for (std::size_t i = 0; i < 32; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    return out;
}

// The record's text and its modification time; none when it cannot be
// read as a regular file of a record's size.
std::optional<std::int64_t> read_record(int dir, const char* name, std::string& text) {
    // Without O_NONBLOCK, opening a FIFO of this name would wait for a writer; this way the open
    // returns and the S_ISREG check turns it away.
    const int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    bool whole = false;
    std::size_t done = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= kMostBytes) {
        // Room for the whole file and one byte more, so its end shows at once.
        text.resize(static_cast<std::size_t>(st.st_size) + 1);
        // A 300-byte file gets 301 bytes of room: one read returns 300, the next 0, which marks
        // the text whole. If the file grows meanwhile the buffer doubles, until more than
        // kMostBytes are read and the loop ends with whole still false.
        while (done <= kMostBytes) {
            if (done == text.size()) text.resize(done * 2);
            const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                whole = n == 0;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    // The caller reuses one string for all records, so a failed read empties it rather than leave
    // half a text.
    text.resize(whole ? done : 0);
    if (!whole || done > kMostBytes) return std::nullopt;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

}  // namespace

BookList BookList::read(const std::filesystem::path& dir) {
    BookList list;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return list;
    const int fd = ::dirfd(d);
    std::string text;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name.size() <= kHome.size() || !name.ends_with(kHome) || !orvell_platform::text::is_valid_utf8(name))
            continue;
        const auto modified = read_record(fd, e->d_name, text);
        if (!modified) continue;
        // Home's row shows only books whose file is still there.
        const velmar_ui::face::Facts facts = velmar_ui::face::Facts::parse(text);
        struct stat book {};
        if (facts.path.empty() || ::stat(facts.path.c_str(), &book) != 0 || !S_ISREG(book.st_mode)) continue;
        // A view into the directory entry, good only until the next readdir; both branches below
        // copy what they keep.
        const std::string_view digest = name.substr(0, name.size() - kHome.size());
        Entry entry;
        entry.modified = *modified;
        if (auto bytes = hex_bytes(digest)) {
            entry.odd = kHex;
            entry.hex = *bytes;
        } else {
            // The index is taken before the append, so it is the place the name is about to land
            // in.
            entry.odd = static_cast<std::uint32_t>(list.odd_.size());
            list.odd_.emplace_back(digest);
        }
        list.entries_.push_back(entry);
    }
    ::closedir(d);
    list.entries_.shrink_to_fit();
    // Digests of hex digits compare as their bytes; only a name of another
    // kind is compared as text.
    const auto name_of = [&](const Entry& e) { return e.odd == kHex ? hex_text(e.hex) : list.odd_[e.odd]; };
    // Sorting moves the entries alone; odd_ keeps its order, so the indexes held in them stay
    // right.
    std::stable_sort(list.entries_.begin(), list.entries_.end(), [&](const Entry& a, const Entry& b) {
        if (a.modified != b.modified) return a.modified > b.modified;
        if (a.odd == kHex && b.odd == kHex) return a.hex < b.hex;
        return name_of(a) < name_of(b);
    });
    return list;
}

std::string BookList::digest(std::size_t i) const {
    const Entry& e = entries_[i];
    return e.odd == kHex ? hex_text(e.hex) : odd_[e.odd];
}

}  // namespace velmar_stats::statsmodel
