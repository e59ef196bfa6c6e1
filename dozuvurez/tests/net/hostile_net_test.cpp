// The server against hostile peers written in the test from the protocols
// (tests/peer/hostile_peer.py): HTTP/2 streams whose header lists, bodies
// and frames try to exhaust the server or stall the connection, resets in
// floods, and PIN guesses from many addresses.
//
// The server runs in this test process, whose data segment is bounded to
// 1 GiB (RLIMIT_DATA, the size of the memory cgroup the attacks were first
// tried in): an attack that makes the server hoard memory ends the test.
// AddressSanitizer's shadow memory alone is larger, so that build runs
// unbounded.
#include <sys/resource.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

#include "server_fixture.h"

using namespace std::chrono_literals;
using namespace dozuvurez;
using dozuvurez::test::Child;
namespace srv = dozuvurez::http::server;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

class HostileServer : public test::ServerNet {
protected:
    // Waits until the server has said a line starting with prefix, `times`
    // times in all.
    static bool said(const log::Capture& cap, std::string_view prefix, std::size_t times = 1) {
        const auto guard = std::chrono::steady_clock::now() + orvell_testing::kGuard;
        while (cap.count(prefix) < times) {
            if (std::chrono::steady_clock::now() >= guard) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    void SetUp() override {
        ServerNet::SetUp();
        if (IsSkipped()) return;
        Child probe({orvell_testing::kPython, "-c", "import h2, hpack"});
        if (probe.wait() != 0) GTEST_SKIP() << "python3-h2 is not installed";
        if (!kSanitized) {
            rlimit r{};
            ::getrlimit(RLIMIT_DATA, &r);
            r.rlim_cur = std::min<rlim_t>(r.rlim_max, rlim_t{1} << 30);
            ASSERT_EQ(::setrlimit(RLIMIT_DATA, &r), 0);
        }
        srv::set_limits(patient());
    }
    // The server's limits with every time a busy machine could reach first
    // (a handshake among many, a body held while the others are still sent)
    // put past the guard: each test shortens the ones it tries.
    static srv::Limits patient() {
        const auto past = std::chrono::duration_cast<std::chrono::milliseconds>(orvell_testing::kGuard) * 4;
        srv::Limits lim;
        lim.handshake = past;
        lim.head = past;
        lim.body_stall = past;
        lim.write_stall = past;
        return lim;
    }
    void TearDown() override {
        ServerNet::TearDown();
        srv::set_limits({});
    }
    // More addresses for the peer namespace: 10.77.0.first to 10.77.0.last,
    // in one run of ip.
    static void add_peer_addresses(int first, int last) {
        ASSERT_TRUE(test::run_in(Child::Where::Here,
                                 {"sh", "-c",
                                  "for i in $(seq " + std::to_string(first) + " " + std::to_string(last) +
                                      "); do echo \"addr replace 10.77.0.$i/24 dev wlan0\"; done | ip -n peer -batch - "
                                      "&& echo ok"}));
    }
    // An HTTP/2 GET of the info route from the peer namespace: its status.
    std::optional<std::string> h2_info(std::uint16_t port) {
        Child h2({orvell_testing::kPython, DOZUVUREZ_PEER_PY, "h2get", "--host", test::kHere, "--port",
                  std::to_string(port), "--path", "/api/dozuvurez/v2/info", "--cert", b_cert, "--key", b_key},
                 Child::Where::Peer);
        return h2.line(orvell_testing::kGuard);
    }
    // The hostile peer in the peer namespace, over TLS with identity B.
    std::unique_ptr<Child> peer(std::uint16_t port, std::vector<std::string> args) {
        std::vector<std::string> argv{orvell_testing::kPython,
                                      DOZUVUREZ_HOSTILE_PY,
                                      args.at(0),
                                      "--host",
                                      test::kHere,
                                      "--port",
                                      std::to_string(port),
                                      "--cert",
                                      b_cert,
                                      "--key",
                                      b_key,
                                      "--fingerprint",
                                      test::identity_b().fingerprint};
        argv.insert(argv.end(), args.begin() + 1, args.end());
        return std::make_unique<Child>(argv, Child::Where::Peer);
    }
    // The words of the peer's next line. The limit only ends a test whose
    // peer never says it: a busy machine takes minutes over a flood that
    // takes seconds on an idle one (the sanitizer build's tenfold).
    static std::vector<std::string> words(Child& c) {
        std::vector<std::string> out;
        auto l = c.line(3 * orvell_testing::kGuard);
        if (!l) return out;
        std::istringstream in(*l);
        for (std::string w; in >> w;) out.push_back(w);
        return out;
    }
};

std::size_t rss_kib() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6));
    }
    return 0;
}

}  // namespace

