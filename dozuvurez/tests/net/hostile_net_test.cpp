// The server against hostile peers written in the test from the protocols
// (tests/peer/hostile_peer.py): HTTP/2 streams whose header lists, bodies
// and frames try to exhaust the server or stall the connection.
#include <fstream>
#include <sstream>

#include "server_fixture.h"

using namespace std::chrono_literals;
using namespace dozuvurez;
using dozuvurez::test::Child;
namespace srv = dozuvurez::http::server;

namespace {

class HostileServer : public test::ServerNet {
protected:
    void SetUp() override {
        ServerNet::SetUp();
        if (IsSkipped()) return;
        Child probe({orvell_testing::kPython, "-c", "import h2, hpack"});
        if (probe.wait() != 0) GTEST_SKIP() << "python3-h2 is not installed";
    }
    // The hostile peer in the peer namespace, over TLS with identity B.
    std::unique_ptr<Child> peer(std::uint16_t port, std::vector<std::string> args) {
        std::vector<std::string> argv{orvell_testing::kPython, DOZUVUREZ_HOSTILE_PY, args.at(0), "--host", test::kHere,
                                      "--port", std::to_string(port), "--cert", b_cert, "--key", b_key,
                                      "--fingerprint", test::identity_b().fingerprint};
        argv.insert(argv.end(), args.begin() + 1, args.end());
        return std::make_unique<Child>(argv, Child::Where::Peer);
    }
    // The words of the peer's next line.
    static std::vector<std::string> words(Child& c, std::chrono::milliseconds limit) {
        std::vector<std::string> out;
        auto l = c.line(limit);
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
// through the HPACK table: the decoded list is bounded, the stream refused
// with 431, and the connection and the server go on.
TEST_F(HostileServer, IndexedHeaderFloodIsRefusedPerStream) {
    std::uint16_t port = start_server({});
    const std::size_t before = rss_kib();
    auto flood = peer(port, {"hpack-flood", "--frames", "32"});
    auto sent = words(*flood, 20s);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "sent");
    EXPECT_EQ(words(*flood, 20s), (std::vector<std::string>{"refused", "32"}));
    EXPECT_EQ(words(*flood, 5s), (std::vector<std::string>{"statuses", "431"}));
    EXPECT_EQ(words(*flood, 5s), (std::vector<std::string>{"goaway", "none"}));
    // 32 frames decode to 1.5 GB of headers; what the server kept is small.
    EXPECT_LT(rss_kib(), before + 64 * 1024);
    Child h2({orvell_testing::kPython, DOZUVUREZ_PEER_PY, "h2get", "--host", test::kHere, "--port",
              std::to_string(port), "--path", "/api/dozuvurez/v2/info", "--cert", b_cert, "--key", b_key},
             Child::Where::Peer);
    EXPECT_EQ(h2.line(10s), std::optional<std::string>("200"));
}

// A route that answers before it has read the body (a wrong token, missing
// parameters) gives the unread bytes back and resets the stream with
// NO_ERROR: the sender of 10 MB gets its answer at once, and the next
// request on the same connection gets all its 100 KB through.
TEST_F(HostileServer, EarlyAnswersOverHttp2LeaveTheConnectionUsable) {
    std::uint16_t port = start_server({});
    const std::pair<std::string, std::string> cases[] = {
        {"/api/dozuvurez/v2/upload?sessionId=s&fileId=f&token=t", "403"},
        {"/api/dozuvurez/v2/upload?sessionId=s", "400"},
    };
    for (const auto& [path, status] : cases) {
        auto p = peer(port, {"early", "--path", path});
        auto first = words(*p, 30s);
        ASSERT_EQ(first.size(), 4u) << path;
        EXPECT_EQ(first[1], status) << path;
        EXPECT_LT(std::stod(first[2]), 10.0) << path;
        auto second = words(*p, 30s);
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
    auto said = words(*p, 60s);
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
    ASSERT_TRUE(test::run_in(Child::Where::Here, {"sh", "-c", "ip -n peer addr add 10.77.0.3/24 dev wlan0 && echo ok"}));
    std::uint16_t port = start_server({});
    log::Capture cap;
    Child hold({orvell_testing::kPython, DOZUVUREZ_HOSTILE_PY, "hold", "--host", test::kHere, "--port",
                std::to_string(port), "--source", "10.77.0.3", "--count", "64", "--seconds", "8"},
               Child::Where::Peer);
    auto holding = words(hold, 10s);
    ASSERT_EQ(holding.size(), 2u);
    std::this_thread::sleep_for(500ms);
    auto out = curl({"--cert", b_cert, "--key", b_key, "https://10.77.0.1:" + std::to_string(port) + "/api/dozuvurez/v2/info"},
                    Child::Where::Peer);
    ASSERT_TRUE(out);
    EXPECT_EQ(test::split_status(*out).first, 200);
    std::string data(200000, 'b');
    model::PrepareUploadRequestDtoV2 offer;
    offer.info = {"Sender", "2.1", std::nullopt, model::DeviceType::Desktop, test::identity_b().fingerprint, 53317,
                  model::Protocol::Https, false};
    offer.files["f1"] = {"f1", "book.epub", data.size(), "application/epub+zip", std::nullopt, std::nullopt, std::nullopt};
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
    auto reopened = words(hold, 10s);
    ASSERT_EQ(reopened.size(), 2u);
    EXPECT_GT(std::stoul(reopened[1]), 0u) << "the host's extra connections were closed";
    // Thousands of refusals, a line a second at most.
    const auto lines = cap.count("Too many open connections from 10.77.0.3, closing the new one");
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, 12u);
}
