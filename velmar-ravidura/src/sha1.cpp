/*
 * Builds the hex SHA-1 of password and challenge that the handshake sends, leaving the digest
 * itself to the platform library.
 */
#include "sha1.h"

#include "orvell_platform/sha1.h"

namespace velmar_ravidura::sha1 {

std::array<std::uint8_t, 20> digest(std::string_view bytes) { return orvell_platform::sha1(bytes); }

std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(40);
    for (std::uint8_t b : digest(bytes)) {
        // High half first: byte 0x4f becomes "4f", so 20 bytes give 40 characters.
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

std::string password_hash(std::string_view password, std::string_view challenge) {
    // Without either part there is nothing to prove.
    if (password.empty() || challenge.empty()) return {};
    std::string joined;
    joined.reserve(password.size() + challenge.size());
    joined += password;
    joined += challenge;
    return hex(joined);
}

}  // namespace velmar_ravidura::sha1