// One HEADERS frame of 16 KiB can name a 4,000-byte header 12,000 times
// through the HPACK table: the decoded list is bounded, the first two
// streams past it are refused with 431, the third ends the connection with
// GOAWAY ENHANCE_YOUR_CALM, and the server goes on.
TEST_F(HostileServer, IndexedHeaderFloodIsRefusedAndEndsTheConnection) {
    std::uint16_t port = start_server({});
    log::Capture cap;
    const std::size_t before = rss_kib();
    auto flood = peer(port, {"hpack-flood", "--frames", "32"});
    auto sent = words(*flood);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "sent");
    EXPECT_EQ(words(*flood), (std::vector<std::string>{"refused", "2"}));
    EXPECT_EQ(words(*flood), (std::vector<std::string>{"statuses", "431"}));
    EXPECT_EQ(words(*flood), (std::vector<std::string>{"goaway", "11"})) << "ENHANCE_YOUR_CALM";
    // 32 frames decode to 1.5 GB of headers; what the server kept is small.
    EXPECT_LT(rss_kib(), before + 64 * 1024);
    EXPECT_TRUE(said(cap, "Closing an HTTP/2 connection: it keeps sending header lists past 16384 bytes"));
    // The same references in the trailers of registers that wait for their
    // bodies: the first two streams are reset, the third ends the
    // connection.
    auto trailers = peer(port, {"hpack-flood", "--frames", "32", "--trailers"});
    ASSERT_EQ(words(*trailers).size(), 2u);
    EXPECT_EQ(words(*trailers), (std::vector<std::string>{"refused", "2"}));
    EXPECT_EQ(words(*trailers), (std::vector<std::string>{"statuses", "reset-11"}));
    EXPECT_EQ(words(*trailers), (std::vector<std::string>{"goaway", "11"}));
    EXPECT_TRUE(seen<srv::event::Register>().empty()) << "no register was taken from a cut stream";
    Child h2({orvell_testing::kPython, DOZUVUREZ_PEER_PY, "h2get", "--host", test::kHere, "--port",
              std::to_string(port), "--path", "/api/dozuvurez/v2/info", "--cert", b_cert, "--key", b_key},
             Child::Where::Peer);
    EXPECT_EQ(h2.line(orvell_testing::kGuard), std::optional<std::string>("200"));
}

// A route that answers before it has read the body (a wrong token, missing
// parameters) gives the unread bytes back and resets the stream with
// NO_ERROR: the sender of 10 MB gets its answer before it has sent the
// body, and the next request on the same connection gets all its 100 KB
// through.
TEST_F(HostileServer, EarlyAnswersOverHttp2LeaveTheConnectionUsable) {
    std::uint16_t port = start_server({});
    const std::pair<std::string, std::string> cases[] = {
        {"/api/dozuvurez/v2/upload?sessionId=s&fileId=f&token=t", "403"},
        {"/api/dozuvurez/v2/upload?sessionId=s", "400"},
    };
    for (const auto& [path, status] : cases) {
        auto p = peer(port, {"early", "--path", path});
        auto first = words(*p);
        ASSERT_EQ(first.size(), 4u) << path;
        EXPECT_EQ(first[1], status) << path;
        EXPECT_LT(std::stoul(first[3]), 10'000'000u) << path << ": answered only once the whole body was sent";
        auto second = words(*p);
        ASSERT_EQ(second.size(), 4u) << path;
        EXPECT_EQ(second[1], "200") << path;
        EXPECT_GT(std::stoul(second[3]), 100000u) << "the whole register went through";
    }
}

