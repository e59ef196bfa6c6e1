// The server's inside: its shared state, the request and answer that the
// HTTP layer and the routes exchange, the server error, and the routes.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "dozuvurez/http/server/server.h"
#include "dozuvurez/http/tls_info.h"
#include "dozuvurez/util/bytes.h"

namespace dozuvurez::http::server {

using Clock = std::chrono::steady_clock;

// A least-recently-used map of fixed capacity.
template <class K, class V, class H = std::hash<K>>
class Lru {
public:
    explicit Lru(std::size_t capacity) : cap_(capacity) {}
    V* get(const K& k) {
        auto it = map_.find(k);
        if (it == map_.end()) return nullptr;
        order_.splice(order_.begin(), order_, it->second);
        return &it->second->second;
    }
    void put(const K& k, V v) {
        if (auto* p = get(k)) {
            *p = std::move(v);
            return;
        }
        if (map_.size() >= cap_ && !order_.empty()) {
            map_.erase(order_.back().first);
            order_.pop_back();
        }
        order_.emplace_front(k, std::move(v));
        map_[k] = order_.begin();
    }
    void erase(const K& k) {
        auto it = map_.find(k);
        if (it == map_.end()) return;
        order_.erase(it->second);
        map_.erase(it);
    }
    std::size_t size() const { return map_.size(); }

private:
    std::size_t cap_;
    std::list<std::pair<K, V>> order_;
    std::unordered_map<K, typename std::list<std::pair<K, V>>::iterator, H> map_;
};

// Wrong PINs of one side. Per address (IPv6 by its /64, so one host cannot
// rotate through its own addresses): three, and that address gets 429. And
// in all, so that guessing from many addresses buys nothing: the first
// kPinBudget wrong PINs (from anywhere) cost nothing more, and each one
// after them shuts the check for the next wrong PIN from any address for
// twice as long as the one before (1 s, 2 s, 4 s, ... at most kPinLongestWait).
// While it is shut, an address that has guessed wrong before gets 429
// without its PIN being looked at; one that never has is still checked, so
// the owner's right PIN gets through, and a wrong one from it shuts the
// check again. Past kPinBudget wrong PINs a guesser thus has one guess per
// wait and one per address it never used; the addresses that guessed wrong
// are remembered (kPinRemembered of them), and should that memory ever
// drop one, every address is refused while the check is shut. A day
// without a wrong PIN gives the budget back.
struct PinAttempts {
    Lru<std::string, std::uint32_t> per_address{200};
    Lru<std::string, bool> guessed_wrong{kPinRemembered};
    bool forgot = false;      // guessed_wrong has dropped an address
    std::uint32_t wrong = 0;  // wrong PINs since the last quiet day
    Clock::time_point last_wrong{};
    Clock::time_point shut_until{};
    static constexpr std::size_t kPinRemembered = 1024;
};
inline constexpr std::uint32_t kPinBudget = 10;
inline constexpr std::chrono::seconds kPinFirstWait{1};
inline constexpr std::chrono::seconds kPinLongestWait{3600};
inline constexpr std::chrono::hours kPinQuietDay{24};

struct FileEntry {
    model::FileDto file;
    std::string token;
    std::uint8_t attempts = 0;
    std::uint8_t status = 0;  // 0 waiting, 1 receiving, 2 finished, 3 failed
};

struct PendingSession {
    std::string id;
    ClientAddress client;
    std::optional<std::string> client_fingerprint;
    rt::CancellationToken cancel;
};
struct ActiveSession {
    std::string id;
    ClientAddress client;
    std::optional<std::string> client_fingerprint;
    std::map<std::string, FileEntry> files;
    Clock::time_point last_activity;
    // Held by nothing else: the connections of the session are kept open
    // (see ConnectionProgress::keep_for) exactly while the session lasts.
    std::shared_ptr<const void> alive = std::make_shared<bool>(true);
};
using SessionSlot = std::variant<std::monostate, PendingSession, ActiveSession>;

struct ReceiveState {
    ReceiveState(rt::Sender<ServerEvent> e, std::optional<std::string> p, bool checks)
        : events(std::move(e)), pin(std::move(p)), check_checksums(checks) {}
    rt::AsyncLocked<PinAttempts> pin_attempts;
    rt::AsyncLocked<SessionSlot> slot;
    rt::Sender<ServerEvent> events;
    std::optional<std::string> pin;
    bool check_checksums = true;
};

struct DownloadSession {
    ClientAddress client;
    bool accepted = false;
    Clock::time_point last_used;
};

struct WebSendState {
    WebSendState(model::IdMap<model::FileDto> f, rt::Sender<WebSendEvent> e, std::optional<std::string> p)
        : files(std::move(f)), events(std::move(e)), pin(std::move(p)) {}
    rt::AsyncLocked<PinAttempts> pin_attempts;
    model::IdMap<model::FileDto> files;
    rt::AsyncLocked<std::map<std::string, DownloadSession>> sessions;
    rt::Sender<WebSendEvent> events;
    std::optional<std::string> pin;
};

// Bytes of request bodies that routes hold whole to read them as records,
// counted per connection, per host and in all: an HTTP/2 peer may keep 32
// streams of a connection each filling a body without ever ending it, over
// many connections from many addresses. A body that would take a budget past
// its cap is refused. The first `free_below` bytes a budget holds are not
// charged to the one above it, so that however many hosts fill the budget in
// all, the small record an honest sender posts still fits. Any thread.
class BodyBudget {
public:
    explicit BodyBudget(std::size_t cap, std::shared_ptr<BodyBudget> above = nullptr, std::size_t free_below = 0)
        : cap_(cap), free_below_(free_below), above_(std::move(above)) {}
    // What is still held here is given back above.
    ~BodyBudget();
    BodyBudget(const BodyBudget&) = delete;
    BodyBudget& operator=(const BodyBudget&) = delete;
    // Takes n more bytes here and above; false, taking nothing, when any
    // budget would pass its cap.
    bool take(std::size_t n);
    void give(std::size_t n);
    std::size_t held() const;

private:
    std::size_t charged_above(std::size_t held) const { return held > free_below_ ? held - free_below_ : 0; }
    bool take_locked(std::size_t n);
    void give_locked(std::size_t n);
    const std::size_t cap_;
    const std::size_t free_below_;
    std::shared_ptr<BodyBudget> above_;
    std::size_t held_ = 0;
};
// Twice the largest record an honest sender posts, per connection; a host's
// connections together a little more; in all enough for a dozen such hosts.
inline constexpr std::size_t kBodiesPerConnection = 2 << 20;
inline constexpr std::size_t kBodiesPerHost = 4 << 20;
inline constexpr std::size_t kBodiesInAll = 32 << 20;
inline constexpr std::size_t kBodiesFreePerHost = 64 << 10;

struct AppStateInner {
    explicit AppStateInner(ServerDeviceInfo d) : device(std::move(d)) {}
    rt::AsyncLocked<ServerDeviceInfo> device;
    std::shared_ptr<WebSendState> web_send;
    std::optional<WebI18n> i18n;
    std::optional<std::string> download_page, upload_page, forbidden_page;
    std::optional<InternalControl> internal;
    rt::AsyncLocked<Lru<std::string, std::string>> received_nonces{200};
    rt::AsyncLocked<Lru<std::string, std::string>> issued_nonces{200};
    std::shared_ptr<ReceiveState> receive;
    bool web_receive = false;
    // The bodies held in all, whichever listener their connections came in by.
    std::shared_ptr<BodyBudget> bodies = std::make_shared<BodyBudget>(kBodiesInAll);
};

// What one connection has done lately, told by the code that serves it and
// read by the listener when another host needs room (see ConnectionSlots):
// the last time a request or an answer moved, and how many of its routes are
// at work (running, and not waiting for the peer's bytes). Any thread.
class ConnectionProgress {
public:
    ConnectionProgress() : opened_(Clock::now()) { touch(opened_); }
    void touch() noexcept { touch(Clock::now()); }
    // As if the last request or answer had moved at `at`: for the slot
    // table's tests, which choose every connection's time.
    void touch(Clock::time_point at) noexcept { last_.store(at.time_since_epoch().count(), std::memory_order_relaxed); }
    Clock::time_point last() const noexcept {
        return Clock::time_point(Clock::duration(last_.load(std::memory_order_relaxed)));
    }
    bool working() const noexcept { return working_.load(std::memory_order_relaxed) > 0; }
    // The bodies this connection's routes hold, when the connection is
    // counted (see BodyBudget).
    std::shared_ptr<BodyBudget> bodies;

