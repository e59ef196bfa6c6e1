#include "dozuvurez/http/client/server_cert_verifier.h"

#include "dozuvurez/crypto/crypto.h"
#include "dozuvurez/util/log.h"

namespace dozuvurez::http::client {

namespace server_cert_verifier {

namespace {
std::string ascii_upper(std::string s) {
    for (auto& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}
}  // namespace

PinnedServerVerifier::PinnedServerVerifier(std::optional<std::string> expected_fingerprint) {
    if (expected_fingerprint) expected_ = ascii_upper(std::move(*expected_fingerprint));
}

std::string reject(std::string message) {
    log::warn("dozuvurez::http::client::server_cert_verifier", "{}", message);
    return message;
}

std::optional<std::string> PinnedServerVerifier::check(std::string_view der) const {
    if (auto ok = crypto::verify_certificate(der, std::nullopt); !ok)
        return reject("server certificate is not valid: " + ok.error().chain());
    if (expected_) {
        std::string got = crypto::sha256_hex(der);
        if (got != *expected_)
            return reject("server certificate fingerprint mismatch: expected " + *expected_ + ", got " + got);
    }
    return std::nullopt;
}

}  // namespace server_cert_verifier

Result<server_cert_verifier::PinnedServerVerifier> tls_client_config(std::string_view certificate_pem,
                                                                     std::optional<std::string> expected_fingerprint) {
    auto anchor = crypto::first_certificate_der(certificate_pem);
    if (!anchor) return fail(anchor.error().context("could not build the server certificate check"));
    return server_cert_verifier::PinnedServerVerifier(std::move(expected_fingerprint));
}

}  // namespace dozuvurez::http::client