// A body in 3,000 DATA frames of one byte each arrives whole: nothing is
// dropped while the route has not yet taken it.
TEST_F(HostileServer, BodyInOneByteFramesArrivesWhole) {
    std::uint16_t port = start_server({});
    auto p = peer(port, {"tiny-frames", "--pad", "2900"});
    auto said = words(*p);
    ASSERT_EQ(said.size(), 4u);
    EXPECT_EQ(said[1], "200");
    EXPECT_EQ(said[2], said[3]);
    ASSERT_TRUE(wait_for<srv::event::Register>(1));
    EXPECT_EQ(seen<srv::event::Register>()[0].info.alias, "Late");
}

// One host that opens 64 connections and says nothing, reopening each as
// soon as it closes, holds only its share: another address still gets a
// handshake and a whole transfer.
TEST_F(HostileServer, OneHostCannotTakeEverySlot) {
    // Replaced, not added: an earlier test of this namespace may have given
    // the peer the address already.
    ASSERT_TRUE(
        test::run_in(Child::Where::Here, {"sh", "-c", "ip -n peer addr replace 10.77.0.3/24 dev wlan0 && echo ok"}));
    std::uint16_t port = start_server({});
    log::Capture cap;
    Child hold({orvell_testing::kPython, DOZUVUREZ_HOSTILE_PY, "hold", "--host", test::kHere, "--port",
                std::to_string(port), "--source", "10.77.0.3", "--count", "64", "--seconds", "8"},
               Child::Where::Peer);
    auto holding = words(hold);
    ASSERT_EQ(holding.size(), 2u);
    // The host holds its whole share once the server refuses it more.
    ASSERT_TRUE(said(cap, "Too many open connections from 10.77.0.3, closing the new one"));
    auto out =
        curl({"--cert", b_cert, "--key", b_key, "https://10.77.0.1:" + std::to_string(port) + "/api/dozuvurez/v2/info"},
             Child::Where::Peer);
    ASSERT_TRUE(out);
    EXPECT_EQ(test::split_status(*out).first, 200);
    std::string data(200000, 'b');
    model::PrepareUploadRequestDtoV2 offer;
    offer.info = {"Sender",
                  "2.1",
                  std::nullopt,
                  model::DeviceType::Desktop,
                  test::identity_b().fingerprint,
                  53317,
                  model::Protocol::Https,
                  false};
    offer.files["f1"] = {"f1",         "book.epub",  data.size(), "application/epub+zip",
                         std::nullopt, std::nullopt, std::nullopt};
    auto prep = curl({"--cert", b_cert, "--key", b_key, "-X", "POST", "--data-binary", model::to_json(offer),
                      "https://10.77.0.1:" + std::to_string(port) + "/api/dozuvurez/v2/prepare-upload"},
                     Child::Where::Peer);
    ASSERT_TRUE(prep);
    auto [status, body] = test::split_status(*prep);
    ASSERT_EQ(status, 200) << body;
    auto session = model::PrepareUploadResponseDtoV2::deserialize(body);
    ASSERT_TRUE(session);
    auto file = dir.file("book.epub", data);
    auto up = curl({"--cert", b_cert, "--key", b_key, "-X", "POST", "--data-binary", "@" + file.string(),
                    "https://10.77.0.1:" + std::to_string(port) + "/api/dozuvurez/v2/upload?sessionId=" +
                        session->session_id + "&fileId=f1&token=" + session->files.at("f1")},
                   Child::Where::Peer);
    ASSERT_TRUE(up);
    EXPECT_EQ(test::split_status(*up).first, 200);
    EXPECT_EQ(orvell_testing::slurp(rules.inbox / "book.epub"), data);
    auto reopened = words(hold);
    ASSERT_EQ(reopened.size(), 2u);
    EXPECT_GT(std::stoul(reopened[1]), 0u) << "the host's extra connections were closed";
    // Thousands of refusals, a line a second at most.
    const auto lines = cap.count("Too many open connections from 10.77.0.3, closing the new one");
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, 12u);
}

