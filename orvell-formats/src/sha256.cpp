/*
 * Computes SHA-256 digests, incrementally or in one call, as raw bytes or lower-case hex. Input is
 * cut into 64-byte blocks that are mixed into eight running words; whole blocks are read straight
 * from the caller's bytes, and only a leftover is copied into the object to wait for more.
 * Finishing pads that leftover, mixes it in and writes the words out high byte first. It does not
 * restore the starting words, so each message needs a new object.
 */
#include "orvell_formats/sha256.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace orvell_formats::sha256 {
namespace {

constexpr std::uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void compress(std::uint32_t* h, const std::uint8_t* block) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        // Words are read high byte first, the reverse of MD5: 01 02 03 04 becomes 0x01020304.
        w[i] = std::uint32_t(block[4 * i]) << 24 | std::uint32_t(block[4 * i + 1]) << 16 |
               std::uint32_t(block[4 * i + 2]) << 8 | std::uint32_t(block[4 * i + 3]);
    }
    // Stretches the 16 message words to 64, each from words 16, 15, 7 and 2 places back, so the
    // order must ascend.
    for (int i = 16; i < 64; ++i) {
        std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
        std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        hh = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding the block's result to the words it started from, rather than replacing them, is what
    // chains the blocks.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += hh;
}

}  // namespace

Hasher::Hasher() noexcept
    : h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}, block_{} {}

void Hasher::update(std::string_view bytes) noexcept {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t n = bytes.size();
    length_ += n;
    // A waiting leftover must be completed first to keep the bytes in order. With 60 waiting and
    // 100 arriving, 4 fill the block, 64 are mixed in directly and 32 stay. If the block is still
    // not full, everything has been taken and the call ends.
    if (used_) {
        const std::size_t take = std::min(n, sizeof block_ - used_);
        std::memcpy(block_ + used_, p, take);
        used_ += take;
        p += take;
        n -= take;
        if (used_ < sizeof block_) return;
        compress(h_, block_);
        used_ = 0;
    }
    for (; n >= 64; p += 64, n -= 64) compress(h_, p);
    // Skipped when nothing remains, as the pointer of an empty view may be null.
    if (n) std::memcpy(block_, p, n);
    used_ = n;
}

std::array<std::uint8_t, 32> Hasher::finish() noexcept {
    const std::uint64_t bits = length_ * 8;
    // update leaves used_ below 64, so the marker byte has room.
    block_[used_++] = 0x80;
    // The length needs the last eight bytes. A 55-byte message reaches exactly 56 with its marker
    // and fits one block; a 56-byte one reaches 57, so this block is zero-filled and mixed in, and
    // the length goes into a second.
    if (used_ > 56) {
        std::memset(block_ + used_, 0, sizeof block_ - used_);
        compress(h_, block_);
        used_ = 0;
    }
    std::memset(block_ + used_, 0, 56 - used_);
    // Written from the last byte backwards, which puts the bit length high byte first.
    for (int i = 0; i < 8; ++i) block_[63 - i] = std::uint8_t(bits >> (8 * i));
    compress(h_, block_);
    used_ = 0;

    std::array<std::uint8_t, 32> out{};
    for (int i = 0; i < 8; ++i) {
        out[4 * i] = std::uint8_t(h_[i] >> 24);
        out[4 * i + 1] = std::uint8_t(h_[i] >> 16);
        out[4 * i + 2] = std::uint8_t(h_[i] >> 8);
        out[4 * i + 3] = std::uint8_t(h_[i]);
    }
    return out;
}

namespace {
std::string to_hex(const std::array<std::uint8_t, 32>& d) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (std::uint8_t b : d) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}
}  // namespace

std::string Hasher::finish_hex() { return to_hex(finish()); }

std::array<std::uint8_t, 32> digest(std::string_view bytes) {
    Hasher h;
    h.update(bytes);
    return h.finish();
}

std::string hex(std::string_view bytes) { return to_hex(digest(bytes)); }

// Keeps the first 16 hex digits, which are the first 8 bytes of the digest, so collisions are far
// likelier than with the full one.
std::string short_hex(std::string_view bytes) { return hex(bytes).substr(0, 16); }

}  // namespace orvell_formats::sha256
