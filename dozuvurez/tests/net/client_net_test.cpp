// The client against the Python peer (and OpenSSL's s_server) in the peer
// namespace: the four requests and their answers, the pin, plain http,
// cancellation and the time-out.
#include "dozuvurez/http/client/v2.h"

#include "dozuvurez/crypto/crypto.h"
#include "dozuvurez/util/log.h"
#include "net_fixture.h"
#include "orvell_testing/process.h"
#include "orvell_testing/must.h"

using namespace std::chrono_literals;
using namespace dozuvurez;
using namespace dozuvurez::http::client;
using dozuvurez::test::Child;

namespace {

// Only a guard: without the cancel or the request's own limit these calls
// would wait for good, and a loaded machine may take seconds over a quiet one.
constexpr auto kGuard = std::chrono::seconds(30);

// The same offer on each call: PrepareUploadAnswers compares the body the peer logged with
// to_json(offer()), so nothing in it may vary between calls, such as a time or a random value. Its
// fingerprint is that of identity_a, the identity client_for presents in the handshake.
model::PrepareUploadRequestDtoV2 offer() {
    model::PrepareUploadRequestDtoV2 o;
    o.info = {"Kobo",
              "2.1",
              std::nullopt,
              model::DeviceType::Mobile,
              test::identity_a().fingerprint,
              53317,
              model::Protocol::Https,
              false};
    // The map key and the id inside the entry are the same, f1, and the scripted answers hand out
    // their tokens under that key.
    o.files["f1"] = {"f1", "book.epub", 3, "application/epub+zip", std::nullopt, std::nullopt, std::nullopt};
    return o;
}

// Each client here is identity_a, and the peer by default shows identity_b, so a pin of identity_b
// passes and a pin of identity_a fails. This pin is the certificate fingerprint expected of the
// server, not the PIN that goes into a request's query.
Client client_for(std::optional<std::string> pin,
                  std::optional<std::chrono::steady_clock::duration> timeout = std::nullopt) {
    return orvell_testing::must(
        new_client(test::identity_a().private_key_pem, test::identity_a().certificate_pem, std::move(pin), timeout),
        "the client is made");
}

// Byte i is (i * 31 + 7) mod 256: 7, 38, 69 and so on, 255 at i = 8, then 30 at i = 9. As 31 is
// odd, all 256 values come up before the sequence repeats, zero bytes and line ends among them, so
// a transfer that treated the body as text would change the hash.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + 7) & 0xff);
    return s;
}

// Brought to lower case to compare with the digest in the peer's log. The cast to unsigned char is
// needed because std::tolower is undefined for negative values other than EOF.
std::string sha256_lower(std::string_view data) {
    std::string h = crypto::sha256_hex(data);
    for (auto& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return h;
}

// The tests share one pattern: write a script of answers per path, start the peer with serve(),
// which gives its port or 0 on failure, make calls through run, then read with requests() what the
// peer received. The log shows what really went out, and so also that a refused call sent nothing.
class ClientNet : public test::NetTest {
protected:
    using PrepareResult = ClientResult<std::optional<model::PrepareUploadResponseDtoV2>>;

    // Blocks the test's thread until the call has ended. The result has two levels: the outer one
    // is false on an error, the inner one is empty when the peer answered 204. A test that wants
    // the session must check both before it reads it.
    PrepareResult prepare(Client c, std::uint16_t port, std::optional<std::string> pin = std::nullopt,
                          bool https = true, std::optional<std::string> key = std::nullopt,
                          rt::CancellationToken token = {}) {
        // pin is the PIN sent in the query and key the public key expected of the server. Both are
        // optional strings side by side, so swapping them would still compile.
        return run.block_on(v2::prepare_upload(offer(), test::kPeer, std::move(pin), std::move(key), std::move(c),
                                               std::move(token), port, https));
    }

    // A member of the derived class, so it is destroyed before the base part of the fixture.
    test::Runtime run;
};

}  // namespace

