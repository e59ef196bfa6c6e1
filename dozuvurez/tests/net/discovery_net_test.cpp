// Discovery against the Python peer in the peer namespace: announcements
// answered by a register request over pinned TLS (or plain http), what the
// store and the app hear, and the limits on answers.
#include "dozuvurez/discovery/discovery.h"

#include "dozuvurez/util/log.h"
#include "net_fixture.h"

#include "orvell_testing/wait.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <thread>

using namespace std::chrono_literals;
using namespace dozuvurez;
using namespace dozuvurez::discovery;
using dozuvurez::test::Child;
namespace ip = boost::asio::ip;

namespace {

model::RegisterDtoV2 self_record() {
    return {"Kobo",
            "2.1",
            std::string("Libra 2"),
            model::DeviceType::Mobile,
            test::identity_a().fingerprint,
            53317,
            model::Protocol::Https,
            false};
}

// The client's limit on a register request: only against a peer that never
// answers, which no test here has; a busy machine takes seconds for one.
constexpr auto kRegisterLimit = std::chrono::seconds(60);

class DiscoveryNet : public test::NetTest {
protected:
    // `answer_every` 0: an announcer is answered again as soon as its last
    // answer is over, for the tests of what one answer does.
    Discovery start(rt::Sender<DiscoveryEvent> app, bool answer = true,
                    std::chrono::steady_clock::duration answer_every = kAnswerEvery) {
        DiscoveryConfig cfg;
        cfg.answer_every = answer_every;
        cfg.device = self_record();
        cfg.client = {test::identity_a().private_key_pem, test::identity_a().certificate_pem, kRegisterLimit};
        cfg.group_v4 = ip::make_address_v4("224.0.0.167");
        cfg.port = 53317;
        cfg.filter.allow = std::vector<std::string>{test::kHere};
        cfg.events = std::move(app);
        cfg.answer = answer;
        auto [stop_tx, stop_rx] = rt::stop_signal();
        stop_ = std::move(stop_tx);
        cfg.stop = std::move(stop_rx);
        return Discovery::start(run.executor(), std::move(cfg));
    }

    void announce(const std::string& fingerprint, std::uint16_t port, const char* protocol = "https", int times = 1) {
        Child c({orvell_testing::kPython, DOZUVUREZ_PEER_PY, "announce", "--interface", test::kPeer, "--fingerprint",
                 fingerprint, "--port", std::to_string(port), "--protocol", protocol, "--times", std::to_string(times)},
                Child::Where::Peer);
        ASSERT_EQ(c.wait(), 0);
    }

    // The next event; nothing past the limit. The default only guards a
    // wait for an event that must come; a short limit is a test that none
    // comes.
    std::optional<DiscoveryEvent> next_event(rt::Receiver<DiscoveryEvent>& rx,
                                             std::chrono::milliseconds limit = orvell_testing::kGuard) {
        return run.block_on(
            [](rt::Receiver<DiscoveryEvent>& rx,
               std::chrono::milliseconds limit) -> rt::Task<std::optional<DiscoveryEvent>> {
                using rt::operator||;
                auto r = co_await (rx.recv() || rt::sleep(limit));
                if (r.index() == 1) co_return std::nullopt;
                co_return std::get<0>(std::move(r));
            }(rx, limit),
            limit + std::chrono::seconds(10));
    }

    void stop(const Discovery& d) {
        stop_.send({});
        run.block_on(join_tasks(d));
    }

    test::Runtime run;
    rt::StopSender stop_;
};

}  // namespace

