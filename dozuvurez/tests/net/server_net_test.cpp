// The server against real peers: curl, OpenSSL's s_client, the Python peer
// and this library's own client, on the namespace's wlan0.
#include "dozuvurez/http/client/v2.h"

#include "dozuvurez/crypto/crypto.h"
#include "server_fixture.h"
#include "orvell_testing/must.h"
#include "orvell_testing/wait.h"

using namespace std::chrono_literals;
using namespace dozuvurez;
using dozuvurez::test::Child;
using dozuvurez::test::split_status;
namespace hc = dozuvurez::http::client;
namespace srv = dozuvurez::http::server;

namespace {

// Byte i is the low eight bits of i * 13 + seed + i / 1000. The step of 13 alone would repeat
// after 256 bytes; the i / 1000 term moves the sequence on by one at each thousandth byte, so
// blocks 256 bytes apart are not all alike. With seed 1, bytes 0, 1 and 1000 are 1, 14 and 202.
// Different seeds keep the files of one offer distinct, and n = 0 gives an empty file.
std::string pattern(std::size_t n, int seed = 0) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 13 + seed + i / 1000) & 0xff);
    return s;
}

// Folds the hex digest to lower case, whatever case sha256_hex returns, so the offers carry one
// fixed form. The cast to unsigned char is needed because std::tolower is undefined for negative
// char values.
std::string sha_lower(std::string_view d) {
    std::string h = crypto::sha256_hex(d);
    for (auto& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return h;
}

// Builds an offer whose ids follow the order of the list: the first file is "f1", the second "f2".
// The tests name these ids directly in uploads and token lookups, so the numbering is part of the
// contract. The sender's fingerprint is identity B's, the same identity that client() presents as
// its certificate. Without with_digest the digest field is absent.
model::PrepareUploadRequestDtoV2 offer_of(const std::vector<std::pair<std::string, std::string>>& files,
                                          bool with_digest = true) {
    model::PrepareUploadRequestDtoV2 o;
    o.info = {"Sender",
              "2.1",
              std::nullopt,
              model::DeviceType::Desktop,
              test::identity_b().fingerprint,
              53317,
              model::Protocol::Https,
              false};
    int n = 0;
    for (const auto& [name, data] : files) {
        std::string id = "f" + std::to_string(++n);
        // The modification time is given with an offset and a fraction on purpose: 10:20:30.5 at
        // +02:00 is 08:20:30.5 UTC, which is 1714551630 in whole seconds.
        // WholeTransferWithThisLibrarysClient expects that number on the received file, so the two
        // must be changed together.
        o.files[id] = {id,
                       name,
                       data.size(),
                       "application/octet-stream",
                       with_digest ? std::optional<std::string>(sha_lower(data)) : std::nullopt,
                       std::nullopt,
                       model::FileMetadata{"2024-05-01T10:20:30.5+02:00", std::nullopt}};
    }
    return o;
}

// Adds this library's own client to the running server of the fixture. The calls block the test's
// thread on the fixture's runtime until the server has answered, so what follows a call can rely
// on its result. Tests that need a request still in flight spawn a coroutine or start a curl child
// instead.
class Server : public test::ServerNet {
protected:
    // The client holds identity B's key and certificate and is given the fingerprint of identity
    // A, which start_server uses for a TLS server. A failure to make the client ends in must, so
    // callers get a usable value or none at all.
    hc::Client client() {
        return orvell_testing::must(
            hc::new_client(test::identity_b().private_key_pem, test::identity_b().certificate_pem,
                           test::identity_a().fingerprint, std::chrono::seconds(10)),
            "the client is made");
    }
    // Makes one offer with a fresh client. The result has three outcomes: an error for a refusal,
    // a value holding an empty optional when the app kept no file, and a value holding the session
    // id and tokens. That is why callers check both answer and *answer before they use **answer.
    // The tests that call this run the server with TLS on.
    hc::ClientResult<std::optional<model::PrepareUploadResponseDtoV2>> prepare(
        std::uint16_t port, const model::PrepareUploadRequestDtoV2& o, std::optional<std::string> pin = std::nullopt) {
        return run.block_on(hc::v2::prepare_upload(o, test::kHere, std::move(pin), std::nullopt, client(),
                                                   rt::CancellationToken(), port, true));
    }
    // Sends one file with a client of its own, not the one that made the offer. An upload that
    // succeeds here therefore shows that the session is tied to the peer's address and certificate
    // and not to one client object or its connection.
    hc::ClientResult<void> upload(std::uint16_t port, const std::string& session, const std::string& file,
                                  const std::string& token, std::string data) {
        return run.block_on(hc::v2::upload(std::nullopt, client(), test::kHere, session, file, token,
                                           rt::CancellationToken(), hc::Body::text(std::move(data)), port, true));
    }
};

}  // namespace

// The path of a plain information request, then two views of the TLS side: what happens to a
// client without a certificate, and which issuer name the server asks for.
TEST_F(Server, InfoOverTlsWithCurlAndTheAskedAuthority) {
    if (!orvell_testing::have("curl")) GTEST_SKIP() << "curl is not installed";
    std::uint16_t port = start_server({});
    // start_server binds port 0, so the system picks a free port, and it returns 0 when the start
    // failed. Going on with 0 would only give confusing curl errors.
    ASSERT_NE(port, 0);
    std::string url = "https://10.77.0.1:" + std::to_string(port) + "/api/dozuvurez/v2/info?x=1";
    auto args = with_cert_b();
    args.push_back(url);
    auto out = curl(args);
    ASSERT_TRUE(out);
    auto [status, body] = split_status(*out);
    EXPECT_EQ(status, 200);
    // The version expected here is 2.2, although start_server puts 2.1 in the device record. The
    // v3 registration in NonceExchangeAndV3Register gives back 2.1, so the two routes must not be
    // made to share one expected value. The query in the URL has no effect on the route.
    EXPECT_EQ(body, R"({"alias":"Kobo","version":"2.2","deviceModel":"Libra 2","deviceType":"mobile","fingerprint":")" +
                        test::identity_a().fingerprint + R"(","download":false})");

    // No certificate: the handshake fails, with the server's line.
    log::Capture cap;
    // curl() gives nothing when curl exits with an error, which is what a failed handshake leads
    // to. The server writes its log line in its own time, possibly after curl has exited, hence
    // the wait before the count.
    EXPECT_FALSE(curl({url}));
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return cap.count("TLS handshake error: ") != 0; }, 10ms);
    EXPECT_EQ(cap.count("TLS handshake error: ", static_cast<int>(log::Level::Warn)), 1u);

    // The word sh after the script is $0, so the certificate and key paths arrive as $1 and $2 and
    // need no quoting inside the script. The echo gives s_client one line and then the end of its
    // input, so it ends by itself and read_for does not have to run to its limit.
    if (orvell_testing::have("openssl")) {
        Child s_client(
            {"sh", "-c",
             "echo | openssl s_client -connect 10.77.0.1:" + std::to_string(port) + " -cert \"$1\" -key \"$2\" 2>&1",
             "sh", b_cert, b_key});
        std::string said = s_client.read_for(orvell_testing::kGuard);
        EXPECT_NE(said.find("Acceptable client certificate CA names\nCN = DozuvUrez User"), std::string::npos) << said;
    }
}

