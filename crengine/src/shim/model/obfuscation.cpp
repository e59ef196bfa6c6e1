/*
 * Reads a container's list of encrypted files into records, makes a font key from a book's
 * identifier, and XORs the head of a font with such a key. The kind that read_encryption takes
 * from the algorithm URI is the one xor_font needs to tell how many bytes to change. The functions
 * share no state, so one record's failure to give a key leaves the others usable.
 */
#include "obfuscation.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "book.h"
#include "orvell_platform/sha1.h"
#include "xml.h"

namespace crengine_shim {

namespace {

constexpr std::string_view kIdpf = "http://www.idpf.org/2008/embedding";
constexpr std::string_view kAdobe = "http://ns.adobe.com/pdf/enc#RC";

}  // namespace

std::array<std::uint8_t, 20> sha1(std::string_view bytes) { return orvell_platform::sha1(bytes); }

std::vector<EncryptedFile> read_encryption(std::string_view text) {
    std::vector<EncryptedFile> out;
    xml::Scanner s(text);
    xml::Token t;
    bool in_data = false, referenced = false;
    EncryptedFile current;
    while (s.next(t) && out.size() < 10000) {
        if (t.kind != xml::Kind::Start && t.kind != xml::Kind::End) continue;
        const std::string n = xml::local_name(t.name);
        if (t.kind == xml::Kind::End) {
            if (n == "encrypteddata") in_data = false;
            continue;
        }
        if (n == "encrypteddata") {
            // A self-closing element has no children, so it must not make the tags after it count
            // as its own.
            in_data = !t.self_closing;
            referenced = false;
            current = EncryptedFile{};
        } else if (in_data && n == "encryptionmethod" && current.algorithm.empty()) {
            // The first method that names an algorithm holds; one nested deeper, as for a wrapped
            // key, does not replace it.
            current.algorithm = xml::attr(t, "algorithm");
            current.kind = current.algorithm == kIdpf    ? EncryptedFile::Kind::Idpf
                           : current.algorithm == kAdobe ? EncryptedFile::Kind::Adobe
                                                         : EncryptedFile::Kind::Other;
            // A reference met before the method takes it too.
            if (referenced && !out.empty()) {
                // The last record is this element's own, since referenced is cleared at each new
                // one.
                out.back().algorithm = current.algorithm;
                out.back().kind = current.kind;
            }
        } else if (in_data && n == "cipherreference" && !referenced) {
            // References are relative to the container's root.
            current.name = join_path("", xml::attr(t, "uri"));
            // An empty name adds no record and leaves referenced false, so a later reference in
            // the element can still count.
            if (!current.name.empty()) {
                out.push_back(current);
                referenced = true;
            }
        }
    }
    return out;
}

std::array<std::uint8_t, 20> idpf_key(std::string_view unique_identifier) {
    std::string id;
    for (char c : unique_identifier)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') id += c;
    return sha1(id);
}

std::optional<std::array<std::uint8_t, 16>> adobe_key(std::string_view identifier) {
    if (const auto colon = identifier.rfind(':'); colon != std::string_view::npos)
        identifier = identifier.substr(colon + 1);
    std::string hex;
    for (char c : identifier) {
        if (c == '-' || c == ' ' || c == '{' || c == '}') continue;
        // This also keeps std::stoi below from throwing. The cast is needed because std::isxdigit
        // is undefined for negative values.
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        hex += c;
    }
    if (hex.size() != 32) return std::nullopt;
    std::array<std::uint8_t, 16> key{};
    // Digits "0a1f..." give key[0] = 10 and key[1] = 31.
    for (std::size_t i = 0; i < 16; ++i) key[i] = std::uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return key;
}

void xor_font(std::string& bytes, EncryptedFile::Kind kind, const std::uint8_t* key, std::size_t key_len) {
    // An empty key would make the remainder below divide by zero.
    if (key_len == 0 || kind == EncryptedFile::Kind::Other) return;
    const std::size_t n = std::min<std::size_t>(bytes.size(), kind == EncryptedFile::Kind::Idpf ? 1040 : 1024);
    // The key repeats: with 20 bytes, byte 20 meets key[0] again.
    for (std::size_t i = 0; i < n; ++i) bytes[i] = char(static_cast<unsigned char>(bytes[i]) ^ key[i % key_len]);
}

}  // namespace crengine_shim