// Whatever streams are open, every HTTP/2 connection is held to time
// limits (here shortened to 2 s for a header block and an idle connection,
// 4 s for an answer the peer does not take): a HEADERS frame without
// END_HEADERS is followed by the close, and 32 answers behind a shut window
// by RST_STREAM CANCEL each and then the close. Another connection is
// served meanwhile. The closes are waited for as they come (a server that
// keeps no limit never closes, and the wait's guard ends the test); only
// their lower bounds are times, which no busy machine can pass early.
TEST_F(HostileServer, Http2ConnectionsAreHeldToTheirTimes) {
    srv::Limits lim = patient();
    lim.head = 2000ms;
    lim.write_stall = 4000ms;
    srv::set_limits(lim);
    std::uint16_t port = start_server({});
    const std::string go = (dir.path / "go").string();
    auto hold = peer(port, {"h2-hold", "--sources", test::kPeer, "--per-source", "2", "--kind", "both", "--seconds",
                            std::to_string(2 * orvell_testing::kGuard.count()), "--go", go, "--connect-timeout",
                            std::to_string(orvell_testing::kGuard.count())});
    ASSERT_EQ(words(*hold), (std::vector<std::string>{"holding", "2"}));
    EXPECT_EQ(h2_info(port), std::optional<std::string>("200"));
    // closed KIND LIFETIME RESETS FIRST-RESET, a line a close.
    int blocks = 0, windows = 0;
    while (blocks < 2 || windows < 1) {
        auto w = words(*hold);
        ASSERT_EQ(w.size(), 5u) << "the hold ended before the server had closed its connections";
        ASSERT_EQ(w[0], "closed");
        const double life = std::stod(w[2]);
        if (w[1] == "block") {
            ++blocks;
            EXPECT_GE(life, 2.0) << "a header block closed before its 2 s";
            EXPECT_EQ(w[3], "0");
        } else {
            ASSERT_EQ(w[1], "window");
            ++windows;
            EXPECT_GE(life, 4.0) << "a shut window closed before its 4 s";
            EXPECT_EQ(w[3], "32") << "every answer not taken is reset";
            EXPECT_GE(std::stod(w[4]), 4.0) << "an answer reset before its 4 s";
        }
    }
    std::ofstream(go) << "go";
    EXPECT_EQ(words(*hold), (std::vector<std::string>{"refused", "0"}));
}

// HEADERS each followed at once by RST_STREAM, 100 pairs a write: no route
// runs for them (no register is heard of) and not one line says "Error
// handling request"; the server answers as before.
TEST_F(HostileServer, RapidResetRunsNoRoute) {
    std::uint16_t port = start_server({});
    log::Capture cap;
    auto flood = peer(port, {"rapid-reset", "--sources", test::kPeer, "--pairs", "50000", "--seconds",
                             std::to_string(orvell_testing::kGuard.count())});
    auto pairs = words(*flood);
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_GE(std::stoul(pairs[1]), 50000u) << "the whole flood was sent";
    EXPECT_EQ(cap.count("Error handling request"), 0u);
    EXPECT_TRUE(seen<srv::event::Register>().empty());
    EXPECT_EQ(h2_info(port), std::optional<std::string>("200"));
}