TEST_F(DiscoveryNet, AnswersAnAnnouncementOverPinnedTls) {
    DOZUVUREZ_SKIP_WITHOUT_MULTICAST();
    std::unique_ptr<Child> server;
    std::string log_path = (dir / "requests.log").string();
    std::uint16_t port = serve(server, log_path);
    ASSERT_NE(port, 0);
    auto [tx, rx] = rt::channel<DiscoveryEvent>(16);
    Discovery d = start(tx, true, std::chrono::seconds(0));
    ASSERT_TRUE(d.multicast_running());

    announce(test::identity_b().fingerprint, port);
    auto ev = next_event(rx);
    ASSERT_TRUE(ev);
    ASSERT_TRUE(std::holds_alternative<Found>(*ev));
    const DeviceInfo& info = std::get<Found>(*ev).info;
    EXPECT_EQ(info.ip, test::kPeer);
    EXPECT_EQ(info.fingerprint, test::identity_b().fingerprint);
    EXPECT_EQ(info.alias, "Python peer") << "alias from the answer";
    EXPECT_EQ(info.device_model, std::optional<std::string>("test peer"));
    EXPECT_EQ(info.port, port) << "port from the announcement";
    EXPECT_EQ(info.protocol, model::Protocol::Https);

    auto reqs = requests(log_path);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0]["method"], "POST");
    EXPECT_EQ(reqs[0]["path"], "/api/dozuvurez/v2/register");
    EXPECT_EQ(reqs[0]["content_type"], "application/json");
    EXPECT_EQ(reqs[0]["client_fingerprint"], test::identity_a().fingerprint) << "our certificate was presented";
    EXPECT_EQ(reqs[0]["alpn"], "http/1.1");
    EXPECT_EQ(reqs[0]["body"], model::to_json(self_record()));

    announce(test::identity_b().fingerprint, port);
    auto again = next_event(rx);
    ASSERT_TRUE(again);
    EXPECT_TRUE(std::holds_alternative<Seen>(*again));
    auto devices = d.devices();
    ASSERT_EQ(devices.size(), 1u);
    ASSERT_EQ(devices[0].events.size(), 2u);
    EXPECT_FALSE(devices[0].events[0].repeat);
    EXPECT_TRUE(devices[0].events[1].repeat);
    stop(d);
}

TEST_F(DiscoveryNet, AnotherCertificateThanAnnouncedRecordsNothing) {
    DOZUVUREZ_SKIP_WITHOUT_MULTICAST();
    std::unique_ptr<Child> server;
    std::string log_path = (dir / "requests.log").string();
    std::uint16_t port = serve(server, log_path);
    ASSERT_NE(port, 0);
    auto [tx, rx] = rt::channel<DiscoveryEvent>(16);
    log::Capture cap;
    Discovery d = start(tx);
    std::string claimed(64, 'C');
    announce(claimed, port);
    ASSERT_TRUE(orvell_testing::within(
        orvell_testing::kGuard, [&] { return cap.count("Could not register with announcing device ") != 0; }, 10ms));
    auto lines = cap.find(
        "Could not register with announcing device \"Python peer\" (https://10.77.0.2:" + std::to_string(port) + "): ",
        static_cast<int>(log::Level::Debug));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].message.find("server certificate fingerprint mismatch: expected " + claimed + ", got " +
                                    test::identity_b().fingerprint),
              std::string::npos)
        << lines[0].message;
    EXPECT_FALSE(next_event(rx, 300ms));
    EXPECT_TRUE(d.devices().empty());
    EXPECT_TRUE(requests(log_path).empty()) << "nothing was sent to an unproven peer";
    stop(d);
}

TEST_F(DiscoveryNet, ForgedPlainAnnouncementBringsARegisterRequest) {
    DOZUVUREZ_SKIP_WITHOUT_MULTICAST();
    if (!orvell_testing::have("socat")) GTEST_SKIP() << "socat is not installed";
    std::unique_ptr<Child> server;
    std::string log_path = (dir / "requests.log").string();
    std::uint16_t port = serve(server, log_path, "", true);
    ASSERT_NE(port, 0);
    auto [tx, rx] = rt::channel<DiscoveryEvent>(16);
    Discovery d = start(tx);
    std::string forged = R"({"alias":"Forged","version":"2.0","fingerprint":"F0","port":)" + std::to_string(port) +
                         R"(,"protocol":"http","announce":true})";
    Child socat(
        {"sh", "-c",
         "printf %s \"$1\" | socat -u - UDP4-DATAGRAM:224.0.0.167:53317,ip-multicast-if=" + std::string(test::kPeer),
         "sh", forged},
        Child::Where::Peer);
    ASSERT_EQ(socat.wait(), 0);
    auto ev = next_event(rx);
    ASSERT_TRUE(ev);
    ASSERT_TRUE(std::holds_alternative<Found>(*ev));
    EXPECT_EQ(std::get<Found>(*ev).info.fingerprint, "F0") << "the announced fingerprint, not the answer's";
    EXPECT_EQ(std::get<Found>(*ev).info.protocol, model::Protocol::Http);
    auto reqs = requests(log_path);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0]["path"], "/api/dozuvurez/v2/register");
    EXPECT_TRUE(reqs[0]["client_fingerprint"].is_null());
    stop(d);
}

