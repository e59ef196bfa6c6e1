#include "game/booklist.h"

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
    const int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    bool whole = false;
    std::size_t done = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= kMostBytes) {
        // Room for the whole file and one byte more, so its end shows at once.
        text.resize(static_cast<std::size_t>(st.st_size) + 1);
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
    text.resize(whole ? done : 0);
    if (!whole || done > kMostBytes) return std::nullopt;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

bool is_record(std::string_view name) {
    return name.size() > kHome.size() && name.ends_with(kHome) && orvell_platform::text::is_valid_utf8(name);
}

std::uint32_t seconds_of(std::int64_t t) {
    return t <= 0 ? 0 : t >= std::int64_t{UINT32_MAX} ? UINT32_MAX : static_cast<std::uint32_t>(t);
}

}  // namespace

BookList BookList::read(const std::filesystem::path& dir, const std::function<bool()>& stopped) {
    BookList list;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return list;
    // The names are counted first, so the list is made at its size once
    // (growing it would hold two copies at a time).
    std::size_t names = 0;
    while (const dirent* e = ::readdir(d)) names += is_record(e->d_name) ? 1 : 0;
    list.entries_.reserve(names);
    ::rewinddir(d);
    const int fd = ::dirfd(d);
    std::string text;
    std::size_t seen = 0;
    while (const dirent* e = ::readdir(d)) {
        if (stopped && ++seen % 1024 == 0 && stopped()) break;
        const std::string_view name = e->d_name;
        if (!is_record(name) || list.entries_.size() == names) continue;
        const auto modified = read_record(fd, e->d_name, text);
        if (!modified) continue;
        // Home's row shows only books whose file is still there.
        const orvell_records::face::Facts facts = orvell_records::face::Facts::parse(text);
        struct stat book {};
        if (facts.path.empty() || ::stat(facts.path.c_str(), &book) != 0 || !S_ISREG(book.st_mode)) continue;
        const std::string_view digest = name.substr(0, name.size() - kHome.size());
        Entry entry;
        entry.modified = seconds_of(*modified);
        if (auto bytes = hex_bytes(digest)) {
            entry.hex = *bytes;
        } else {
            list.odd_.emplace_back(static_cast<std::uint32_t>(list.entries_.size()), std::string(digest));
        }
        list.entries_.push_back(entry);
    }
    ::closedir(d);
    // Newest first, then by name (digests of hex digits compare as their
    // bytes; a name of another kind as text). Names are unique, so the
    // order is total and the sort needs no buffer of its own. The odd
    // names are found through their entries' places, so those are sorted
    // as indexes first when there are any.
    if (list.odd_.empty()) {
        std::sort(list.entries_.begin(), list.entries_.end(), [](const Entry& a, const Entry& b) {
            if (a.modified != b.modified) return a.modified > b.modified;
            return a.hex < b.hex;
        });
        return list;
    }
    std::vector<std::string> by_index(list.entries_.size());
    for (auto& [i, name] : list.odd_) by_index[i] = std::move(name);
    const auto name_of = [&](std::uint32_t i) {
        return by_index[i].empty() ? hex_text(list.entries_[i].hex) : by_index[i];
    };
    std::vector<std::uint32_t> order(list.entries_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const Entry& x = list.entries_[a];
        const Entry& y = list.entries_[b];
        if (x.modified != y.modified) return x.modified > y.modified;
        if (by_index[a].empty() && by_index[b].empty()) return x.hex < y.hex;
        return name_of(a) < name_of(b);
    });
    std::vector<Entry> sorted;
    sorted.reserve(order.size());
    list.odd_.clear();
    for (const std::uint32_t i : order) {
        if (!by_index[i].empty()) list.odd_.emplace_back(static_cast<std::uint32_t>(sorted.size()), by_index[i]);
        sorted.push_back(list.entries_[i]);
    }
    list.entries_ = std::move(sorted);
    return list;
}

const std::string* BookList::odd_name(std::size_t i) const {
    const auto it = std::lower_bound(odd_.begin(), odd_.end(), i,
                                     [](const auto& entry, std::size_t index) { return entry.first < index; });
    return it != odd_.end() && it->first == i ? &it->second : nullptr;
}

std::string BookList::digest(std::size_t i) const {
    if (const std::string* name = odd_name(i)) return *name;
    return hex_text(entries_[i].hex);
}

}  // namespace velmar_stats::statsmodel