// Identity B is valid, so an expired certificate has to be made on the spot. openssl ca accepts
// explicit start and end dates, at the price of a small CA directory with a configuration, an
// index and a serial file. With -selfsign and the certificate's own key as -keyfile, the result is
// self-signed and valid only during the year 2000.
TEST_F(Server, ExpiredClientCertificateFailsTheHandshake) {
    if (!orvell_testing::have("openssl") || !orvell_testing::have("curl")) GTEST_SKIP() << "needs openssl and curl";
    // The quoted form of the path is for the shell command below; the configuration file takes the
    // path as it is.
    std::string d = orvell_testing::sh(dir.path.string());
    dir.file("ca.cnf", "[ ca ]\ndefault_ca = here\n[ here ]\ndir = " + dir.path.string() +
                           "\ndatabase = $dir/index.txt\nnew_certs_dir = $dir\nserial = $dir/serial\n"
                           "default_md = sha256\npolicy = any\nunique_subject = no\n[ any ]\ncommonName = supplied\n");
    // openssl ca refuses to run without its database and its next serial number, so both files
    // must exist before the command starts. An empty index is a CA that has issued nothing yet.
    dir.file("index.txt", "");
    dir.file("serial", "01\n");
    ASSERT_TRUE(orvell_testing::run(
        "cd " + d +
        " && openssl req -new -newkey rsa:2048 -nodes -keyout old.key -subj /CN=old -out old.csr 2>/dev/null"
        " && openssl ca -config ca.cnf -batch -selfsign -keyfile old.key -in old.csr"
        " -startdate 20000101000000Z -enddate 20010101000000Z -out old.pem 2>/dev/null && echo ok"));
    std::uint16_t port = start_server({});
    log::Capture cap;
    auto out = curl({"--cert", (dir / "old.pem").string(), "--key", (dir / "old.key").string(),
                     "https://10.77.0.1:" + std::to_string(port) + "/api/dozuvurez/v2/info"});
    EXPECT_FALSE(out);
    // The certificate is checked during the handshake, so the verifier's line comes before the
    // handshake's error line. Once the second is in the log the first is there too, and both can
    // be counted without another wait.
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return cap.count("TLS handshake error") != 0; }, 10ms);
    auto lines = cap.find("Client certificate verification failed: ", static_cast<int>(log::Level::Warn));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "Client certificate verification failed: Time validity error");
    EXPECT_EQ(lines[0].target, "dozuvurez::http::server::common::client_cert_verifier");
    EXPECT_EQ(cap.count("TLS handshake error: "), 1u);
}

// One server without web pages, without an internal control and without TLS answers the whole
// table. The rows fix how strict the matching is: a trailing slash, a lower-case method name and a
// known path with the wrong method all give 404, while a query string does not disturb a match.
TEST_F(Server, RouteTable) {
    std::uint16_t port = start_server({.tls = false});
    std::string base = "http://10.77.0.1:" + std::to_string(port);
    // The body has three notations: a single star means it is not compared, text between two stars
    // must occur somewhere in it, and anything else must match exactly. The HEAD row needs the
    // star because curl -I prints the response headers where the body would be.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {{base + "/api/dozuvurez/v2/info?anything=at+all"}, 200, "*"},
        {{base + "/api/dozuvurez/v1/info"}, 200, "*"},
        {{base + "/api/dozuvurez/v2/info/"}, 404, ""},
        {{"-X", "get", base + "/api/dozuvurez/v2/info"}, 404, ""},
        {{"-X", "PUT", base + "/api/dozuvurez/v2/upload"}, 404, ""},
        {{"-I", base + "/"}, 404, "*"},
        {{"-X", "POST", base + "/api/dozuvurez/v2/info"}, 404, ""},
        {{"-X", "POST", base + "/api/dozuvurez/v2/prepare-upload", "--data-binary", R"({"info":{}})"},
         400,
         R"({"message":"Invalid JSON body"})"},
        {{base + "/"}, 403, "*403 Forbidden*"},
        {{base + "/i18n.json"}, 403, R"({"message":"Web pages not initialized."})"},
        {{"-X", "POST", base + "/api/dozuvurez/v2/prepare-download"},
         403,
         R"({"message":"Web send not initialized."})"},
        {{"-X", "POST", base + "/api/dozuvurez/v2/upload?sessionId=a"}, 400, R"({"message":"Missing parameters"})"},
    };
    log::Capture cap;
    for (const auto& c : cases) {
        auto out = curl(c.args);
        ASSERT_TRUE(out) << c.args.back();
        auto [status, body] = split_status(*out);
        EXPECT_EQ(status, c.status) << c.args.back();
        // This comes before the next branch because a single star also starts with a star.
        if (c.body == "*") continue;
        if (c.body.starts_with("*")) {
            // Cuts off both stars: "*403 Forbidden*" has 15 characters, so substr(1, 13) leaves
            // "403 Forbidden".
            EXPECT_NE(body.find(c.body.substr(1, c.body.size() - 2)), std::string::npos) << body;
        } else {
            EXPECT_EQ(body, c.body) << c.args.back();
        }
    }
    // The two rows that answer 400 take different ways to the log: a body that does not parse
    // appears as BadRequest, with the parser's reason on a line of its own, and missing query
    // parameters as Message with the status. Each form is expected once, so a new row that fails
    // in the same way changes these counts.
    EXPECT_EQ(
        cap.count("Error handling request: BadRequest(\"Invalid JSON body\")", static_cast<int>(log::Level::Error)),
        1u);
    EXPECT_EQ(cap.count("Failed to parse JSON body: missing field `alias`"), 1u);
    EXPECT_EQ(cap.count("Error handling request: Message(400, \"Missing parameters\")"), 1u);
}

