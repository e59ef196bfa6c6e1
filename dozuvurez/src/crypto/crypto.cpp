#include "dozuvurez/crypto/crypto.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <sys/random.h>

#include <ctime>
#include <memory>

#include "ossl.h"

namespace dozuvurez::crypto {

namespace {

constexpr const char* kCommonName = "DozuvUrez User";
constexpr int kMaxRsaExponentBits = 32;

// DER bytes of an object through its i2d function.
template <class T>
Result<std::string> to_der(int (*i2d)(const T*, unsigned char**), const T* obj, std::string_view what) {
    int n = i2d(obj, nullptr);
    if (n <= 0) return fail(ossl::error("could not encode the " + std::string(what)));
    std::string out(static_cast<std::size_t>(n), '\0');
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    if (i2d(obj, &p) != n) return fail(ossl::error("could not encode the " + std::string(what)));
    return out;
}

// A string that is wiped before its memory goes back.
struct Wiped {
    std::string s;
    ~Wiped() {
        if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
    }
};

Result<void> set_name(X509_NAME* name) {
    if (X509_NAME_add_entry_by_NID(name, NID_commonName, V_ASN1_UTF8STRING,
                                   reinterpret_cast<const unsigned char*>(kCommonName), -1, -1, 0) != 1)
        return fail(ossl::error("could not set the certificate's name"));
    return {};
}

Result<ossl::X509Ptr> build_certificate(EVP_PKEY* key) {
    ossl::X509Ptr cert(X509_new());
    if (!cert) return fail(ossl::error("could not make a certificate"));
    if (X509_set_version(cert.get(), X509_VERSION_3) != 1) return fail(ossl::error("could not set the version"));

    // Serial: the first 20 bytes of the SHA-256 of the RSAPublicKey DER, as a
    // non-negative integer.
    int n = i2d_PublicKey(key, nullptr);
    if (n <= 0) return fail(ossl::error("could not encode the public key"));
    std::string rsa_pub(static_cast<std::size_t>(n), '\0');
    auto* p = reinterpret_cast<unsigned char*>(rsa_pub.data());
    if (i2d_PublicKey(key, &p) != n) return fail(ossl::error("could not encode the public key"));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int dlen = 0;
    if (EVP_Digest(rsa_pub.data(), rsa_pub.size(), digest, &dlen, EVP_sha256(), nullptr) != 1)
        return fail(ossl::error("could not digest the public key"));
    digest[0] &= 0x7f;
    ossl::BignumPtr serial(BN_bin2bn(digest, 20, nullptr));
    if (!serial || !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())))
        return fail(ossl::error("could not set the serial number"));

    if (auto r = set_name(X509_get_subject_name(cert.get())); !r) return fail(r.error());
    if (auto r = set_name(X509_get_issuer_name(cert.get())); !r) return fail(r.error());

    // RFC 5280: UTCTime up to 2049, GeneralizedTime after.
    ossl::Asn1TimePtr not_before(ASN1_TIME_new());
    ossl::Asn1TimePtr not_after(ASN1_TIME_new());
    if (!not_before || !not_after || ASN1_UTCTIME_set_string(not_before.get(), "750101000000Z") != 1 ||
        ASN1_GENERALIZEDTIME_set_string(not_after.get(), "40960101000000Z") != 1 ||
        X509_set1_notBefore(cert.get(), not_before.get()) != 1 || X509_set1_notAfter(cert.get(), not_after.get()) != 1)
        return fail(ossl::error("could not set the validity period"));

    if (X509_set_pubkey(cert.get(), key) != 1) return fail(ossl::error("could not set the public key"));
    if (X509_sign(cert.get(), key, EVP_sha256()) <= 0) return fail(ossl::error("could not sign the certificate"));
    return cert;
}

}  // namespace