TEST_F(DiscoveryNet, OneAnswerInFlightPerPeer) {
    DOZUVUREZ_SKIP_WITHOUT_MULTICAST();
    std::unique_ptr<Child> server;
    std::string log_path = (dir / "requests.log").string();
    std::string script =
        dir.file("script.json",
                 R"({"/api/dozuvurez/v2/register":[{"status":200,"delay_ms":1000,"content_type":"application/json",)"
                 R"("body":"{\"alias\":\"Slow\",\"version\":\"2.1\"}"}]})")
            .string();
    std::uint16_t port = serve(server, log_path, script);
    ASSERT_NE(port, 0);
    auto [tx, rx] = rt::channel<DiscoveryEvent>(16);
    Discovery d = start(tx, true, std::chrono::seconds(0));
    announce(test::identity_b().fingerprint, port, "https", 3);
    auto ev = next_event(rx);
    ASSERT_TRUE(ev);
    EXPECT_FALSE(next_event(rx, 500ms)) << "the repeats arrived while the first answer was running";
    EXPECT_EQ(requests(log_path).size(), 1u);
    // Once it has ended, the peer is answered again.
    announce(test::identity_b().fingerprint, port);
    auto seen = next_event(rx);
    ASSERT_TRUE(seen);
    EXPECT_TRUE(std::holds_alternative<Seen>(*seen));
    EXPECT_EQ(requests(log_path).size(), 2u);
    stop(d);
}

// An answer that failed (500) is not counted as given: the announcer's next
// announcement is answered, however long the interval between answers is.
// One that went through is counted: nothing more goes to that announcer
// within the interval.
TEST_F(DiscoveryNet, AFailedAnswerIsGivenAgainAtTheNextAnnouncement) {
    DOZUVUREZ_SKIP_WITHOUT_MULTICAST();
    std::unique_ptr<Child> server;
    std::string log_path = (dir / "requests.log").string();
    std::string script =
        dir.file("script.json", R"({"/api/dozuvurez/v2/register":[{"status":500,"content_type":"application/json",)"
                                R"("body":"{\"message\":\"not yet\"}"},)"
                                R"({"status":200,"content_type":"application/json",)"
                                R"("body":"{\"alias\":\"Later\",\"version\":\"2.1\"}"}]})")
            .string();
    std::uint16_t port = serve(server, log_path, script);
    ASSERT_NE(port, 0);
    auto [tx, rx] = rt::channel<DiscoveryEvent>(16);
    Discovery d = start(tx, true, std::chrono::hours(1));
    // One datagram at a time until the second answer: a datagram that
    // comes while the first answer is on its way is not answered, so how
    // many it takes is the machine's speed (the pause only paces them).
    int sent = 0;
    ASSERT_TRUE(orvell_testing::within(
        orvell_testing::kGuard, [&] { return requests(log_path).size() >= 2; },
        [&] {
            announce(test::identity_b().fingerprint, port);
            ++sent;
            std::this_thread::sleep_for(200ms);
        }))
        << requests(log_path).size() << " answers to " << sent << " announcements, the first refused";
    auto ev = next_event(rx);
    ASSERT_TRUE(ev);
    ASSERT_TRUE(std::holds_alternative<Found>(*ev));
    EXPECT_EQ(std::get<Found>(*ev).info.alias, "Later") << "the answer that went through";
    // Answered once through: the datagrams sent meanwhile, and later ones,
    // are within the interval.
    announce(test::identity_b().fingerprint, port, "https", 3);
    EXPECT_FALSE(next_event(rx, 500ms));
    EXPECT_EQ(requests(log_path).size(), 2u);
    stop(d);
}

TEST_F(DiscoveryNet, AnswerSwitchOffChangesNothing) {
    DOZUVUREZ_SKIP_WITHOUT_MULTICAST();
    std::unique_ptr<Child> server;
    std::string log_path = (dir / "requests.log").string();
    std::uint16_t port = serve(server, log_path);
    auto [tx, rx] = rt::channel<DiscoveryEvent>(16);
    Discovery d = start(tx, false);
    announce(test::identity_b().fingerprint, port);
    EXPECT_FALSE(next_event(rx, 800ms));
    EXPECT_TRUE(d.devices().empty());
    EXPECT_TRUE(requests(log_path).empty());
    stop(d);
}

