/*
 * Computes MD5 digests, either over bytes in memory or over small samples of a file, and prints
 * them as lower-case hex. Input collects in a 64-byte buffer, and each time it fills, the running
 * state absorbs it and the buffer starts over. Finishing feeds the padding through that same path,
 * then reads the state out, so one object serves one message. The file variant hashes at most
 * twelve pieces of 1024 bytes, which keeps it quick on huge files but means that equal digests do
 * not prove equal files.
 */
#include "orvell_formats/md5.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"
#include "orvell_platform_linux/log.h"

namespace orvell_formats::md5 {
namespace {

constexpr std::uint32_t K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
constexpr int S[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                       14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                       4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

// n must stay within 1 to 31, as a shift by 32 is undefined; the shift table runs from 4 to 23.
constexpr std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The sampling table: 0, then 1024 * 4^k.
constexpr std::uint64_t kSamples[12] = {0,       1024,    4096,     16384,    65536,     262144,
                                        1048576, 4194304, 16777216, 67108864, 268435456, 1073741824};

}  // namespace

void Md5::block(const std::uint8_t* p) noexcept {
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        // Words are read low byte first whatever the host's byte order: 01 02 03 04 becomes
        // 0x04030201. The casts come before the shifts so that a high byte never lands in a signed
        // int's sign bit.
        m[i] = std::uint32_t(p[4 * i]) | std::uint32_t(p[4 * i + 1]) << 8 | std::uint32_t(p[4 * i + 2]) << 16 |
               std::uint32_t(p[4 * i + 3]) << 24;
    }
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // The mask is a modulo by 16, so every round of sixteen steps visits each message word
            // once in a new order. Step 16 takes word (5 * 16 + 1) & 15 = 1, and step 17 takes
            // word 6.
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        // d is saved before the registers shift along, since the old d becomes the new a once b
        // has used the old a.
        const std::uint32_t t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + K[i] + m[g], S[i]);
        a = t;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void Md5::update(std::string_view bytes) noexcept {
    // Counts padding too when finish calls in, which is why finish takes the bit length first and
    // puts the count back afterwards.
    count_ += bytes.size();
    for (char ch : bytes) {
        buffer_[buffered_++] = static_cast<std::uint8_t>(ch);
        if (buffered_ == 64) {
            block(buffer_);
            buffered_ = 0;
        }
    }
}

std::array<std::uint8_t, 16> Md5::finish() noexcept {
    const std::uint64_t bits = count_ * 8;
    std::uint8_t tail[72] = {0x80};
    // Brings the buffer to 56 bytes, leaving eight for the length. With 3 bytes buffered pad is 53
    // and 3 + 53 + 8 = 64, one block; with 60 it is 60 and the total is 128, two blocks. The
    // largest case, 56 buffered, gives 64 + 8 and fills tail exactly.
    const std::size_t pad = (buffered_ < 56 ? 56 - buffered_ : 120 - buffered_);
    // The bit length goes in low byte first, matching the way block reads its words.
    for (int i = 0; i < 8; ++i) tail[pad + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    const std::uint64_t keep = count_;
    update(std::string_view(reinterpret_cast<const char*>(tail), pad + 8));
    count_ = keep;
    std::array<std::uint8_t, 16> out{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (8 * j));
    }
    return out;
}

std::string to_hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        // char may be signed, and a negative value shifted right would index before the digits.
        const auto b = static_cast<std::uint8_t>(ch);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::optional<std::string> partial_of_file(const std::filesystem::path& path) {
    namespace log = orvell_platform_linux::log;
    orvell_platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        log::say("velmar-linux: cannot read " + path.string() +
                 " to name it for the sync server: " + orvell_platform::os_error_text(errno));
        return std::nullopt;
    }
    Md5 md5;
    char sample[1024];
    // Offsets ascend, so the first one past the end finishes the sampling. A file of 5000 bytes
    // gives 0 to 1023, 1024 to 2047 and 4096 to 4999, then stops at 16384. An empty file yields
    // the digest of no bytes.
    for (std::uint64_t offset : kSamples) {
        if (::lseek(fd.get(), static_cast<off_t>(offset), SEEK_SET) < 0) break;
        std::size_t got = 0;
        // A read may return less than was asked, so the loop goes on until the sample is full or
        // the file ends; otherwise the digest would depend on how the reads were split.
        while (got < sizeof sample) {
            const ssize_t n = ::read(fd.get(), sample + got, sizeof sample - got);
            if (n < 0) {
                if (errno == EINTR) continue;
                log::say("velmar-linux: " + path.string() + " would not read at byte " + std::to_string(offset) + ": " +
                         orvell_platform::os_error_text(errno));
                return std::nullopt;
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        // Seeking past the end succeeds on a regular file, so the end shows up here as an empty
        // sample.
        if (got == 0) break;
        md5.update(std::string_view(sample, got));
    }
    return to_hex(md5.finish());
}

std::string hex_of(std::string_view bytes) {
    Md5 md5;
    md5.update(bytes);
    return to_hex(md5.finish());
}

}  // namespace orvell_formats::md5