// With receive off, start_server leaves the receive settings unset. The receive route then answers
// 404 with a JSON message, unlike the unknown paths in RouteTable, whose 404 has an empty body.
// The v3 nonce route does not depend on these settings.
TEST_F(Server, WithoutReceivingTheReceiveRoutesAre404ButV3Serves) {
    std::uint16_t port = start_server({.tls = false, .receive = false});
    std::string base = "http://10.77.0.1:" + std::to_string(port);
    log::Capture cap;
    auto out = curl({"-X", "POST", base + "/api/dozuvurez/v2/prepare-upload", "--data-binary", "{}"});
    ASSERT_TRUE(out);
    EXPECT_EQ(split_status(*out), (std::pair<int, std::string>{404, R"({"message":"Status code: 404 Not Found"})"}));
    EXPECT_EQ(cap.count("Error handling request: Status(404)"), 1u);
    std::string nonce = "AAAAAAAAAAAAAAAAAAAAAA";  // 16 bytes
    auto v3 = curl({"-X", "POST", base + "/api/dozuvurez/v3/nonce", "--data-binary", R"({"nonce":")" + nonce + "\"}"});
    ASSERT_TRUE(v3);
    EXPECT_EQ(split_status(*v3).first, 200);
}

// Pins the limit to the byte. The padding is 1048576 minus the head and the two closing
// characters, so the first body is exactly 1 << 20 bytes long and passes. The second has one more
// x and is refused. The extra "pad" field itself does no harm, as the first answer shows.
TEST_F(Server, JsonBodiesUpToOneMebibyte) {
    std::uint16_t port = start_server({.tls = false});
    std::string base = "http://10.77.0.1:" + std::to_string(port) + "/api/dozuvurez/v3/nonce";
    std::string head = R"({"nonce":"AAAAAAAAAAAAAAAAAAAAAA","pad":")";
    std::string exact = head + std::string((1 << 20) - head.size() - 2, 'x') + "\"}";
    ASSERT_EQ(exact.size(), 1u << 20);
    // The body goes through a file because Linux limits the length of a single command argument to
    // far less than a mebibyte.
    auto ok = curl({"-X", "POST", base, "--data-binary", "@" + dir.file("exact.json", exact).string()});
    ASSERT_TRUE(ok);
    EXPECT_EQ(split_status(*ok).first, 200);
    std::string over = head + std::string((1 << 20) - head.size() - 1, 'x') + "\"}";
    auto big = curl({"-X", "POST", base, "--data-binary", "@" + dir.file("over.json", over).string()});
    ASSERT_TRUE(big);
    EXPECT_EQ(split_status(*big),
              (std::pair<int, std::string>{400, R"({"message":"Control message is too large or incomplete"})"}));
}

// Follows a session from offer to end with three sizes: a file of 3145733 bytes, an empty one and
// one of 70000 bytes. The empty file goes through the same upload call and has to exist in the
// inbox afterwards.
TEST_F(Server, WholeTransferWithThisLibrarysClient) {
    std::uint16_t port = start_server({});
    std::vector<std::pair<std::string, std::string>> files = {
        {"one.epub", pattern(3 * 1024 * 1024 + 5, 1)}, {"two.txt", pattern(0, 2)}, {"three.pdf", pattern(70000, 3)}};
    auto offer = offer_of(files);
    auto answer = prepare(port, offer);
    ASSERT_TRUE(answer) << answer.error().chain();
    ASSERT_TRUE(*answer);
    ASSERT_EQ((*answer)->files.size(), 3u);
    EXPECT_EQ(offer_fingerprints.at(0), test::identity_b().fingerprint);
    // While the session is active another offer is blocked.
    auto blocked = prepare(port, offer);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().text(), R"(409;Some("Blocked by another session"))");

    // The ids f1 to f3 were given by offer_of in the order of files, so files[i] belongs to id i +
    // 1. A repeated upload gets the same refusal while other files are still open and after the
    // last one, when the session is over, so a client cannot tell the two cases apart.
    for (int i = 0; i < 3; ++i) {
        std::string id = "f" + std::to_string(i + 1);
        auto up = upload(port, (*answer)->session_id, id, (*answer)->files.at(id), files[i].second);
        ASSERT_TRUE(up) << id << ": " << up.error().chain();
        // The same file again: it is finished.
        auto again = upload(port, (*answer)->session_id, id, (*answer)->files.at(id), files[i].second);
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error().text(), R"(403;Some("Invalid token or IP address"))");
    }
    for (const auto& [name, data] : files) {
        EXPECT_EQ(orvell_testing::slurp(rules.inbox / name), data) << name;
    }
    struct stat st {};
    ASSERT_EQ(::stat((rules.inbox / "one.epub").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1714551630) << "the offered modification time";
    // The event reaches the app through a channel, independently of the answer to the last upload,
    // so it has to be waited for.
    ASSERT_TRUE(wait_for<srv::event::SessionEnded>(1));
    EXPECT_FALSE(seen<srv::event::SessionEnded>()[0].cancelled_by_sender);
    // The slot is free again.
    auto next = prepare(port, offer_of({{"four", "4444"}}));
    EXPECT_TRUE(next);
}