TEST_F(DiscoveryNet, ScopedLinkLocalPeerIsAnsweredAndRecordedWithItsScope) {
    auto ll = test::run_in(Child::Where::Peer, {"sh", "-c",
                                                "ip -6 -o addr show dev wlan0 scope link | "
                                                "sed -e 's/.*inet6 \\([^/]*\\).*/\\1/'"});
    ASSERT_TRUE(ll && !ll->empty());
    std::unique_ptr<Child> server;
    std::string log_path = (dir / "requests.log").string();
    std::uint16_t port = serve(server, log_path, "", false, "::");
    ASSERT_NE(port, 0);
    auto [tx, rx] = rt::channel<DiscoveryEvent>(16);
    Discovery d = start(tx);
    model::MulticastMessageV2 msg =
        model::MulticastMessageV2::from({"Peer", "2.1", std::nullopt, std::nullopt, test::identity_b().fingerprint,
                                         port, model::Protocol::Https, false},
                                        true);
    unsigned scope = wlan0_index();
    EXPECT_TRUE(run.block_on(register_with_peer(ip::make_address(*ll), scope, msg, d.shared())));
    auto devices = d.devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].info.ip, *ll + "%" + std::to_string(scope));
    auto reqs = requests(log_path);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0]["host"], "[" + *ll + "]:" + std::to_string(port)) << "the synthetic name stays on this device";
    stop(d);
}

TEST_F(DiscoveryNet, WithoutMulticastTheRestStillWorks) {
    DiscoveryConfig cfg;
    cfg.device = self_record();
    cfg.group_v4 = ip::make_address_v4("224.0.0.167");
    cfg.filter.allow = std::vector<std::string>{};  // lets no interface through
    auto [stop_tx, stop_rx] = rt::stop_signal();
    cfg.stop = std::move(stop_rx);
    Discovery d = Discovery::start(run.executor(), std::move(cfg));
    EXPECT_FALSE(d.multicast_running());
    // Without multicast an announcement returns at once: before the last of
    // an announcement's waits, raced on the same runtime, which one that
    // waited would lose (the runtime's own order, not a time the test takes).
    const auto first = run.block_on([](Discovery& d) -> rt::Task<std::size_t> {
        using rt::operator||;
        auto r = co_await (d.announce() || rt::sleep(dozuvurez::multicast::kAnnounceWaits.back()));
        co_return r.index();
    }(d));
    EXPECT_EQ(first, 0u) << "the announcement waited";
    run.block_on(join_tasks(d));
    run.block_on(join_tasks(d));
    DeviceInfo info{"App", "2.1", "FP", "10.77.0.2", 53317, model::Protocol::Https, std::nullopt, std::nullopt, false};
    d.shared()->record_peer(info);
    EXPECT_EQ(d.devices().size(), 1u);
}

// Two devices of this library: this one here, dozuvurez-peer in the peer
// namespace, each with a server standing in for its own (the Python peer),
// find each other from their announcements.
TEST_F(DiscoveryNet, TwoDevicesFindEachOther) {
    DOZUVUREZ_SKIP_WITHOUT_MULTICAST();
    // Our device's server, here, with our identity A.
    std::string our_log = (dir / "ours.log").string();
    Child ours({orvell_testing::kPython, DOZUVUREZ_PEER_PY, "serve", "--bind", test::kHere, "--log", our_log, "--cert",
                a_cert, "--key", a_key, "--client-ca", b_cert, "--alias", "Kobo", "--fingerprint",
                test::identity_a().fingerprint});
    auto l = ours.line(orvell_testing::kGuard);
    ASSERT_TRUE(l && l->starts_with("listening "));
    std::uint16_t our_port = static_cast<std::uint16_t>(std::stoi(l->substr(10)));
    // The other device's server, in the peer namespace, with identity B.
    std::unique_ptr<Child> theirs;
    std::string their_log = (dir / "theirs.log").string();
    std::uint16_t their_port = serve(theirs, their_log);
    ASSERT_NE(their_port, 0);

    auto peer_dir = dir / "peer-identity";
    orvell_testing::put(peer_dir / "cert.pem", test::identity_b().certificate_pem);
    orvell_testing::put(peer_dir / "key.pem", test::identity_b().private_key_pem);
    Child peer({DOZUVUREZ_PEER_BIN, "discover", "--identity", peer_dir.string(), "--alias", "Other", "--port",
                std::to_string(their_port), "--allow", test::kPeer, "--announce", "--seconds", "600"},
               Child::Where::Peer);
    // It listens until it has found us (and is stopped then), however
    // long this side takes to announce.
    ASSERT_EQ(peer.line(orvell_testing::kGuard), std::optional<std::string>("ok"));

    auto [tx, rx] = rt::channel<DiscoveryEvent>(16);
    DiscoveryConfig cfg;
    cfg.device = self_record();
    cfg.device.port = our_port;
    cfg.client = {test::identity_a().private_key_pem, test::identity_a().certificate_pem, kRegisterLimit};
    cfg.group_v4 = ip::make_address_v4("224.0.0.167");
    cfg.filter.allow = std::vector<std::string>{test::kHere};
    cfg.events = tx;
    auto [stop_tx, stop_rx] = rt::stop_signal();
    cfg.stop = std::move(stop_rx);
    Discovery d = Discovery::start(run.executor(), std::move(cfg));
    run.block_on(d.announce());

    // We heard its announcement and registered with its server...
    auto ev = next_event(rx);
    ASSERT_TRUE(ev);
    ASSERT_TRUE(std::holds_alternative<Found>(*ev));
    EXPECT_EQ(std::get<Found>(*ev).info.fingerprint, test::identity_b().fingerprint);
    EXPECT_EQ(std::get<Found>(*ev).info.port, their_port);
    // ...and it heard ours and registered with our server.
    std::optional<std::string> found;
    while (auto line = peer.line(orvell_testing::kGuard)) {
        auto j = nlohmann::json::parse(*line);
        if (j["event"] == "found") {
            found = *line;
            EXPECT_EQ(j["fingerprint"], test::identity_a().fingerprint);
            EXPECT_EQ(j["ip"], test::kHere);
            EXPECT_EQ(j["port"], our_port);
            EXPECT_EQ(j["alias"], "Kobo");
            break;
        }
    }
    EXPECT_TRUE(found) << "the peer program did not find us";
    auto reqs = requests(our_log);
    ASSERT_FALSE(reqs.empty());
    EXPECT_EQ(reqs[0]["path"], "/api/dozuvurez/v2/register");
    EXPECT_EQ(reqs[0]["client_fingerprint"], test::identity_b().fingerprint);
    stop_tx.send({});
    run.block_on(join_tasks(d));
}

