// Fonts an EPUB carries obfuscated, as its META-INF/encryption.xml lists
// them. Obfuscation is no protection: the key is the book's own
// identifier, and it only keeps a font from being copied out of the book
// as it is. The two algorithms in use: the IDPF's (the SHA-1 of the
// package's unique identifier with its white space taken out, XORed over a
// font's first 1040 bytes) and Adobe's (the 16 bytes of the book's UUID,
// over the first 1024). Any other entry of the file is encryption proper:
// a book locked by DRM, which no reader without its key shows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace crengine_shim {

inline constexpr const char* kEncryptionPath = "META-INF/encryption.xml";

struct EncryptedFile {
    enum class Kind { Idpf, Adobe, Other };
    Kind kind = Kind::Other;
    std::string name;       // the file in the container (its URI resolved)
    std::string algorithm;  // as the file names it
};

// The files encryption.xml lists, in its order: one for each
// EncryptedData with a CipherReference; an EncryptedData without a method
// is Other. At most 10,000 are read.
std::vector<EncryptedFile> read_encryption(std::string_view xml);

// The IDPF key of a unique identifier: the SHA-1 of its UTF-8 bytes with
// U+0020, U+0009, U+000D and U+000A taken out.
std::array<std::uint8_t, 20> idpf_key(std::string_view unique_identifier);
// The Adobe key of an identifier: the 16 bytes of the UUID it names
// ("urn:uuid:" and hyphens allowed), or nothing when it names none.
std::optional<std::array<std::uint8_t, 16>> adobe_key(std::string_view identifier);

// The font's bytes XORed with the key over their first 1040 (IDPF) or
// 1024 (Adobe) bytes; the same call obfuscates and takes it off.
void xor_font(std::string& bytes, EncryptedFile::Kind kind, const std::uint8_t* key, std::size_t key_len);

// SHA-1 of bytes (the IDPF key's digest).
std::array<std::uint8_t, 20> sha1(std::string_view bytes);

}  // namespace crengine_shim