// The same steps as the client library takes, spelled out as raw requests: the offer as JSON, then
// one upload whose query names the session, the file and its token. This keeps the wire format
// checked even if client and server were changed together.
TEST_F(Server, WholeTransferWithCurlAndTheDigestChecked) {
    if (!orvell_testing::have("curl")) GTEST_SKIP() << "curl is not installed";
    std::uint16_t port = start_server({});
    std::string data = pattern(2 * 1024 * 1024 + 11, 7);
    auto file = dir.file("book.epub", data);
    auto offer = offer_of({{"book.epub", data}});
    std::string base = "https://10.77.0.1:" + std::to_string(port) + "/api/dozuvurez/v2";
    auto args = with_cert_b();
    args.insert(args.end(), {"-X", "POST", base + "/prepare-upload", "-H", "Content-Type: application/json",
                             "--data-binary", model::to_json(offer)});
    auto out = curl(args);
    ASSERT_TRUE(out);
    auto [status, body] = split_status(*out);
    ASSERT_EQ(status, 200) << body;
    auto session = model::PrepareUploadResponseDtoV2::deserialize(body);
    ASSERT_TRUE(session);
    auto up = with_cert_b();
    up.insert(up.end(),
              {"-X", "POST", "--data-binary", "@" + file.string(),
               base + "/upload?sessionId=" + session->session_id + "&fileId=f1&token=" + session->files.at("f1")});
    auto sent = curl(up);
    ASSERT_TRUE(sent);
    EXPECT_EQ(split_status(*sent).first, 200);
    // sha256sum prints one line per file, starting with 64 hex digits. The first 64 characters are
    // the sent file's digest, and the 64 after the first line break are the received one's.
    auto sums = orvell_testing::run("sha256sum " + orvell_testing::sh(file.string()) + " " +
                                    orvell_testing::sh((rules.inbox / "book.epub").string()));
    ASSERT_TRUE(sums);
    EXPECT_EQ(sums->substr(0, 64), sums->substr(sums->find('\n') + 1, 64));
}

// A file may fail its digest three times. After that its token is worthless, even for the right
// bytes. Since it was the only file of the session, its final failure also ends the session.
TEST_F(Server, ChecksumMismatchGivesThreeTries) {
    std::uint16_t port = start_server({});
    std::string data = pattern(1000, 9);
    auto offer = offer_of({{"a.bin", data}});
    auto answer = prepare(port, offer);
    ASSERT_TRUE(answer && *answer);
    auto& s = **answer;
    std::string wrong = data;
    // Flips the lowest bit of one byte: byte 10 goes from 139 to 138. The length stays the same,
    // so the digest is the only thing that can give the change away.
    wrong[10] ^= 1;
    log::Capture cap;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        auto r = upload(port, s.session_id, "f1", s.files.at("f1"), wrong);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), R"(422;Some("Checksum mismatch"))") << attempt;
    }
    auto fourth = upload(port, s.session_id, "f1", s.files.at("f1"), data);
    ASSERT_FALSE(fourth) << "failed for good after three";
    EXPECT_EQ(fourth.error().text(), R"(403;Some("Invalid token or IP address"))");
    ASSERT_TRUE(wait_for<srv::event::SessionEnded>(1));
    EXPECT_EQ(cap.count("Upload session finished: " + s.session_id), 1u);
    EXPECT_EQ(cap.count("Checksum mismatch: expected ", static_cast<int>(log::Level::Warn)), 3u);
}

// The token alone does not open an upload: the address and the certificate must both be those of
// the offer. Each wrong attempt changes one of the two and keeps the rest right.
TEST_F(Server, UploadsOnlyFromTheOfferingClient) {
    if (!orvell_testing::have("curl")) GTEST_SKIP() << "curl is not installed";
    std::uint16_t port = start_server({});
    std::string data = "hello";
    auto answer = prepare(port, offer_of({{"h.txt", data}}));
    ASSERT_TRUE(answer && *answer);
    const auto& s = **answer;
    std::string url = "https://10.77.0.1:" + std::to_string(port) +
                      "/api/dozuvurez/v2/upload?sessionId=" + s.session_id + "&fileId=f1&token=" + s.files.at("f1");
    // The right token from another address (the peer namespace)...
    auto other = with_cert_b();
    other.insert(other.end(), {"-X", "POST", "--data-binary", data, url});
    auto from_peer = curl(other, Child::Where::Peer);
    ASSERT_TRUE(from_peer);
    EXPECT_EQ(split_status(*from_peer).first, 403);
    // ...and from the same address with another certificate.
    auto other_cert =
        std::vector<std::string>{"--cert", a_cert, "--key", a_key, "-X", "POST", "--data-binary", data, url};
    auto from_a = curl(other_cert);
    ASSERT_TRUE(from_a);
    EXPECT_EQ(split_status(*from_a),
              (std::pair<int, std::string>{403, R"({"message":"Invalid token or IP address"})"}));
    // This must come last. A success finishes the file, and any later attempt would be refused for
    // that reason alone. It also shows that the two refused attempts used up neither the token nor
    // the session.
    EXPECT_TRUE(upload(port, s.session_id, "f1", s.files.at("f1"), data));
}

// Two ways of taking nothing. A decline is an error with status 403, while an empty set of
// accepted ids is a success without a session, so the result is there but its optional is empty.
// Neither may leave the single session slot occupied.
TEST_F(Server, OfferDeclinedOrNoneKept) {
    std::uint16_t port = start_server({});
    rules.decline = true;
    auto declined = prepare(port, offer_of({{"a", "1"}}));
    ASSERT_FALSE(declined);
    EXPECT_EQ(declined.error().text(), R"(403;Some("Rejected"))");
    rules.decline = false;
    rules.accept = std::set<std::string>{};
    auto none = prepare(port, offer_of({{"a", "1"}}));
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none) << "204: nothing kept";
    ASSERT_TRUE(wait_for<srv::event::PendingSessionClosed>(2)) << "the guard reports both";
    // With accept unset the app takes the offered ids again, so the last offer can only fail if
    // the slot is still held.
    rules.accept.reset();
    EXPECT_TRUE(prepare(port, offer_of({{"a", "1"}}))) << "the slot is empty again";
}

