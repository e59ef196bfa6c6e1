// SHA-1 (FIPS 180-4) for calibre's password challenge: calibre proves
// nothing with it, the device proves it knows the password.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmar_ravidura::sha1 {

std::array<std::uint8_t, 20> digest(std::string_view bytes);

// 40 lower-case hexadecimal digits, high half of each byte first.
std::string hex(std::string_view bytes);

// hex(password + challenge); the empty text when either is empty.
std::string password_hash(std::string_view password, std::string_view challenge);

}  // namespace velmar_ravidura::sha1
