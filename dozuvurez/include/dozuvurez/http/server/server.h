// The protocol server: HTTPS (or plain HTTP without an identity) on one
// port, the routes of protocol versions 1 to 3, receive sessions guarded by
// an optional PIN, and file saving. Everything the app must decide travels
// as an event on a channel the app reads, with a one-shot answer inside.
//
//     auto [events_tx, events_rx] = rt::channel<ServerEvent>(16);
//     auto [stop_tx, stop_rx] = rt::stop_signal();
//     ServerSettings s{{ip, 53317}, Identity{cert, key}, info, ReceiveSettings{std::nullopt, events_tx, true},
//                      std::nullopt, std::nullopt, std::move(stop_rx)};
//     auto handle = co_await start(ex, std::move(s));
//     ... read events_rx, answer them ...
//     stop_tx.send({});
//     co_await join_tasks(*handle);   // bound the wait yourself
//
// Limits the peers cannot stretch: a TLS handshake, a request head and an
// idle connection each have a time limit, a request body must keep a pace,
// open connections are capped in all and per address, and an accepted
// session that sees no upload for a while ends (see Limits).
#pragma once

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "dozuvurez/model/dto.h"
#include "dozuvurez/model/transfer.h"
#include "dozuvurez/util/error.h"
#include "dozuvurez/util/rt.h"

namespace dozuvurez::http::server {

namespace ip = boost::asio::ip;

// A peer's address as the server names it: IP and, for IPv6, the scope
// when it is not 0.
struct ClientAddress {
    ip::address ip;
    std::optional<std::uint32_t> scope;
    // "10.0.0.2" or "fe80::1%3".
    std::string text() const;
    bool operator==(const ClientAddress&) const = default;
};

struct ServerDeviceInfo {
    std::string alias;
    std::string version;
    std::string fingerprint;
    std::optional<std::string> device_model;
    std::optional<model::DeviceType> device_type;
};

// The end of one file's saving, from the library's writer or the app's
// consumer.
struct Outcome {
    bool ok = true;
    std::string message;
    static Outcome success() { return {true, {}}; }
    static Outcome failure(std::string m) { return {false, std::move(m)}; }
};

// Where one uploaded file's bytes go.
struct FileTarget {
    std::string path;  // written by the library (never through a link at it)
    rt::OneshotSender<Outcome> done;
    std::optional<rt::Sender<std::uint64_t>> progress;
};
struct StreamTarget {
    rt::Sender<model::transfer::Bytes> chunks;
    rt::OneshotReceiver<Outcome> result;
};
using UploadTarget = std::variant<FileTarget, StreamTarget>;

namespace event {
struct Register {
    model::RegisterDtoV2 info;
    ClientAddress client;
};
// Answer: nothing (declined) or the accepted file ids.
struct UploadRequest {
    std::string session_id;
    rt::OneshotSender<std::optional<std::set<std::string>>> answer;
    model::RegisterDtoV2 info;
    model::IdMap<model::FileDto> files;
    std::optional<std::string> client_fingerprint;
    ClientAddress client;
};
// Answer: the target, or drop the sender to refuse the file.
struct FileUpload {
    rt::OneshotSender<UploadTarget> answer;
    std::string session_id;
    std::string file_id;
    model::FileDto file;
};
struct SessionEnded {
    bool cancelled_by_sender = false;
    std::string session_id;
};
struct PendingSessionClosed {
    std::string session_id;
};
struct CancelRequest {
    std::string session_id;
    ClientAddress client;
};
struct ListenerFailed {
    std::string error;
};
}  // namespace event

using ServerEvent = std::variant<event::Register, event::UploadRequest, event::FileUpload, event::SessionEnded,
                                 event::PendingSessionClosed, event::CancelRequest, event::ListenerFailed>;

struct ReceiveSettings {
    std::optional<std::string> pin;
    rt::Sender<ServerEvent> events;
    bool check_checksums = true;
};

// Web send: the files this device shares with a browser.
namespace web_event {
struct DownloadRequest {
    rt::OneshotSender<bool> answer;
    std::optional<std::string> user_agent;
    std::string session_id;
    ClientAddress client;
};
struct FileDownload {
    rt::OneshotSender<model::transfer::FileContent> answer;
    std::string session_id;
    std::string file_id;
    model::FileDto file;
};
}  // namespace web_event
using WebSendEvent = std::variant<web_event::DownloadRequest, web_event::FileDownload>;

struct WebSendSettings {
    model::IdMap<model::FileDto> files;
    rt::Sender<WebSendEvent> events;
    std::optional<std::string> pin;
};

// The texts of the browser pages, all given by the app.
struct WebI18n {
    std::string waiting, enter_pin, invalid_pin, too_many_attempts, rejected, upload_rejected, busy, files, file_name,
        size, drop_hint;
};

struct WebSettings {
    std::optional<WebSendSettings> send;
    WebI18n i18n;
    std::optional<std::string> download_page;
    std::optional<std::string> upload_page;
    std::optional<std::string> forbidden_page;
    bool receive = false;
};

struct InternalControl {
    std::string token;
    rt::Sender<model::ShowRequest> requests;
};

struct Identity {
    std::string certificate_pem;
    std::string private_key_pem;
};

struct ServerSettings {
    ip::tcp::endpoint address;  // IPv4; 0.0.0.0 also opens [::]
    std::optional<Identity> identity;
    ServerDeviceInfo device;
    std::optional<ReceiveSettings> receive;
    std::optional<WebSettings> web;
    std::optional<InternalControl> internal;
    rt::StopReceiver stop;
};

struct ReceiveState;
struct AppStateInner;

// The shared state of one server run; copies share everything.
class AppState {
public:
    static AppState make(ServerDeviceInfo device, std::optional<InternalControl> internal,
                         std::optional<ReceiveSettings> receive, std::optional<WebSettings> web);