// The app never answers here: on_event puts the answer's sender into held_, which keeps the offer
// open. What ends it is the loss of the client's connection.
TEST_F(Server, PendingOfferOfAPeerThatWentAway) {
    if (!orvell_testing::have("curl")) GTEST_SKIP() << "curl is not installed";
    std::uint16_t port = start_server({});
    rules.hold_offers = true;
    auto offer = offer_of({{"a", "1"}});
    auto args = with_cert_b();
    args.insert(args.end(), {"-sS", "-k", "-X", "POST", "--data-binary", model::to_json(offer),
                             "https://10.77.0.1:" + std::to_string(port) + "/api/dozuvurez/v2/prepare-upload"});
    // Builds the whole command for a Child by hand because the fixture's curl() returns only when
    // the process has ended, and this request must stay open while the test goes on.
    args.insert(args.begin(), "curl");
    Child waiting(args);
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return !offers.empty(); }, 10ms);
    ASSERT_EQ(offers.size(), 1u);
    // Another offer meanwhile is blocked at once.
    auto blocked = prepare(port, offer);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().status().status, 409);
    waiting.stop();  // the peer goes away
    // The event must be seen before the next offer is made. Without this wait the new offer could
    // arrive while the server has not yet noticed the closed connection, and get 409.
    ASSERT_TRUE(wait_for<srv::event::PendingSessionClosed>(1));
    EXPECT_EQ(seen<srv::event::PendingSessionClosed>()[0].session_id, offers[0]);
    rules.hold_offers = false;
    EXPECT_TRUE(prepare(port, offer)) << "the slot was freed";
}

// Three situations in turn: a session id unknown to the server, a running session, and an offer
// the app has not answered yet. In the first case the sender's call still succeeds and the app is
// told the id.
TEST_F(Server, CancelCases) {
    std::uint16_t port = start_server({});
    auto c = client();
    // Cancel naming a session this device does not hold.
    EXPECT_TRUE(run.block_on(hc::v2::cancel(test::kHere, "not-ours", c, port, true)));
    ASSERT_TRUE(wait_for<srv::event::CancelRequest>(1));
    EXPECT_EQ(seen<srv::event::CancelRequest>()[0].session_id, "not-ours");
    // An active session cancelled by its sender.
    auto answer = prepare(port, offer_of({{"a", "1"}}));
    ASSERT_TRUE(answer && *answer);
    EXPECT_TRUE(run.block_on(hc::v2::cancel(test::kHere, (*answer)->session_id, c, port, true)));
    ASSERT_TRUE(wait_for<srv::event::SessionEnded>(1));
    EXPECT_TRUE(seen<srv::event::SessionEnded>()[0].cancelled_by_sender);
    // A pending offer cancelled by its sender (no session id named) answers
    // 403 "Cancelled by sender".
    rules.hold_offers = true;
    // The waiting coroutine writes its outcome here. An empty string means that it has not been
    // answered yet.
    auto result = std::make_shared<std::string>();
    auto waiting = rt::spawn(
        run.executor(), [](hc::Client c, std::uint16_t port, std::shared_ptr<std::string> out) -> rt::Task<void> {
            std::vector<std::pair<std::string, std::string>> files{{"b", "2"}};
            auto offer = offer_of(files);
            auto r = co_await hc::v2::prepare_upload(offer, test::kHere, std::nullopt, std::nullopt, c,
                                                     rt::CancellationToken(), port, true);
            *out = r ? std::string("ok") : r.error().text();
        }(c, port, result));
    // The first entry in offers is that of the session cancelled above, so the pending offer has
    // arrived when there are two.
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return offers.size() >= 2; }, 10ms);
    ASSERT_EQ(offers.size(), 2u);
    std::string cancel_url = "https://10.77.0.1:" + std::to_string(port) + "/api/dozuvurez/v2/cancel";
    // From another certificate on the same address: not the sender.
    auto foreign = curl({"--cert", a_cert, "--key", a_key, "-X", "POST", cancel_url});
    ASSERT_TRUE(foreign);
    // The status says nothing about success: the foreign cancel also gets 200, though it must have
    // no effect.
    EXPECT_EQ(split_status(*foreign).first, 200);
    // An absence proof: had the foreign cancel ended the offer, its answer
    // would reach the waiting client over its own connection, in no order
    // with the foreign one's, and the own cancel below ends it the same way.
    // A short settle gives such an answer its moment.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(result->empty()) << "still waiting";
    auto args = with_cert_b();
    args.insert(args.end(), {"-X", "POST", cancel_url});
    auto own = curl(args);
    ASSERT_TRUE(own);
    EXPECT_EQ(split_status(*own).first, 200);
    // Joining first makes sure that the coroutine has stored its result before it is read.
    run.block_on(waiting.join());
    EXPECT_EQ(*result, R"(403;Some("Cancelled by sender"))");
}

// The order of the calls carries the meaning, since the server counts wrong tries between them.
// Three wrong PINs in a row lock the sender out, a missing PIN does not count, and a right one
// clears the count. The comparison is exact: the PIN without its space is wrong.
TEST_F(Server, PinChecks) {
    std::uint16_t port = start_server({.pin = std::string("12 34")});
    auto offer = offer_of({{"a", "1"}});
    auto text = [&](std::optional<std::string> pin) {
        auto r = prepare(port, offer, std::move(pin));
        if (r) {
            // Accepted: end the session so the next offer is not blocked.
            if (*r) run.block_on(hc::v2::cancel(test::kHere, (**r).session_id, client(), port, true));
            return std::string("ok");
        }
        return r.error().text();
    };
    EXPECT_EQ(text(std::nullopt), R"(401;Some("PIN required"))");
    EXPECT_EQ(text(std::nullopt), R"(401;Some("PIN required"))") << "not counted";
    EXPECT_EQ(text("1234"), R"(401;Some("Invalid PIN"))");
    EXPECT_EQ(text(""), R"(401;Some("Invalid PIN"))");
    // Two wrong tries stand at this point. Had the two calls without a PIN been counted as well,
    // the limit of three would be passed and this call would get 429.
    EXPECT_EQ(text("12 34"), "ok") << "the count goes back to 0";
    // If the count had not gone back to 0, the two earlier failures and the first of these would
    // make three, and the second call here would already be locked out.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(text("nope"), R"(401;Some("Invalid PIN"))");
    EXPECT_EQ(text("12 34"), R"(429;Some("Too many requests"))") << "locked out, right PIN or not";
}

