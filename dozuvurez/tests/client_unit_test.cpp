// The client's pieces that need no peer: URLs, scoped names, error texts,
// body text decoding and the certificate check of an answer.
#include <gtest/gtest.h>

#include "dozuvurez/crypto/crypto.h"
#include "dozuvurez/http/client/client.h"
#include "dozuvurez/http/client/server_cert_verifier.h"
#include "dozuvurez/http/server/cert.h"
#include "dozuvurez/util/log.h"
#include "dozuvurez/util/net.h"
#include "test_identity.h"

using namespace dozuvurez::http::client;
using dozuvurez::http::TlsInfo;

namespace {
const std::string kSuffix(kScopedSuffix);
}

TEST(ClientUrls, HostsAndQueries) {
    struct Case {
        const char* host;
        std::string url;
    };
    const Case cases[] = {
        {"192.168.1.20", "https://192.168.1.20:53317/api/dozuvurez/v2/upload"},
        {"fe80::1", "https://[fe80::1]:53317/api/dozuvurez/v2/upload"},
        {"fe80::1%3", "https://fe80--1s3" + kSuffix + ":53317/api/dozuvurez/v2/upload"},
        {"FE80:0:0:0:0:0:0:1%3", "https://fe80--1s3" + kSuffix + ":53317/api/dozuvurez/v2/upload"},
        {"fe80::1%+3", "https://fe80--1s3" + kSuffix + ":53317/api/dozuvurez/v2/upload"},
        {"fe80::1%", "https://[fe80::1%]:53317/api/dozuvurez/v2/upload"},
        {"fe80::1%+", "https://[fe80::1%+]:53317/api/dozuvurez/v2/upload"},
        {"fe80::1%-3", "https://[fe80::1%-3]:53317/api/dozuvurez/v2/upload"},
        {"fe80::1%4294967296", "https://[fe80::1%4294967296]:53317/api/dozuvurez/v2/upload"},
        {"fe80::1%4294967295", "https://fe80--1s4294967295" + kSuffix + ":53317/api/dozuvurez/v2/upload"},
        {"::ffff:192.168.1.20%2", "https://[::ffff:192.168.1.20%2]:53317/api/dozuvurez/v2/upload"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(build_url({c.host, "https", "/upload", {}, 53317, Version::V2}), c.url) << c.host;
    }
    EXPECT_EQ(build_url({"10.0.0.2", "http", "/register", {}, 80, Version::V3}),
              "http://10.0.0.2:80/api/dozuvurez/v3/register");
    // Query values are percent-encoded, so a PIN with "&" or "=" stays one
    // value.
    EXPECT_EQ(build_url({"10.0.0.2", "https", "/prepare-upload", {{"pin", "a&b=c d/é"}}, 1, Version::V2}),
              "https://10.0.0.2:1/api/dozuvurez/v2/prepare-upload?pin=a%26b%3Dc%20d%2F%C3%A9");
    EXPECT_EQ(build_url({"10.0.0.2",
                         "https",
                         "/upload",
                         {{"sessionId", "s-1"}, {"fileId", "f_2"}, {"token", "t.~3"}},
                         1,
                         Version::V2}),
              "https://10.0.0.2:1/api/dozuvurez/v2/upload?sessionId=s-1&fileId=f_2&token=t.~3");
}

TEST(ClientUrls, ScopedNamesBothWays) {
    auto a = parse_scoped_host("fe80--1s3" + kSuffix);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->to_string().substr(0, 7), "fe80::1");
    EXPECT_EQ(a->scope_id(), 3u);
    for (std::string name :
         {std::string("fe80--1s3.SCOPED.DOZUVUREZ.INTERNAL"), "fe80--1s" + kSuffix, "fe80--1s3x" + kSuffix,
          "fe80--1" + kSuffix, "zz--1s3" + kSuffix, std::string("example.org"), "fe80--1s4294967296" + kSuffix}) {
        EXPECT_FALSE(parse_scoped_host(name)) << name;
    }
    // Every scoped host text that has a synthetic name reads back to itself.
    for (std::string host : {"fe80::1%3", "fe80::abcd:1%77", "2001:db8::5%1", "::1%9"}) {
        auto name = parse_scoped_ipv6(host);
        ASSERT_TRUE(name) << host;
        auto back = parse_scoped_host(*name);
        ASSERT_TRUE(back) << *name;
        EXPECT_EQ(dozuvurez::util::address_text(*back) + "%" + std::to_string(back->scope_id()), host)
            << "the address and its scope survive the trip";
    }
}

