/*
 * Computes the SHA-1 digest of a byte string held whole in memory. sha1() feeds a fresh State the
 * full 64-byte blocks straight from the input, then one or two padded blocks from a local buffer,
 * and writes the five state words out high byte first.
 */
#include "orvell_platform/sha1.h"

#include <bit>
#include <cstring>

namespace orvell_platform {

namespace {

struct State {
    std::uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};

    // Mixes exactly 64 bytes into h, so blocks must come in message order.
    void block(const std::uint8_t* p) {
        std::uint32_t w[80];
        // Words are put together from bytes, high byte first, so the result does not depend on the
        // machine's byte order or on p's alignment.
        for (int t = 0; t < 16; ++t)
            w[t] = std::uint32_t(p[4 * t]) << 24 | std::uint32_t(p[4 * t + 1]) << 16 |
                   std::uint32_t(p[4 * t + 2]) << 8 | std::uint32_t(p[4 * t + 3]);
        for (int t = 16; t < 80; ++t) w[t] = std::rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int t = 0; t < 80; ++t) {
            std::uint32_t f, k;
            if (t < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999u;
            } else if (t < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1u;
            } else if (t < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDCu;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6u;
            }
            // Computed before the shifts below, which overwrite the values it reads; they run from
            // e back to a for the same reason.
            const std::uint32_t temp = std::rotl(a, 5) + f + e + k + w[t];
            e = d;
            d = c;
            c = std::rotl(b, 30);
            b = a;
            a = temp;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
};

}  // namespace

std::array<std::uint8_t, 20> sha1(std::string_view bytes) noexcept {
    State s;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t n = bytes.size();
    while (n >= 64) {
        s.block(p);
        p += 64;
        n -= 64;
    }
    // The tail, the 0x80 marker, zeros, and the bit length in 64 bits:
    // one block, or two when the tail leaves fewer than nine bytes.
    std::uint8_t last[128] = {};
    std::memcpy(last, p, n);
    last[n] = 0x80;
    // The marker and the length take nine bytes: a tail of 55 fills one block exactly (55 + 9 =
    // 64), and a tail of 56 needs a second.
    const std::size_t blocks = n + 9 <= 64 ? 1 : 2;
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8u;
    // Stored high byte first at the end of the last block: a 3-byte message has 24 bits, so
    // last[63] is 0x18 and the seven bytes before it stay zero.
    for (int i = 0; i < 8; ++i) last[blocks * 64 - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    for (std::size_t b = 0; b < blocks; ++b) s.block(last + 64 * b);
    std::array<std::uint8_t, 20> out{};
    for (int i = 0; i < 5; ++i) {
        out[4 * i] = static_cast<std::uint8_t>(s.h[i] >> 24);
        out[4 * i + 1] = static_cast<std::uint8_t>(s.h[i] >> 16);
        out[4 * i + 2] = static_cast<std::uint8_t>(s.h[i] >> 8);
        out[4 * i + 3] = static_cast<std::uint8_t>(s.h[i]);
    }
    return out;
}

}  // namespace orvell_platform