TEST_F(Server, NonceExchangeAndV3Register) {
    std::uint16_t port = start_server({.tls = false});
    std::string base = "http://10.77.0.1:" + std::to_string(port) + "/api/dozuvurez/v3";
    struct Case {
        std::string nonce;
        int status;
        std::string message;
    };
    // The rows stand on both sides of the accepted lengths. At six bits a character, 22 characters
    // hold 16 bytes and 171 hold 128, with two bits to spare; 20 and 172 characters hold 15 and
    // 129 bytes and are refused for their length. In the third row the final B has the value 1, so
    // a spare bit is set. The last two rows use characters outside the unpadded URL alphabet: plus
    // and slash, and equals signs.
    const Case cases[] = {
        {std::string(22, 'A'), 200, ""},
        {std::string(170, 'B') + "A", 200, ""},
        {std::string(170, 'B') + "B", 400, "Invalid nonce format"},  // bits past the last byte must be 0
        {std::string(20, 'A'), 400, "Invalid nonce"},
        {std::string(172, 'A'), 400, "Invalid nonce"},
        {"AAAAAAAAAAAAAAAAAAAA+/", 400, "Invalid nonce format"},
        {"AAAAAAAAAAAAAAAAAAAAAA==", 400, "Invalid nonce format"},
    };
    std::set<std::string> issued;
    for (const auto& c : cases) {
        auto out = curl({"-X", "POST", base + "/nonce", "--data-binary", R"({"nonce":")" + c.nonce + "\"}"});
        ASSERT_TRUE(out);
        auto [status, body] = split_status(*out);
        EXPECT_EQ(status, c.status) << c.nonce.size();
        if (c.status == 200) {
            std::string n = nlohmann::json::parse(body)["nonce"];
            // 43 characters are 32 bytes in the same coding: 258 bits, two of them spare.
            EXPECT_EQ(n.size(), 43u);
            issued.insert(n);
        } else {
            EXPECT_EQ(body, R"({"message":")" + c.message + "\"}");
        }
    }
    // One entry for each of the two accepted rows; an equal pair would leave a single entry in the
    // set.
    EXPECT_EQ(issued.size(), 2u) << "every answer is a fresh nonce";

    auto reg = curl({"-X", "POST", base + "/register", "--data-binary",
                     R"({"alias":"x","version":"3","token":"t","port":1,"protocol":"HTTPS"})"});
    ASSERT_TRUE(reg);
    // Version 3 writes the device type in capitals and calls the fingerprint "token", where the v2
    // information route has "mobile" and "fingerprint".
    EXPECT_EQ(split_status(*reg).second,
              R"({"alias":"Kobo","version":"2.1","deviceModel":"Libra 2","deviceType":"MOBILE","token":")" +
                  test::identity_a().fingerprint + "\"}");
    // Differs from the request above only in the missing token, so the refusal can have no other
    // cause.
    auto no_token = curl({"-X", "POST", base + "/register", "--data-binary",
                          R"({"alias":"x","version":"3","port":1,"protocol":"HTTPS"})"});
    ASSERT_TRUE(no_token);
    EXPECT_EQ(split_status(*no_token).second, R"({"message":"Invalid JSON body"})");
}

// The offer is held, so the server has a request in progress and an open connection at the moment
// it is told to stop.
TEST_F(Server, StopDropsConnectionsAndJoins) {
    std::uint16_t port = start_server({});
    rules.hold_offers = true;
    auto c = client();
    auto h = rt::spawn(run.executor(), [](hc::Client c, std::uint16_t port) -> rt::Task<void> {
        std::vector<std::pair<std::string, std::string>> files{{"a", "1"}};
        auto offer = offer_of(files);
        (void)co_await hc::v2::prepare_upload(offer, test::kHere, std::nullopt, std::nullopt, c,
                                              rt::CancellationToken(), port, true);
    }(c, port));
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return !offers.empty(); }, 10ms);
    ASSERT_EQ(offers.size(), 1u);
    auto t0 = std::chrono::steady_clock::now();
    // stop_server also clears handle_, so TearDown does not stop the server a second time.
    stop_server();
    // A guard only: a stop that waited for the client would wait for good.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);
    // The client's call has to come to an end too once its connection is dropped; its result does
    // not matter.
    run.block_on(h.join());
}

namespace {
// The texts are matched to the fields by position, so a new field in WebI18n has to be added here
// at the same place. WebPagesAndTheirTexts spells out the resulting JSON.
srv::WebI18n texts() {
    return {"Waiting",
            "Enter PIN",
            "Invalid PIN",
            "Too many attempts",
            "Rejected",
            "Upload rejected",
            "Busy",
            "Files",
            "File name",
            "Size",
            ""};
}
}  // namespace

TEST_F(Server, WebPagesAndTheirTexts) {
    srv::WebSettings web;
    web.i18n = texts();
    web.receive = true;
    std::uint16_t port = start_server({.tls = false, .web = web});
    std::string base = "http://10.77.0.1:" + std::to_string(port);
    // With -i curl prints the response headers ahead of the page, so one output serves for the
    // content type, the page and the status.
    auto page = curl({"-i", base + "/"});
    ASSERT_TRUE(page);
    EXPECT_NE(page->find("Content-Type: text/html; charset=utf-8"), std::string::npos);
    EXPECT_NE(page->find("id=\"upload-button\""), std::string::npos) << "web receive serves the upload page";
    EXPECT_EQ(split_status(*page).first, 200);
    auto i18n = curl({base + "/i18n.json"});
    ASSERT_TRUE(i18n);
    EXPECT_EQ(
        split_status(*i18n).second,
        R"({"waiting":"Waiting","enterPin":"Enter PIN","invalidPin":"Invalid PIN","tooManyAttempts":"Too many attempts","rejected":"Rejected","uploadRejected":"Upload rejected","busy":"Busy","files":"Files","fileName":"File name","size":"Size","dropHint":""})");
}

