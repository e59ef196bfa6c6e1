/*
 * Turns the peer certificate held in a connection's TLS info into an identity: its public key once
 * verified, or its SHA-256 fingerprint. Both go through one lookup, which fails when there is no
 * TLS info or no certificate in it.
 */
#include "dozuvurez/http/server/cert.h"

#include "dozuvurez/crypto/crypto.h"

namespace dozuvurez::http::server {

namespace {

Result<const std::string*> peer_certificate(const std::optional<TlsInfo>& tls) {
    if (!tls) return fail("TLS info not found");
    if (tls->peer_certificates.empty()) return fail("Certificate not found");
    // Points into the caller's TlsInfo, so the result must not outlive it.
    return &tls->peer_certificates.front();
}

}  // namespace

Result<std::string> verify_client_certificate(const std::optional<TlsInfo>& tls,
                                              const std::optional<std::string>& expected_public_key_pem) {
    auto cert = peer_certificate(tls);
    if (!cert) return fail(cert.error());
    if (auto ok = crypto::verify_certificate(**cert, expected_public_key_pem); !ok) return fail(ok.error());
    // Verification against this key has passed, so it is returned as given.
    if (expected_public_key_pem) return *expected_public_key_pem;
    return crypto::public_key_pem(**cert);
}

Result<std::string> client_fingerprint(const std::optional<TlsInfo>& tls) {
    auto cert = peer_certificate(tls);
    if (!cert) return fail(cert.error());
    return crypto::sha256_hex(**cert);
}

}  // namespace dozuvurez::http::server
