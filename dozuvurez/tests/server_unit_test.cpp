// The server's pieces that need no connection: queries, errors, the PIN
// check and file saving.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <regex>
#include <set>

#include "dozuvurez/crypto/crypto.h"
#include "dozuvurez/util/log.h"
#include "http/server/http1.h"
#include "http/server/internal.h"
#include "orvell_testing/files.h"
#include "runtime.h"

using namespace std::chrono_literals;
using namespace dozuvurez;
using namespace dozuvurez::http::server;
namespace save = dozuvurez::http::server::common::save;
namespace pin = dozuvurez::http::server::common::pin;

namespace {

// A body of given pieces, optionally ending in an error.
class PiecesBody final : public BodyReader {
public:
    explicit PiecesBody(std::deque<std::string> pieces, bool error_at_end = false)
        : pieces_(std::move(pieces)), error_(error_at_end) {}
    rt::Task<std::optional<Result<std::string>>> next() override {
        if (!pieces_.empty()) {
            std::string p = std::move(pieces_.front());
            pieces_.pop_front();
            co_return Result<std::string>(std::move(p));
        }
        if (error_) {
            error_ = false;
            co_return Result<std::string>(std::unexpected(Error("connection reset by peer")));
        }
        done_ = true;
        co_return std::nullopt;
    }
    bool complete() const override { return done_; }
    std::size_t left() const { return pieces_.size(); }

private:
    std::deque<std::string> pieces_;
    bool error_;
    bool done_ = false;
};

std::string lower_sha(std::string_view d) {
    std::string h = crypto::sha256_hex(d);
    for (auto& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return h;
}

struct Saved {
    int kind;
    std::string message;
    std::optional<Outcome> done;
};

Saved save_file(test::Runtime& run, PiecesBody& body, const std::string& path, save::SaveDetails d) {
    auto [done_tx, done_rx] = rt::oneshot<Outcome>();
    auto r = run.block_on(save::receive_body(body, FileTarget{path, std::move(done_tx), std::nullopt}, std::move(d)));
    return {r.first, r.second, done_rx.try_recv()};
}

}  // namespace

TEST(ServerPieces, QueriesStatusesAndErrors) {
    auto q = parse_query("pin=a+b%26c&x&pin=last&e=&%3D=%3d&bad=%zz");
    EXPECT_EQ(q.at("pin"), "last") << "the last of a repeated key";
    EXPECT_EQ(parse_query("pin=a+b%26c").at("pin"), "a b&c");
    EXPECT_EQ(q.at("x"), "");
    EXPECT_EQ(q.at("e"), "");
    EXPECT_EQ(q.at("="), "=");
    EXPECT_EQ(q.at("bad"), "%zz");
    EXPECT_TRUE(parse_query("").empty());

    EXPECT_EQ(status_message(404), "Status code: 404 Not Found");
    EXPECT_EQ(status_message(500), "Status code: 500 Internal Server Error");
    EXPECT_EQ(status_message(299), "Status code: 299 <unknown status code>");
    EXPECT_EQ(ServerError::message(403, "Rejected").debug(), "Message(403, \"Rejected\")");
    EXPECT_EQ(ServerError::bad_request("Invalid JSON body").debug(), "BadRequest(\"Invalid JSON body\")");
    EXPECT_EQ(ServerError::status_only(404).debug(), "Status(404)");
    auto a = error_answer(ServerError::status_only(404));
    EXPECT_EQ(a.status, 404);
    EXPECT_EQ(a.body, R"({"message":"Status code: 404 Not Found"})");
    EXPECT_EQ(error_answer(ServerError::transport("broken")).body, R"({"message":"Internal server error"})");

    EXPECT_TRUE(std::regex_match(random_uuid(),
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_NE(random_uuid(), random_uuid());
    EXPECT_TRUE(equal_secret("1234", "1234"));
    EXPECT_FALSE(equal_secret("1234", "12345"));
    EXPECT_FALSE(equal_secret("1234", "1235"));
}

TEST(ServerPieces, PinCheck) {
    test::Runtime run;
    rt::AsyncLocked<PinAttempts> table;
    auto ip4 = ip::make_address("10.0.0.2");
    auto check = [&](std::optional<std::string> expected, std::map<std::string, std::string> query, ip::address who) {
        auto r = run.block_on(pin::check_pin(expected, table, query, who));
        return r ? std::string("ok") : std::to_string(r.error().status) + " " + r.error().text;
    };
    EXPECT_EQ(check(std::nullopt, {{"pin", "wrong"}}, ip4), "ok") << "no PIN: nothing counted";
    const std::optional<std::string> p = "1234";
    EXPECT_EQ(check(p, {}, ip4), "401 PIN required");
    EXPECT_EQ(check(p, {{"pin", "0000"}}, ip4), "401 Invalid PIN");
    EXPECT_EQ(check(p, {{"pin", ""}}, ip4), "401 Invalid PIN");
    EXPECT_EQ(check(p, {{"pin", "1234"}}, ip4), "ok");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(check(p, {{"pin", "0"}}, ip4), "401 Invalid PIN");
    EXPECT_EQ(check(p, {{"pin", "1234"}}, ip4), "429 Too many requests");
    EXPECT_EQ(check(p, {}, ip4), "429 Too many requests");

    // One IPv6 host cannot rotate through the addresses of its /64.
    rt::AsyncLocked<PinAttempts> t6;
    for (int i = 1; i <= 3; ++i) {
        auto who = ip::make_address("2001:db8::" + std::to_string(i));
        auto r = run.block_on(pin::check_pin(p, t6, {{"pin", "0"}}, who));
        EXPECT_EQ(r.error().status, 401);
    }
    auto r = run.block_on(pin::check_pin(p, t6, {{"pin", "1234"}}, ip::make_address("2001:db8::ffff")));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().status, 429);
    EXPECT_EQ(pin::address_key(ip::make_address("2001:db8:0:0:1:2:3:4")), "2001:db8::/64");
    EXPECT_EQ(pin::address_key(ip::make_address("::ffff:10.0.0.2")), "10.0.0.2");
}

// Wrong PINs from any number of addresses run into one brake: past the
// budget every wrong PIN shuts the check for twice as long as the last;
// while it is shut an address that guessed wrong before is not looked at,
// one never heard guessing is, and the owner's right PIN gets through.
TEST(ServerPieces, PinBrakeHoldsAcrossAddresses) {
    using namespace std::chrono_literals;
    const std::optional<std::string> p = "4821";
    PinAttempts t;
    Clock::time_point now = Clock::now();
    auto check = [&](const char* pin, const std::string& who) {
        auto r = pin::check_pin_at(p, t, {{"pin", pin}}, ip::make_address(who), now);
        return r ? std::string("ok") : std::to_string(r.error().status) + " " + r.error().text;
    };
    auto addr = [](int i) { return "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1); };
    for (std::uint32_t i = 0; i < kPinBudget; ++i) EXPECT_EQ(check("0", addr(static_cast<int>(i))), "401 Invalid PIN");
    EXPECT_EQ(check("1", addr(0)), "401 Invalid PIN") << "the budget's end: the check shuts for 1 s";
    EXPECT_EQ(check("4821", addr(1)), "429 Too many requests") << "guessed wrong before: not looked at";
    EXPECT_EQ(check("4821", "10.9.9.9"), "ok") << "never guessed wrong: the owner gets through";
    EXPECT_EQ(check("2", "10.9.9.8"), "401 Invalid PIN") << "looked at once, and now shut for 2 s";
    EXPECT_EQ(check("4821", "10.9.9.8"), "429 Too many requests");
    now += 1999ms;
    EXPECT_EQ(check("3", addr(2)), "429 Too many requests");
    now += 1ms;
    EXPECT_EQ(check("3", addr(2)), "401 Invalid PIN") << "one guess when the wait is over; now 4 s";
    // The waits double up to an hour: the right PIN from an address that
    // guessed wrong gets through only once the wait is over, and a wrong one
    // then shuts the check for twice as long.
    std::vector<long> waits;
    for (int k = 0; k < 14; ++k) {
        const auto from = now;
        while (check("4821", addr(1)) != "ok") now += 1s;
        waits.push_back(static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(now - from).count()));
        EXPECT_EQ(check("5", addr(1)), "401 Invalid PIN");
        EXPECT_EQ(check("4821", addr(2)), "429 Too many requests");
    }
    EXPECT_EQ(waits, (std::vector<long>{4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 3600, 3600, 3600, 3600}));
    // A day without a wrong PIN gives the budget back.
    now += std::chrono::hours(24);
    for (std::uint32_t i = 0; i < kPinBudget; ++i)
        EXPECT_EQ(check("6", addr(500 + static_cast<int>(i))), "401 Invalid PIN");
    EXPECT_EQ(check("6", addr(600)), "401 Invalid PIN");
    EXPECT_EQ(check("4821", addr(600)), "429 Too many requests");
}

// Addresses never heard get their one look each, as long as they are
// remembered; once the memory of them drops one, no address is looked at
// while the check is shut.
TEST(ServerPieces, PinBrakeForgetsNothingItCouldBeFooledBy) {
    const std::optional<std::string> p = "4821";
    PinAttempts t;
    const Clock::time_point now = Clock::now();
    auto check = [&](const char* pin, const std::string& who) {
        auto r = pin::check_pin_at(p, t, {{"pin", pin}}, ip::make_address(who), now);
        return r ? 0 : r.error().status;
    };
    auto addr = [](std::size_t i) { return "10." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ".1"; };
    std::size_t looked_at = 0;
    for (std::size_t i = 0; i < 2 * PinAttempts::kPinRemembered; ++i) looked_at += check("1", addr(i)) == 401;
    EXPECT_EQ(looked_at, PinAttempts::kPinRemembered + 1) << "one more than the memory holds";
    EXPECT_EQ(check("4821", "192.168.7.7"), 429) << "anyone may be one it forgot";
}

TEST(ServerSaving, FileWriterOutcomes) {
    test::Runtime run;
    orvell_testing::TempDir dir;
    log::Capture cap;
    std::string data = "0123456789";

    {  // exact size, times set, digest in upper case accepted
        PiecesBody body({"01234", "56789"});
        save::SaveDetails d{10, crypto::sha256_hex(data), model::transfer::FileTime{1714551630, 500}, std::nullopt};
        auto s = save_file(run, body, (dir / "ok.bin").string(), d);
        EXPECT_EQ(s.kind, 0) << s.message;
        ASSERT_TRUE(s.done && s.done->ok);
        EXPECT_EQ(orvell_testing::slurp(dir / "ok.bin"), data);
        struct stat st {};
        ::stat((dir / "ok.bin").c_str(), &st);
        EXPECT_EQ(st.st_mtim.tv_sec, 1714551630);
    }
    {  // one byte too many: refused when the crossing piece comes, nothing more read
        PiecesBody body({"0123456789", "X", "more", "and more"});
        auto s = save_file(run, body, (dir / "long.bin").string(), {10, std::nullopt, std::nullopt, std::nullopt});
        EXPECT_EQ(s.kind, 1);
        EXPECT_EQ(s.message, "Expected 10 bytes, received at least 11");
        EXPECT_EQ(body.left(), 2u) << "the body was not read past the offered size";
        ASSERT_TRUE(s.done);
        EXPECT_FALSE(s.done->ok);
    }
    {  // fewer bytes: no part of the file reaches its name, and no temporary stays
        PiecesBody body({"0123"});
        auto s = save_file(run, body, (dir / "short.bin").string(), {10, std::nullopt, std::nullopt, std::nullopt});
        EXPECT_EQ(s.message, "Expected 10 bytes, received 4");
        EXPECT_FALSE(std::filesystem::exists(dir / "short.bin"));
    }
    {  // an earlier file of the name stays whole until the new one is all there
        dir.file("kept.bin", "the earlier file");
        PiecesBody body({"0123"});
        auto s = save_file(run, body, (dir / "kept.bin").string(), {10, std::nullopt, std::nullopt, std::nullopt});
        EXPECT_EQ(s.kind, 1);
        EXPECT_EQ(orvell_testing::slurp(dir / "kept.bin"), "the earlier file");
    }
    {  // a read error after 4 of 10: the writer's message wins
        PiecesBody body({"0123"}, true);
        auto s = save_file(run, body, (dir / "broken.bin").string(), {10, std::nullopt, std::nullopt, std::nullopt});
        EXPECT_EQ(s.kind, 1);
        EXPECT_EQ(s.message, "Expected 10 bytes, received 4");
        EXPECT_EQ(cap.count("Error reading upload body of file: connection reset by peer"), 1u);
    }
    {  // digest of another length never matches
        PiecesBody body({data});
        auto s = save_file(run, body, (dir / "sum.bin").string(),
                           {10, lower_sha(data).substr(1), std::nullopt, std::nullopt});
        EXPECT_EQ(s.kind, 2);
        EXPECT_EQ(s.message, "Checksum mismatch");
        EXPECT_EQ(cap.count("Checksum mismatch: expected "), 1u);
        EXPECT_FALSE(std::filesystem::exists(dir / "sum.bin")) << "a file that is not what was offered is not kept";
    }
    {  // a link at the path is replaced by the file, never written through
        auto victim = dir.file("victim.txt", "keep me");
        ASSERT_EQ(::symlink(victim.c_str(), (dir / "link.bin").c_str()), 0);
        PiecesBody body({data});
        auto s = save_file(run, body, (dir / "link.bin").string(), {10, std::nullopt, std::nullopt, std::nullopt});
        EXPECT_EQ(s.kind, 0) << s.message;
        EXPECT_EQ(orvell_testing::slurp(victim), "keep me");
        EXPECT_FALSE(std::filesystem::is_symlink(dir / "link.bin"));
        EXPECT_EQ(orvell_testing::slurp(dir / "link.bin"), data);
    }
    {  // a missing folder
        PiecesBody body({data});
        auto s =
            save_file(run, body, (dir / "no/such/dir.bin").string(), {10, std::nullopt, std::nullopt, std::nullopt});
        EXPECT_TRUE(s.message.starts_with("Failed to create ")) << s.message;
    }
    {  // an empty file
        PiecesBody body({});
        auto s = save_file(run, body, (dir / "empty.bin").string(), {0, std::nullopt, std::nullopt, std::nullopt});
        EXPECT_EQ(s.kind, 0);
        EXPECT_TRUE(std::filesystem::exists(dir / "empty.bin"));
    }
    // Every upload's temporary went with it: only the files themselves.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) names.insert(e.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"empty.bin", "kept.bin", "link.bin", "ok.bin", "victim.txt"}));
}

TEST(ServerSaving, StreamConsumers) {
    test::Runtime run;
    // A consumer that takes everything and says so.
    {
        auto [tx, rx] = rt::channel<model::transfer::Bytes>(4);
        auto [res_tx, res_rx] = rt::oneshot<Outcome>();
        auto got = std::make_shared<std::string>();
        rt::spawn(run.executor(),
                  [](rt::Receiver<model::transfer::Bytes> rx, rt::OneshotSender<Outcome> res,
                     std::shared_ptr<std::string> got) -> rt::Task<void> {
                      while (auto c = co_await rx.recv()) *got += **c;
                      res.send(Outcome::success());
                  }(std::move(rx), std::move(res_tx), got));
        PiecesBody body({"ab", "cd"});
        auto r = run.block_on(save::receive_body(body, StreamTarget{std::move(tx), std::move(res_rx)},
                                                 {4, lower_sha("abcd"), std::nullopt, std::nullopt}));
        EXPECT_EQ(r.first, 0) << r.second;
        EXPECT_EQ(*got, "abcd");
    }
    // A consumer that goes away early: the rest is not read, 1 "Upload aborted".
    {
        auto [tx, rx] = rt::channel<model::transfer::Bytes>(1);
        auto [res_tx, res_rx] = rt::oneshot<Outcome>();
        { auto gone = std::move(rx); }
        PiecesBody body({"ab", "cd", "ef"});
        auto r = run.block_on(save::receive_body(body, StreamTarget{std::move(tx), std::move(res_rx)},
                                                 {6, std::nullopt, std::nullopt, std::nullopt}));
        EXPECT_EQ(r, (std::pair<int, std::string>{1, "Upload aborted"}));
        EXPECT_EQ(body.left(), 2u);
    }
    // A consumer that fails after the whole body: a wrong digest is still a
    // mismatch (2, so the sender may try again), any other failure is 1.
    for (const auto& [content, kind] : {std::pair<std::string, int>{"abce", 2}, {"abcd", 1}}) {
        auto [tx, rx] = rt::channel<model::transfer::Bytes>(4);
        auto [res_tx, res_rx] = rt::oneshot<Outcome>();
        rt::spawn(run.executor(),
                  [](rt::Receiver<model::transfer::Bytes> rx, rt::OneshotSender<Outcome> res) -> rt::Task<void> {
                      while (co_await rx.recv()) {
                      }
                      res.send(Outcome::failure("The file checksum did not match"));
                  }(std::move(rx), std::move(res_tx)));
        PiecesBody body({content});
        auto r = run.block_on(save::receive_body(body, StreamTarget{std::move(tx), std::move(res_rx)},
                                                 {4, lower_sha("abcd"), std::nullopt, std::nullopt}));
        EXPECT_EQ(r.first, kind) << content;
        EXPECT_EQ(r.second, kind == 2 ? "Checksum mismatch" : "The file checksum did not match");
    }
}

namespace {

// A whole connection's bytes through the HTTP/1.1 request path; its answer.
std::string through_http1(std::string_view bytes) {
    boost::asio::io_context io;
    auto [events, app] = rt::channel<ServerEvent>(16);
    AppState state = AppState::make({"Kobo", "2.1", std::string(64, 'F'), std::nullopt, std::nullopt}, std::nullopt,
                                    ReceiveSettings{std::nullopt, events, true}, std::nullopt);
    RequestClientInfo client;
    client.address.ip = ip::make_address("10.77.0.2");
    return http1::exchange(io, bytes, state, client);
}

std::string hex(std::size_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%zx", n);
    return buf;
}

// A register whose body comes in two chunks, the first with the extension
// given, and the trailer lines given after the last chunk.
std::string chunked_register(const std::string& extension, const std::string& trailers) {
    const std::string body =
        R"({"alias":"Late","version":"2.1","fingerprint":"LATE","port":53317,"protocol":"https","download":false})";
    const std::string a = body.substr(0, 10), b = body.substr(10);
    return "POST /api/dozuvurez/v2/register HTTP/1.1\r\nHost: 10.77.0.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
           hex(a.size()) + extension + "\r\n" + a + "\r\n" + hex(b.size()) + "\r\n" + b + "\r\n0\r\n" + trailers +
           "\r\n";
}

}  // namespace

// A chunk line (size and extensions) and the trailers are bounded like the
// head: what fits 16 KiB is read, what does not is answered 400 and the
// connection closed, however long the peer goes on.
TEST(ServerHttp1, ChunkLinesAndTrailersAreBoundedLikeTheHead) {
    const std::string too_long = R"({"message":"Chunk line or trailers too long"})";
    struct Case {
        const char* what;
        std::string request;
        const char* status;
        std::string body;  // empty: not looked at
    } cases[] = {
        {"an extension of 15,000 bytes", chunked_register(";" + std::string(15000, 'x'), ""), "200", ""},
        {"a trailer of 15,000 bytes", chunked_register("", "X-Note: " + std::string(15000, 'y') + "\r\n"), "200", ""},
        {"an extension of 17,000 bytes", chunked_register(";" + std::string(17000, 'x'), ""), "400", too_long},
        {"a trailer of 17,000 bytes", chunked_register("", "X-Note: " + std::string(17000, 'y') + "\r\n"), "400",
         too_long},
        {"an extension that never ends",
         "POST /api/dozuvurez/v2/register HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n1;" +
             std::string(1 << 20, 'a'),
         "400", too_long},
        {"a trailer that never ends",
         "POST /api/dozuvurez/v2/register HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"
         "5\r\n{\"a\":\r\n0\r\nX-Trailer: " +
             std::string(1 << 20, 'b'),
         "400", too_long},
        {"a chunk size that is no number",
         "POST /api/dozuvurez/v2/register HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "400",
         R"({"message":"Malformed request body"})"},
    };
    for (const auto& c : cases) {
        const std::string out = through_http1(c.request);
        EXPECT_TRUE(out.starts_with(std::string("HTTP/1.1 ") + c.status + " ")) << c.what << ": " << out.substr(0, 200);
        if (!c.body.empty()) {
            EXPECT_TRUE(out.ends_with("\r\n\r\n" + c.body)) << c.what << ": " << out;
            EXPECT_NE(out.find("Connection: close"), std::string::npos) << c.what;
        }
    }
}

namespace {

// A GET of the info route whose head is exactly `size` bytes, its request
// line and blank line included.
std::string head_of(std::size_t size) {
    const std::string start = "GET /api/dozuvurez/v2/info HTTP/1.1\r\nHost: 10.77.0.1\r\nX-Pad: ";
    const std::string end = "\r\n\r\n";
    return start + std::string(size - start.size() - end.size(), 'p') + end;
}

}  // namespace

// A head is read up to 16 KiB: one that fits is served, a longer one is
// answered 400 and the connection closed after the answer, however much
// more of the head comes.
TEST(ServerHttp1, HeadsPastTheLimitAreAnsweredBeforeTheClose) {
    const std::string too_large = R"({"message":"Request head too large"})";
    struct Case {
        const char* what;
        std::string request;
        const char* status;
    } cases[] = {
        {"a head of 16,384 bytes", head_of(16384), "200"},
        {"a head of 16,385 bytes", head_of(16385), "400"},
        {"a head of 40,000 bytes", head_of(40000), "400"},
        {"a head that never ends",
         "GET /api/dozuvurez/v2/info HTTP/1.1\r\nHost: h\r\nX-Pad: " + std::string(4 << 20, 'p'), "400"},
        {"a request line that never ends", "GET /" + std::string(1 << 20, 'a'), "400"},
    };
    for (const auto& c : cases) {
        const std::string out = through_http1(c.request);
        EXPECT_TRUE(out.starts_with(std::string("HTTP/1.1 ") + c.status + " ")) << c.what << ": " << out.substr(0, 200);
        if (std::string_view(c.status) == "400") {
            EXPECT_TRUE(out.ends_with("\r\n\r\n" + too_large)) << c.what << ": " << out;
            EXPECT_NE(out.find("Connection: close"), std::string::npos) << c.what;
        }
    }
}
