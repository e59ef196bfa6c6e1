// Reading out of the archive's file: its bytes at an offset, and one
// member's bytes by its directory entry (stored or inflated within the
// directory's size), checked against the directory's CRC-32. It stands
// apart from the directory: each member is read on its own call, the
// archive opened again or read through the caller's descriptor.
#include "orvell_formats/zip.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "orvell_platform/fd.h"
#include "zip_parts.h"

namespace orvell_formats::zip {

using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::UniqueFd;
using namespace parts;

namespace {

// Works out one byte's entry for the table-driven CRC-32, low bit first: eight steps, each
// shifting right and folding in the reversed polynomial when the bit shifted out was 1. For c =
// 128, seven steps only shift it down to 1, and the eighth gives 0xEDB88320.
std::uint32_t crc_table_entry(std::uint32_t c) {
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    return c;
}

struct CrcTable {
    std::uint32_t t[256];
    CrcTable() {
        for (std::uint32_t i = 0; i < 256; ++i) t[i] = crc_table_entry(i);
    }
};

}  // namespace

namespace parts {

Result<UniqueFd> open_file(const std::filesystem::path& path, const std::string& shown) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        // errno is copied before the message is built, because the calls and string work that
        // build it may overwrite errno.
        int e = errno;
        return fail(Error{orvell_platform::kind_of_errno(e),
                          shown + ": cannot be opened: " + orvell_platform::os_error_text(e) + ".", e});
    }
    return fd;
}

// The length is found by seeking to the end, which leaves the descriptor's offset there. read_at
// seeks to its own place first, so it is not affected. A descriptor that cannot seek, such as a
// pipe, gives the error.
Result<std::uint64_t> length_of(int fd, const std::string& shown) {
    off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) {
        int e = errno;
        return fail(Error{orvell_platform::kind_of_errno(e),
                          shown + ": its length cannot be found: " + orvell_platform::os_error_text(e) + ".", e});
    }
    return static_cast<std::uint64_t>(end);
}

}  // namespace parts

