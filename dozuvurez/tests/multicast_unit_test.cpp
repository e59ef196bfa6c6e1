// The listener and the supervisor over stand-in datagram sources: receive
// errors, parse failures, own announcements and the end of multicast.
#include <gtest/gtest.h>

#include <deque>

#include "dozuvurez/multicast/multicast.h"
#include "dozuvurez/util/log.h"
#include "runtime.h"

using namespace std::chrono_literals;
using namespace dozuvurez;
using namespace dozuvurez::multicast;
namespace ip = boost::asio::ip;

namespace {

// Plays a script of receive results, then waits for ever.
class ScriptedSource final : public DatagramSource {
public:
    // One result of receive: the error code, the bytes and the sender. Error steps leave the bytes
    // empty and so report a size of 0.
    struct Step {
        boost::system::error_code ec;
        std::string data;
        ip::udp::endpoint from;
    };
    // The label has the form the log lines use, a name and then its address, so tests can search
    // for it in full.
    explicit ScriptedSource(std::deque<Step> steps, std::string label = "wlan0 (10.77.0.1)")
        : steps_(std::move(steps)), label_(std::move(label)) {}
    rt::Task<std::pair<boost::system::error_code, std::size_t>> receive(std::span<char> buf,
                                                                        ip::udp::endpoint& from) override {
        // Once the script is used up, the listener has nothing to wake it. A test must therefore
        // end by a timeout, a stop signal or the listener's own return.
        if (steps_.empty()) {
            co_await rt::forever();
            co_return std::pair{boost::system::error_code(), std::size_t(0)};
        }
        // Moved out before pop_front, which destroys the element in the queue.
        Step s = std::move(steps_.front());
        steps_.pop_front();
        from = s.from;
        std::copy(s.data.begin(), s.data.end(), buf.begin());
        co_return std::pair{s.ec, s.data.size()};
    }
    std::string label() const override { return label_; }

private:
    std::deque<Step> steps_;
    std::string label_;
};

const auto kRefused = make_error_code(boost::asio::error::connection_refused);
const ip::udp::endpoint kPeer(ip::make_address("10.77.0.2"), 40000);

// Uses the library's own writer, so the datagrams have the form the listener reads. Only the
// fingerprint varies, as it tells one device from another.
std::string announcement(const std::string& fp) {
    model::RegisterDtoV2 r{"Peer", "2.1", std::nullopt,           model::DeviceType::Desktop,
                           fp,     53317, model::Protocol::Https, false};
    return model::to_json(model::MulticastMessageV2::from(r, true));
}

// The fingerprint given here is the one the listener takes for its own. The list of targets stays
// empty unless a test adds to it.
std::shared_ptr<MulticastShared> shared_for(const std::string& own) {
    auto s = std::make_shared<MulticastShared>();
    s->announcement = {"Me", "2.1", std::nullopt, model::DeviceType::Mobile, own, 53317, model::Protocol::Https, false};
    return s;
}

// Takes what is queued and does not wait, so it belongs after block_on has returned.
std::vector<MulticastEvent> drain(rt::Receiver<MulticastEvent>& rx) {
    std::vector<MulticastEvent> out;
    while (auto e = rx.try_recv()) out.push_back(std::move(*e));
    return out;
}

}  // namespace

