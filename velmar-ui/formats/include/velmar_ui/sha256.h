// SHA-256 (FIPS 180-4) of a byte string held in memory.
//
// A book's identity is the hex SHA-256 of its path text; it names every
// per-book file, the word index and the annotation export. Inputs are short,
// so there is only the one-shot form.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmar_ui::sha256 {

// The 32-byte digest: the eight state words, most significant byte first.
std::array<std::uint8_t, 32> digest(std::string_view bytes);

// The digest as 64 lowercase hexadecimal digits, high half of each byte first.
std::string hex(std::string_view bytes);

// The first 16 characters of hex(bytes): the first eight digest bytes.
std::string short_hex(std::string_view bytes);

}  // namespace velmar_ui::sha256
