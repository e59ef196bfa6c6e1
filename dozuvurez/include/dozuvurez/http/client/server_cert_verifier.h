// The client's check of a peer's certificate in every TLS handshake: it must
// be a currently valid, self-signed certificate and, when a fingerprint is
// pinned, have exactly that fingerprint.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dozuvurez/util/error.h"

namespace dozuvurez::http::client::server_cert_verifier {

class PinnedServerVerifier {
public:
    // The fingerprint is kept in upper case (ASCII letters only), so a
    // lower-case one matches too.
    explicit PinnedServerVerifier(std::optional<std::string> expected_fingerprint);

    // Nothing when the certificate (DER) is accepted, else the rejection
    // message (also logged as a warning).
    std::optional<std::string> check(std::string_view der) const;

    const std::optional<std::string>& expected_fingerprint() const { return expected_; }

private:
    std::optional<std::string> expected_;
};

// Logs the rejection at warning level; returns the message.
std::string reject(std::string message);

}  // namespace dozuvurez::http::client::server_cert_verifier

namespace dozuvurez::http::client {

// The verifier for a client: this device's certificate must read (it would
// be the trust anchor of a standard verifier; here it only has to be a
// certificate), and the fingerprint is pinned when given.
Result<server_cert_verifier::PinnedServerVerifier> tls_client_config(std::string_view certificate_pem,
                                                                     std::optional<std::string> expected_fingerprint);

}  // namespace dozuvurez::http::client