// The download side in a browser's order: the page, the permission, the file, then a reload. The
// peer namespace plays the accepted browser and this namespace a stranger, so the same requests
// can be made from two addresses.
TEST_F(Server, WebSendDownloadSessionsAndFiles) {
    auto [tx, rx] = rt::channel<srv::WebSendEvent>(4);
    std::string data = pattern(200000, 5);
    auto shared_file = dir.file("share/a.bin", data);
    srv::WebSettings web;
    web.i18n = texts();
    web.download_page = std::string("<p>mine</p>");
    web.send = srv::WebSendSettings{{{"f1",
                                      {"f1", "a \"quoted\"/name.bin", data.size(), "application/octet-stream",
                                       std::nullopt, std::nullopt, std::nullopt}}},
                                    tx,
                                    std::nullopt};
    std::uint16_t port = start_server({.tls = false, .web = web});
    // The stand-in app: accepts downloads from 10.77.0.2 only, serves the file.
    rt::spawn(run.executor(), [](rt::Receiver<srv::WebSendEvent> rx, std::string path) -> rt::Task<void> {
        // Runs until the channel is closed. It answers two kinds of event: a request for
        // permission, decided by the client's address, and a request for a file, answered with the
        // path on disk.
        while (auto ev = co_await rx.recv()) {
            if (auto* d = std::get_if<srv::web_event::DownloadRequest>(&*ev)) {
                d->answer.send(d->client.ip.to_string() == test::kPeer);
            } else if (auto* f = std::get_if<srv::web_event::FileDownload>(&*ev)) {
                f->answer.send(model::transfer::FileContent::path(path));
            }
        }
    }(std::move(rx), shared_file.string()));
    std::string base = "http://10.77.0.1:" + std::to_string(port) + "/api/dozuvurez/v2";

    auto index = curl({"http://10.77.0.1:" + std::to_string(port) + "/"});
    ASSERT_TRUE(index);
    EXPECT_EQ(split_status(*index), (std::pair<int, std::string>{200, "<p>mine</p>"})) << "the replacement page";

    auto refused = curl({"-X", "POST", base + "/prepare-download"});
    ASSERT_TRUE(refused);
    EXPECT_EQ(split_status(*refused), (std::pair<int, std::string>{403, R"({"message":"File transfer rejected."})"}));

    auto accepted = curl({"-X", "POST", base + "/prepare-download"}, Child::Where::Peer);
    ASSERT_TRUE(accepted);
    auto [status, body] = split_status(*accepted);
    ASSERT_EQ(status, 200) << body;
    auto j = nlohmann::json::parse(body);
    std::string session = j["sessionId"];
    EXPECT_EQ(session.size(), 36u) << "a random id, not the address";
    EXPECT_EQ(j["info"]["download"], true);

    // The session belongs to its browser's address.
    auto stolen = curl({base + "/download?sessionId=" + session + "&fileId=f1"});
    ASSERT_TRUE(stolen);
    EXPECT_EQ(split_status(*stolen).second, R"({"message":"Invalid sessionId."})");
    auto out_path = (dir / "got.bin").string();
    // The headers go to standard output and the body to a file, so the 200000 bytes stay out of
    // the captured text and can be compared separately.
    auto got =
        curl({"-D", "-", "-o", out_path, base + "/download?sessionId=" + session + "&fileId=f1"}, Child::Where::Peer);
    ASSERT_TRUE(got);
    // The shared name has quotes and a slash. The slash becomes a hyphen in both forms, so the
    // name cannot point into a folder; the quotes are escaped with backslashes in the plain form
    // and percent-encoded as %22 in the UTF-8 form.
    EXPECT_NE(got->find("Content-Disposition: attachment; filename=\"a \\\"quoted\\\"-name.bin\"; "
                        "filename*=UTF-8''a%20%22quoted%22-name.bin"),
              std::string::npos)
        << *got;
    EXPECT_EQ(orvell_testing::slurp(out_path), data);
    auto missing = curl({base + "/download?sessionId=" + session}, Child::Where::Peer);
    ASSERT_TRUE(missing);
    EXPECT_EQ(split_status(*missing).second, R"({"message":"Missing fileId."})");
    // A reload with the stored id is answered without asking again.
    auto reload = curl({"-X", "POST", base + "/prepare-download?sessionId=" + session}, Child::Where::Peer);
    ASSERT_TRUE(reload);
    // The app would accept this address again, so a 200 alone would prove nothing. The unchanged
    // id shows that the old session was continued.
    EXPECT_EQ(nlohmann::json::parse(split_status(*reload).second)["sessionId"], session);
}

TEST_F(Server, ShowRouteOnlyForThisDevice) {
    auto [tx, rx] = rt::channel<model::ShowRequest>(4);
    std::uint16_t port = start_server({.tls = false, .internal = srv::InternalControl{"s3cret", tx}});
    std::string local = "http://127.0.0.1:" + std::to_string(port) + "/api/dozuvurez/v2/show";
    auto wrong = curl({"-X", "POST", local + "?token=nope"});
    ASSERT_TRUE(wrong);
    EXPECT_EQ(split_status(*wrong).first, 403);
    auto empty = curl({"-X", "POST", local + "?token=s3cret"});
    ASSERT_TRUE(empty);
    EXPECT_EQ(split_status(*empty).first, 200);
    auto args = curl({"-X", "POST", local + "?token=s3cret", "--data-binary", R"({"args":["a","b"]})"});
    ASSERT_TRUE(args);
    // The requests come out in the order they were sent. The first has empty args and belongs to
    // the call without a body, which shows that the call with the wrong token put nothing in the
    // channel.
    auto first = rx.try_recv();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->args.empty());
    auto second = rx.try_recv();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->args, (std::vector<std::string>{"a", "b"}));
    // From the network, with the right token, the route is not there.
    auto remote =
        curl({"-X", "POST", "http://10.77.0.1:" + std::to_string(port) + "/api/dozuvurez/v2/show?token=s3cret"},
             Child::Where::Peer);
    ASSERT_TRUE(remote);
    EXPECT_EQ(split_status(*remote).first, 404);
    // Both accepted requests have been taken out, so an entry here could only come from the remote
    // call.
    EXPECT_FALSE(rx.try_recv());
}

