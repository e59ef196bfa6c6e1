#include "book_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <unordered_set>

#include "orvell_formats/zip.h"

namespace crengine_shim {

namespace {

std::uint16_t u16(std::string_view s, std::size_t at) {
    return std::uint16_t(std::uint8_t(s[at]) | (std::uint8_t(s[at + 1]) << 8));
}

std::uint32_t u32(std::string_view s, std::size_t at) { return u16(s, at) | (std::uint32_t(u16(s, at + 2)) << 16); }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// The largest file read whole: a book beyond it is left to MuPDF's reader.
constexpr std::uint64_t kLargest = std::uint64_t(1) << 31;

}  // namespace

std::shared_ptr<const BookFile> BookFile::read(const std::string& path) {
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

std::shared_ptr<const BookFile> BookFile::of_bytes(std::string bytes) {
    auto file = std::make_shared<BookFile>();
    file->owned_ = std::move(bytes);
    file->data_ = file->owned_;
    if (!file->parse()) return nullptr;
    return file;
}

std::shared_ptr<BookFile> BookFile::map(const std::string& path) {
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

BookFile::~BookFile() {
    if (map_) ::munmap(map_, data_.size());
}

void BookFile::add_prepared(std::string name, std::uint64_t at, std::uint32_t size, std::uint32_t crc) {
    add_name(name);
    members_.push_back({std::move(name), 0, crc, size, size, at});
}

void BookFile::add_name(const std::string& name) {
    std::string folded(name);
    for (char& c : folded) c = ascii_lower(c);
    by_name_.emplace(std::move(folded), int(members_.size()));
}

bool BookFile::parse() {
    const std::string_view s = data_;
    const std::size_t size = s.size();
    if (size < 26 || u32(s, 0) != 0x04034b50u) return false;
    // The directory as the system's ZIP reader finds it; what MuPDF would
    // read differently is left to MuPDF.
    const std::size_t reach = std::min<std::size_t>(size, orvell_formats::zip::kEndSearch);
    const auto record = orvell_formats::zip::end_record(s.substr(size - reach), size, std::string());
    if (!record) return false;
    const std::size_t end = std::size_t(record->at);
    // MuPDF takes the record nearest the end of the file.
    if (s.find("PK\5\6", end + 1) != std::string_view::npos) return false;
    if (end >= 20 && u32(s, end - 20) == 0x07064b50u) return false;  // a zip64 locator
    const std::uint32_t dir_at = record->directory_offset;
    if (std::uint64_t(dir_at) + record->directory_size != end) return false;
    const std::string_view dir = s.substr(dir_at, record->directory_size);
    std::size_t pos = 0;
    std::unordered_set<std::string> seen;
    members_.reserve(record->entries);
    for (unsigned k = 0; k < record->entries; ++k) {
        const std::size_t at = pos;
        auto entry = orvell_formats::zip::central_entry(dir, pos, k + 1, std::string());
        if (!entry) return false;  // encrypted, zip64, or cut short
        const std::uint16_t method = entry->method;
        if (method != 0 && method != 8) return false;
        // MuPDF keeps sizes as signed 32-bit numbers and reads zip64 fields.
        if (entry->compressed_size >= 0x80000000u || entry->size >= 0x80000000u || entry->offset >= 0x80000000u)
            return false;
        // The name as its bytes stand: a name the reader had to mend is
        // one MuPDF reads otherwise.
        const std::string_view name = dir.substr(at + 46, u16(dir, at + 28));
        if (name != entry->name) return false;
        // Longer names were cut short by the listing MuPDF gave before.
        if (name.size() >= 4095) return false;
        const bool utf8 = entry->flags & 0x800;
        for (char c : name)
            if (c == '\0' || (!utf8 && (static_cast<unsigned char>(c) & 0x80))) return false;
        // A name MuPDF finds before another of the same letters would hide it.
        std::string folded(name);
        for (char& c : folded) c = ascii_lower(c);
        if (!seen.insert(std::move(folded)).second) return false;
        // The member's bytes follow its local header, whose own name and
        // extra field lengths MuPDF skips.
        const std::uint64_t local = entry->offset;
        if (local + 30 > dir_at || u32(s, local) != 0x04034b50u) return false;
        if ((u16(s, local + 6) & 1) || u16(s, local + 8) != method) return false;
        const std::uint64_t data = local + 30 + u16(s, local + 26) + u16(s, local + 28);
        const std::uint64_t stored = method == 0 ? entry->size : entry->compressed_size;
        if (data + stored > dir_at) return false;
        add_name(entry->name);
        members_.push_back({std::move(entry->name), method, entry->crc32, std::uint32_t(entry->compressed_size),
                            std::uint32_t(entry->size), data});
    }
    return pos == dir.size();
}

int BookFile::find(std::string_view name) const {
    std::string folded(name);
    for (char& c : folded) c = ascii_lower(c);
    const auto at = by_name_.find(folded);
    return at == by_name_.end() ? -1 : at->second;
}

std::string_view BookFile::raw(int member) const {
    const Member& m = members_[std::size_t(member)];
    return data_.substr(std::size_t(m.data), m.method == 0 ? m.size : m.compressed);
}

bool BookFile::inflate(int member, std::string& out, std::string& error) const {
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