// The peer hands out the scripted answers in order, one for each request, so the calls below must
// keep the order of the list: 204, the four errors, the redirect, then the success. An extra
// request in between would shift every later expectation.
TEST_F(ClientNet, PrepareUploadAnswers) {
    std::string log_path = (dir / "requests.log").string();
    nlohmann::json answers = nlohmann::json::array({
        {{"status", 204}},
        {{"status", 401}, {"content_type", "application/json"}, {"body", R"({"message":"Invalid PIN"})"}},
        {{"status", 409}},
        {{"status", 500}, {"content_type", "text/plain"}, {"body", "the disk is full"}},
        {{"status", 200}, {"content_type", "application/json"}, {"body", R"({"session":"x"})"}},
        {{"status", 302},
         {"content_type", "application/json"},
         {"headers", {{"Location", "https://10.77.0.2:1/elsewhere"}}},
         {"body", R"({"sessionId":"s302","files":{"f1":"t"}})"}},
        {{"status", 200},
         {"content_type", "application/json"},
         {"body", R"({"sessionId":"s1","files":{"f1":"tok1"}})"}},
    });
    std::string script =
        dir.file("script.json", nlohmann::json{{"/api/dozuvurez/v2/prepare-upload", answers}}.dump()).string();
    std::unique_ptr<Child> server;
    std::uint16_t port = serve(server, log_path, script);
    ASSERT_NE(port, 0);
    Client c = client_for(test::identity_b().fingerprint);

    // Sent unescaped, this PIN would read as two parameters, pin=a and b=c.
    auto none = prepare(c, port, std::string("a&b=c"));
    ASSERT_TRUE(none) << none.error().chain();
    EXPECT_FALSE(*none) << "204: the peer needs no file";
    auto reqs = requests(log_path);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0]["query"]["pin"], "a&b=c") << "one value, whatever it holds";
    EXPECT_EQ(reqs[0]["raw_query"], "pin=a%26b%3Dc");
    EXPECT_EQ(reqs[0]["content_type"], "application/json");
    EXPECT_EQ(reqs[0]["client_fingerprint"], test::identity_a().fingerprint);
    EXPECT_EQ(reqs[0]["alpn"], "http/1.1");
    EXPECT_EQ(reqs[0]["body"], model::to_json(offer()));

    struct Want {
        ClientError::Kind kind;
        std::string text;
    };
    // The rows follow answers two to five of the script. The text is the status, then the peer's
    // message: taken out of the JSON for 401, the plain body for 500, None for 409, which has no
    // body. The last row had status 200 but no sessionId, so it fails in decoding and its kind is
    // Http, not StatusCode.
    const Want wants[] = {
        {ClientError::Kind::StatusCode, R"(401;Some("Invalid PIN"))"},
        {ClientError::Kind::StatusCode, "409;None"},
        {ClientError::Kind::StatusCode, R"(500;Some("the disk is full"))"},
        {ClientError::Kind::Http, "error decoding response body"},
    };
    // Each pass uses up one scripted answer, so a row added to the table needs an answer at the
    // same place in the script.
    for (const auto& w : wants) {
        auto r = prepare(c, port);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), w.kind) << w.text;
        EXPECT_EQ(r.error().text(), w.text);
    }
    // The Location header names port 1 of the peer, so the session s302 can only have come from
    // the body of the 302 answer itself.
    auto redirected = prepare(c, port);
    ASSERT_TRUE(redirected) << redirected.error().chain();
    ASSERT_TRUE(*redirected);
    EXPECT_EQ((*redirected)->session_id, "s302") << "a redirect is not followed; its body is the answer";
    // Both levels are checked at once: the call succeeded and the answer holds a session.
    auto ok = prepare(c, port);
    ASSERT_TRUE(ok && *ok);
    EXPECT_EQ((*ok)->files.at("f1"), "tok1");
    // One for the 204, four for the table, one for the redirect and one for the success.
    EXPECT_EQ(requests(log_path).size(), 7u);

    // A PIN with a line break in it is turned down on the client's side: the kind is Other, and
    // the peer's log stays at seven entries.
    auto refused = prepare(c, port, std::string("12\r\nX-Evil: 1"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ClientError::Kind::Other);
    EXPECT_EQ(requests(log_path).size(), 7u) << "nothing was sent";
}