// PIN 4821, one new TLS connection per guess, rotating through 252 source
// addresses for 60 s and then until the owner has been served. Of the wrong
// PINs, the server looks at the budget of 10, the first guess of each
// address (it cannot know them from the owner's), and one after each wait;
// the waits double from 1 s, so in 60 s at most 10 + 252 + 6 guesses are
// looked at (in S seconds 10 + 252 + 1 + log2(S + 1)) and every other one
// is refused with 429 unseen. Meanwhile the owner's right PIN, from an
// address that never guessed wrong, gets through, and its book arrives; the
// right PIN from a guessing address does not.
TEST_F(HostileServer, PinGuessedFromManyAddresses) {
    add_peer_addresses(3, 254);
    Options with_pin;
    with_pin.pin = "4821";
    std::uint16_t port = start_server(with_pin);
    const std::string go = (dir.path / "served").string();
    auto guesses = peer(port, {"pin-guess", "--sources", "10.77.0.3-254", "--seconds", "60", "--go", go, "--threads",
                               "16", "--count", "1000000"});
    // The first guess refused unseen. (How many answers had come back by
    // then depends on how the guesser's threads were scheduled; that every
    // address had its look is counted at the end.)
    auto shut = words(*guesses);
    ASSERT_EQ(shut.size(), 2u);
    ASSERT_EQ(shut[0], "shut");
    // The right PIN from an address that guessed wrong is not looked at.
    auto guesser = peer(port, {"pin-guess", "--sources", "10.77.0.3", "--first", "4821", "--count", "1"});
    EXPECT_EQ(words(*guesser), (std::vector<std::string>{"shut", "1"}));
    EXPECT_EQ(words(*guesser), (std::vector<std::string>{"statuses", "429:1"}));
    std::string book(200000, 'p');
    auto file = dir.file("owner.epub", book);
    model::PrepareUploadRequestDtoV2 offer;
    offer.info = {"Owner",
                  "2.1",
                  std::nullopt,
                  model::DeviceType::Desktop,
                  test::identity_b().fingerprint,
                  53317,
                  model::Protocol::Https,
                  false};
    offer.files["f1"] = {"f1",         "owner.epub", book.size(), "application/epub+zip",
                         std::nullopt, std::nullopt, std::nullopt};
    const std::string base = "https://10.77.0.1:" + std::to_string(port) + "/api/dozuvurez/v2/";
    auto prep = curl({"--cert", b_cert, "--key", b_key, "-X", "POST", "--data-binary", model::to_json(offer),
                      base + "prepare-upload?pin=4821"},
                     Child::Where::Peer);
    ASSERT_TRUE(prep);
    auto [status, body] = test::split_status(*prep);
    ASSERT_EQ(status, 200) << "the owner's right PIN, during the guessing: " << body;
    auto s = model::PrepareUploadResponseDtoV2::deserialize(body);
    ASSERT_TRUE(s);
    auto up = curl({"--cert", b_cert, "--key", b_key, "-X", "POST", "--data-binary", "@" + file.string(),
                    base + "upload?sessionId=" + s->session_id + "&fileId=f1&token=" + s->files.at("f1")},
                   Child::Where::Peer);
    ASSERT_TRUE(up);
    EXPECT_EQ(test::split_status(*up).first, 200);
    EXPECT_EQ(orvell_testing::slurp(rules.inbox / "owner.epub"), book);

    // The owner was served while the guessing went on: it goes on until
    // told, and says how long it went.
    std::ofstream(go) << "go";
    auto lasted = words(*guesses);
    ASSERT_EQ(lasted.size(), 3u);
    ASSERT_EQ(lasted[0], "seconds");
    EXPECT_EQ(lasted[2], "go") << "the guessing ended on its guard";
    const double seconds = std::stod(lasted[1]);
    EXPECT_GE(seconds, 60.0);
    const auto waits = 1u + static_cast<unsigned>(std::floor(std::log2(seconds + 1)));
    auto statuses = words(*guesses);
    ASSERT_GE(statuses.size(), 2u);
    std::cerr << "the guesser's answers:";
    for (const auto& w : statuses) std::cerr << " " << w;
    std::cerr << "\n";
    std::map<std::string, std::size_t> by;
    for (std::size_t i = 1; i < statuses.size(); ++i) {
        auto colon = statuses[i].find(':');
        by[statuses[i].substr(0, colon)] = std::stoul(statuses[i].substr(colon + 1));
    }
    EXPECT_LE(by["401"], 10u + 252u + waits) << "the wrong PINs looked at in " << seconds << " s";
    // An address that never guessed wrong is looked at: each of the 252
    // had its first guess that reached the server checked.
    EXPECT_GE(by["401"], 252u) << "an address's first guess was refused unseen";
    // Every other guess was refused unseen (how many there were depends on
    // how fast the machine is).
    EXPECT_GT(by["429"], 0u);
    for (const auto& [status, n] : by) {
        EXPECT_TRUE(status == "401" || status == "429") << n << " guesses answered " << status;
    }
    EXPECT_EQ(words(*guesses), (std::vector<std::string>{"found", "none"}));
}