// Nine errors, one good datagram, then ten errors: the listener gives up only at the tenth in a
// row. Without a reset after the good one it would stop at the first error behind it.
TEST(MulticastListener, ErrorsCountOnlyWhenConsecutive) {
    test::Runtime run;
    std::deque<ScriptedSource::Step> steps;
    for (int i = 0; i < 9; ++i) steps.push_back({kRefused, "", {}});
    steps.push_back({{}, announcement("OTHER"), kPeer});
    for (int i = 0; i < 10; ++i) steps.push_back({kRefused, "", {}});
    // Lies behind the tenth error, so it must stay unread.
    steps.push_back({{}, announcement("NEVER"), kPeer});
    auto src = std::make_shared<ScriptedSource>(std::move(steps));
    // Room for 64 events is far more than the test produces, so nobody has to read while the
    // listener runs.
    auto [tx, rx] = rt::channel<MulticastEvent>(64);
    log::Capture cap;
    // Nothing cancels this token; the call returns because the listener ends by itself.
    run.block_on(listen_interface(src, shared_for("ME"), tx, rt::CancellationToken()));
    auto events = drain(rx);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<Announcement>(events[0]).message.fingerprint, "OTHER");
    // Each failed receive is logged, the tenth included: 9 + 10 = 19.
    EXPECT_EQ(cap.count("Could not receive multicast message on interface wlan0 (10.77.0.1): ",
                        static_cast<int>(log::Level::Warn)),
              19u);
    auto gave_up = cap.find("Giving up on multicast interface ", static_cast<int>(log::Level::Error));
    ASSERT_EQ(gave_up.size(), 1u);
    EXPECT_EQ(gave_up[0].message, "Giving up on multicast interface wlan0 (10.77.0.1) after 10 consecutive errors");
}

// Of five datagrams, one is the device's own, two cannot be read and two become events. The own
// one is dropped without a warning, so only two warnings are expected.
TEST(MulticastListener, DropsOwnAndUnreadableDatagrams) {
    test::Runtime run;
    // The 3 after the percent sign is the scope of a link-local address. The event must give it
    // apart from the address.
    ip::udp::endpoint v6(ip::make_address_v6("fe80::2%3"), 40001);
    auto src = std::make_shared<ScriptedSource>(std::deque<ScriptedSource::Step>{
        {{}, announcement("ME"), kPeer},
        {{}, announcement("me"), kPeer},  // differs in case: another device
        {{}, "{not json", kPeer},
        {{}, R"({"alias":"x"})", kPeer},
        {{}, announcement("V6"), v6},
    });
    auto [tx, rx] = rt::channel<MulticastEvent>(64);
    log::Capture cap;
    rt::CancellationToken token;
    // The coroutine takes its values as parameters, which are kept in its own frame while it is
    // suspended.
    run.block_on([](std::shared_ptr<ScriptedSource> src, rt::Sender<MulticastEvent> tx,
                    rt::CancellationToken token) -> rt::Task<void> {
        using rt::operator||;
        auto shared = shared_for("ME");
        // After five steps the source only waits, so the listener would not return; the race with
        // the sleep ends the test.
        co_await (listen_interface(src, shared, tx, token) || rt::sleep(200ms));
    }(src, tx, token));
    auto events = drain(rx);
    ASSERT_EQ(events.size(), 2u);
    auto& a = std::get<Announcement>(events[0]);
    EXPECT_EQ(a.message.fingerprint, "me");
    EXPECT_EQ(a.source, ip::make_address("10.77.0.2"));
    // An IPv4 sender has no scope, so the field is empty rather than 0.
    EXPECT_FALSE(a.scope);
    auto& b = std::get<Announcement>(events[1]);
    EXPECT_EQ(b.source.to_string(), "fe80::2");
    EXPECT_EQ(b.scope, 3u);
    EXPECT_EQ(cap.count("Could not parse multicast message from 10.77.0.2:40000: ", static_cast<int>(log::Level::Warn)),
              2u);
    // The warning carries the reader's own error: {"alias":"x"} lacks version, the next required
    // field.
    EXPECT_NE(cap.find("Could not parse multicast message from 10.77.0.2:40000: missing field `version`").size(), 0u);
}

// The receiver is moved into a block and destroyed there, before the listener starts. The first
// announcement then cannot be delivered, which must end the listener, as neither the token nor the
// script would.
TEST(MulticastListener, StopsWhenDiscoveryIsGone) {
    test::Runtime run;
    auto src = std::make_shared<ScriptedSource>(std::deque<ScriptedSource::Step>{{{}, announcement("A"), kPeer}});
    auto [tx, rx] = rt::channel<MulticastEvent>(64);
    { auto gone = std::move(rx); }
    log::Capture cap;
    run.block_on(listen_interface(src, shared_for("ME"), tx, rt::CancellationToken()));
    EXPECT_EQ(cap.count("Multicast event receiver dropped, stopping discovery"), 1u);
}