TEST_F(ClientNet, UploadAndCancel) {
    std::string log_path = (dir / "requests.log").string();
    // The three upload answers go to the two file uploads and then the short text body. The cancel
    // answers are both errors on purpose.
    std::string script = dir.file("script.json", R"({
        "/api/dozuvurez/v2/upload": [{"status": 200}, {"status": 200}, {"status": 204}],
        "/api/dozuvurez/v2/cancel": [{"status": 404}, {"status": 500, "body": "no"}]})")
                             .string();
    std::unique_ptr<Child> server;
    std::uint16_t port = serve(server, log_path, script);
    ASSERT_NE(port, 0);
    Client c = client_for(test::identity_b().fingerprint);
    // 3145745 bytes: the 17 odd ones make the last piece a short one for any read size that is a
    // larger power of two.
    std::string data = pattern(3 * 1024 * 1024 + 17);
    auto file = dir.file("book.epub", data);

    auto up = [&](bool with_length) {
        // The coroutine takes its values as parameters because those are copied into its frame,
        // whereas captures stay in the lambda object, which the frame does not keep alive.
        return run.block_on([](std::string path, std::uint64_t size, bool with_length, Client c,
                               std::uint16_t port) -> rt::Task<ClientResult<void>> {
            // The file stream is opened on the executor that runs this coroutine, so it can only
            // be had from inside it.
            auto ex = co_await boost::asio::this_coro::executor;
            auto stream = model::transfer::open_file_stream(ex, model::transfer::FileContent::path(path));
            // The length given to the body decides the framing: with a size the request announces
            // it, with nullopt it goes out in chunks. The stream is opened anew for each upload,
            // since a body is read once.
            auto body = Body::stream(std::make_unique<ContentBody>(std::move(stream)),
                                     with_length ? std::optional<std::uint64_t>(size) : std::nullopt);
            co_return co_await v2::upload(std::nullopt, c, test::kPeer, "sess 1", "f1", "tok/1",
                                          rt::CancellationToken(), std::move(body), port, true);
        }(file.string(), data.size(), with_length, c, port));
    };
    auto first = up(true);
    ASSERT_TRUE(first) << first.error().chain();
    auto second = up(false);
    ASSERT_TRUE(second) << second.error().chain();
    auto reqs = requests(log_path);
    ASSERT_EQ(reqs.size(), 2u);
    // Both uploads must arrive alike, whatever their framing. The session id holds a space, so
    // these checks also show that the query values are escaped and come back whole.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(reqs[i]["path"], "/api/dozuvurez/v2/upload");
        EXPECT_EQ(reqs[i]["query"]["sessionId"], "sess 1");
        EXPECT_EQ(reqs[i]["query"]["fileId"], "f1");
        EXPECT_EQ(reqs[i]["query"]["token"], "tok/1");
        EXPECT_EQ(reqs[i]["length"], data.size());
        EXPECT_EQ(reqs[i]["sha256"], sha256_lower(data));
    }
    EXPECT_FALSE(reqs[0]["chunked"]) << "a given length goes out as Content-Length";
    EXPECT_TRUE(reqs[1]["chunked"]) << "an unknown length goes out chunked";

    // Takes the third upload answer, 204. prepare_upload counts that status as an answer without a
    // session; for an upload it is an error.
    auto no_content = run.block_on(v2::upload(std::nullopt, c, test::kPeer, "s", "f1", "t", rt::CancellationToken(),
                                              Body::text("abc"), port, true));
    ASSERT_FALSE(no_content);
    EXPECT_EQ(no_content.error().text(), "204;None") << "only 200 is success";

    // The scripted answers are 404 and then 500, yet both calls count as done: an error status
    // from the peer does not make a cancel fail.
    EXPECT_TRUE(run.block_on(v2::cancel(test::kPeer, "s", c, port, true)));
    EXPECT_TRUE(run.block_on(v2::cancel(test::kPeer, "s", c, port, true)));
    EXPECT_EQ(requests(log_path).back()["query"]["sessionId"], "s");
}

