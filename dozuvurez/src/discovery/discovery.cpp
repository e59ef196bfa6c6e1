#include "dozuvurez/discovery/discovery.h"

#include "dozuvurez/http/client/client.h"
#include "dozuvurez/http/client/v2.h"
#include "dozuvurez/http/server/cert.h"
#include "dozuvurez/util/log.h"
#include "dozuvurez/util/net.h"
#include "orvell_platform/text.h"

namespace dozuvurez::discovery {

namespace hc = http::client;

namespace {
constexpr std::string_view kTarget = "dozuvurez::discovery";
}

store::StoredDevice DiscoveryShared::record_peer(DeviceInfo info) {
    auto [event, device] = store.record_seen(std::move(info), store::WallTime::now());
    if (events) {
        switch (events->try_send(std::move(event))) {
            case rt::TrySend::Sent:
                break;
            case rt::TrySend::Full:
                log::debug(kTarget, "Dropped a discovery event: {}", "no available capacity");
                break;
            case rt::TrySend::Closed:
                log::debug(kTarget, "Dropped a discovery event: {}", "channel closed");
                break;
        }
    }
    return device;
}

bool DiscoveryShared::may_answer(const std::string& announcer, std::chrono::steady_clock::time_point now) {
    if (refilled == std::chrono::steady_clock::time_point{}) refilled = now;
    tokens = std::min(kAnswerBurst, tokens + std::chrono::duration<double>(now - refilled).count() * kAnswersPerSecond);
    refilled = now;
    if (answering.count(announcer) != 0) return false;
    if (auto it = answered_at.find(announcer); it != answered_at.end() && now - it->second < answer_every) return false;
    if (tokens < 1) return false;
    tokens -= 1;
    answering.insert(announcer);
    return true;
}

void DiscoveryShared::answered(const std::string& announcer, bool recorded, std::chrono::steady_clock::time_point now) {
    answering.erase(announcer);
    // Stamped when the answer got through: a peer whose answer failed is
    // answered at its next announcement, and a flood is held by the rate
    // in all and by one answer in flight per announcer.
    if (!recorded) return;
    // Those answered longer ago than answer_every are no longer needed; at
    // the rate in all, a few hundred remain.
    if (answered_at.size() >= 256)
        std::erase_if(answered_at, [&](const auto& kv) { return now - kv.second >= answer_every; });
    answered_at[announcer] = now;
}

Discovery Discovery::start(const rt::Executor& ex, DiscoveryConfig config) {
    auto [tx, rx] = rt::channel<multicast::MulticastEvent>(64);
    Discovery d;
    auto m = multicast::Multicast::start(ex, config.device, config.group_v4, config.group_v6, config.port,
                                         config.filter, std::move(tx), std::move(config.stop));
    if (m) d.multicast_ = std::move(*m);
    d.shared_ = std::make_shared<DiscoveryShared>();
    d.shared_->client = std::move(config.client);
    d.shared_->device = std::move(config.device);
    d.shared_->events = std::move(config.events);
    d.shared_->answer = config.answer;
    d.shared_->answer_every = config.answer_every;
    rt::spawn(ex, handle_events(std::move(rx), d.shared_));
    return d;
}

rt::Task<void> Discovery::announce() const {
    if (multicast_) co_await multicast_->announce();
}

rt::Task<void> join_tasks(const Discovery& d) {
    if (d.multicast_) co_await d.multicast_->join();
}

rt::Task<void> handle_events(rt::Receiver<multicast::MulticastEvent> rx, std::shared_ptr<DiscoveryShared> shared) {
    auto ex = co_await boost::asio::this_coro::executor;
    while (auto ev = co_await rx.recv()) {
        if (std::holds_alternative<multicast::Stopped>(*ev)) {
            if (shared->events) (void)shared->events->try_send(MulticastStopped{});
            continue;
        }
        if (!shared->answer) continue;
        auto& a = std::get<multicast::Announcement>(*ev);
        std::string announcer = util::address_text(a.source) + (a.scope ? "%" + std::to_string(*a.scope) : "");
        {
            std::lock_guard lock(shared->answering_mu);
            if (shared->answering.count(announcer) != 0) {
                log::debug(kTarget, "Already answering {}, not answering {} again", announcer,
                           orvell_platform::text::quoted(a.message.alias));
                continue;
            }
            if (shared->answering.size() >= kMaxAnswers) {
                log::debug(kTarget, "Too many answers in flight, not answering {} ({})",
                           orvell_platform::text::quoted(a.message.alias), announcer);
                continue;
            }
            if (!shared->may_answer(announcer, std::chrono::steady_clock::now())) {
                log::debug(kTarget, "Answered {} or many others lately, not answering {}", announcer,
                           orvell_platform::text::quoted(a.message.alias));
                continue;
            }
        }
        rt::spawn(ex,
                  [](std::string announcer, boost::asio::ip::address ip, std::optional<std::uint32_t> scope,
                     model::MulticastMessageV2 message, std::shared_ptr<DiscoveryShared> shared) -> rt::Task<void> {
                      // Also when the task is dropped half-way (a stop).
                      struct Release {
                          std::shared_ptr<DiscoveryShared> s;
                          std::string announcer;
                          bool recorded = false;
                          ~Release() {
                              std::lock_guard lock(s->answering_mu);
                              s->answered(announcer, recorded, std::chrono::steady_clock::now());
                          }
                      } release{shared, announcer};
                      release.recorded = co_await register_with_peer(ip, scope, std::move(message), shared);
                  }(std::move(announcer), a.source, a.scope, std::move(a.message), shared));
    }
}

rt::Task<bool> register_with_peer(boost::asio::ip::address ip, std::optional<std::uint32_t> scope,
                                  model::MulticastMessageV2 message, std::shared_ptr<DiscoveryShared> shared) {
    std::string host = util::address_text(ip);
    if (scope) host += "%" + std::to_string(*scope);
    const bool https = message.protocol == model::Protocol::Https;

    auto client = hc::build_client(shared->client.private_key_pem, shared->client.certificate_pem,
                                   https ? std::optional<std::string>(message.fingerprint) : std::nullopt,
                                   shared->client.timeout.value_or(kAnswerTimeout));
    if (!client) {
        log::error(kTarget, "Could not create the client to answer {}: {}", host, client.error().chain());
        co_return false;
    }

    auto answer = [&]() -> rt::Task<hc::ClientResult<model::RegisterResponseDtoV2>> {
        auto sent = co_await hc::v2::register_request(*client, host, message.protocol, message.port, shared->device);
        if (!sent) co_return std::unexpected(sent.error());
        hc::Response& r = *sent;
        if (r.status() != 200) co_return std::unexpected(co_await hc::read_error_answer(r));
        if (https) {
            if (auto ok = http::server::verify_client_certificate(r.tls(), std::nullopt); !ok)
                co_return std::unexpected(hc::ClientError::other(ok.error()));
            if (auto fp = http::server::client_fingerprint(r.tls()); !fp)
                co_return std::unexpected(hc::ClientError::other(fp.error()));
        }
        auto bytes = co_await r.bytes();
        if (!bytes) co_return std::unexpected(hc::ClientError::http(bytes.error()));
        auto dto = model::RegisterResponseDtoV2::deserialize(*bytes);
        if (!dto) co_return std::unexpected(hc::ClientError::http(Error("error decoding response body", dto.error())));
        co_return std::move(*dto);
    };
    auto got = co_await answer();
    if (!got) {
        log::debug(kTarget, "Could not register with announcing device {} ({}://{}:{}): {}",
                   orvell_platform::text::quoted(message.alias), model::serialize(message.protocol), host, message.port,
                   got.error().chain());
        co_return false;
    }
    DeviceInfo info;
    info.alias = std::move(got->alias);
    info.version = std::move(got->version);
    info.device_model = std::move(got->device_model);
    info.device_type = got->device_type;
    info.download = got->download;
    info.fingerprint = message.fingerprint;
    info.port = message.port;
    info.protocol = message.protocol;
    info.ip = host;
    (void)shared->record_peer(std::move(info));
    co_return true;
}

}  // namespace dozuvurez::discovery