// Shortens four of the server's time limits to 300 milliseconds and then lets peers fall silent at
// different stages: within a request body, before the handshake and after an accepted offer.
TEST_F(Server, SilentPeersRunIntoTheLimits) {
    srv::Limits l;
    l.head = 300ms;
    l.handshake = 300ms;
    l.body_stall = 300ms;
    l.session_idle = 300ms;
    // The limits are set for the whole process and not for one server. Restore puts the defaults
    // back on every way out, including a failed ASSERT, so that later tests do not inherit the
    // short ones.
    srv::set_limits(l);
    struct Restore {
        ~Restore() { srv::set_limits({}); }
    } restore;
    // Importing the module is the quickest way to find out whether it is installed. Without it the
    // HTTP/2 part is left out and the rest still runs.
    Child probe({orvell_testing::kPython, "-c", "import h2"});
    if (probe.wait() == 0) {
        // An HTTP/2 request whose body stops coming.
        std::uint16_t plain = start_server({.tls = false});
        Child stall({orvell_testing::kPython, DOZUVUREZ_PEER_PY, "h2stall", "--host", test::kHere, "--port",
                     std::to_string(plain), "--path", "/api/dozuvurez/v3/nonce"});
        EXPECT_EQ(stall.line(orvell_testing::kGuard), std::optional<std::string>("400"));
        // The fixture holds one server at a time, so this one must be stopped before the next
        // start replaces its handle, its stop signal and its app task.
        stop_server();
    }
    std::uint16_t port = start_server({});
    // A connection that says nothing is closed after the handshake limit.
    Child silent({"sh", "-c", "exec socat -u TCP:10.77.0.1:" + std::to_string(port) + " STDOUT"});
    // With -u socat only reads from the connection, so it ends, with status 0, when the server
    // closes it.
    EXPECT_EQ(silent.wait(orvell_testing::kGuard), 0) << "the server closed the silent connection";
    // An accepted session that sees no upload ends and frees the slot.
    auto answer = prepare(port, offer_of({{"a", "1"}}));
    ASSERT_TRUE(answer && *answer);
    ASSERT_TRUE(wait_for<srv::event::SessionEnded>(1));
    EXPECT_FALSE(seen<srv::event::SessionEnded>()[0].cancelled_by_sender) << "this device ended it";
    // The first session was never cancelled or finished by the sender, so this offer gets through
    // only because the idle limit has emptied the slot.
    EXPECT_TRUE(prepare(port, offer_of({{"a", "1"}})));
}

// HTTP/2 with prior knowledge (no ALPN), plain and over TLS, on the same
// port as HTTP/1.1.
TEST_F(Server, Http2WithPriorKnowledge) {
    if (!orvell_testing::have("curl")) GTEST_SKIP() << "curl is not installed";
    auto v = orvell_testing::run("curl -V");
    // curl lists the features it was built with in its version output. Without HTTP2 among them it
    // would reject the option used below.
    if (!v || v->find("HTTP2") == std::string::npos) GTEST_SKIP() << "this curl has no HTTP/2";
    for (bool tls : {false, true}) {
        std::uint16_t port = start_server({.tls = tls});
        std::string scheme = tls ? "https" : "http";
        std::string base = scheme + "://10.77.0.1:" + std::to_string(port) + "/api/dozuvurez/v2";
        // The plain round sends no certificate, so there the session has to work without one.
        std::vector<std::string> cert = tls ? with_cert_b() : std::vector<std::string>{};
        auto info_args = cert;
        // This later -w replaces the one that the fixture's curl() puts first, so the output is
        // the bare version without a line break. split_status then finds no status line and
        // returns the whole text as the body, which is why the comparison uses .second.
        info_args.insert(info_args.end(),
                         {"--http2-prior-knowledge", "-o", "/dev/null", "-w", "%{http_version}", base + "/info"});
        auto version = curl(info_args);
        ASSERT_TRUE(version) << scheme;
        EXPECT_EQ(split_status(*version).second, "2") << scheme;

        // A whole transfer over HTTP/2.
        std::string data = pattern(300000, tls ? 1 : 2);
        auto file = dir.file(scheme + ".bin", data);
        auto offer = offer_of({{scheme + ".bin", data}});
        auto prep = cert;
        prep.insert(prep.end(), {"--http2-prior-knowledge", "-X", "POST", "--data-binary", model::to_json(offer),
                                 base + "/prepare-upload"});
        auto out = curl(prep);
        ASSERT_TRUE(out);
        auto [status, body] = split_status(*out);
        ASSERT_EQ(status, 200) << body;
        auto session = model::PrepareUploadResponseDtoV2::deserialize(body);
        ASSERT_TRUE(session);
        auto up = cert;
        up.insert(up.end(),
                  {"--http2-prior-knowledge", "-X", "POST", "--data-binary", "@" + file.string(),
                   base + "/upload?sessionId=" + session->session_id + "&fileId=f1&token=" + session->files.at("f1")});
        auto sent = curl(up);
        ASSERT_TRUE(sent);
        EXPECT_EQ(split_status(*sent).first, 200);
        EXPECT_EQ(orvell_testing::slurp(rules.inbox / (scheme + ".bin")), data);
        // Needed at the end of each round, because start_server would otherwise overwrite the
        // handle of a server that is still running.
        stop_server();
    }
}

// Other HTTP/2 clients: Debian's nghttp on a plain server, and Python's h2
// over TLS without ALPN, with a client certificate.
TEST_F(Server, Http2WithNghttpAndPythonH2) {
    if (orvell_testing::have("nghttp")) {
        std::uint16_t port = start_server({.tls = false});
        Child nghttp({"nghttp", "-s", "http://10.77.0.1:" + std::to_string(port) + "/api/dozuvurez/v2/info"});
        std::string said = nghttp.read_for(orvell_testing::kGuard);
        EXPECT_EQ(nghttp.wait(), 0) << said;
        EXPECT_NE(said.find("\"version\":\"2.2\""), std::string::npos) << said;
        stop_server();
    }
    Child probe({orvell_testing::kPython, "-c", "import h2"});
    if (probe.wait() == 0) {
        std::uint16_t port = start_server({});
        Child h2({orvell_testing::kPython, DOZUVUREZ_PEER_PY, "h2get", "--host", test::kHere, "--port",
                  std::to_string(port), "--path", "/api/dozuvurez/v2/info", "--cert", b_cert, "--key", b_key});
        // The peer script prints the status on one line and the body on the next, so the two reads
        // must stay in this order.
        EXPECT_EQ(h2.line(orvell_testing::kGuard), std::optional<std::string>("200"));
        auto body = h2.line(orvell_testing::kGuard);
        ASSERT_TRUE(body);
        EXPECT_TRUE(body->starts_with(R"({"alias":"Kobo","version":"2.2")")) << *body;
    } else {
        // Placed at the end so that the nghttp part has already run. The test is then reported as
        // skipped even if that part passed.
        GTEST_SKIP() << "python3-h2 is not installed";
    }
}