std::string pem_encode(std::string_view label, std::string_view der, LineEnding ending) {
    const char* eol = ending == LineEnding::CrLf ? "\r\n" : "\n";
    std::string b64(4 * ((der.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                            reinterpret_cast<const unsigned char*>(der.data()), static_cast<int>(der.size()));
    b64.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    std::string out = "-----BEGIN " + std::string(label) + "-----" + eol;
    for (std::size_t i = 0; i < b64.size(); i += 64) {
        out.append(b64, i, 64);
        out += eol;
    }
    out += "-----END " + std::string(label) + "-----" + eol;
    OPENSSL_cleanse(b64.data(), b64.size());
    return out;
}

std::string sha256_hex(std::string_view bytes) {
    static const char* hex = "0123456789ABCDEF";
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_sha256(), nullptr);
    std::string out;
    out.reserve(64);
    for (unsigned int i = 0; i < n; ++i) {
        out += hex[d[i] >> 4];
        out += hex[d[i] & 15];
    }
    return out;
}

std::string certificate_pem(X509* cert) {
    auto der = to_der<X509>(i2d_X509, cert, "certificate");
    return der ? pem_encode("CERTIFICATE", *der) : std::string();
}

Result<std::string> private_key_to_pem(EVP_PKEY* key, LineEnding ending) {
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, decltype(&PKCS8_PRIV_KEY_INFO_free)> p8(EVP_PKEY2PKCS8(key),
                                                                                 &PKCS8_PRIV_KEY_INFO_free);
    if (!p8) return fail(ossl::error("could not encode the private key"));
    auto der = to_der<PKCS8_PRIV_KEY_INFO>(i2d_PKCS8_PRIV_KEY_INFO, p8.get(), "private key");
    if (!der) return fail(der.error());
    Wiped w{std::move(*der)};
    return pem_encode("PRIVATE KEY", w.s, ending);
}

Result<std::string> public_key_to_pem(EVP_PKEY* key, LineEnding ending) {
    auto der = to_der<EVP_PKEY>(i2d_PUBKEY, key, "public key");
    if (!der) return fail(der.error());
    return pem_encode("PUBLIC KEY", *der, ending);
}

Result<DeviceIdentity> generate_identity() {
    ossl::PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048)));
    if (!key) return fail(ossl::error("could not generate the key pair"));
    DeviceIdentity id;
    auto priv = private_key_to_pem(key.get(), LineEnding::Lf);
    if (!priv) return fail(priv.error());
    id.private_key_pem = std::move(*priv);
    auto pub = public_key_to_pem(key.get(), LineEnding::Lf);
    if (!pub) return fail(pub.error());
    id.public_key_pem = std::move(*pub);
    auto cert = build_certificate(key.get());
    if (!cert) return fail(cert.error());
    auto der = to_der<X509>(i2d_X509, cert->get(), "certificate");
    if (!der) return fail(der.error());
    id.certificate_pem = pem_encode("CERTIFICATE", *der);
    id.fingerprint = sha256_hex(*der);
    return id;
}

Result<void> verify_certificate(std::string_view der, const std::optional<std::string>& expected_public_key_pem) {
    auto cert = ossl::parse_certificate(der);
    if (!cert) return fail(cert.error());

    std::time_t now = std::time(nullptr);
    // Both bounds count as inside.
    if (ASN1_TIME_cmp_time_t(X509_get0_notBefore(cert->get()), now) > 0 ||
        ASN1_TIME_cmp_time_t(X509_get0_notAfter(cert->get()), now) < 0)
        return fail("Time validity error");

    EVP_PKEY* own = X509_get0_pubkey(cert->get());
    if (own == nullptr) return fail(ossl::error("could not read the certificate's public key"));
    // Checking an RSA signature costs a squaring per bit of the exponent:
    // a peer's 3,071-bit one makes each check ten times the normal cost, so
    // such a key is refused before any signature is looked at. Every key
    // generator uses 65537 or another exponent of a few bits.
    if (EVP_PKEY_get_base_id(own) == EVP_PKEY_RSA) {
        BIGNUM* e = nullptr;
        if (EVP_PKEY_get_bn_param(own, OSSL_PKEY_PARAM_RSA_E, &e) != 1 || e == nullptr)
            return fail(ossl::error("could not read the certificate's public key"));
        const int bits = BN_num_bits(e);
        BN_free(e);
        if (bits > kMaxRsaExponentBits) return fail("RSA public exponent too large");
    }

    if (expected_public_key_pem) {
        ossl::BioPtr bio(
            BIO_new_mem_buf(expected_public_key_pem->data(), static_cast<int>(expected_public_key_pem->size())));
        ossl::PkeyPtr expected(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
        if (!expected) return fail(ossl::error("could not read the expected public key"));
        if (EVP_PKEY_eq(own, expected.get()) != 1) return fail("Public key mismatch");
    }

    ERR_clear_error();
    if (X509_verify(cert->get(), own) != 1) return fail(ossl::error("certificate signature is not valid"));
    return {};
}

Result<std::string> public_key_pem(std::string_view der) {
    auto cert = ossl::parse_certificate(der);
    if (!cert) return fail(cert.error());
    X509_PUBKEY* spki = X509_get_X509_PUBKEY(cert->get());
    if (spki == nullptr) return fail(ossl::error("could not read the certificate's public key"));
    auto bytes = to_der<X509_PUBKEY>(i2d_X509_PUBKEY, spki, "public key");
    if (!bytes) return fail(bytes.error());
    return pem_encode("PUBLIC KEY", *bytes, LineEnding::CrLf);
}

Result<std::string> first_certificate_der(std::string_view pem) {
    ossl::BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return fail(ossl::error("could not read the certificate"));
    ossl::X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert) return fail(ossl::error("no certificate found in the PEM text"));
    return to_der<X509>(i2d_X509, cert.get(), "certificate");
}

std::array<std::uint8_t, 32> generate_nonce() {
    std::array<std::uint8_t, 32> out{};
    if (RAND_bytes(out.data(), static_cast<int>(out.size())) == 1) return out;
    // OpenSSL's generator is seeded from the system; should it ever fail,
    // ask the system directly rather than hand out zeros.
    std::size_t got = 0;
    while (got < out.size()) {
        ssize_t n = ::getrandom(out.data() + got, out.size() - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    return out;
}

}  // namespace dozuvurez::crypto
