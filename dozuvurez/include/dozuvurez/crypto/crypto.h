// The device's TLS identity and the checks of a peer's certificate.
//
// A device is named by its certificate's fingerprint: the SHA-256 of the
// certificate's DER bytes as 64 upper-case hexadecimal characters. Peers pin
// that fingerprint; no authority is involved, so verify_certificate checks
// only what a self-signed certificate can prove (it parses, it is in its
// validity period, it is signed by its own key, and optionally it carries an
// expected key).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dozuvurez/util/error.h"

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace dozuvurez::crypto {

struct DeviceIdentity {
    std::string private_key_pem;  // PKCS#8 "PRIVATE KEY"
    std::string public_key_pem;   // SubjectPublicKeyInfo "PUBLIC KEY"
    std::string certificate_pem;  // "CERTIFICATE"
    std::string fingerprint;      // 64 upper-case hex digits
};

// A new RSA-2048 key pair and the self-signed certificate for the common
// name "DozuvUrez User", valid from 1975-01-01 to 4096-01-01, with no
// extensions, and with a serial taken from the public key's digest.
Result<DeviceIdentity> generate_identity();

// SHA-256 of bytes, as 64 upper-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

enum class LineEnding { Lf, CrLf };

// PEM text (64-character lines, each ending with the given line end) of DER
// bytes under a label.
std::string pem_encode(std::string_view label, std::string_view der, LineEnding ending = LineEnding::Lf);

// The PEM text of a certificate's DER.
std::string certificate_pem(X509* cert);
Result<std::string> private_key_to_pem(EVP_PKEY* key, LineEnding ending);
Result<std::string> public_key_to_pem(EVP_PKEY* key, LineEnding ending);

// The one certificate test of both TLS sides; see the header note.
// Errors: the parser's, "Time validity error", "Public key mismatch", or the
// signature check's.
Result<void> verify_certificate(std::string_view der, const std::optional<std::string>& expected_public_key_pem);

// The certificate's SubjectPublicKeyInfo as "PUBLIC KEY" PEM with CRLF line
// ends (how a peer's key is named in the nonce caches).
Result<std::string> public_key_pem(std::string_view der);

// The DER of the first certificate block of a PEM text.
Result<std::string> first_certificate_der(std::string_view pem);

// 32 bytes from the system's secure generator.
std::array<std::uint8_t, 32> generate_nonce();

}  // namespace dozuvurez::crypto