TEST(ClientErrors, Texts) {
    EXPECT_EQ(ClientError::status_code(401, "Invalid PIN").text(), R"(401;Some("Invalid PIN"))");
    EXPECT_EQ(ClientError::status_code(409, std::nullopt).text(), "409;None");
    EXPECT_EQ(ClientError::status_code(500, "a\"b\\c\nd\te\x01").text(), R"(500;Some("a\"b\\c\nd\te\u{1}"))");
    EXPECT_EQ(ClientError::cancelled().text(), "Upload cancelled");
    auto http = ClientError::http(dozuvurez::Error("error sending request", dozuvurez::Error("connection refused")));
    EXPECT_EQ(http.text(), "error sending request");
    EXPECT_EQ(http.chain(), "error sending request: connection refused");
}

TEST(ClientErrors, BodyTextDecoding) {
    EXPECT_EQ(decode_text("caf\xc3\xa9", ""), "café");
    EXPECT_EQ(decode_text("caf\xe9", "text/plain; charset=ISO-8859-1"), "café");
    EXPECT_EQ(decode_text("caf\xe9", "application/json"), "caf\xef\xbf\xbd") << "not UTF-8: replaced";
    EXPECT_EQ(decode_text("\xEF\xBB\xBFok", "text/plain; charset=ISO-8859-1"), "ok") << "a byte-order mark wins";
    EXPECT_EQ(decode_text(std::string("\xFF\xFEo\0k\0", 6), ""), "ok");
    EXPECT_EQ(decode_text("x", "text/plain; charset=\"no-such-set\""), "x");
}

TEST(ClientCertificates, PinnedVerifier) {
    const auto& a = dozuvurez::test::identity_a();
    const auto& b = dozuvurez::test::identity_b();
    std::string der = *dozuvurez::crypto::first_certificate_der(a.certificate_pem);
    dozuvurez::log::Capture cap;
    using server_cert_verifier::PinnedServerVerifier;
    EXPECT_FALSE(PinnedServerVerifier(std::nullopt).check(der));
    EXPECT_FALSE(PinnedServerVerifier(a.fingerprint).check(der));
    std::string lower = a.fingerprint;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_FALSE(PinnedServerVerifier(lower).check(der)) << "a lower-case pin matches";
    auto other = PinnedServerVerifier(b.fingerprint).check(der);
    ASSERT_TRUE(other);
    EXPECT_EQ(*other, "server certificate fingerprint mismatch: expected " + b.fingerprint + ", got " + a.fingerprint);
    EXPECT_TRUE(PinnedServerVerifier(a.fingerprint.substr(1)).check(der)) << "another length never matches";
    auto broken = PinnedServerVerifier(std::nullopt).check("not a certificate");
    ASSERT_TRUE(broken);
    EXPECT_TRUE(broken->starts_with("server certificate is not valid: ")) << *broken;
    auto warned = cap.find("server certificate", static_cast<int>(dozuvurez::log::Level::Warn));
    ASSERT_EQ(warned.size(), 3u);
    EXPECT_EQ(warned[0].target, "dozuvurez::http::client::server_cert_verifier");

    EXPECT_FALSE(build_client(a.private_key_pem, "no certificate here", std::nullopt, std::nullopt));
    EXPECT_FALSE(build_client("no key", a.certificate_pem, std::nullopt, std::nullopt));
    auto mismatched = build_client(b.private_key_pem, a.certificate_pem, std::nullopt, std::nullopt);
    ASSERT_FALSE(mismatched);
    EXPECT_EQ(mismatched.error().kind(), ClientError::Kind::Other);
    auto good = build_client(a.private_key_pem, a.certificate_pem, b.fingerprint, std::nullopt);
    ASSERT_TRUE(good);
    EXPECT_TRUE(good->pinned());
}

TEST(ClientCertificates, AnswerCertificate) {
    const auto& a = dozuvurez::test::identity_a();
    const auto& b = dozuvurez::test::identity_b();
    std::string der = *dozuvurez::crypto::first_certificate_der(a.certificate_pem);
    namespace srv = dozuvurez::http::server;
    EXPECT_EQ(srv::verify_client_certificate(std::nullopt, std::nullopt).error().message, "TLS info not found");
    EXPECT_EQ(srv::verify_client_certificate(TlsInfo{}, std::nullopt).error().message, "Certificate not found");
    EXPECT_EQ(srv::client_fingerprint(TlsInfo{}).error().message, "Certificate not found");
    TlsInfo info{{der}};
    EXPECT_EQ(*srv::client_fingerprint(info), a.fingerprint);
    auto own = srv::verify_client_certificate(info, std::nullopt);
    ASSERT_TRUE(own);
    EXPECT_EQ(*own, *dozuvurez::crypto::public_key_pem(der));
    EXPECT_EQ(*srv::verify_client_certificate(info, a.public_key_pem), a.public_key_pem);
    EXPECT_EQ(srv::verify_client_certificate(info, b.public_key_pem).error().message, "Public key mismatch");
}