TEST(MulticastSupervisor, EveryInterfaceFailedReportsStoppedOnce) {
    test::Runtime run;
    // Ten errors are just enough for one listener to give up. Each source gets its own copy, so
    // both fail on their own.
    std::deque<ScriptedSource::Step> failing(10, ScriptedSource::Step{kRefused, "", {}});
    std::vector<std::shared_ptr<DatagramSource>> sources{std::make_shared<ScriptedSource>(failing, "a (1.1.1.1)"),
                                                         std::make_shared<ScriptedSource>(failing, "b (2.2.2.2)")};
    auto shared = shared_for("ME");
    // Never opened; it is there so that the list of targets has an entry whose removal can be
    // seen.
    auto sock = std::make_shared<ip::udp::socket>(run.executor());
    shared->targets.push_back({ip::udp::endpoint(ip::make_address("224.0.0.167"), 53317), sock});
    auto [tx, rx] = rt::channel<MulticastEvent>(64);
    // stop_tx stays alive until the test ends, since dropping it would itself count as a stop.
    auto [stop_tx, stop_rx] = rt::stop_signal();
    rt::CancellationToken token;
    log::Capture cap;
    // Named with its namespace because the local variable run hides the function.
    run.block_on(multicast::run(sources, shared, tx, token, std::move(stop_rx)));
    auto events = drain(rx);
    // Two interfaces failed, yet discovery hears of the end once.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Stopped>(events[0]));
    EXPECT_EQ(
        cap.count("All multicast sockets failed, stopping multicast discovery", static_cast<int>(log::Level::Error)),
        1u);
    EXPECT_TRUE(token.is_cancelled());
    EXPECT_TRUE(shared->targets.empty());
}

// Sending the signal and dropping its sender must have the same effect: the token is cancelled,
// but no Stopped event and no error line appear, unlike when the interfaces fail.
TEST(MulticastSupervisor, StopSignalEndsQuietly) {
    test::Runtime run;
    for (bool drop : {false, true}) {
        std::vector<std::shared_ptr<DatagramSource>> sources{
            std::make_shared<ScriptedSource>(std::deque<ScriptedSource::Step>{})};
        auto shared = shared_for("ME");
        auto [tx, rx] = rt::channel<MulticastEvent>(64);
        auto [stop_tx, stop_rx] = rt::stop_signal();
        rt::CancellationToken token;
        log::Capture cap;
        run.block_on([](std::vector<std::shared_ptr<DatagramSource>> sources, std::shared_ptr<MulticastShared> shared,
                        rt::Sender<MulticastEvent> tx, rt::CancellationToken token, rt::StopReceiver stop_rx,
                        rt::StopSender stop_tx, bool drop) -> rt::Task<void> {
            auto ex = co_await boost::asio::this_coro::executor;
            // Started as a separate task, so this coroutine can go on and give the stop.
            auto h = rt::spawn(ex, multicast::run(std::move(sources), shared, tx, token, std::move(stop_rx)));
            // Lets the supervisor get to its wait first, so the stop meets it while it is running.
            co_await rt::sleep(30ms);
            if (drop) {
                // The sender now belongs to this block and is destroyed at its end, with nothing
                // sent.
                auto gone = std::move(stop_tx);
            } else {
                stop_tx.send({});
            }
            // Waits for the supervisor to finish, so the checks below see its final state.
            co_await h.join();
        }(sources, shared, tx, token, std::move(stop_rx), std::move(stop_tx), drop));
        EXPECT_TRUE(drain(rx).empty());
        EXPECT_EQ(cap.count("All multicast sockets failed"), 0u);
        EXPECT_TRUE(token.is_cancelled());
    }
}