// Seventeen hosts with eight silent TCP connections each (more than the 64
// slots, and every one reopened as soon as it closes): a newcomer that
// holds none still gets a slot at once, because a silent connection of a
// host that holds the most is closed for it.
TEST_F(HostileServer, SeventeenHostsCannotLockOutANewcomer) {
    add_peer_addresses(3, 19);
    // No silent connection's handshake times out while the hosts start and
    // the newcomer comes, however busy the machine (the fixture's limits): a
    // slot the newcomer gets was made for it.
    std::uint16_t port = start_server({});
    log::Capture cap;
    std::vector<std::unique_ptr<Child>> holds;
    for (int i = 3; i <= 19; ++i) {
        holds.push_back(std::make_unique<Child>(
            std::vector<std::string>{orvell_testing::kPython, DOZUVUREZ_HOSTILE_PY, "hold", "--host", test::kHere,
                                     "--port", std::to_string(port), "--source", "10.77.0." + std::to_string(i),
                                     "--count", "8", "--seconds", "8"},
            Child::Where::Peer));
    }
    for (auto& h : holds) ASSERT_EQ(words(*h).size(), 2u);
    auto out =
        curl({"--cert", b_cert, "--key", b_key, "https://10.77.0.1:" + std::to_string(port) + "/api/dozuvurez/v2/info"},
             Child::Where::Peer);
    ASSERT_TRUE(out);
    EXPECT_EQ(test::split_status(*out).first, 200);
    // No slot had come free by a handshake's time-out, so one was made.
    EXPECT_EQ(cap.count("TLS handshake error: timed out"), 0u) << "a slot came free by a time-out first";
    EXPECT_TRUE(said(cap, "Too many open connections, closing an idle one from "));
    for (auto& h : holds) (void)words(*h);
}