// One scripted 204 serves all the requests of this test that get through. Two separate checks are
// covered: the certificate fingerprint held by the client, and the public key given with a single
// call.
TEST_F(ClientNet, PinnedFingerprintsAndKeys) {
    std::string log_path = (dir / "requests.log").string();
    std::string script = dir.file("script.json", R"({"/api/dozuvurez/v2/prepare-upload": [{"status": 204}]})").string();
    std::unique_ptr<Child> server;
    std::uint16_t port = serve(server, log_path, script);
    ASSERT_NE(port, 0);

    // The other tests pass the fingerprint as the identity holds it; in lower case it must match
    // too, so the comparison may not depend on the case of the hexadecimal digits.
    std::string lower = test::identity_b().fingerprint;
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(prepare(client_for(lower), port));
    EXPECT_TRUE(prepare(client_for(std::nullopt), port)) << "no pin: any valid self-signed certificate";

    // Begun after the calls that pass, so the one warning counted below belongs to the wrong pin.
    log::Capture cap;
    auto wrong = prepare(client_for(test::identity_a().fingerprint), port);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().kind(), ClientError::Kind::Http);
    // The mismatch is found during the handshake and lies beneath the Http error as its cause, so
    // it is looked for in chain(), which includes the causes.
    EXPECT_NE(wrong.error().chain().find("server certificate fingerprint mismatch: expected " +
                                         test::identity_a().fingerprint + ", got " + test::identity_b().fingerprint),
              std::string::npos)
        << wrong.error().chain();
    EXPECT_EQ(cap.count("server certificate fingerprint mismatch", static_cast<int>(log::Level::Warn)), 1u);

    // Without a fingerprint pin the expected public key alone decides. A wrong key gives the kind
    // Other with its own text, while a wrong fingerprint gives Http.
    EXPECT_TRUE(prepare(client_for(std::nullopt), port, std::nullopt, true, test::identity_b().public_key_pem));
    auto other_key = prepare(client_for(std::nullopt), port, std::nullopt, true, test::identity_a().public_key_pem);
    ASSERT_FALSE(other_key);
    EXPECT_EQ(other_key.error().kind(), ClientError::Kind::Other);
    EXPECT_EQ(other_key.error().text(), "Public key mismatch");
}

TEST_F(ClientNet, PlainHttpPeers) {
    std::string log_path = (dir / "requests.log").string();
    std::string script = dir.file("script.json", R"({"/api/dozuvurez/v2/prepare-upload": [{"status": 204}]})").string();
    std::unique_ptr<Child> server;
    // The last argument makes the peer speak plain http, which the false passed to prepare() below
    // must match.
    std::uint16_t port = serve(server, log_path, script, true);
    ASSERT_NE(port, 0);
    EXPECT_TRUE(prepare(client_for(std::nullopt), port, std::nullopt, false));
    // Plain http shows no certificate, so neither a fingerprint nor a public key could be
    // compared. A client that was given either one refuses the call instead of dropping the check.
    auto pinned = prepare(client_for(test::identity_b().fingerprint), port, std::nullopt, false);
    ASSERT_FALSE(pinned);
    EXPECT_EQ(pinned.error().kind(), ClientError::Kind::Other);
    auto keyed = prepare(client_for(std::nullopt), port, std::nullopt, false, test::identity_b().public_key_pem);
    ASSERT_FALSE(keyed);
    EXPECT_EQ(keyed.error().kind(), ClientError::Kind::Other);
    EXPECT_EQ(requests(log_path).size(), 1u) << "the refused ones sent nothing";
}