    // Whether the peer has sent a byte, and since when the connection is
    // open: one that says nothing is the first to make room.
    void hear() noexcept { heard_.store(true, std::memory_order_relaxed); }
    bool heard() const noexcept { return heard_.load(std::memory_order_relaxed); }
    Clock::time_point opened() const noexcept { return opened_; }
    // For the slot table's tests, which choose every connection's time.
    void open_at(Clock::time_point at) noexcept { opened_ = at; }

    // The connection carries a transfer the user accepted: while `session`
    // lives it is never closed to make room, so a sender whose offer waited
    // for the user still finds its connection open for the upload.
    void keep_for(const std::shared_ptr<const void>& session) {
        std::lock_guard lock(kept_mu_);
        kept_ = session;
    }
    bool kept() const {
        std::lock_guard lock(kept_mu_);
        return !kept_.expired();
    }

    // While a Working lives, a route of the connection is at work; a
    // Waiting inside it takes that back while the route waits for the peer.
    template <int Delta>
    class Count {
    public:
        explicit Count(ConnectionProgress* p) : p_(p) {
            if (p_) p_->working_.fetch_add(Delta, std::memory_order_relaxed);
        }
        ~Count() {
            if (p_) p_->working_.fetch_sub(Delta, std::memory_order_relaxed);
        }
        Count(const Count&) = delete;
        Count& operator=(const Count&) = delete;

