// An EPUB's META-INF/encryption.xml as the engine reads it for the fonts a
// book carries obfuscated, with the keys made from identifiers the same
// bytes give.
#include <string>

#include "fuzz.h"
#include "obfuscation.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    const auto files = crengine_shim::read_encryption(bytes);
    std::string font(bytes.substr(0, 2048));
    for (const auto& f : files) {
        if (f.kind == crengine_shim::EncryptedFile::Kind::Idpf) {
            const auto key = crengine_shim::idpf_key(f.name);
            crengine_shim::xor_font(font, f.kind, key.data(), key.size());
        } else if (const auto key = crengine_shim::adobe_key(f.name)) {
            crengine_shim::xor_font(font, f.kind, key->data(), key->size());
        }
    }
}