TEST_F(ClientNet, ExpiredServerCertificate) {
    if (!orvell_testing::have("openssl")) GTEST_SKIP() << "openssl is not installed";
    // Quoted for the shell command below; the configuration file takes the path as it is.
    std::string d = orvell_testing::sh(dir.path.string());
    // A minimal configuration for openssl ca, which can set a validity period in the past. It
    // keeps its records in files, so an empty index.txt and a first serial number must exist
    // before it runs.
    dir.file("ca.cnf", "[ ca ]\ndefault_ca = here\n[ here ]\ndir = " + dir.path.string() +
                           "\ndatabase = $dir/index.txt\nnew_certs_dir = $dir\nserial = $dir/serial\n"
                           "default_md = sha256\npolicy = any\nunique_subject = no\n[ any ]\ncommonName = supplied\n");
    dir.file("index.txt", "");
    dir.file("serial", "01\n");
    // The request is signed with its own key, which makes the certificate self-signed like those
    // of ordinary peers, valid from the start of 2000 to the start of 2001. The steps are joined
    // with && so that ok is printed only when all of them succeeded.
    ASSERT_TRUE(orvell_testing::run(
        "cd " + d +
        " && openssl req -new -newkey rsa:2048 -nodes -keyout old.key -subj /CN=old -out old.csr 2>/dev/null"
        " && openssl ca -config ca.cnf -batch -selfsign -keyfile old.key -in old.csr"
        " -startdate 20000101000000Z -enddate 20010101000000Z -out old.pem 2>/dev/null && echo ok"));
    std::unique_ptr<Child> server;
    std::uint16_t port = serve(server, (dir / "requests.log").string(), "", false, "0.0.0.0",
                               (dir / "old.pem").string(), (dir / "old.key").string());
    ASSERT_NE(port, 0);
    log::Capture cap;
    // No pin is given, so the validity period is the only thing left that can turn this
    // certificate down.
    auto r = prepare(client_for(std::nullopt), port);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ClientError::Kind::Http);
    EXPECT_NE(r.error().chain().find("server certificate is not valid: Time validity error"), std::string::npos)
        << r.error().chain();
    EXPECT_EQ(cap.count("server certificate is not valid: Time validity error", static_cast<int>(log::Level::Warn)),
              1u);
}

// Three ways for a call to end early: the token fires during an upload, the token fires while an
// answer is awaited, and the client's own limit runs out. The first two give the kind Cancelled,
// the third gives Http.
TEST_F(ClientNet, CancellationAndTimeOut) {
    std::string log_path = (dir / "requests.log").string();
    // The 3000 ms delay is far longer than the 200 ms before the cancel and the 400 ms limit, so
    // the answer cannot win the race on a machine of ordinary speed.
    std::string script = dir.file("script.json", R"({
        "/api/dozuvurez/v2/prepare-upload": [{"status": 204, "delay_ms": 3000}]})")
                             .string();
    std::unique_ptr<Child> server;
    std::uint16_t port = serve(server, log_path, script);
    ASSERT_NE(port, 0);
    Client c = client_for(test::identity_b().fingerprint);

    // An upload whose body is still coming when the token fires.
    auto t0 = std::chrono::steady_clock::now();
    // The body announces 1000 bytes but the channel gets only the 11 of "first piece". The sender
    // tx lives in this coroutine's frame, so the channel stays open and the upload keeps waiting
    // for the other 989 until the token fires.
    auto cancelled = run.block_on([](Client c, std::uint16_t port) -> rt::Task<ClientResult<void>> {
        auto ex = co_await boost::asio::this_coro::executor;
        rt::CancellationToken token;
        auto [tx, rx] = rt::channel<Result<model::transfer::Bytes>>(4);
        tx.try_send(model::transfer::make_bytes("first piece"));
        // The spawned coroutine outlives this statement, and with it the lambda object, so a
        // captured token would be gone when the sleep ends. The parameter is a copy in the
        // coroutine's frame, and cancelling the copy also cancels the original.
        rt::spawn(ex, [](rt::CancellationToken t) -> rt::Task<void> {
            co_await rt::sleep(200ms);
            t.cancel();
        }(token));
        co_return co_await v2::upload(std::nullopt, c, test::kPeer, "s", "f", "t", token,
                                      Body::stream(std::make_unique<ChannelBody>(std::move(rx)), 1000), port, true);
    }(c, port));
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().kind(), ClientError::Kind::Cancelled);
    EXPECT_EQ(cancelled.error().text(), "Upload cancelled");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, kGuard);

    // A prepare-upload whose answer is slow.
    rt::CancellationToken token;
    t0 = std::chrono::steady_clock::now();
    // Calls prepare_upload directly instead of through prepare(), because the coroutine that
    // cancels has to be started on the same runtime before the call begins to wait.
    auto slow = run.block_on([](Client c, std::uint16_t port, rt::CancellationToken token)
                                 -> rt::Task<ClientResult<std::optional<model::PrepareUploadResponseDtoV2>>> {
        auto ex = co_await boost::asio::this_coro::executor;
        rt::spawn(ex, [](rt::CancellationToken t) -> rt::Task<void> {
            co_await rt::sleep(200ms);
            t.cancel();
        }(token));
        co_return co_await v2::prepare_upload(offer(), test::kPeer, std::nullopt, std::nullopt, c, token, port, true);
    }(c, port, token));
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error().kind(), ClientError::Kind::Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, kGuard);

    t0 = std::chrono::steady_clock::now();
    // Here no token fires; the limit of 400 ms set when the client was made ends the call, and the
    // cause in the chain says so.
    auto timed_out = prepare(client_for(test::identity_b().fingerprint, 400ms), port);
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.error().kind(), ClientError::Kind::Http);
    EXPECT_NE(timed_out.error().chain().find("timed out"), std::string::npos) << timed_out.error().chain();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, kGuard);
}

