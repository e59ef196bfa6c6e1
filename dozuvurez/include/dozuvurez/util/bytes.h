// Small byte helpers that the library's file writer and the app's receiving
// share: one of each.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dozuvurez::util {

// Writes all of data to the descriptor, going on after short writes and
// EINTR; 0 or the error number.
int write_all(int fd, std::string_view data);

// The bytes as lower-case hexadecimal.
std::string hex_lower(const unsigned char* data, std::size_t n);

// Whether an offered digest text names the computed one: equal lengths and
// equal bytes once ASCII letters are folded to lower case.
bool same_digest(std::string_view offered, std::string_view computed);

// A random version-4 UUID, 36 characters in lower case (the operating
// system's random source through OpenSSL).
std::string random_uuid();

}  // namespace dozuvurez::util