// Seven hosts with eight HTTP/2 connections each, on every one 32 nonce
// POSTs whose bodies stop 64 bytes short of their length and never end: the
// bodies held at once are bounded per connection, per host and in all, the
// streams past the bound are refused with 503, and while the rest are held
// another sender's offer and upload go through.
TEST_F(HostileServer, UnfinishedBodiesInBulkAreBounded) {
    add_peer_addresses(3, 9);
    std::uint16_t port = start_server({});
    const std::size_t before = rss_kib();
    // The flood holds its bodies until the sender has been served (with a
    // guard far past the server's own limits, should the test end first).
    const std::string go = (dir.path / "go").string();
    auto flood = peer(port, {"bodies", "--sources", "10.77.0.3-9", "--per-source", "8", "--seconds", "600", "--go", go});
    auto sent = words(*flood);
    ASSERT_EQ(sent.size(), 4u);
    ASSERT_EQ(sent[0], "sent");
    const std::size_t held = rss_kib();
    std::cerr << "resident " << before << " KiB before, " << held << " KiB while held\n";
    // AddressSanitizer keeps what is freed aside for a while (and every
    // refused body was freed): its build counts only the bodies held.
    if (!kSanitized) {
        EXPECT_LT(held, before + 160 * 1024) << "bodies held from " << before << " KiB to " << held << " KiB";
    }

    std::string data(200000, 'u');
    model::PrepareUploadRequestDtoV2 offer;
    offer.info = {"Sender",
                  "2.1",
                  std::nullopt,
                  model::DeviceType::Desktop,
                  test::identity_b().fingerprint,
                  53317,
                  model::Protocol::Https,
                  false};
    offer.files["f1"] = {"f1",         "held.epub",  data.size(), "application/epub+zip",
                         std::nullopt, std::nullopt, std::nullopt};
    const std::string base = "https://10.77.0.1:" + std::to_string(port) + "/api/dozuvurez/v2/";
    auto prep = curl({"--http2", "--cert", b_cert, "--key", b_key, "-X", "POST", "--data-binary", model::to_json(offer),
                      base + "prepare-upload"},
                     Child::Where::Peer);
    ASSERT_TRUE(prep);
    auto [status, body] = test::split_status(*prep);
    ASSERT_EQ(status, 200) << body;
    auto session = model::PrepareUploadResponseDtoV2::deserialize(body);
    ASSERT_TRUE(session);
    auto file = dir.file("held.epub", data);
    auto up = curl({"--cert", b_cert, "--key", b_key, "-X", "POST", "--data-binary", "@" + file.string(),
                    base + "upload?sessionId=" + session->session_id + "&fileId=f1&token=" + session->files.at("f1")},
                   Child::Where::Peer);
    ASSERT_TRUE(up);
    EXPECT_EQ(test::split_status(*up).first, 200);
    EXPECT_EQ(orvell_testing::slurp(rules.inbox / "held.epub"), data);
    // The flood was still holding its bodies when the sender was served.
    EXPECT_FALSE(flood->line(std::chrono::milliseconds(0))) << "the flood let go before the sender was served";
    std::ofstream(go) << "go";
    // What the server held through the hold (a stream the flood counted
    // as holding when it had sent its bytes may have been refused after).
    auto end = words(*flood);
    ASSERT_EQ(end.size(), 5u);
    EXPECT_EQ(end[0], "closed");
    EXPECT_EQ(end[1], "0");
    const std::size_t answered = std::stoul(end[2]), holding = std::stoul(end[3]);
    std::cerr << answered << " streams refused, " << holding << " held; " << sent[1] << " and " << sent[2]
              << " when every body was sent\n";
    EXPECT_EQ(answered + holding, 7u * 8 * 32);
    // A host holds at most four bodies, one short of 1 MiB each (streams
    // that share the host's budget as they arrive may all be refused).
    EXPECT_LE(holding, 7u * 4);
    EXPECT_GE(answered, 7u * 8 * 32 - 7u * 4);
    EXPECT_EQ(end[4], "503:" + std::to_string(answered)) << "every stream answered was refused for the bound";
}