// Announcements forged from 252 source addresses, 20 rounds of each with a
// fingerprint of its own each time (5,040 datagrams as fast as they go):
// each source is answered once in the interval, all of them together at the
// bounded rate, and a real peer that announces among them (as peers do,
// again until answered) is still found.
TEST_F(DiscoveryNet, ForgedAnnouncementsInBulkAreAnsweredAtABoundedRate) {
    DOZUVUREZ_SKIP_WITHOUT_MULTICAST();
    ASSERT_TRUE(test::run_in(Child::Where::Here,
                             {"sh", "-c",
                              "for i in $(seq 3 254); do ip -n peer addr replace 10.77.0.$i/24 dev wlan0 || exit 1; "
                              "done && echo ok"}));
    std::unique_ptr<Child> server;
    std::string log_path = (dir / "requests.log").string();
    std::uint16_t port = serve(server, log_path, "", true);
    ASSERT_NE(port, 0);
    auto [tx, rx] = rt::channel<DiscoveryEvent>(16);
    Discovery d = start(tx);
    const auto began = std::chrono::steady_clock::now();
    Child flood({orvell_testing::kPython, DOZUVUREZ_HOSTILE_PY, "announce-flood", "--host", test::kHere, "--sources",
                 "10.77.0.3-254", "--rounds", "20", "--announced-port", std::to_string(port)},
                Child::Where::Peer);
    ASSERT_EQ(flood.line(orvell_testing::kGuard), std::optional<std::string>("sent 5040"));
    // The store says whether the real peer was answered: its event may
    // have been dropped while the app's channel was full of forged ones.
    auto real_peer_known = [&] {
        for (const auto& dev : d.devices())
            if (dev.info.fingerprint == test::identity_b().fingerprint) return true;
        return false;
    };
    bool found = false;
    int tries = 0;
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return found; },
        [&] {
            ++tries;
            announce(test::identity_b().fingerprint, port, "http");
            // The pause paces the announcements; the store decides.
            while (!found && next_event(rx, 1s)) found = real_peer_known();
            found = found || real_peer_known();
        });
    EXPECT_TRUE(found) << "the real peer was never answered, in " << tries << " announcements";
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    stop(d);
    std::map<std::string, std::size_t> by_host;
    std::size_t forged = 0;
    for (const auto& r : requests(log_path)) {
        const std::string host = r["host"].get<std::string>();
        if (host.starts_with(std::string(test::kPeer) + ":")) continue;
        ++forged;
        ++by_host[host];
    }
    std::cerr << forged << " forged announcers answered in " << elapsed << " s, from " << by_host.size()
              << " addresses\n";
    EXPECT_GE(forged, 1u);
    EXPECT_LE(static_cast<double>(forged), kAnswerBurst + kAnswersPerSecond * elapsed + 1);
    const auto most = std::max_element(by_host.begin(), by_host.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    ASSERT_NE(most, by_host.end());
    EXPECT_LE(static_cast<double>(most->second), 1 + elapsed / std::chrono::duration<double>(kAnswerEvery).count())
        << most->first << " answered more often than once in the interval";
}