// The inversions at the two ends cancel between calls, so a checksum can be carried on: crc32(b,
// crc32(a, 0)) equals the checksum of a followed by b. A new checksum starts from 0, and empty
// data returns crc unchanged.
std::uint32_t crc32(std::string_view data, std::uint32_t crc) noexcept {
    static const CrcTable table;
    crc = ~crc;
    for (char ch : data) crc = table.t[(crc ^ std::uint8_t(ch)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Gives exactly n bytes or an error, never a shorter string. The seek moves the offset of the open
// file itself, so calls that share a descriptor must not run at the same time.
Result<std::string> read_at(int fd, const std::string& shown, std::uint64_t offset, std::size_t n) {
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        int e = errno;
        return fail(
            Error{orvell_platform::kind_of_errno(e),
                  shown + ": cannot seek to byte " + num(offset) + ": " + orvell_platform::os_error_text(e) + ".", e});
    }
    std::string buf(n, '\0');
    std::size_t got = 0;
    while (got < n) {
        // One read may deliver less than was asked, so each pass asks for what is still missing
        // after got. A read interrupted by a signal is simply tried again.
        ssize_t r = ::read(fd, buf.data() + got, n - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            return fail(Error{orvell_platform::kind_of_errno(e),
                              shown + ": cannot read " + num(n) + " bytes from byte " + num(offset) + ": " +
                                  orvell_platform::os_error_text(e) + ".",
                              e});
        }
        // The loop asks for at least one byte, so a result of 0 means the end of the file.
        if (r == 0) {
            return fail(Error{ErrorKind::UnexpectedEof, shown + ": cannot read " + num(n) + " bytes from byte " +
                                                            num(offset) + ": the file ends before them."});
        }
        got += static_cast<std::size_t>(r);
    }
    return buf;
}

Result<std::string> Archive::read(const std::filesystem::path& path, const Entry& entry) {
    auto fd = open_file(path, path.string());
    if (!fd) return fail(fd.error());
    return read(fd->get(), path, entry);
}

Result<std::string> Archive::read(int in, const std::filesystem::path& path, const Entry& entry) {
    const std::string shown = path.string();
    auto length = length_of(in, shown);
    if (!length) return fail(length.error());
    return read(*length, [&](std::uint64_t at, std::size_t n) { return read_at(in, shown, at, n); }, path, entry);
}

// The other two overloads end here. The callback must return as many bytes as it was asked for, or
// an error, because the header fields below are indexed without a length check. The parameter
// hides the free function read_at inside this body.
Result<std::string> Archive::read(std::uint64_t length, const ReadAt& read_at, const std::filesystem::path& path,
                                  const Entry& entry) {
    const std::string shown = path.string();
    // Read only where the directory was read with its encrypted members.
    if (entry.flags & 1) return fail(encrypted_member(shown, entry.name));
    auto header = read_at(entry.offset, 30);
    if (!header) return fail(header.error());
    if (!signature(*header, 0, 0x03, 0x04)) {
        return fail(bad(shown, "the member " + entry.name + " should start at byte " + num(entry.offset) +
                                   ", and what is there is not a local file header, so the archive does not agree "
                                   "with its own catalogue."));
    }
    // The data follows the 30 fixed bytes, the name and the extra field, whose lengths stand at 26
    // and 28 of the local header. At offset 1000, with a name of 8 and an extra field of 28, it
    // starts at 1066.
    const std::uint64_t start = entry.offset + 30 + u16le(*header, 26) + u16le(*header, 28);
    if (start + entry.compressed_size > length) {
        return fail(bad(shown, "the member " + entry.name + " says its " + num(entry.compressed_size) +
                                   " bytes of data start at byte " + num(start) +
                                   ", which runs past the end of a file of " + num(length) + " bytes."));
    }
    auto too_big = [&](std::uint64_t n, const char* what) {
        return Error{ErrorKind::Other, shown + ": the member " + entry.name + " claims " + num(n) + what +
                                           ", which is more than this device can hold in memory."};
    };
    // Refused before anything is allocated. What passes fits in 32 bits, so the cast to size_t
    // below keeps its value even where size_t is that narrow.
    if (entry.compressed_size > 0xFFFFFFFFu) return fail(too_big(entry.compressed_size, " compressed bytes"));
    Result<std::string> raw;
    try {
        raw = read_at(start, static_cast<std::size_t>(entry.compressed_size));
    } catch (const std::bad_alloc&) {
        return fail(too_big(entry.compressed_size, " compressed bytes"));
    }
    if (!raw) return fail(raw.error());
    if (entry.size > 0xFFFFFFFFu) return fail(too_big(entry.size, " bytes when uncompressed"));

    auto disagree = [&](std::uint64_t actual) {
        return Error{ErrorKind::InvalidData, shown + ": the member " + entry.name + " was declared as " +
                                                 num(entry.size) + " bytes and came to " + num(actual) +
                                                 ", so the archive and its contents disagree."};
    };
    std::string data;
    if (entry.method == 0) {
        if (raw->size() != entry.size) return fail(disagree(raw->size()));
        data = std::move(*raw);
    } else if (entry.method == 8) {
        // With upto false, a stream that holds more than the declared size is an error rather than
        // cut short. One that holds less comes back whole and is caught by the size comparison
        // below.
        auto inflated = inflate_bounded(*raw, entry.size, false);
        if (!inflated) {
            // The inflater knows neither the file nor the member, so both are put in front of its
            // sentence; its error kind is kept.
            return fail(Error{inflated.error().kind,
                              shown + ": the member " + entry.name + " will not inflate: " + inflated.error().message});
        }
        if (inflated->size() != entry.size) return fail(disagree(inflated->size()));
        data = std::move(*inflated);
    } else {
        return fail(Error{ErrorKind::Unsupported,
                          shown + ": the member " + entry.name + " is stored with compression method " +
                              num(entry.method) +
                              ", and this reader understands only method 0 (stored) and method 8 (deflated)."});
    }
    // A damaged book must not yield silently wrong text or a broken picture.
    if (const std::uint32_t got = crc32(data); got != entry.crc32) {
        // The formatted text is always 81 characters, since both checksums print as eight digits.
        // The member's name, which can be of any length, is joined on outside the buffer.
        char tail[96];
        std::snprintf(tail, sizeof tail, " has CRC-32 %08x where the catalogue says %08x, so the member is damaged.",
                      got, entry.crc32);
        return fail(bad(shown, "the member " + entry.name + tail));
    }
    return data;
}

}  // namespace orvell_formats::zip
