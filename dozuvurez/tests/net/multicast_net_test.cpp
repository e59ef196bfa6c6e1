// Multicast on the namespace's wlan0: the sockets, the exact datagrams a
// peer receives (socat), their timing, the stop, and announcements heard.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "dozuvurez/multicast/multicast.h"
#include "dozuvurez/util/log.h"
#include "net_fixture.h"

using namespace std::chrono_literals;
using namespace dozuvurez;
using namespace dozuvurez::multicast;
using dozuvurez::test::Child;
namespace ip = boost::asio::ip;

namespace {

const ip::address_v4 kGroup = ip::make_address_v4("224.0.0.167");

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

util::interface::InterfaceFilter only_here() { return {std::vector<std::string>{test::kHere}, std::nullopt}; }

// socat in the peer namespace, writing every datagram of the group to its
// standard output. Waits until it has joined.
std::unique_ptr<Child> socat_receiver(std::uint16_t port) {
    auto c = std::make_unique<Child>(
        std::vector<std::string>{
            "socat", "-u",
            "UDP4-RECV:" + std::to_string(port) + ",reuseaddr,ip-add-membership=224.0.0.167:" + test::kPeer, "STDOUT"},
        Child::Where::Peer);
    // socat says nothing when it is ready: it is once the peer namespace
    // holds its membership of the group and its socket is bound to the port
    // (the order of the two inside socat does not matter, both are needed).
    const std::string ready =
        "ip maddr show dev wlan0 | grep -qwF 224.0.0.167 && "
        "ss -H -uln 'sport = :" +
        std::to_string(port) + "' | grep -q . && echo ready";
    const auto guard = std::chrono::steady_clock::now() + 30s;
    while (test::run_in(Child::Where::Peer, {"sh", "-c", ready}) != std::optional<std::string>("ready")) {
        if (std::chrono::steady_clock::now() >= guard) {
            ADD_FAILURE() << "socat did not join the group on port " << port;
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    return c;
}

// Splits concatenated JSON objects ("}{" boundaries of flat records).
std::vector<std::string> split_records(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] == '}' && s[i + 1] == '{') {
            out.push_back(s.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < s.size()) out.push_back(s.substr(start));
    return out;
}

class MulticastNet : public test::NetTest {
protected:
    void SetUp() override {
        test::NetTest::SetUp();
        if (IsSkipped()) return;
        DOZUVUREZ_SKIP_WITHOUT_MULTICAST();
    }
};

}  // namespace

TEST_F(MulticastNet, InterfacesAndSockets) {
    auto listed = util::interface::list_multicast_interfaces({});
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->ipv4_targets.size(), 1u);
    EXPECT_EQ(listed->ipv4_targets[0].first, "wlan0");
    EXPECT_EQ(listed->ipv4_targets[0].second.to_string(), test::kHere);
    ASSERT_EQ(listed->ipv6_targets.size(), 1u) << "fd77::1 is an IPv6 address of wlan0; its link-local one is not";
    EXPECT_EQ(listed->ipv6_targets[0].second, wlan0_index());

    ASSERT_TRUE(test::run_in(Child::Where::Here, {"ip", "addr", "add", "10.77.0.11/24", "dev", "wlan0"}));
    struct Undo {
        ~Undo() { test::run_in(Child::Where::Here, {"ip", "addr", "del", "10.77.0.11/24", "dev", "wlan0"}); }
    } undo;

    test::Runtime run;
    log::Capture cap;
    auto socks = socket::bind_all(run.executor(), kGroup, std::nullopt, 53317, {});
    ASSERT_TRUE(socks);
    ASSERT_EQ(socks->size(), 2u) << "one socket per IPv4 address, no IPv6 socket without an IPv6 group";
    EXPECT_EQ((*socks)[0].label, "wlan0 (10.77.0.1)");
    EXPECT_EQ((*socks)[1].label, "wlan0 (10.77.0.11)");
    EXPECT_EQ((*socks)[0].destination, ip::udp::endpoint(kGroup, 53317));
    EXPECT_EQ(cap.count("Bound UDP multicast socket (interface: wlan0 (10.77.0.1), group: 224.0.0.167, port: 53317)",
                        static_cast<int>(log::Level::Info)),
              1u);

    auto with_v6 = socket::bind_all(run.executor(), kGroup, ip::make_address_v6("ff02::167"), 53317, only_here());
    ASSERT_TRUE(with_v6);
    ASSERT_EQ(with_v6->size(), 3u) << "the filter lets wlan0 through, with all its addresses";
    EXPECT_EQ((*with_v6)[2].label, "wlan0 (IPv6, if-index " + std::to_string(wlan0_index()) + ")");
    EXPECT_EQ((*with_v6)[2].destination.address().to_v6().scope_id(), wlan0_index());

    // A port taken by a socket that did not ask to share it: every bind is
    // refused, logged with the system's text, and the list is empty.
    int taken = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = 0;
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    socklen_t len = sizeof sa;
    ::getsockname(taken, reinterpret_cast<sockaddr*>(&sa), &len);
    std::uint16_t port = ntohs(sa.sin_port);
    cap.clear();
    auto refused = socket::bind_all(run.executor(), kGroup, std::nullopt, port, {});
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->empty());
    auto warns =
        cap.find("Could not bind UDP multicast socket (interface: wlan0 (10.77.0.", static_cast<int>(log::Level::Warn));
    ASSERT_EQ(warns.size(), 2u);
    EXPECT_NE(warns[0].message.find("Address already in use"), std::string::npos) << warns[0].message;

    auto [tx, rx] = rt::channel<MulticastEvent>(64);
    auto [stop_tx, stop_rx] = rt::stop_signal();
    auto none = Multicast::start(run.executor(), self_record(), kGroup, std::nullopt, port, {}, tx, std::move(stop_rx));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, "No network interface available for multicast on port " + std::to_string(port));
    ::close(taken);
}

