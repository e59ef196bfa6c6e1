// A streaming reader of tar archives in the POSIX ustar form, with the
// long-name records of the GNU form ("L", "K") and the extended headers of
// the pax form ("x", "g") folded into the member they describe.
//
// Member data is read through a caller's buffer; nothing but the headers
// and the name records is held in memory.
//
// The archive is a regular file read from where the descriptor stands. A
// member's size is checked against what is left of the file before the
// reader moves past it, so every seek goes forward and stays inside the
// file: a header cannot send the reader back to itself.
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
    explicit Reader(int fd);

    // The next member, or none at the archive's end (a zero block or the
    // end of the file). The rest of the current member's data is skipped.
    orvell_platform::Result<std::optional<Member>> next();

    // Up to n bytes of the current member's data; 0 at its end. A file that
    // shrank under the reader ends the data early.
    orvell_platform::Result<std::size_t> read(char* buf, std::size_t n);

private:
    orvell_platform::Status skip_rest();
    // Reads a whole 512-byte block; false at a clean end of file.
    orvell_platform::Result<bool> block(unsigned char* out);
    orvell_platform::Result<std::string> read_record(std::uint64_t size);
    // Takes size as the current member's data, when the file holds it.
    orvell_platform::Status take_size(std::uint64_t size);

    int fd_;
    std::optional<std::uint64_t> length_;  // the file's size; none when it is no regular file
    std::uint64_t offset_ = 0;             // where the reader stands in it
    std::uint64_t remaining_ = 0;          // data bytes of the current member not read
    std::uint64_t padding_ = 0;            // zero bytes after them, up to the block
    bool ended_ = false;
};

}  // namespace orvell_packages::tar
