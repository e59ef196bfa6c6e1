// MD5 (RFC 1321) and KOReader's partial file digest.
//
// The progress-sync protocol names a book by an MD5 over a dozen 1 KiB
// samples taken at growing offsets of the file, so that every reader computes
// the same identity after reading at most 12 KiB. The account key is the MD5
// of the typed password.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvell_formats::md5 {

// A running MD5 computation.
class Md5 {
public:
    // Runs the compression function over one 64-byte block.
    void block(const std::uint8_t* block64) noexcept;
    // Feeds bytes through the 64-byte block buffer.
    void update(std::string_view bytes) noexcept;
    // Appends the message tail and returns the 16-byte digest.
    std::array<std::uint8_t, 16> finish() noexcept;

private:
    std::uint32_t state_[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
    std::uint64_t count_ = 0;
    std::uint8_t buffer_[64] = {};
    std::size_t buffered_ = 0;
};

// Two lowercase hexadecimal digits per byte.
std::string to_hex(std::string_view bytes);
template <std::size_t N>
std::string to_hex(const std::array<std::uint8_t, N>& bytes) {
    return to_hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), N));
}

// The document identity of a book file: MD5 over the 1 KiB samples at
// offsets 0 and 1024 * 4^k (k = 0..10), as 32 hexadecimal digits. Nothing
// (after a log line) when the file cannot be read.
std::optional<std::string> partial_of_file(const std::filesystem::path& path);

// MD5 of a whole byte string as 32 hexadecimal digits.
std::string hex_of(std::string_view bytes);

}  // namespace orvell_formats::md5
