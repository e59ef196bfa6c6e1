// SHA-256 (FIPS 180-4) of a byte string held in memory.
//
// A book's identity is the hex SHA-256 of its path text; it names every
// per-book file, the word index and the annotation export. The streaming
// form (Hasher) digests files of any size through a fixed buffer: the
// package manager hashes payloads while it copies them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvell_formats::sha256 {

// A digest fed piece by piece; pieces may have any length.
class Hasher {
public:
    Hasher() noexcept;
    void update(std::string_view bytes) noexcept;
    // The digest of everything fed; the hasher is spent afterwards.
    std::array<std::uint8_t, 32> finish() noexcept;
    // finish() as 64 lowercase hexadecimal digits.
    std::string finish_hex();

private:
    std::uint32_t h_[8];
    std::uint8_t block_[64];
    std::size_t used_ = 0;
    std::uint64_t length_ = 0;
};

// The 32-byte digest: the eight state words, most significant byte first.
std::array<std::uint8_t, 32> digest(std::string_view bytes);

// The digest as 64 lowercase hexadecimal digits, high half of each byte first.
std::string hex(std::string_view bytes);

// The first 16 characters of hex(bytes): the first eight digest bytes.
std::string short_hex(std::string_view bytes);

}  // namespace orvell_formats::sha256