    private:
        ConnectionProgress* p_;
    };
    using Working = Count<1>;
    using Waiting = Count<-1>;

private:
    std::atomic<Clock::rep> last_{0};
    std::atomic<int> working_{0};
    std::atomic<bool> heard_{false};
    Clock::time_point opened_;
    mutable std::mutex kept_mu_;
    std::weak_ptr<const void> kept_;
};

// One request's client.
struct RequestClientInfo {
    ClientAddress address;
    std::optional<std::string> certificate;  // DER of the peer's own certificate
    bool tls = false;
};

// The key that names a client in the nonce caches.
std::string client_key(const RequestClientInfo& info);

// The body of a request, read as the route needs it.
class BodyReader {
public:
    virtual ~BodyReader() = default;
    // The next piece, nothing at the end, or the HTTP layer's error.
    virtual rt::Task<std::optional<Result<std::string>>> next() = 0;
    // Whether the whole body has been read.
    virtual bool complete() const = 0;
    // What a body read whole is charged to, if anything.
    virtual BodyBudget* budget() const { return nullptr; }
};

// The pace a request body is held to while its route waits for it: the
// limits' body_progress bytes, or the body's end, in every body_stall of
// waiting. Only the route's waits count, so the time it spends on what it
// already has (a slow card) is never the peer's.
class BodyPace {
public:
    explicit BodyPace(const Limits& l) : window_(l.body_stall), bytes_(l.body_progress) {}
    // How long the next wait for the peer may last.
    Clock::duration left() const { return waited_ < window_ ? window_ - waited_ : Clock::duration::zero(); }
    // A wait that lasted `waited` and brought n bytes.
    void took(Clock::duration waited, std::size_t n) {
        waited_ += waited;
        brought_ += n;
        if (brought_ >= bytes_) {
            brought_ = 0;
            waited_ = {};
        }
    }
    // Why the body is given up once the waits have used the window.
    Error given_up() const;

private:
    Clock::duration window_;
    std::size_t bytes_;
    Clock::duration waited_{};
    std::size_t brought_ = 0;
};

struct HttpRequest {
    std::string method;
    std::string target;
    std::string path;
    std::string query;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    BodyReader* body = nullptr;
    // The connection the request came on, when it is counted (see
    // ConnectionSlots).
    ConnectionProgress* connection = nullptr;
    // Set by the HTTP layer when the peer has reset this request: its answer
    // goes nowhere and its failure is not the server's to log.
    const std::atomic<bool>* abandoned = nullptr;
    std::optional<std::string> header(std::string_view name) const;
};

struct HttpResponse {
    std::uint16_t status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    model::transfer::ByteStreamPtr stream;  // when set, the body comes from it
    std::optional<std::uint64_t> length;    // of a stream body
};

// The server error of a route.
struct ServerError {
    enum class Kind { Transport, Status, BadRequest, Message };
    Kind kind;
    std::uint16_t status;
    std::string text;

    static ServerError transport(std::string what) { return {Kind::Transport, 500, std::move(what)}; }
    static ServerError status_only(std::uint16_t s) { return {Kind::Status, s, {}}; }
    static ServerError bad_request(std::string t) { return {Kind::BadRequest, 400, std::move(t)}; }
    static ServerError message(std::uint16_t s, std::string t) { return {Kind::Message, s, std::move(t)}; }

