#include "dozuvurez/util/bytes.h"

#include <openssl/rand.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace dozuvurez::util {

int write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

std::string hex_lower(const unsigned char* data, std::size_t n) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

bool same_digest(std::string_view offered, std::string_view computed) {
    if (offered.size() != computed.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < offered.size(); ++i) {
        if (lower(offered[i]) != lower(computed[i])) return false;
    }
    return true;
}

std::string random_uuid() {
    unsigned char b[16];
    // Without randomness no id is safe to hand out.
    if (RAND_bytes(b, sizeof b) != 1) std::abort();
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    std::string h = hex_lower(b, sizeof b);
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

}  // namespace dozuvurez::util
