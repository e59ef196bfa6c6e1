// Multicast announcements: this device's record sent to the group on every
// interface, and the announcements of others heard and handed on.
//
//     auto [stop_tx, stop_rx] = rt::stop_signal();
//     auto [ev_tx, ev_rx] = rt::channel<MulticastEvent>(64);
//     auto m = Multicast::start(ex, record, group, std::nullopt, 53317, filter, ev_tx, std::move(stop_rx));
//     co_await m->announce();           // three sends over about 2.6 s
//     stop_tx.send({});                 // or drop stop_tx
//     co_await m->join();
//
// A supervisor task runs one listener per socket. When every listener has
// given up it reports Stopped; the stop signal ends everything without a
// report. Dropping the Multicast stops nothing.
#pragma once

#include <boost/asio/ip/address.hpp>

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "dozuvurez/model/dto.h"
#include "dozuvurez/multicast/socket.h"
#include "dozuvurez/util/rt.h"

namespace dozuvurez::multicast {

struct Announcement {
    boost::asio::ip::address source;     // without port or scope
    std::optional<std::uint32_t> scope;  // IPv6 sources with a scope other than 0
    model::MulticastMessageV2 message;
};
struct Stopped {};
using MulticastEvent = std::variant<Announcement, Stopped>;

// The waits of one announcement call, before each of its three sends.
inline constexpr std::array<std::chrono::milliseconds, 3> kAnnounceWaits{
    std::chrono::milliseconds(100), std::chrono::milliseconds(500), std::chrono::milliseconds(2000)};
inline constexpr std::size_t kReceiveBuffer = 65536;
inline constexpr int kMaxReceiveErrors = 10;

struct Target {
    boost::asio::ip::udp::endpoint destination;
    std::shared_ptr<boost::asio::ip::udp::socket> socket;
};

// What the announcer, the listeners and the supervisor share.
struct MulticastShared {
    model::RegisterDtoV2 announcement;  // its fingerprint is this device's
    mutable std::mutex targets_mu;
    std::vector<Target> targets;  // cleared at stop
};

// Where a listener's datagrams come from: the interface's socket, or a
// stand-in in tests.
class DatagramSource {
public:
    virtual ~DatagramSource() = default;
    // Receives one datagram into buf; its size and sender, or the error.
    virtual rt::Task<std::pair<boost::system::error_code, std::size_t>> receive(
        std::span<char> buf, boost::asio::ip::udp::endpoint& from) = 0;
    virtual std::string label() const = 0;
};

class Multicast {
public:
    static Result<Multicast> start(const rt::Executor& ex, model::RegisterDtoV2 announcement,
                                   boost::asio::ip::address_v4 group_v4,
                                   std::optional<boost::asio::ip::address_v6> group_v6, std::uint16_t port,
                                   const util::interface::InterfaceFilter& filter, rt::Sender<MulticastEvent> events,
                                   rt::StopReceiver stop);

    // Sends the announcement to every target after each of kAnnounceWaits;
    // returns early (sending no more) once multicast has stopped.
    rt::Task<void> announce() const;
    // Waits until the supervisor has ended; at once when already joined.
    rt::Task<void> join() const;

    const std::shared_ptr<MulticastShared>& shared() const { return shared_; }

private:
    struct Slot {
        rt::AsyncMutex mu;
        std::optional<rt::JoinHandle> handle;
    };
    std::shared_ptr<MulticastShared> shared_;
    rt::CancellationToken stop_token_;
    std::shared_ptr<Slot> slot_;
};

// Sends the announcement once to every target.
void send_to_targets(const MulticastShared& shared);

// One interface's listener (a task of the supervisor's).
rt::Task<void> listen_interface(std::shared_ptr<DatagramSource> source, std::shared_ptr<MulticastShared> shared,
                                rt::Sender<MulticastEvent> events, rt::CancellationToken stop_token);

// The supervisor: listeners, then the first of "all listeners ended" and
// the stop signal, then the stop of everything.
rt::Task<void> run(std::vector<std::shared_ptr<DatagramSource>> sources, std::shared_ptr<MulticastShared> shared,
                   rt::Sender<MulticastEvent> events, rt::CancellationToken stop_token, rt::StopReceiver stop);

}  // namespace dozuvurez::multicast