// Plain TCP connects that send nothing, round-robin over 252 addresses for
// as long as the test needs, keep every slot taken and make the server
// close a connection for each new one. An honest sender on one connection
// kept alive, whose offer waited for the user, still uploads on it once
// thousands of connections were closed after its offer was answered, three
// times over; and one whose upload is cut off ends its session at once, so
// the next offer is not blocked.
TEST_F(HostileServer, ConnectChurnLeavesAcceptedTransfersAlone) {
    add_peer_addresses(3, 254);
    // Between an answer and its next request the sender waits for two
    // thousand connects, which on a busy machine can take longer than the
    // server gives a connection for its next request's head (30 s): the
    // churn is what is tried here, and the fixture puts that limit past the
    // guard.
    std::uint16_t port = start_server({});
    log::Capture cap;
    rules.hold_offers = true;
    const std::string go = (dir.path / "go-").string();
    auto sender = peer(port, {"keepalive", "--go", go, "--count", "3"});
    ASSERT_TRUE(orvell_testing::within(orvell_testing::kGuard, [&] {
        std::lock_guard lock(mu_);
        return !held_.empty();
    }));
    auto flood = peer(port, {"churn", "--sources", "10.77.0.3-254", "--seconds", "3600"});
    // Thousands of connects while the offer waits for the user.
    for (int k = 0; k < 3; ++k) ASSERT_EQ(words(*flood).at(0), "at");
    ASSERT_TRUE(said(cap, "Too many open connections, closing an idle one from "));
    {
        std::lock_guard lock(mu_);
        rules.hold_offers = false;
        held_.front().send(std::set<std::string>{"f1"});
        held_.clear();
    }
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE("transfer " + std::to_string(n));
        ASSERT_EQ(words(*sender), (std::vector<std::string>{"prepared", "200"}));
        // Two thousand more connects, each closing one for itself, between
        // the answer to the offer and the upload.
        for (int k = 0; k < 2; ++k) ASSERT_EQ(words(*flood).at(0), "at");
        std::ofstream(go + std::to_string(n)) << "go";
        ASSERT_EQ(words(*sender), (std::vector<std::string>{"uploaded", "200"}));
        EXPECT_EQ(orvell_testing::slurp(rules.inbox / ("kept-" + std::to_string(n) + ".epub")),
                  std::string(200000, 'k'));
    }
    const auto ended_before = seen<srv::event::SessionEnded>().size();
    // Two files offered, the first one's upload cut off halfway.
    auto cut = peer(port, {"keepalive", "--go", go, "--cut", "--files", "2"});
    ASSERT_EQ(words(*cut), (std::vector<std::string>{"prepared", "200"}));
    ASSERT_EQ(words(*cut), (std::vector<std::string>{"cut", "100000"}));
    ASSERT_TRUE(wait_for<srv::event::SessionEnded>(ended_before + 1));
    auto after = peer(port, {"keepalive", "--go", go + "after-"});
    EXPECT_EQ(words(*after), (std::vector<std::string>{"prepared", "200"})) << "the cut session was released";
}

// Costly client certificates: a self-signed leaf sent with 99 more
// certificates is refused before the list is read (its bytes pass the
// bound), and an RSA key with a 3,071-bit exponent before its signature is
// checked; a sender with a normal certificate is served meanwhile. What an
// attacking handshake cost the server's process is written for the record.
TEST_F(HostileServer, CostlyClientCertificatesAreRefusedEarly) {
    std::uint16_t port = start_server({});
    log::Capture cap;
    struct Case {
        const char* kind;
        const char* extra;  // certificates sent beside the leaf
        const char* line;   // what the server says of each
    };
    const Case cases[] = {
        {"chain", "99", "TLS handshake error: excessive message size"},
        {"chain", "8", "Client certificate verification failed: too many certificates (9)"},
        {"exponent", "0", "Client certificate verification failed: RSA public exponent too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.extra);
        const std::size_t before = cap.count(c.line);
        auto p = peer(port, {"certs", "--kind", c.kind, "--extra", c.extra, "--count", "50"});
        ASSERT_EQ(words(*p), (std::vector<std::string>{"made"}));
        rusage start{};
        ::getrusage(RUSAGE_SELF, &start);
        auto answers = words(*p);
        rusage end{};
        ::getrusage(RUSAGE_SELF, &end);
        EXPECT_EQ(answers, (std::vector<std::string>{"answers", "0", "50"}));
        // The peer may hear its refusal before the server's line is written.
        EXPECT_TRUE(said(cap, c.line, before + 50)) << cap.count(c.line) - before << " of 50 said";
        auto cpu = [](const rusage& r) {
            return r.ru_utime.tv_sec * 1e3 + r.ru_utime.tv_usec / 1e3 + r.ru_stime.tv_sec * 1e3 +
                   r.ru_stime.tv_usec / 1e3;
        };
        std::cerr << c.kind << " " << c.extra << ": " << (cpu(end) - cpu(start)) / 50
                  << " ms of the server's process a handshake\n";
        EXPECT_EQ(h2_info(port), std::optional<std::string>("200"));
    }
}