    std::string debug() const;
    std::string answer_message() const;
};

template <class T>
using RouteResult = std::expected<T, ServerError>;
using Answer = RouteResult<HttpResponse>;

// "Status code: 404 Not Found".
std::string status_message(std::uint16_t status);

HttpResponse json_answer(std::uint16_t status, const std::string& json);
HttpResponse empty_answer(std::uint16_t status);
HttpResponse error_answer(const ServerError& e);

// The query as a form: "+" a blank, escapes decoded, the last of a repeated
// key wins.
std::map<std::string, std::string> parse_query(std::string_view query);

inline constexpr std::size_t kJsonLimit = 1 << 20;

// The whole body (at most kJsonLimit) read as the record.
template <class R>
rt::Task<RouteResult<R>> collect_to_json(BodyReader& body);
rt::Task<RouteResult<std::string>> collect_body(BodyReader& body, std::size_t limit);
void log_json_failure(const Error& e);

template <class R>
rt::Task<RouteResult<R>> collect_to_json(BodyReader& body) {
    auto bytes = co_await collect_body(body, kJsonLimit);
    if (!bytes) co_return std::unexpected(bytes.error());
    auto r = R::deserialize(*bytes);
    if (!r) {
        log_json_failure(r.error());
        co_return std::unexpected(ServerError::bad_request("Invalid JSON body"));
    }
    co_return std::move(*r);
}

// Dispatch and its wrapper (never fails).
rt::Task<Answer> handle_request(HttpRequest& req, const AppState& state, const RequestClientInfo& client);
rt::Task<HttpResponse> request_service(HttpRequest& req, const AppState& state, const RequestClientInfo& client);

// Routes.
namespace v2 {
rt::Task<Answer> info(const AppState& state);
rt::Task<Answer> register_route(HttpRequest& req, const AppState& state, const RequestClientInfo& client);
rt::Task<Answer> prepare_upload(HttpRequest& req, const AppState& state, const RequestClientInfo& client);
rt::Task<Answer> upload(HttpRequest& req, const AppState& state, const RequestClientInfo& client);
rt::Task<Answer> cancel(HttpRequest& req, const AppState& state, const RequestClientInfo& client);
// Outcome: 0 saved, 1 failed, 2 checksum mismatch, 3 cut off (the sender's
// connection broke or it reset the request: the session is over).
rt::Task<void> finish_upload(std::shared_ptr<ReceiveState> rs, std::string session_id, std::string file_id,
                             int outcome);
// Clears a pending session and tells the app.
rt::Task<void> end_session(std::shared_ptr<ReceiveState> rs, std::string session_id);
}  // namespace v2

namespace v3 {
rt::Task<Answer> nonce(HttpRequest& req, const AppState& state, const RequestClientInfo& client);
rt::Task<Answer> register_route(HttpRequest& req, const AppState& state);
}  // namespace v3

namespace web {
HttpResponse serve_index(const AppState& state);
Answer serve_i18n(const AppState& state);
rt::Task<Answer> prepare_download(HttpRequest& req, const AppState& state, const RequestClientInfo& client);
rt::Task<Answer> download(HttpRequest& req, const AppState& state, const RequestClientInfo& client);
HttpResponse html_response(std::uint16_t status, std::string page);
}  // namespace web

namespace internal {
rt::Task<Answer> show(HttpRequest& req, const AppState& state, const RequestClientInfo& client);
}

namespace common::pin {
// The PIN check of one side; see the header note of PinAttempts.
rt::Task<RouteResult<void>> check_pin(const std::optional<std::string>& expected,
                                      rt::AsyncLocked<PinAttempts>& attempts,
                                      const std::map<std::string, std::string>& query, const ip::address& client);
// The same on a table already locked, at the time given.
RouteResult<void> check_pin_at(const std::optional<std::string>& expected, PinAttempts& attempts,
                               const std::map<std::string, std::string>& query, const ip::address& client,
                               Clock::time_point now);
// The table key of an address: IPv4 whole, IPv6 by its /64.
std::string address_key(const ip::address& a);
}  // namespace common::pin

namespace common::save {
struct SaveDetails {
    std::uint64_t size = 0;
    std::optional<std::string> sha256;
    std::optional<model::transfer::FileTime> modified;
    std::optional<model::transfer::FileTime> accessed;
};
// 0 saved, 1 failed, 2 checksum mismatch; and the message.
rt::Task<std::pair<int, std::string>> receive_body(BodyReader& body, UploadTarget target, SaveDetails details);
std::pair<rt::Sender<model::transfer::Bytes>, rt::OneshotReceiver<Outcome>> spawn_writer(
    const rt::Executor& ex, std::string path, SaveDetails details, std::optional<rt::Sender<std::uint64_t>> progress);
rt::Task<Outcome> write_file(std::string path, SaveDetails details, std::optional<rt::Sender<std::uint64_t>> progress,
                             rt::Receiver<model::transfer::Bytes>& chunks);
}  // namespace common::save

// Session ids and file tokens: 36 characters, lower-case, version 4.
using util::random_uuid;
// Equal texts, in time that does not depend on where they differ.
bool equal_secret(std::string_view a, std::string_view b);

}  // namespace dozuvurez::http::server
