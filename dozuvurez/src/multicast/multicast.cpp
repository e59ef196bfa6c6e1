#include "dozuvurez/multicast/multicast.h"

#include <sys/socket.h>

#include <cerrno>

#include "dozuvurez/util/log.h"
#include "dozuvurez/util/net.h"
#include "orvell_platform/error.h"

namespace dozuvurez::multicast {

namespace ip = boost::asio::ip;
using rt::operator||;

namespace {

constexpr std::string_view kTarget = "dozuvurez::multicast";

class SocketSource final : public DatagramSource {
public:
    SocketSource(std::string label, std::shared_ptr<ip::udp::socket> s) : label_(std::move(label)), s_(std::move(s)) {}
    rt::Task<std::pair<boost::system::error_code, std::size_t>> receive(std::span<char> buf,
                                                                        ip::udp::endpoint& from) override {
        auto [ec, n] =
            co_await s_->async_receive_from(boost::asio::buffer(buf.data(), buf.size()), from, rt::use_tuple);
        co_return std::pair{ec, n};
    }
    std::string label() const override { return label_; }

private:
    std::string label_;
    std::shared_ptr<ip::udp::socket> s_;
};

}  // namespace

Result<Multicast> Multicast::start(const rt::Executor& ex, model::RegisterDtoV2 announcement, ip::address_v4 group_v4,
                                   std::optional<ip::address_v6> group_v6, std::uint16_t port,
                                   const util::interface::InterfaceFilter& filter, rt::Sender<MulticastEvent> events,
                                   rt::StopReceiver stop) {
    auto sockets = socket::bind_all(ex, group_v4, group_v6, port, filter);
    if (!sockets) return fail(sockets.error());
    if (sockets->empty()) return fail("No network interface available for multicast on port " + std::to_string(port));

    Multicast m;
    m.shared_ = std::make_shared<MulticastShared>();
    m.shared_->announcement = std::move(announcement);
    std::vector<std::shared_ptr<DatagramSource>> sources;
    for (auto& s : *sockets) {
        m.shared_->targets.push_back({s.destination, s.socket});
        sources.push_back(std::make_shared<SocketSource>(s.label, s.socket));
    }
    m.slot_ = std::make_shared<Slot>();
    m.slot_->handle =
        rt::spawn(ex, run(std::move(sources), m.shared_, std::move(events), m.stop_token_, std::move(stop)));
    return m;
}

void send_to_targets(const MulticastShared& shared) {
    std::string json;
    json.reserve(128);
    model::MulticastMessageV2::from(shared.announcement, true).serialize(json);
    std::vector<Target> targets;
    {
        std::lock_guard lock(shared.targets_mu);
        targets = shared.targets;
    }
    for (const auto& t : targets) {
        // A datagram this small goes out at once; the socket is shared with
        // its listener, so it is written directly rather than through a
        // second asynchronous operation on the same object.
        ssize_t n = ::sendto(t.socket->native_handle(), json.data(), json.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                             t.destination.data(), static_cast<socklen_t>(t.destination.size()));
        if (n < 0) {
            log::warn(kTarget, "Could not send multicast message to {}: {}", util::endpoint_text(t.destination),
                      orvell_platform::os_error_text(errno));
        }
    }
}

rt::Task<void> Multicast::announce() const {
    for (auto wait : kAnnounceWaits) {
        auto r = co_await (rt::sleep(wait) || stop_token_.cancelled());
        if (r.index() == 1) co_return;
        log::debug(kTarget, "Announcing via UDP multicast");
        send_to_targets(*shared_);
    }
}

rt::Task<void> Multicast::join() const {
    auto guard = co_await slot_->mu.lock();
    std::optional<rt::JoinHandle> h = std::move(slot_->handle);
    slot_->handle.reset();
    if (h) co_await h->join();
}

rt::Task<void> listen_interface(std::shared_ptr<DatagramSource> source, std::shared_ptr<MulticastShared> shared,
                                rt::Sender<MulticastEvent> events, rt::CancellationToken stop_token) {
    std::vector<char> buf(kReceiveBuffer, '\0');
    int errors = 0;
    for (;;) {
        ip::udp::endpoint from;
        auto r = co_await (source->receive(std::span<char>(buf), from) || stop_token.cancelled());
        if (r.index() == 1) co_return;
        auto [ec, n] = std::get<0>(r);
        if (ec == boost::asio::error::operation_aborted) co_return;  // stopped
        if (ec) {
            ++errors;
            log::warn(kTarget, "Could not receive multicast message on interface {}: {}", source->label(),
                      ec.message());
            if (errors >= kMaxReceiveErrors) {
                log::error(kTarget, "Giving up on multicast interface {} after {} consecutive errors", source->label(),
                           errors);
                co_return;
            }
            continue;
        }
        errors = 0;
        auto msg = model::MulticastMessageV2::deserialize(std::string_view(buf.data(), n));
        if (!msg) {
            log::warn(kTarget, "Could not parse multicast message from {}: {}", util::endpoint_text(from),
                      msg.error().chain());
            continue;
        }
        if (msg->fingerprint == shared->announcement.fingerprint) continue;
        Announcement a;
        a.source = from.address();
        if (a.source.is_v6()) {
            auto v6 = a.source.to_v6();
            if (v6.scope_id() != 0) a.scope = static_cast<std::uint32_t>(v6.scope_id());
            v6.scope_id(0);
            a.source = v6;
        }
        a.message = std::move(*msg);
        if (!co_await events.send(MulticastEvent(std::move(a)))) {
            log::debug(kTarget, "Multicast event receiver dropped, stopping discovery");
            co_return;
        }
    }
}

rt::Task<void> run(std::vector<std::shared_ptr<DatagramSource>> sources, std::shared_ptr<MulticastShared> shared,
                   rt::Sender<MulticastEvent> events, rt::CancellationToken stop_token, rt::StopReceiver stop) {
    auto ex = co_await boost::asio::this_coro::executor;
    std::vector<rt::JoinHandle> listeners;
    for (auto& s : sources) listeners.push_back(rt::spawn(ex, listen_interface(s, shared, events, stop_token)));
    sources.clear();

    auto all_ended = [](const std::vector<rt::JoinHandle>& hs) -> rt::Task<void> {
        for (const auto& h : hs) co_await h.join();
    };
    auto which = co_await (all_ended(listeners) || stop.recv());
    if (which.index() == 0) {
        log::error(kTarget, "All multicast sockets failed, stopping multicast discovery");
        (void)events.try_send(MulticastEvent(Stopped{}));
    }
    stop_token.cancel();
    for (const auto& h : listeners) h.abort();
    for (const auto& h : listeners) co_await h.join();
    std::lock_guard lock(shared->targets_mu);
    shared->targets.clear();
}

}  // namespace dozuvurez::multicast
