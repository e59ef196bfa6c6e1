// Peer discovery: multicast announcements, answered by registering this
// device with the announcing peer, and the store of the peers that answered.
//
//     auto [stop_tx, stop_rx] = rt::stop_signal();
//     Discovery d = Discovery::start(ex, {record, client, group, {}, 53317, filter, app_tx, true, std::move(stop_rx)});
//     co_await d.announce();
//     ...
//     stop_tx.send({});
//     co_await join_tasks(d);   // bound the wait yourself
//
// Answers are bounded: one in flight per announcer (an address), at most
// kMaxAnswers at once, each within the client's time-out (kAnswerTimeout
// when the settings give none); an announcer whose answer got through (the
// peer was recorded) is answered again no sooner than `answer_every`
// later, and all of them together at most kAnswersPerSecond a second
// (kAnswerBurst at once after a quiet time). A datagram's source is not
// proven: without these bounds a flood of forged announcements would aim a
// register request a datagram at another host. An answer that failed (the
// peer said 500, was not ready, or is not there) counts only against the
// rate in all, so a real peer's next announcement is answered again. An
// announcement beyond those limits is dropped; the peer announces again.
#pragma once

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/address_v6.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "dozuvurez/discovery/store.h"
#include "dozuvurez/multicast/multicast.h"
#include "dozuvurez/util/interface.h"
#include "dozuvurez/util/rt.h"

namespace dozuvurez::discovery {

inline constexpr std::size_t kMaxAnswers = 16;
inline constexpr std::chrono::seconds kAnswerTimeout{10};
inline constexpr std::chrono::seconds kAnswerEvery{10};
inline constexpr double kAnswersPerSecond = 10;
inline constexpr double kAnswerBurst = 20;

struct ClientSettings {
    std::string private_key_pem;
    std::string certificate_pem;
    std::optional<std::chrono::steady_clock::duration> timeout;
};

struct DiscoveryConfig {
    model::RegisterDtoV2 device;
    ClientSettings client;
    boost::asio::ip::address_v4 group_v4;
    std::optional<boost::asio::ip::address_v6> group_v6;
    std::uint16_t port = 53317;
    util::interface::InterfaceFilter filter;
    std::optional<rt::Sender<DiscoveryEvent>> events;
    bool answer = true;
    rt::StopReceiver stop;
    // How soon one announcer is answered again.
    std::chrono::steady_clock::duration answer_every = kAnswerEvery;
};

struct DiscoveryShared {
    ClientSettings client;
    model::RegisterDtoV2 device;
    store::DeviceStore store;
    std::optional<rt::Sender<DiscoveryEvent>> events;
    bool answer = true;

    // Records a peer, tells the app (never waiting), and gives the entry.
    store::StoredDevice record_peer(DeviceInfo info);

    // Under answering_mu: the announcers being answered, and when those
    // whose answer got through were answered.
    std::mutex answering_mu;
    std::set<std::string> answering;

    // Whether an announcer may be answered now, by the bounds above; when
    // it may, the answer is counted and the announcer is in flight until
    // `answered`. Called with answering_mu held.
    bool may_answer(const std::string& announcer, std::chrono::steady_clock::time_point now);
    // The answer to an announcer has ended; `recorded`: it got through.
    // Called with answering_mu held.
    void answered(const std::string& announcer, bool recorded, std::chrono::steady_clock::time_point now);
    std::chrono::steady_clock::duration answer_every = kAnswerEvery;
    std::map<std::string, std::chrono::steady_clock::time_point> answered_at;
    double tokens = kAnswerBurst;
    std::chrono::steady_clock::time_point refilled{};
};

class Discovery {
public:
    // Never fails: without multicast (no interface, binding failed) the rest
    // still works.
    static Discovery start(const rt::Executor& ex, DiscoveryConfig config);

    // One announcement (three sends over about 2.6 s); nothing without
    // multicast.
    rt::Task<void> announce() const;
    std::vector<store::StoredDevice> devices() const { return shared_->store.devices(); }
    const std::shared_ptr<DiscoveryShared>& shared() const { return shared_; }
    bool multicast_running() const { return multicast_.has_value(); }

private:
    std::shared_ptr<DiscoveryShared> shared_;
    std::optional<multicast::Multicast> multicast_;
    friend rt::Task<void> join_tasks(const Discovery&);
};

// Waits until multicast's supervisor has ended; at once without multicast.
rt::Task<void> join_tasks(const Discovery& d);

// The event task: answers announcements until the multicast channel closes.
rt::Task<void> handle_events(rt::Receiver<multicast::MulticastEvent> rx, std::shared_ptr<DiscoveryShared> shared);

// One answer: register with the announcing peer and record it; whether it
// was recorded.
rt::Task<bool> register_with_peer(boost::asio::ip::address ip, std::optional<std::uint32_t> scope,
                                  model::MulticastMessageV2 message, std::shared_ptr<DiscoveryShared> shared);

}  // namespace dozuvurez::discovery
