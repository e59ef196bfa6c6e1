#include "dozuvurez/crypto/crypto.h"

#include <gtest/gtest.h>

#include <regex>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "test_identity.h"

using dozuvurez::crypto::DeviceIdentity;
using orvell_testing::run;
using orvell_testing::sh;

namespace dc = dozuvurez::crypto;

namespace {

std::string der_of(const std::string& pem) {
    auto d = dc::first_certificate_der(pem);
    EXPECT_TRUE(d) << d.error().chain();
    return d ? *d : std::string();
}

std::string strip_pem(std::string s) {
    std::string out;
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t end = s.find('\n', start);
        if (end == std::string::npos) end = s.size();
        std::string line = s.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.starts_with("-----")) out += line;
        start = end + 1;
    }
    return out;
}

}  // namespace

TEST(Identity, TwoIdentitiesDifferAndTheFingerprintIsStable) {
    const DeviceIdentity& a = dozuvurez::test::identity_a();
    const DeviceIdentity& b = dozuvurez::test::identity_b();
    EXPECT_NE(a.private_key_pem, b.private_key_pem);
    EXPECT_NE(a.public_key_pem, b.public_key_pem);
    EXPECT_NE(a.fingerprint, b.fingerprint);
    EXPECT_TRUE(std::regex_match(a.fingerprint, std::regex("[0-9A-F]{64}"))) << a.fingerprint;
    EXPECT_EQ(dc::sha256_hex(der_of(a.certificate_pem)), a.fingerprint);
    EXPECT_EQ(dc::sha256_hex(der_of(a.certificate_pem)), dc::sha256_hex(der_of(a.certificate_pem)));
    EXPECT_EQ(dc::sha256_hex(""), "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");

    EXPECT_TRUE(a.private_key_pem.starts_with("-----BEGIN PRIVATE KEY-----\n"));
    EXPECT_TRUE(a.public_key_pem.starts_with("-----BEGIN PUBLIC KEY-----\n"));
    EXPECT_TRUE(a.certificate_pem.starts_with("-----BEGIN CERTIFICATE-----\n"));
    EXPECT_TRUE(a.certificate_pem.ends_with("-----END CERTIFICATE-----\n"));
    EXPECT_EQ(a.certificate_pem.find('\r'), std::string::npos);
    for (const std::string* pem : {&a.private_key_pem, &a.public_key_pem, &a.certificate_pem}) {
        std::size_t start = 0;
        while (start < pem->size()) {
            std::size_t end = pem->find('\n', start);
            ASSERT_NE(end, std::string::npos);
            EXPECT_LE(end - start, 64u);
            start = end + 1;
        }
    }
}

