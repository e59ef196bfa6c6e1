// SHA-1 (FIPS 180-4) of a few bytes, for the formats and peers that name
// it: a font's obfuscation key, calibre's password answer. None of them
// rests any secret on it, and a program that hashes this little need not
// load a whole crypto library for it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orvell_platform {

std::array<std::uint8_t, 20> sha1(std::string_view bytes) noexcept;

}  // namespace orvell_platform