TEST_F(MulticastNet, AnnouncementsArriveAsExactBytesOnSchedule) {
    if (!orvell_testing::have("socat")) GTEST_SKIP() << "socat is not installed";
    const std::uint16_t port = 53317;
    auto socat = socat_receiver(port);
    test::Runtime run;
    auto [tx, rx] = rt::channel<MulticastEvent>(64);
    auto [stop_tx, stop_rx] = rt::stop_signal();
    auto m = Multicast::start(run.executor(), self_record(), kGroup, std::nullopt, port, only_here(), tx,
                              std::move(stop_rx));
    ASSERT_TRUE(m) << m.error().message;
    auto start = std::chrono::steady_clock::now();
    auto announcing = rt::spawn(run.executor(), m->announce());
    auto pieces = socat->pieces_for(3200ms);
    EXPECT_TRUE(announcing.is_finished());

    std::string expected = model::to_json(model::MulticastMessageV2::from(self_record(), true));
    EXPECT_TRUE(expected.ends_with(R"("download":false,"announce":true})"));
    std::string all;
    for (const auto& p : pieces) all += p.bytes;
    auto records = split_records(all);
    ASSERT_EQ(records.size(), 3u) << all;
    for (const auto& r : records) EXPECT_EQ(r, expected);
    ASSERT_EQ(pieces.size(), 3u);
    auto ms = [&](int i) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(pieces[i].at - start).count();
    };
    EXPECT_GE(ms(0), 90);
    EXPECT_LT(ms(0), 400);
    EXPECT_GE(ms(1), 590);
    EXPECT_LT(ms(1), 1000);
    EXPECT_GE(ms(2), 2590);
    EXPECT_LT(ms(2), 3200);
    // Our own datagrams come back through the loop and are dropped.
    EXPECT_EQ(rx.size(), 0u);

    stop_tx.send({});
    run.block_on(m->join());
}

TEST_F(MulticastNet, StopDuringTheSecondWaitSendsOnceAndEndsEverything) {
    if (!orvell_testing::have("socat")) GTEST_SKIP() << "socat is not installed";
    auto socat = socat_receiver(53317);
    test::Runtime run;
    auto [tx, rx] = rt::channel<MulticastEvent>(64);
    auto [stop_tx, stop_rx] = rt::stop_signal();
    log::Capture cap;
    auto m = Multicast::start(run.executor(), self_record(), kGroup, std::nullopt, 53317, only_here(), tx,
                              std::move(stop_rx));
    ASSERT_TRUE(m);
    { auto drop = std::move(tx); }
    run.block_on([](Multicast m, rt::StopSender stop) -> rt::Task<void> {
        auto ex = co_await boost::asio::this_coro::executor;
        auto h = rt::spawn(ex, m.announce());
        co_await rt::sleep(350ms);
        stop.send({});
        co_await m.join();
        co_await h.join();
        // Later calls send nothing and return at once: before the last of
        // the announcement's waits, raced on the same runtime, which a call
        // that waited would lose (an order of the runtime's own wake-ups, not
        // a time this test measures).
        using rt::operator||;
        const auto first = co_await (m.announce() || rt::sleep(kAnnounceWaits.back()));
        EXPECT_EQ(first.index(), 0u) << "a call after the stop waited";
        co_await m.join();  // joined already: returns at once
    }(*m, std::move(stop_tx)));
    // The one datagram, however long socat takes to pass it on; then a
    // while for a second one that must not come.
    std::string heard;
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return !heard.empty(); }, [&] { heard += socat->read_for(100ms); });
    heard += socat->read_for(800ms);
    auto got = split_records(heard);
    EXPECT_EQ(got.size(), 1u);
    EXPECT_EQ(cap.count("All multicast sockets failed"), 0u);
    EXPECT_FALSE(rx.try_recv().has_value()) << "no stopped event after the caller's stop";
    EXPECT_TRUE(m->shared()->targets.empty());
}

TEST_F(MulticastNet, HearsThePeersAnnouncements) {
    test::Runtime run;
    auto [tx, rx] = rt::channel<MulticastEvent>(64);
    auto [stop_tx, stop_rx] = rt::stop_signal();
    auto m = Multicast::start(run.executor(), self_record(), kGroup, std::nullopt, 53317, only_here(), tx,
                              std::move(stop_rx));
    ASSERT_TRUE(m);
    std::string other = test::identity_b().fingerprint;
    Child announce({orvell_testing::kPython, DOZUVUREZ_PEER_PY, "announce", "--interface", test::kPeer, "--fingerprint",
                    other, "--port", "4242", "--protocol", "http"},
                   Child::Where::Peer);
    ASSERT_EQ(announce.wait(), 0);
    auto ev = run.block_on([](rt::Receiver<MulticastEvent>& rx) -> rt::Task<std::optional<MulticastEvent>> {
        using rt::operator||;
        auto r = co_await (rx.recv() || rt::sleep(3s));
        if (r.index() == 1) co_return std::nullopt;
        co_return std::get<0>(std::move(r));
    }(rx));
    ASSERT_TRUE(ev);
    auto& a = std::get<Announcement>(*ev);
    EXPECT_EQ(a.source.to_string(), test::kPeer);
    EXPECT_FALSE(a.scope);
    EXPECT_EQ(a.message.fingerprint, other);
    EXPECT_EQ(a.message.port, 4242);
    EXPECT_EQ(a.message.protocol, model::Protocol::Http);
    EXPECT_FALSE(a.message.device_model) << "null reads as absent";
    stop_tx.send({});
    run.block_on(m->join());
}