// The certificate as OpenSSL's own tools read it.
TEST(Identity, CertificateFieldByFieldAsOpenSslSeesIt) {
    if (!orvell_testing::have("openssl")) GTEST_SKIP() << "openssl is not installed";
    const DeviceIdentity& a = dozuvurez::test::identity_a();
    orvell_testing::TempDir dir;
    auto cert = dir.file("cert.pem", a.certificate_pem);
    auto pub = dir.file("pub.pem", a.public_key_pem);
    auto key = dir.file("key.pem", a.private_key_pem);

    auto text = run("openssl x509 -in " + sh(cert) + " -noout -text -fingerprint -sha256");
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("Version: 3 (0x2)"), std::string::npos) << *text;
    EXPECT_NE(text->find("Signature Algorithm: sha256WithRSAEncryption"), std::string::npos);
    EXPECT_NE(text->find("Issuer: CN = DozuvUrez User"), std::string::npos);
    EXPECT_NE(text->find("Subject: CN = DozuvUrez User"), std::string::npos);
    EXPECT_NE(text->find("Not Before: Jan  1 00:00:00 1975 GMT"), std::string::npos);
    EXPECT_NE(text->find("Not After : Jan  1 00:00:00 4096 GMT"), std::string::npos);
    EXPECT_NE(text->find("Public-Key: (2048 bit)"), std::string::npos);
    EXPECT_NE(text->find("Exponent: 65537"), std::string::npos);
    EXPECT_EQ(text->find("X509v3"), std::string::npos) << "no extensions";
    std::smatch m;
    ASSERT_TRUE(std::regex_search(*text, m, std::regex("(?:SHA256|sha256) Fingerprint=([0-9A-F:]+)")));
    std::string openssl_fp = m[1];
    openssl_fp.erase(std::remove(openssl_fp.begin(), openssl_fp.end(), ':'), openssl_fp.end());
    EXPECT_EQ(openssl_fp, a.fingerprint);

    auto asn1 = run("openssl asn1parse -in " + sh(cert));
    ASSERT_TRUE(asn1);
    EXPECT_NE(asn1->find("UTF8STRING        :DozuvUrez User"), std::string::npos) << *asn1;
    EXPECT_EQ(asn1->find("PRINTABLESTRING"), std::string::npos);
    EXPECT_NE(asn1->find("UTCTIME           :750101000000Z"), std::string::npos);
    EXPECT_NE(asn1->find("GENERALIZEDTIME   :40960101000000Z"), std::string::npos);
    EXPECT_EQ(asn1->find("cont [ 3 ]"), std::string::npos);

    // The serial is the RSAPublicKey's digest, cut to 20 bytes, top bit clear.
    auto digest = run("openssl rsa -pubin -in " + sh(pub) + " -RSAPublicKey_out -outform DER 2>/dev/null | sha256sum");
    auto serial = run("openssl x509 -in " + sh(cert) + " -noout -serial");
    ASSERT_TRUE(digest && serial);
    std::string want = digest->substr(0, 40);
    int first = std::stoi(want.substr(0, 2), nullptr, 16) & 0x7f;
    char head[3];
    std::snprintf(head, sizeof head, "%02x", first);
    want.replace(0, 2, head);
    std::string got = serial->substr(serial->find('=') + 1);
    got.erase(got.find_last_not_of("\n") + 1);
    for (auto& c : got) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // OpenSSL drops leading zero bytes of an integer.
    while (want.starts_with("00")) want.erase(0, 2);
    EXPECT_EQ(got, want);

    // The private key is PKCS#8 RSA and belongs to the certificate.
    auto mod_key = run("openssl rsa -in " + sh(key) + " -noout -modulus 2>/dev/null");
    auto mod_cert = run("openssl x509 -in " + sh(cert) + " -noout -modulus");
    ASSERT_TRUE(mod_key && mod_cert);
    EXPECT_EQ(*mod_key, *mod_cert);
    EXPECT_TRUE(run("openssl verify -CAfile " + sh(cert) + " " + sh(cert) + " >/dev/null 2>&1").has_value());
}

TEST(Identity, VerifyCertificate) {
    const DeviceIdentity& a = dozuvurez::test::identity_a();
    const DeviceIdentity& b = dozuvurez::test::identity_b();
    std::string der = der_of(a.certificate_pem);
    EXPECT_TRUE(dc::verify_certificate(der, std::nullopt));
    EXPECT_TRUE(dc::verify_certificate(der, a.public_key_pem));
    auto pk = dc::public_key_pem(der);
    ASSERT_TRUE(pk);
    EXPECT_TRUE(dc::verify_certificate(der, *pk)) << "the CRLF form reads too";

    auto other = dc::verify_certificate(der, b.public_key_pem);
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().message, "Public key mismatch");

    for (std::string bad : {std::string(), std::string("\x30\x03\x02\x01\x01", 5), der.substr(0, der.size() / 2),
                            std::string(1000, '\xff')}) {
        auto r = dc::verify_certificate(bad, std::nullopt);
        EXPECT_FALSE(r);
        EXPECT_FALSE(dc::public_key_pem(bad));
    }
    auto garbled_key = dc::verify_certificate(der, std::string("-----BEGIN PUBLIC KEY-----\nnot base64\n"));
    ASSERT_FALSE(garbled_key);
    EXPECT_NE(garbled_key.error().message, "Public key mismatch");
}

TEST(Identity, PublicKeyPemMatchesTheIdentityButWithCrLf) {
    const DeviceIdentity& a = dozuvurez::test::identity_a();
    auto pk = dc::public_key_pem(der_of(a.certificate_pem));
    ASSERT_TRUE(pk);
    EXPECT_NE(*pk, a.public_key_pem);
    EXPECT_EQ(strip_pem(*pk), strip_pem(a.public_key_pem));
    EXPECT_NE(pk->find("\r\n"), std::string::npos);
    std::string lf = *pk;
    std::erase(lf, '\r');
    EXPECT_EQ(lf, a.public_key_pem);
}

