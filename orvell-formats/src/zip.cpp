// The archive's directory: the end of central directory record found at
// the very end of the file (and the zip64 end record its locator points to,
// where the record defers to one), each central directory entry with its
// zip64 extra field, and the Archive they make. Everything a damaged or
// hostile directory can claim is refused here, before a member is read.
#include "orvell_formats/zip.h"

#include <algorithm>
#include <optional>

#include "orvell_platform/text.h"
#include "zip_parts.h"

namespace orvell_formats::zip {

using orvell_platform::ErrorKind;
using orvell_platform::fail;
using namespace parts;

namespace {

constexpr std::uint64_t kEndRecord = 22;

std::uint32_t u32le(std::string_view s, std::size_t at) {
    return std::uint32_t(std::uint8_t(s[at])) | std::uint32_t(std::uint8_t(s[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(s[at + 2])) << 16 | std::uint32_t(std::uint8_t(s[at + 3])) << 24;
}

std::uint64_t u64le(std::string_view s, std::size_t at) {
    return std::uint64_t(u32le(s, at)) | std::uint64_t(u32le(s, at + 4)) << 32;
}

// A sum of two 64-bit numbers as text, whatever their size (added digit
// by digit: the devices' compilers have no 128-bit integers).
std::string sum_text(std::uint64_t a, std::uint64_t b) {
    const std::string x = std::to_string(a), y = std::to_string(b);
    std::string out;
    int carry = 0;
    for (std::size_t i = 0; i < std::max(x.size(), y.size()) || carry; ++i) {
        const int d =
            (i < x.size() ? x[x.size() - 1 - i] - '0' : 0) + (i < y.size() ? y[y.size() - 1 - i] - '0' : 0) + carry;
        out.insert(out.begin(), char('0' + d % 10));
        carry = d / 10;
    }
    return out;
}

// The zip64 extra field (header 0x0001) of a directory entry's extra bytes,
// or none.
std::optional<std::string_view> zip64_field(std::string_view extra) {
    for (std::size_t p = 0; p + 4 <= extra.size();) {
        const std::uint16_t id = u16le(extra, p), size = u16le(extra, p + 2);
        if (size > extra.size() - p - 4) return std::nullopt;
        if (id == 0x0001) return extra.substr(p + 4, size);
        p += 4 + std::size_t(size);
    }
    return std::nullopt;
}

}  // namespace

namespace parts {

Error bad(const std::string& shown, std::string tail) {
    return Error{ErrorKind::InvalidData, shown + ": " + std::move(tail)};
}

bool signature(std::string_view s, std::size_t at, unsigned char a, unsigned char b) {
    return s.size() >= at + 4 && std::uint8_t(s[at]) == 0x50 && std::uint8_t(s[at + 1]) == 0x4B &&
           std::uint8_t(s[at + 2]) == a && std::uint8_t(s[at + 3]) == b;
}

}  // namespace parts

Result<std::uint16_t> u16_at(std::string_view record, std::size_t at, const std::string& shown) {
    if (at + 2 > record.size()) return fail(bad(shown, "a record ends before one of its fields does."));
    return u16le(record, at);
}

Error zip64(const std::string& shown, std::string_view what, std::string_view missing) {
    return Error{ErrorKind::InvalidData, shown + ": " + std::string(what) + " carries the zip64 marker, and " +
                                             std::string(missing) + ", so the archive is damaged."};
}

Error encrypted_member(const std::string& shown, std::string_view name) {
    return Error{ErrorKind::Unsupported,
                 shown + ": the member " + std::string(name) + " is encrypted, and this reader does not decrypt."};
}

Result<Entry> central_entry(std::string_view dir, std::size_t& pos, std::size_t number, const std::string& shown,
                            Encrypted encrypted) {
    // The lengths of the entry before may carry pos past the end of the
    // directory; the subtraction alone would wrap.
    if (pos > dir.size() || dir.size() - pos < 46) {
        return fail(bad(shown, "its central directory ends in the middle of entry " + num(number) +
                                   ", so the catalogue is truncated."));
    }
    std::string_view rec = dir.substr(pos);
    if (!signature(rec, 0, 0x01, 0x02)) {
        return fail(bad(shown, "entry " + num(number) +
                                   " of its central directory does not start with a central directory header, so the "
                                   "catalogue is damaged."));
    }
    const std::uint16_t flags = u16le(rec, 8);
    Entry e;
    e.flags = flags;
    e.method = u16le(rec, 10);
    e.crc32 = u32le(rec, 16);
    const std::uint32_t csize = u32le(rec, 20), usize = u32le(rec, 24);
    const std::uint16_t name_len = u16le(rec, 28), extra_len = u16le(rec, 30), comment_len = u16le(rec, 32);
    const std::uint16_t disk = u16le(rec, 34);
    const std::uint32_t offset = u32le(rec, 42);
    if (rec.size() - 46 < name_len) {
        return fail(bad(shown, "entry " + num(number) + " of its central directory says its name is " + num(name_len) +
                                   " bytes long and the catalogue ends before that name does."));
    }
    e.name = orvell_platform::text::lossy_utf8(rec.substr(46, name_len));
    e.compressed_size = csize;
    e.size = usize;
    e.offset = offset;
    // Each field that is all ones defers to the zip64 extra field, which
    // holds them in this order and no others.
    if (csize == 0xFFFFFFFFu || usize == 0xFFFFFFFFu || offset == 0xFFFFFFFFu || disk == 0xFFFF) {
        const std::string what = "the catalogue entry for " + e.name;
        if (rec.size() - 46 - name_len < extra_len) {
            return fail(zip64(shown, what, "its extra field runs past the end of the catalogue"));
        }
        const auto field = zip64_field(rec.substr(46 + name_len, extra_len));
        if (!field) return fail(zip64(shown, what, "it has no zip64 extra field"));
        std::size_t at = 0;
        auto next = [&](std::uint64_t& v, std::size_t bytes) {
            if (field->size() - at < bytes) return false;
            v = bytes == 8 ? u64le(*field, at) : u32le(*field, at);
            at += bytes;
            return true;
        };
        std::uint64_t disk64 = disk;  // read past; the end record says whether the archive is split
        if ((usize == 0xFFFFFFFFu && !next(e.size, 8)) || (csize == 0xFFFFFFFFu && !next(e.compressed_size, 8)) ||
            (offset == 0xFFFFFFFFu && !next(e.offset, 8)) || (disk == 0xFFFF && !next(disk64, 4))) {
            return fail(zip64(shown, what, "its zip64 extra field is too short to hold what it defers to"));
        }
    }
    if ((flags & 1) && encrypted == Encrypted::Refused) return fail(encrypted_member(shown, e.name));
    pos += 46 + std::size_t(name_len) + extra_len + comment_len;
    return e;
}

Result<EndRecord> end_record(std::uint64_t length, const ReadAt& read, const std::string& shown) {
    if (length < kEndRecord) {
        return fail(bad(shown, "it is " + num(length) + " bytes long, which is too short to be a zip file at all."));
    }
    const std::uint64_t tail_len = std::min(length, kEndSearch);
    auto tail_bytes = read(length - tail_len, static_cast<std::size_t>(tail_len));
    if (!tail_bytes) return fail(tail_bytes.error());
    const std::string_view tail = *tail_bytes;
    // The record must end exactly at the end of the file: a signature inside
    // a comment, or one followed by stray bytes, is not the record.
    std::size_t at = 0;
    bool found = false;
    for (std::size_t i = tail.size() - kEndRecord + 1; i-- > 0;) {
        if (signature(tail, i, 0x05, 0x06) && i + kEndRecord + u16le(tail, i + 20) == tail.size()) {
            at = i;
            found = true;
            break;
        }
    }
    if (!found) {
        return fail(bad(shown, "there is no end of central directory record in its last " + num(tail.size()) +
                                   " bytes, so it is either not a zip file or it has been truncated."));
    }
    std::string_view rec = tail.substr(at, kEndRecord);
    EndRecord out;
    out.at = length - tail.size() + at;
    std::uint64_t this_disk = u16le(rec, 4), dir_disk = u16le(rec, 6);
    std::uint64_t here = u16le(rec, 8), total = u16le(rec, 10);
    out.directory_size = u32le(rec, 12);
    out.directory_offset = u32le(rec, 16);
    // A field that is all ones defers to the zip64 end record, which the
    // locator just before this record points to; fields that are not keep
    // their own values (as MuPDF reads them).
    if (this_disk == 0xFFFF || dir_disk == 0xFFFF || here == 0xFFFF || total == 0xFFFF ||
        out.directory_size == 0xFFFFFFFFu || out.directory_offset == 0xFFFFFFFFu) {
        constexpr const char* kWhat = "its end of central directory record";
        if (out.at < 20) return fail(zip64(shown, kWhat, "no zip64 locator stands before it"));
        auto locator = read(out.at - 20, 20);
        if (!locator) return fail(locator.error());
        if (!signature(*locator, 0, 0x06, 0x07)) return fail(zip64(shown, kWhat, "no zip64 locator stands before it"));
        const std::uint64_t record_at = u64le(*locator, 8), disks = u32le(*locator, 16);
        if (u32le(*locator, 4) != 0 || disks > 1) {
            return fail(Error{ErrorKind::Unsupported,
                              shown + ": it says it is one of " + num(disks) +
                                  " disks of an archive split across several, and a split archive cannot be read "
                                  "from one file."});
        }
        if (record_at > out.at - 20 || out.at - 20 - record_at < 56) {
            return fail(zip64(shown, kWhat,
                              "its locator puts the zip64 end record at byte " + num(record_at) +
                                  ", where no such record fits before the locator"));
        }
        auto z = read(record_at, 56);
        if (!z) return fail(z.error());
        if (!signature(*z, 0, 0x06, 0x06)) {
            return fail(zip64(shown, kWhat, "there is no zip64 end record at byte " + num(record_at)));
        }
        if (this_disk == 0xFFFF) this_disk = u32le(*z, 16);
        if (dir_disk == 0xFFFF) dir_disk = u32le(*z, 20);
        if (here == 0xFFFF) here = u64le(*z, 24);
        if (total == 0xFFFF) total = u64le(*z, 32);
        if (out.directory_size == 0xFFFFFFFFu) out.directory_size = u64le(*z, 40);
        if (out.directory_offset == 0xFFFFFFFFu) out.directory_offset = u64le(*z, 48);
        out.zip64_at = record_at;
    }
    if (this_disk != 0 || dir_disk != 0) {
        return fail(
            Error{ErrorKind::Unsupported,
                  shown + ": it says it is disk " + sum_text(this_disk, 1) +
                      " of an archive split across several, and a split archive cannot be read from one file."});
    }
    if (here != total) {
        return fail(bad(shown, "its end of central directory record says the catalogue holds " + num(here) +
                                   " entries in one place and " + num(total) +
                                   " in the other, so the two counts disagree."));
    }
    out.entries = total;
    if (out.directory_offset > length || out.directory_size > length - out.directory_offset) {
        return fail(bad(shown, "it puts its central directory at byte " + num(out.directory_offset) +
                                   " and says it runs to byte " + sum_text(out.directory_offset, out.directory_size) +
                                   ", which is past the end of a file of " + num(length) + " bytes."));
    }
    if (out.directory_size > kLargestDirectory) {
        return fail(bad(shown, "its central directory is " + num(out.directory_size) + " bytes long, more than the " +
                                   num(kLargestDirectory) + " bytes this reader takes of one."));
    }
    return out;
}

Result<Archive> Archive::open(const std::filesystem::path& path) {
    auto fd = open_file(path, path.string());
    if (!fd) return fail(fd.error());
    return open(fd->get(), path);
}

Result<Archive> Archive::open(int in, const std::filesystem::path& path) {
    const std::string shown = path.string();
    auto length = length_of(in, shown);
    if (!length) return fail(length.error());
    return open(*length, [&](std::uint64_t at, std::size_t n) { return read_at(in, shown, at, n); }, path);
}

Result<Archive> Archive::open(std::uint64_t length, const ReadAt& reader, const std::filesystem::path& path,
                              Encrypted encrypted) {
    const std::string shown = path.string();
    // The directory usually lies in the tail read for the end record, or
    // begins before it: what was read once is not read again.
    std::vector<std::pair<std::uint64_t, std::string>> pieces;
    auto read = [&](std::uint64_t at, std::size_t n) -> Result<std::string> {
        for (const auto& [from, bytes] : pieces) {
            if (at >= from && at - from <= bytes.size() && n <= bytes.size() - (at - from))
                return bytes.substr(static_cast<std::size_t>(at - from), n);
        }
        for (const auto& [from, bytes] : pieces) {
            if (at < from && at + n > from && at + n - from <= bytes.size()) {
                auto before = reader(at, static_cast<std::size_t>(from - at));
                if (!before) break;  // read whole, for the sentence of the whole read
                *before += bytes.substr(0, static_cast<std::size_t>(at + n - from));
                return before;
            }
        }
        auto got = reader(at, n);
        if (got) pieces.emplace_back(at, *got);
        return got;
    };
    auto end = end_record(length, read, shown);
    if (!end) return fail(end.error());
    auto dir = read(end->directory_offset, static_cast<std::size_t>(end->directory_size));
    if (!dir) return fail(dir.error());
    pieces.clear();
    Archive archive;
    // Each entry takes at least 46 bytes of the directory already read.
    archive.entries_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(end->entries, dir->size() / 46)));
    std::size_t pos = 0;
    for (std::uint64_t n = 1; n <= end->entries; ++n) {
        auto entry = central_entry(*dir, pos, static_cast<std::size_t>(n), shown, encrypted);
        if (!entry) return fail(entry.error());
        archive.entries_.push_back(std::move(*entry));
    }
    return archive;
}

const Entry* Archive::find(std::string_view name) const noexcept {
    for (const Entry& e : entries_) {
        if (e.name == name) return &e;
    }
    return nullptr;
}

}  // namespace orvell_formats::zip
