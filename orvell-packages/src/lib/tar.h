// A streaming reader of tar archives in the POSIX ustar form, with the
// long-name records of the GNU form ("L", "K") and the extended headers of
// the pax form ("x", "g") folded into the member they describe.
//
// Member data is read through a caller's buffer; nothing but the headers
// and the name records is held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "orvell_platform/error.h"

namespace orvell_packages::tar {

struct Member {
    std::string name;  // bytes as stored (pax "path" or GNU long name when given)
    std::uint64_t size = 0;
    char type = '0';
    // A regular file: type "0" or NUL.
    bool regular() const { return type == '0' || type == '\0'; }
};

class Reader {
public:
    explicit Reader(int fd) : fd_(fd) {}

    // The next member, or none at the archive's end (a zero block or the
    // end of the file). The rest of the current member's data is skipped.
    orvell_platform::Result<std::optional<Member>> next();

    // Up to n bytes of the current member's data; 0 at its end. A file that
    // ends inside the data ends the data early.
    orvell_platform::Result<std::size_t> read(char* buf, std::size_t n);

private:
    orvell_platform::Status skip_rest();
    // Reads a whole 512-byte block; false at a clean end of file.
    orvell_platform::Result<bool> block(unsigned char* out);
    orvell_platform::Result<std::string> read_record(std::uint64_t size);

    int fd_;
    std::uint64_t remaining_ = 0;  // data bytes of the current member not read
    std::uint64_t padding_ = 0;    // zero bytes after them, up to the block
    bool ended_ = false;
};

}  // namespace orvell_packages::tar
