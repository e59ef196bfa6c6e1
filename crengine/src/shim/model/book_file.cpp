#include "book_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <unordered_set>

#include "mapped_file.h"
#include "opened_file.h"
#include "orvell_formats/zip.h"
#include "orvell_platform/fd.h"
#include "orvell_platform/error.h"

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
    const orvell_platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    return read(OpenedFile(fd.get(), std::uint64_t(st.st_size)));
}

std::shared_ptr<const BookFile> BookFile::read(const OpenedFile& opened, std::string* refused) {
    if (opened.size() >= kLargest) return nullptr;
    auto file = std::make_shared<BookFile>();
    // Mapped, an open reads the directory and the members it needs, not
    // the whole book.
    if ((file->mapped_ = MappedFile::map(opened.fd(), opened.size()))) {
        file->data_ = file->mapped_->bytes();
    } else {
        if (!opened.read_whole(file->owned_)) return nullptr;
        file->data_ = file->owned_;
    }
    if (file->parse() && !file->cut_short()) return file;
    // A file cut short as it was read is read again by the reader it goes to.
    if (refused && !file->cut_short()) *refused = file->mapped_ ? std::string(file->data_) : std::move(file->owned_);
    return nullptr;
}

std::string BookFile::bytes_of(std::shared_ptr<const BookFile> file) {
    if (!file) return {};
    if (file.use_count() == 1 && !file->map_ && !file->mapped_ && file->data_.data() == file->owned_.data())
        return std::move(const_cast<BookFile&>(*file).owned_);
    return std::string(file->bytes());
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

bool BookFile::cut_short() const { return mapped_ && mapped_->cut_short(); }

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
    const auto record = orvell_formats::zip::end_record(
        size,
        [&](std::uint64_t at, std::size_t n) -> orvell_platform::Result<std::string> {
            if (at > size || n > size - at)
                return orvell_platform::fail(orvell_platform::ErrorKind::UnexpectedEof, "the file ends before them");
            return std::string(s.substr(std::size_t(at), n));
        },
        std::string());
    if (!record) return false;
    const std::size_t end = std::size_t(record->at);
    // MuPDF takes the record nearest the end of the file.
    if (s.find("PK\5\6", end + 1) != std::string_view::npos) return false;
    const std::uint64_t dir_at = record->directory_offset, dir_end = dir_at + record->directory_size;
    // The directory ends where the zip64 end record begins, or this record
    // does; a zip64 end record and its locator the record does not defer to
    // (zip writes them for a pipe) may stand between, as MuPDF passes them.
    if (dir_end != record->directory_end()) {
        const bool passed = !record->zip64_at && end >= 20 && dir_end + 56 <= end - 20 &&
                            u32(s, std::size_t(dir_end)) == 0x06064b50u && u32(s, end - 20) == 0x07064b50u;
        if (!passed) return false;
    }
    const std::string_view dir = s.substr(std::size_t(dir_at), std::size_t(record->directory_size));
    std::size_t pos = 0;
    std::unordered_set<std::string> seen;
    members_.reserve(std::size_t(std::min<std::uint64_t>(record->entries, dir.size() / 46)));
    for (std::uint64_t k = 0; k < record->entries; ++k) {
        const std::size_t at = pos;
        auto entry = orvell_formats::zip::central_entry(dir, pos, std::size_t(k + 1), std::string(),
                                                        orvell_formats::zip::Encrypted::AtRead);
        if (!entry) return false;  // encrypted, a zip64 marker that leads nowhere, or cut short
        const std::uint16_t method = entry->method;
        if (method != 0 && method != 8) return false;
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
        // extra field lengths MuPDF skips. The file is read whole, so it is
        // under 2 GB and so is every offset in it.
        const std::uint64_t local = entry->offset;
        std::string unreadable;
        if (local > dir_at || dir_at - local < 30)
            unreadable = "its local header is said to be at byte " + std::to_string(local) +
                         ", which is not before the central directory at byte " + std::to_string(dir_at);
        else if ((entry->flags & 1) || (u16(s, std::size_t(local) + 6) & 1))
            unreadable = "it is encrypted, and this reader does not decrypt";
        if (!unreadable.empty()) {
            add_name(entry->name);
            members_.push_back({std::move(entry->name), method, entry->crc32, 0, 0, 0, false, std::move(unreadable)});
            continue;
        }
        if (u32(s, std::size_t(local)) != 0x04034b50u) return false;
        const std::uint64_t data = local + 30 + u16(s, std::size_t(local) + 26) + u16(s, std::size_t(local) + 28);
        const std::uint64_t stored = method == 0 ? entry->size : entry->compressed_size;
        if (data > dir_at || stored > dir_at - data || entry->compressed_size > dir_at) return false;
        add_name(entry->name);
        members_.push_back({std::move(entry->name), method, entry->crc32, std::uint32_t(entry->compressed_size),
                            entry->size, data, u16(s, std::size_t(local) + 8) != method});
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
    const bool read = inflate_as_lies(member, out, error);
    // Zeros read where the file was cut short say nothing of the book.
    if (cut_short()) {
        error = kCutShort;
        out.clear();
        return false;
    }
    return read;
}

bool BookFile::inflate_as_lies(int member, std::string& out, std::string& error) const {
    const Member& m = members_[std::size_t(member)];
    if (!m.unreadable.empty()) {
        error = m.unreadable;
        return false;
    }
    if (m.size > kLargestInflated) {
        error = m.name + " says it inflates to " + std::to_string(m.size) + " bytes, more than this reader inflates";
        return false;
    }
    const std::string_view in = raw(member);
    if (m.method == 0) {
        out.assign(in);
    } else {
        z_stream z{};
        if (inflateInit2(&z, -15) != Z_OK) {
            error = std::string("zlib inflateInit2 error: ") + (z.msg ? z.msg : "");
            return false;
        }
        int code = Z_OK;
        // Into the size the directory gives and no further (the room the
        // operation is given may be more: opened_file.cpp says why).
        const std::size_t n = std::size_t(m.size);
        out.resize_and_overwrite(n, [&](char* p, std::size_t) {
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
    }
    // Read as the directory says where the member's own header says
    // otherwise: only the directory's CRC-32 tells that the directory was
    // the one to believe.
    if (m.header_differs && std::uint32_t(crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(out.data()),
                                                  out.size())) != m.crc) {
        error = "its directory says " + m.name + " is " + (m.method == 0 ? "stored" : "deflated") +
                " and its own header says otherwise, and read as the directory says its bytes are not the ones "
                "the directory's CRC-32 names";
        out.clear();
        return false;
    }
    return true;
}

}  // namespace crengine_shim
