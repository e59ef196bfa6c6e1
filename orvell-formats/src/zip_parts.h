// What the ZIP reader's rooms share: the numbers and sentences each room
// words its errors with, a record's signature and 16-bit fields, and the
// archive's file opened and measured. Only the two helpers the compiler
// inlined when the reader was one file are inline here; the others stay
// calls, defined in the room named beside them.
//
// The files: zip.cpp finds the end record (and the zip64 end
// record it defers to) and reads the central directory into an Archive;
// zip_read.cpp reads the archive's file by offset and one member out of it,
// checked against its CRC-32; zip_inflate.cpp inflates a deflate stream
// block by block within its limit; zip_huffman.cpp holds the bits and the
// Huffman codes the inflater decodes with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "orvell_formats/zip.h"
#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"

namespace orvell_formats::zip::parts {

inline std::string num(std::uint64_t v) { return std::to_string(v); }

inline std::uint16_t u16le(std::string_view s, std::size_t at) {
    return std::uint16_t(std::uint8_t(s[at]) | std::uint8_t(s[at + 1]) << 8);
}

// In zip.cpp: a damaged archive's sentence, which starts with
// shown, and whether the record at at starts with "PK" a b.
Error bad(const std::string& shown, std::string tail);
bool signature(std::string_view s, std::size_t at, unsigned char a, unsigned char b);
// In zip_inflate.cpp: a damaged stream's sentence.
Error inflate_error(std::string text);

// In zip_read.cpp: the archive's file opened for reading, and its length,
// each error a sentence that starts with shown.
Result<orvell_platform::UniqueFd> open_file(const std::filesystem::path& path, const std::string& shown);
Result<std::uint64_t> length_of(int fd, const std::string& shown);

}  // namespace orvell_formats::zip::parts