    // Removes the upload session with that id, pending or active; nothing
    // else changes. For the app's own cancel and stall handling.
    rt::Task<void> end_session(std::string session_id) const;

    const std::shared_ptr<AppStateInner>& inner() const { return inner_; }

private:
    std::shared_ptr<AppStateInner> inner_;
};

struct ServerHandle {
    AppState state;
    std::uint16_t port = 0;
    bool ipv6 = false;
    std::shared_ptr<rt::AsyncLocked<std::optional<rt::JoinHandle>>> task;
};

// Binds and starts serving; the bind's error when the main listener cannot
// be bound.
rt::Task<Result<ServerHandle>> start(rt::Executor ex, ServerSettings settings);

// Waits until the server task (and every connection) has ended.
rt::Task<void> join_tasks(const ServerHandle& handle);

// An IPv6-only listener (backlog 1024).
Result<ip::tcp::acceptor> bind_listener(const rt::Executor& ex, const ip::tcp::endpoint& address);

// The time limits and caps of the server.
struct Limits {
    std::chrono::milliseconds handshake{10000};
    std::chrono::milliseconds head{30000};  // from connection or last answer to a whole request head
    // A request body must bring body_progress bytes, or its end, in every
    // body_stall of the time the route waits for it, or the request ends:
    // one that sends nothing, and one that sends a byte now and then, which
    // would otherwise hold its request (an upload, its partial file) for as
    // long as it liked.
    std::chrono::milliseconds body_stall{60000};
    std::size_t body_progress = 16 * 1024;
    std::chrono::milliseconds write_stall{60000};
    std::chrono::milliseconds session_idle{300000};  // an accepted session without uploads
    std::size_t max_connections = 64;
    // One address (an IPv6 host by its /64) holds at most this many, and
    // the last `reserved_connections` slots go only to addresses that hold
    // none, so one host cannot take every slot.
    std::size_t max_per_address = 8;
    std::size_t reserved_connections = 8;
};
// For tests: the limits of servers started from now on.
void set_limits(const Limits& limits);
Limits limits();

}  // namespace dozuvurez::http::server
