// Owners of OpenSSL's objects and its error queue as our error value.
#pragma once

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>

#include "dozuvurez/util/error.h"

namespace dozuvurez::ossl {

template <auto Free>
struct Deleter {
    template <class T>
    void operator()(T* p) const noexcept {
        Free(p);
    }
};

using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free>>;
using BignumPtr = std::unique_ptr<BIGNUM, Deleter<BN_free>>;
using Asn1TimePtr = std::unique_ptr<ASN1_TIME, Deleter<ASN1_TIME_free>>;

// The context, caused by OpenSSL's oldest queued error (the queue is then
// emptied); the context alone when the queue is empty.
inline Error error(std::string context) {
    unsigned long code = ERR_get_error();
    if (code == 0) return Error(std::move(context));
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    ERR_clear_error();
    return Error(std::move(context), Error(buf));
}

// A certificate from DER bytes.
inline Result<X509Ptr> parse_certificate(std::string_view der) {
    ERR_clear_error();
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    if (!cert) return std::unexpected(error("could not parse the certificate"));
    return cert;
}

}  // namespace dozuvurez::ossl
