#include "obfuscation.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "book.h"
#include "xml.h"

namespace crengine_shim {

namespace {

constexpr std::string_view kIdpf = "http://www.idpf.org/2008/embedding";
constexpr std::string_view kAdobe = "http://ns.adobe.com/pdf/enc#RC";

std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

std::array<std::uint8_t, 20> sha1(std::string_view bytes) {
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string m(bytes);
    const std::uint64_t bits = std::uint64_t(bytes.size()) * 8;
    m += '\x80';
    while (m.size() % 64 != 56) m += '\0';
    for (int i = 7; i >= 0; --i) m += char((bits >> (8 * i)) & 0xFF);
    for (std::size_t at = 0; at < m.size(); at += 64) {
        std::uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(m.data() + at + 4 * i);
            w[i] = std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
        }
        for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = t;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::array<std::uint8_t, 20> out{};
    for (int i = 0; i < 20; ++i) out[std::size_t(i)] = std::uint8_t(h[i / 4] >> (24 - 8 * (i % 4)));
    return out;
}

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
            in_data = !t.self_closing;
            referenced = false;
            current = EncryptedFile{};
        } else if (in_data && n == "encryptionmethod" && current.algorithm.empty()) {
            current.algorithm = xml::attr(t, "algorithm");
            current.kind = current.algorithm == kIdpf    ? EncryptedFile::Kind::Idpf
                           : current.algorithm == kAdobe ? EncryptedFile::Kind::Adobe
                                                         : EncryptedFile::Kind::Other;
            // A reference met before the method takes it too.
            if (referenced && !out.empty()) {
                out.back().algorithm = current.algorithm;
                out.back().kind = current.kind;
            }
        } else if (in_data && n == "cipherreference" && !referenced) {
            // References are relative to the container's root.
            current.name = join_path("", xml::attr(t, "uri"));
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
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        hex += c;
    }
    if (hex.size() != 32) return std::nullopt;
    std::array<std::uint8_t, 16> key{};
    for (std::size_t i = 0; i < 16; ++i) key[i] = std::uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return key;
}

void xor_font(std::string& bytes, EncryptedFile::Kind kind, const std::uint8_t* key, std::size_t key_len) {
    if (key_len == 0 || kind == EncryptedFile::Kind::Other) return;
    const std::size_t n = std::min<std::size_t>(bytes.size(), kind == EncryptedFile::Kind::Idpf ? 1040 : 1024);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = char(static_cast<unsigned char>(bytes[i]) ^ key[i % key_len]);
}

}  // namespace crengine_shim