// Two answers with a body of 2 MiB each. An error status is reported without the body, but a 200
// is of no use without its session, so there the size itself makes the call fail.
TEST_F(ClientNet, OversizedBodiesAreNotRead) {
    std::string big(2 * 1024 * 1024, 'x');
    std::string script =
        dir.file("script.json",
                 nlohmann::json{{"/api/dozuvurez/v2/prepare-upload", nlohmann::json::array({
                                                                         {{"status", 403}, {"body", big}},
                                                                         {{"status", 200}, {"body", big}},
                                                                     })}}
                     .dump())
            .string();
    std::unique_ptr<Child> server;
    std::uint16_t port = serve(server, (dir / "requests.log").string(), script);
    ASSERT_NE(port, 0);
    Client c = client_for(test::identity_b().fingerprint);
    auto refused = prepare(c, port);
    ASSERT_FALSE(refused);
    // The text is cut to 40 characters so that a failed check would not print two megabytes.
    EXPECT_EQ(refused.error().text().substr(0, 40), "403;None") << "judged by its status; the body is not read";
    auto too_big = prepare(c, port);
    ASSERT_FALSE(too_big);
    EXPECT_EQ(too_big.error().kind(), ClientError::Kind::Http);
}

// OpenSSL's own server as the pinned peer: it sees our certificate, and the
// pin decides whether the handshake goes through.
TEST_F(ClientNet, OpenSslServerAsPinnedPeer) {
    if (!orvell_testing::have("openssl")) GTEST_SKIP() << "openssl is not installed";
    // The word after the script becomes $0 and the two paths $1 and $2, so they need no quoting.
    // With exec the shell turns into openssl, so the signals of stop() reach the server itself,
    // and 2>&1 puts its messages on the pipe that line() reads. -Verify makes it demand a client
    // certificate.
    Child server({"sh", "-c", "exec openssl s_server -accept 4433 -cert \"$1\" -key \"$2\" -Verify 1 -www 2>&1", "sh",
                  b_cert, b_key},
                 Child::Where::Peer);
    // It says ACCEPT once it listens (after "verify depth is 1, ...").
    std::optional<std::string> up;
    // The limit holds for each line, not for the whole wait. The loop also ends when the output
    // does, for instance because the port is taken, and up is then empty.
    while ((up = server.line(orvell_testing::kGuard)) && *up != "ACCEPT") {
    }
    ASSERT_TRUE(up) << "openssl s_server never listened";

    log::Capture cap;
    // The server shows identity_b's certificate while the client expects identity_a's, so the call
    // must end on the fingerprint and not on its 2 s limit.
    auto wrong = run.block_on(v2::prepare_upload(offer(), test::kPeer, std::nullopt, std::nullopt,
                                                 client_for(test::identity_a().fingerprint, 2s),
                                                 rt::CancellationToken(), 4433, true));
    ASSERT_FALSE(wrong);
    EXPECT_NE(wrong.error().chain().find("fingerprint mismatch"), std::string::npos) << wrong.error().chain();

    // s_server answers GET only: with the right pin the handshake passes and
    // the request then waits for an answer that never comes.
    auto right = run.block_on(v2::prepare_upload(offer(), test::kPeer, std::nullopt, std::nullopt,
                                                 client_for(test::identity_b().fingerprint, 1500ms),
                                                 rt::CancellationToken(), 4433, true));
    // This call fails as well, so the cause is what counts: a time-out, and no failed handshake,
    // means that the pin was accepted.
    ASSERT_FALSE(right);
    EXPECT_EQ(right.error().chain().find("TLS handshake failed"), std::string::npos) << right.error().chain();
    EXPECT_NE(right.error().chain().find("timed out"), std::string::npos) << right.error().chain();
    // What the server made of the client's certificate, once it says it.
    std::string said;
    // The name may come after many other lines, so they are gathered until it appears. If the
    // output ends or falls silent for the whole guard, the check below fails and shows all that
    // was said.
    while (said.find("CN = DozuvUrez User") == std::string::npos) {
        auto l = server.line(orvell_testing::kGuard);
        if (!l) break;
        said += *l + "\n";
    }
    EXPECT_NE(said.find("CN = DozuvUrez User"), std::string::npos) << said;
}

