#include "book_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <unordered_set>

namespace crengine_shim {

namespace {

std::uint16_t u16(std::string_view s, std::size_t at)
{
    return std::uint16_t(std::uint8_t(s[at]) | (std::uint8_t(s[at + 1]) << 8));
}

std::uint32_t u32(std::string_view s, std::size_t at) { return u16(s, at) | (std::uint32_t(u16(s, at + 2)) << 16); }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// The largest file read whole: a book beyond it is left to MuPDF's reader.
constexpr std::uint64_t kLargest = std::uint64_t(1) << 31;

}  // namespace

std::shared_ptr<const BookFile> BookFile::read(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    std::string bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) < kLargest;
    if (ok) {
        const std::size_t size = std::size_t(st.st_size);
        bytes.resize_and_overwrite(size, [&](char* p, std::size_t n) {
            std::size_t done = 0;
            while (done < n) {
                const ssize_t r = ::read(fd, p + done, n - done);
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) break;
                done += std::size_t(r);
            }
            ok = done == n;
            return done;
        });
    }
    ::close(fd);
    if (!ok) return nullptr;
    return of_bytes(std::move(bytes));
}

std::shared_ptr<const BookFile> BookFile::of_bytes(std::string bytes)
{
    auto file = std::make_shared<BookFile>();
    file->owned_ = std::move(bytes);
    file->data_ = file->owned_;
    if (!file->parse()) return nullptr;
    return file;
}

std::shared_ptr<BookFile> BookFile::map(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    void* map = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && std::uint64_t(st.st_size) < kLargest)
        map = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return nullptr;
    auto file = std::make_shared<BookFile>();
    file->map_ = map;
    file->data_ = std::string_view(static_cast<const char*>(map), std::size_t(st.st_size));
    file->prepared_ = true;
    return file;
}

BookFile::~BookFile()
{
    if (map_) ::munmap(map_, data_.size());
}

void BookFile::add_prepared(std::string name, std::uint64_t at, std::uint32_t size, std::uint32_t crc)
{
    members_.push_back({std::move(name), 0, crc, size, size, at});
}

bool BookFile::parse()
{
    const std::string_view s = data_;
    const std::size_t size = s.size();
    if (size < 26 || u32(s, 0) != 0x04034b50u) return false;
    // The end record nearest the end of the file, as MuPDF finds it; it must
    // close the file (its comment runs to the end) and point at a directory
    // just before it.
    const std::size_t reach = std::min<std::size_t>(size, 0xFFFF + 512);
    std::size_t end = std::string::npos;
    for (std::size_t i = size - 4 + 1; i-- > size - reach;)
        if (s.compare(i, 4, "PK\5\6", 4) == 0) {
            end = i;
            break;
        }
    if (end == std::string::npos || end + 22 > size || end + 22 + u16(s, end + 20) != size) return false;
    if (end >= 20 && u32(s, end - 20) == 0x07064b50u) return false;  // a zip64 locator
    const std::uint16_t disk = u16(s, end + 4), dir_disk = u16(s, end + 6), on_disk = u16(s, end + 8),
                        count = u16(s, end + 10);
    const std::uint32_t dir_size = u32(s, end + 12), dir_at = u32(s, end + 16);
    if (disk != 0 || dir_disk != 0 || on_disk != count || count == 0xFFFF || dir_at == 0xFFFFFFFFu) return false;
    if (std::uint64_t(dir_at) + dir_size != end) return false;
    std::size_t pos = dir_at;
    std::unordered_set<std::string> seen;
    members_.reserve(count);
    for (unsigned k = 0; k < count; ++k) {
        if (pos + 46 > end || u32(s, pos) != 0x02014b50u) return false;
        const std::uint16_t flags = u16(s, pos + 8);
        const std::uint16_t method = u16(s, pos + 10);
        const std::uint32_t crc = u32(s, pos + 16), compressed = u32(s, pos + 20), usize = u32(s, pos + 24);
        const std::uint16_t name_len = u16(s, pos + 28), extra_len = u16(s, pos + 30), comment_len = u16(s, pos + 32);
        const std::uint32_t local = u32(s, pos + 42);
        if (flags & 1) return false;  // encrypted
        if (method != 0 && method != 8) return false;
        // MuPDF keeps sizes as signed 32-bit numbers and reads zip64 fields.
        if (compressed >= 0x80000000u || usize >= 0x80000000u || local >= 0x80000000u) return false;
        // Longer names were cut short by the listing MuPDF gave before.
        if (name_len >= 4095) return false;
        const std::size_t next = pos + 46 + name_len + extra_len + comment_len;
        if (next > end) return false;
        std::string name(s.substr(pos + 46, name_len));
        const bool utf8 = flags & 0x800;
        for (char c : name)
            if (c == '\0' || (!utf8 && (static_cast<unsigned char>(c) & 0x80))) return false;
        // A name MuPDF finds before another of the same letters would hide it.
        std::string folded = name;
        for (char& c : folded) c = ascii_lower(c);
        if (!seen.insert(std::move(folded)).second) return false;
        // The member's bytes follow its local header, whose own name and
        // extra field lengths MuPDF skips.
        if (std::uint64_t(local) + 30 > dir_at || u32(s, local) != 0x04034b50u) return false;
        if ((u16(s, local + 6) & 1) || u16(s, local + 8) != method) return false;
        const std::uint64_t data = std::uint64_t(local) + 30 + u16(s, local + 26) + u16(s, local + 28);
        const std::uint64_t stored = method == 0 ? usize : compressed;
        if (data + stored > dir_at) return false;
        members_.push_back({std::move(name), method, crc, compressed, usize, data});
        pos = next;
    }
    return pos == end;
}

int BookFile::find(std::string_view name) const
{
    for (std::size_t i = 0; i < members_.size(); ++i) {
        const std::string& n = members_[i].name;
        if (n.size() != name.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < n.size() && same; ++k) same = ascii_lower(n[k]) == ascii_lower(name[k]);
        if (same) return int(i);
    }
    return -1;
}

std::string_view BookFile::raw(int member) const
{
    const Member& m = members_[std::size_t(member)];
    return data_.substr(std::size_t(m.data), m.method == 0 ? m.size : m.compressed);
}

bool BookFile::inflate(int member, std::string& out, std::string& error) const
{
    const Member& m = members_[std::size_t(member)];
    const std::string_view in = raw(member);
    if (m.method == 0) {
        out.assign(in);
        return true;
    }
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) {
        error = std::string("zlib inflateInit2 error: ") + (z.msg ? z.msg : "");
        return false;
    }
    int code = Z_OK;
    out.resize_and_overwrite(m.size, [&](char* p, std::size_t n) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = uInt(in.size());
        z.next_out = reinterpret_cast<Bytef*>(p);
        z.avail_out = uInt(n);
        code = ::inflate(&z, Z_FINISH);
        return n - z.avail_out;
    });
    if (code != Z_STREAM_END) {
        error = std::string("zlib inflate error: ") + (z.msg ? z.msg : "");
        inflateEnd(&z);
        return false;
    }
    if (inflateEnd(&z) != Z_OK) {
        error = "zlib inflateEnd error";
        return false;
    }
    return true;
}

}  // namespace crengine_shim