// Certificates made by OpenSSL's tools: out of date, of a foreign key, or
// signed by an authority rather than by themselves.
TEST(Identity, VerifyCertificatesMadeByOpenSsl) {
    if (!orvell_testing::have("openssl")) GTEST_SKIP() << "openssl is not installed";
    orvell_testing::TempDir dir;
    std::string d = sh(dir.path.string());
    auto cnf = dir.file("ca.cnf", "[ ca ]\ndefault_ca = here\n[ here ]\ndir = " + dir.path.string() +
                                      "\ndatabase = $dir/index.txt\nnew_certs_dir = $dir\nserial = $dir/serial\n"
                                      "default_md = sha256\npolicy = any\nunique_subject = no\n"
                                      "[ any ]\ncommonName = supplied\n");
    dir.file("index.txt", "");
    dir.file("serial", "01\n");
    auto made = run(
        "cd " + d +
        " && openssl req -new -newkey rsa:2048 -nodes -keyout old.key -subj /CN=old -out old.csr 2>/dev/null"
        " && openssl ca -config ca.cnf -batch -selfsign -keyfile old.key -in old.csr"
        " -startdate 20000101000000Z -enddate 20010101000000Z -out old.pem 2>/dev/null"
        " && openssl req -new -newkey rsa:2048 -nodes -keyout soon.key -subj /CN=soon -out soon.csr 2>/dev/null"
        " && openssl ca -config ca.cnf -batch -selfsign -keyfile soon.key -in soon.csr"
        " -startdate 21000101000000Z -enddate 21010101000000Z -out soon.pem 2>/dev/null"
        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -subj /CN=ca -days 30 -out ca.pem 2>/dev/null"
        " && openssl req -new -newkey rsa:2048 -nodes -keyout leaf.key -subj /CN=leaf -out leaf.csr 2>/dev/null"
        " && openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 -out leaf.pem 2>/dev/null"
        " && openssl pkey -in old.key -pubout -out old.pub"
        " && echo made");
    ASSERT_TRUE(made) << "openssl could not make the certificates";

    auto old_der = der_of(orvell_testing::slurp(dir / "old.pem"));
    auto expired = dc::verify_certificate(old_der, orvell_testing::slurp(dir / "old.pub"));
    ASSERT_FALSE(expired);
    EXPECT_EQ(expired.error().message, "Time validity error");

    auto not_yet = dc::verify_certificate(der_of(orvell_testing::slurp(dir / "soon.pem")), std::nullopt);
    ASSERT_FALSE(not_yet);
    EXPECT_EQ(not_yet.error().message, "Time validity error");

    auto leaf = dc::verify_certificate(der_of(orvell_testing::slurp(dir / "leaf.pem")), std::nullopt);
    ASSERT_FALSE(leaf);
    EXPECT_NE(leaf.error().message.find("signature"), std::string::npos) << leaf.error().chain();
    // The authority's own certificate is self-signed and passes.
    EXPECT_TRUE(dc::verify_certificate(der_of(orvell_testing::slurp(dir / "ca.pem")), std::nullopt));
}

// Keys by their RSA exponent: 3, 65537 and the largest of 32 bits are
// checked as before; one of 33 bits and one of 3,071 bits are refused before
// their signature is.
TEST(Identity, RsaExponentsPastThirtyTwoBitsAreRefused) {
    if (!orvell_testing::have("openssl")) GTEST_SKIP() << "openssl is not installed";
    orvell_testing::TempDir dir;
    const std::string d = sh(dir.path.string());
    const std::pair<std::string, bool> cases[] = {
        {"3", true},
        {"65537", true},
        {"4294967295", true},
        {"4294967297", false},
        // 2^3070 + 2^64 + 1 (odd, 3,071 bits)
        {"(2**3070 + 2**64 + 1)", false},
    };
    for (const auto& [e, passes] : cases) {
        SCOPED_TRACE(e);
        std::string value = e;
        if (e.starts_with("(")) {
            auto v = run("python3 -c 'print" + e + "'");
            ASSERT_TRUE(v);
            value = *v;
            while (!value.empty() && value.back() == '\n') value.pop_back();
        }
        auto made = run(
            "cd " + d +
            " && openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:3072 -pkeyopt rsa_keygen_pubexp:" + value +
            " -out k.pem 2>/dev/null && openssl req -x509 -key k.pem -subj /CN=e -days 30 -out c.pem 2>/dev/null && echo made");
        ASSERT_TRUE(made) << "openssl could not make the key";
        auto r = dc::verify_certificate(der_of(orvell_testing::slurp(dir / "c.pem")), std::nullopt);
        EXPECT_EQ(r.has_value(), passes) << (r ? "" : r.error().chain());
        if (!passes && !r) {
            EXPECT_EQ(r.error().message, "RSA public exponent too large");
        }
    }
}

TEST(Identity, NoncesAreFreshRandomBytes) {
    auto a = dc::generate_nonce();
    auto b = dc::generate_nonce();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
    EXPECT_NE(a, (std::array<std::uint8_t, 32>{}));
}
