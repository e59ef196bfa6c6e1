// The peer's certificate as a connection presented it: checked, and named
// by its fingerprint. Both sides use these: the server on a request, the
// client on an answer.
#pragma once

#include <optional>
#include <string>

#include "dozuvurez/http/tls_info.h"
#include "dozuvurez/util/error.h"

namespace dozuvurez::http::server {

// Checks the peer's own certificate (verify_certificate, with the expected
// key when given). Gives the expected key's text when one was given, else
// the certificate's public key as PEM. Errors: "TLS info not found" (no TLS),
// "Certificate not found" (the peer sent none), or the check's.
Result<std::string> verify_client_certificate(const std::optional<TlsInfo>& tls,
                                              const std::optional<std::string>& expected_public_key_pem);

// The fingerprint of the peer's own certificate (same errors).
Result<std::string> client_fingerprint(const std::optional<TlsInfo>& tls);

}  // namespace dozuvurez::http::server