// dozuvurez-peer sends a file to a fingerprint: offer, then upload.
TEST_F(ClientNet, PeerProgramSendsAFile) {
    std::string log_path = (dir / "requests.log").string();
    // The token is listed under file1, the id the program gives its first file; under another id
    // it would find no token for its upload.
    std::string script = dir.file("script.json", R"({
        "/api/dozuvurez/v2/prepare-upload": [{"status": 200, "content_type": "application/json",
                                              "body": "{\"sessionId\":\"S\",\"files\":{\"file1\":\"T1\"}}"}],
        "/api/dozuvurez/v2/upload": [{"status": 200}]})")
                             .string();
    std::unique_ptr<Child> server;
    std::uint16_t port = serve(server, log_path, script);
    ASSERT_NE(port, 0);
    // The program reads its identity from a directory holding cert.pem and key.pem. With
    // identity_a in it, the fingerprint the peer logs can be checked below.
    auto id = dir / "sender";
    orvell_testing::put(id / "cert.pem", test::identity_a().certificate_pem);
    orvell_testing::put(id / "key.pem", test::identity_a().private_key_pem);
    std::string data = pattern(700 * 1024 + 3);
    auto file = dir.file("Some Book.epub", data);
    // Runs in the test's own namespace, the default of Child, and reaches the peer over the
    // network between the two.
    Child sender({DOZUVUREZ_PEER_BIN, "send", "--identity", id.string(), "--host", test::kPeer, "--port",
                  std::to_string(port), "--fingerprint", test::identity_b().fingerprint, file.string()});
    EXPECT_EQ(sender.wait(orvell_testing::kGuard), 0);
    auto reqs = requests(log_path);
    ASSERT_EQ(reqs.size(), 2u);
    // The logged body is parsed back with the model's own reader. The name must be the bare file
    // name, without the directory it was given with.
    auto offer = model::PrepareUploadRequestDtoV2::deserialize(reqs[0]["body"].get<std::string>());
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->files.at("file1").file_name, "Some Book.epub");
    EXPECT_EQ(offer->files.at("file1").size, data.size());
    // T1 occurs only in the scripted answer, so the upload must have used what the offer returned.
    EXPECT_EQ(reqs[1]["query"]["token"], "T1");
    EXPECT_EQ(reqs[1]["sha256"], sha256_lower(data));
    EXPECT_EQ(reqs[1]["client_fingerprint"], test::identity_a().fingerprint);

    // Pinned to another fingerprint, it sends nothing.
    Child wrong({DOZUVUREZ_PEER_BIN, "send", "--identity", id.string(), "--host", test::kPeer, "--port",
                 std::to_string(port), "--fingerprint", test::identity_a().fingerprint, file.string()});
    // The exit status tells a script that the transfer failed, and the log still holds just the
    // two requests of the first run.
    EXPECT_EQ(wrong.wait(orvell_testing::kGuard), 1);
    EXPECT_EQ(requests(log_path).size(), 2u);
}
