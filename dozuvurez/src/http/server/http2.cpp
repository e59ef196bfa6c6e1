// HTTP/2 over nghttp2. The session lives on the connection's strand: one
// coroutine reads the socket into it, one writes what it has to send. Each
// request runs as a task of its own and talks to the session only through
// the connection's outbox, so nothing but the strand touches nghttp2.
//
// Flow control is ours: a stream's received data is acknowledged to the
// peer only as its route takes it, so a slow route slows its sender and no
// byte is ever dropped. A route that answers before it has read the whole
// body gives the unread bytes back to the connection and ends the stream
// with RST_STREAM NO_ERROR once its answer is out, so neither the request
// nor the connection waits for a body nobody reads.
//
// The decoded header list of a request is bounded like an HTTP/1.1 head:
// the HPACK table lets a few bytes on the wire name kilobytes, so the
// bound is on what the headers decode to. The work is bounded too: once a
// block is past the bound no more of its fields are handed over (nghttp2
// then only keeps its table in step, which costs what the wire bytes
// cost), the stream is answered 431, and a connection that keeps sending
// such heads is closed with GOAWAY ENHANCE_YOUR_CALM. Trailers are held to
// the same bound.
//
// Time is bounded as on HTTP/1.1, whatever streams are open: a header block
// must be whole within the head limit of its start; an answer the peer does
// not take (its window stays shut) ends after the write limit with
// RST_STREAM CANCEL; and a connection on which no route is at work and no
// answer waits closes when no request or answer has moved for the head
// limit. A route starts only once every frame read with its HEADERS has
// been taken, so a stream reset in the same read never runs, and one reset
// later is dropped without a line in the log.
#include "http2.h"

#include <nghttp2/nghttp2.h>

#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "dozuvurez/util/log.h"
#include "linger.h"
#include "util/rt_wake.h"

namespace dozuvurez::http::server::http2 {

namespace asio = boost::asio;
namespace beast = boost::beast;
using rt::operator||;

namespace {

constexpr std::string_view kTarget = "dozuvurez::http::server";
constexpr std::uint32_t kMaxStreams = 32;
// As HTTP/1.1's head limit; each field counts its name, value and 32 bytes,
// as SETTINGS_MAX_HEADER_LIST_SIZE does.
constexpr std::size_t kMaxHeaderList = 16 * 1024;
constexpr std::uint32_t kHeaderTable = 4096;
// Heads past the bound that a connection may send and be answered; the
// next one closes it.
constexpr unsigned kRefusedHeads = 2;

// Work for the connection's strand, posted from request tasks.
class Outbox {
public:
    void post(std::function<void()> f) {
        std::lock_guard lock(mu_);
        if (closed_) return;
        jobs_.push_back(std::move(f));
        notifier_.notify_all();
    }
    void wake() {
        std::lock_guard lock(mu_);
        notifier_.notify_all();
    }
    std::deque<std::function<void()>> take() {
        std::lock_guard lock(mu_);
        return std::exchange(jobs_, {});
    }
    void close() {
        std::lock_guard lock(mu_);
        closed_ = true;
        jobs_.clear();
        notifier_.notify_all();
    }
    // Returns on the next post, wake or close (a wake has no job).
    rt::Task<void> wait() {
        auto ex = co_await asio::this_coro::executor;
        std::shared_ptr<rt::detail::WakeChannel> t;
        {
            std::lock_guard lock(mu_);
            if (!jobs_.empty() || closed_) co_return;
            t = notifier_.ticket(ex);
        }
        co_await rt::detail::wait_ticket(std::move(t));
    }

private:
    std::mutex mu_;
    std::deque<std::function<void()>> jobs_;
    bool closed_ = false;
    rt::detail::Notifier notifier_;
};

struct StreamState {
    std::int32_t id = 0;
    HttpRequest req;
    // The peer reset the stream before it was answered.
    std::atomic<bool> reset{false};
    // When a frame of the answer last went out, and whether the answer was
    // given up for a window the peer kept shut.
    Clock::time_point last_sent{};
    bool given_up = false;
    std::size_t header_bytes = 0;
    bool headers_too_large = false;
    std::size_t trailer_bytes = 0;
    bool trailers_too_large = false;  // the stream is being reset for them
    // Body bytes received and not yet taken by the route: at most the
    // stream's window, since only what the route takes is acknowledged.
    std::mutex mu;
    std::string inbound;
    bool ended = false;   // END_STREAM seen
    bool closed = false;  // the stream is gone
    rt::detail::Notifier arrived;
    // The route has answered: body bytes from now on are given back at once.
    bool discard = false;
    // Answer side.
    rt::Receiver<model::transfer::Bytes> out;
    model::transfer::Bytes pending;
    std::size_t pending_at = 0;
    rt::JoinHandle task;
    bool answered = false;
};

// The route's view of a stream's body; every piece taken is acknowledged.
// A peer that stops sending its body, or sends it a byte now and then, does
// not hold the route: its waits are held to the body's pace.
class StreamBody final : public BodyReader {
public:
    StreamBody(std::shared_ptr<StreamState> st, std::shared_ptr<Outbox> box,
               std::function<void(std::int32_t, std::size_t)> consume, std::shared_ptr<ConnectionProgress> progress)
        : st_(std::move(st)),
          box_(std::move(box)),
          consume_(std::move(consume)),
          progress_(std::move(progress)),
          pace_(limits()) {}
    rt::Task<std::optional<Result<std::string>>> next() override {
        if (stalled_ || complete_) co_return std::nullopt;
        auto ex = co_await asio::this_coro::executor;
        const auto began = Clock::now();
        const auto deadline = began + pace_.left();
        for (;;) {
            std::shared_ptr<rt::detail::WakeChannel> ticket;
            {
                std::lock_guard lock(st_->mu);
                if (!st_->inbound.empty()) {
                    std::string piece = std::exchange(st_->inbound, {});
                    auto id = st_->id;
                    auto consume = consume_;
                    std::size_t n = piece.size();
                    box_->post([consume, id, n] { consume(id, n); });
                    pace_.took(Clock::now() - began, n);
                    co_return Result<std::string>(std::move(piece));
                }
                if (st_->ended) {
                    complete_ = true;
                    co_return std::nullopt;
                }
                if (st_->closed) {
                    stalled_ = true;
                    co_return Result<std::string>(std::unexpected(Error("the stream was reset")));
                }
                ticket = st_->arrived.ticket(ex);
            }
            auto left = deadline - Clock::now();
            ConnectionProgress::Waiting waiting(progress_.get());
            auto r = co_await (rt::detail::wait_ticket(std::move(ticket)) ||
                               rt::sleep(std::max(left, decltype(left)::zero())));
            if (r.index() == 1) {
                stalled_ = true;
                pace_.took(Clock::now() - began, 0);
                co_return Result<std::string>(std::unexpected(pace_.given_up()));
            }
        }
    }
    bool complete() const override { return complete_; }
    BodyBudget* budget() const override { return progress_ ? progress_->bodies.get() : nullptr; }

private:
    std::shared_ptr<StreamState> st_;
    std::shared_ptr<Outbox> box_;
    std::function<void(std::int32_t, std::size_t)> consume_;
    std::shared_ptr<ConnectionProgress> progress_;
    BodyPace pace_;
    bool complete_ = false;
    bool stalled_ = false;
};

class Connection {
public:
    Connection(const AppState& state, const RequestClientInfo& client, rt::Executor ex,
               std::shared_ptr<ConnectionProgress> progress)
        : state_(state),
          client_(client),
          ex_(std::move(ex)),
          box_(std::make_shared<Outbox>()),
          progress_(std::move(progress)) {
        nghttp2_session_callbacks* cbs = nullptr;
        nghttp2_session_callbacks_new(&cbs);
        nghttp2_session_callbacks_set_on_begin_frame_callback(cbs, &Connection::on_begin_frame);
        nghttp2_session_callbacks_set_on_begin_headers_callback(cbs, &Connection::on_begin_headers);
        nghttp2_session_callbacks_set_on_header_callback(cbs, &Connection::on_header);
        nghttp2_session_callbacks_set_on_frame_recv_callback(cbs, &Connection::on_frame_recv);
        nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cbs, &Connection::on_data_chunk);
        nghttp2_session_callbacks_set_on_stream_close_callback(cbs, &Connection::on_stream_close);
        nghttp2_session_callbacks_set_on_frame_send_callback(cbs, &Connection::on_frame_send);
        nghttp2_option* opt = nullptr;
        nghttp2_option_new(&opt);
        nghttp2_option_set_no_auto_window_update(opt, 1);
        nghttp2_option_set_max_deflate_dynamic_table_size(opt, kHeaderTable);
        nghttp2_session_server_new2(&session_, cbs, this, opt);
        nghttp2_option_del(opt);
        nghttp2_session_callbacks_del(cbs);
        nghttp2_settings_entry iv[] = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, kMaxStreams},
                                       {NGHTTP2_SETTINGS_HEADER_TABLE_SIZE, kHeaderTable},
                                       {NGHTTP2_SETTINGS_MAX_HEADER_LIST_SIZE, kMaxHeaderList}};
        nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, iv, std::size(iv));
    }
    ~Connection() {
        box_->close();
        for (auto& [id, st] : streams_) st->task.abort();
        nghttp2_session_del(session_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Feeds received bytes; false when the peer broke the protocol.
    bool receive(const char* data, std::size_t n) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
        std::size_t at = 0;
        for (;;) {
            auto r = nghttp2_session_mem_recv(session_, bytes + at, n - at);
            if (r < 0) {
                error_ = nghttp2_strerror(static_cast<int>(r));
                return false;
            }
            at += static_cast<std::size_t>(r);
            if (!paused_) break;
            // A head past the bound stopped the read: its answer is put out
            // now, before the stream is reset for the rest of its block (a
            // reset queued first would drop the answer). The rest of the
            // bytes, none perhaps, finish what was read.
            paused_ = false;
            early_ += take_output();
        }
        start_waiting();
        return true;
    }

    // Applies the time limits (see the note at the top); the reason when
    // the connection must close.
    std::optional<std::string> check(Clock::time_point now, const Limits& lim) {
        if (block_since_ && now - *block_since_ > lim.head) return "a header block was not completed in time";
        bool busy = false;
        std::vector<std::int32_t> stuck;
        for (const auto& [id, st] : streams_) {
            if (!st->answered) {
                busy = true;
                continue;
            }
            if (nghttp2_session_get_stream_local_close(session_, id) == 1) continue;
            busy = true;
            const bool shut = nghttp2_session_get_stream_remote_window_size(session_, id) <= 0 ||
                              nghttp2_session_get_remote_window_size(session_) <= 0;
            if (shut && !st->given_up && now - st->last_sent > lim.write_stall) stuck.push_back(id);
        }
        for (auto id : stuck) {
            auto st = streams_.at(id);
            st->given_up = true;
            st->task.abort();
            nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, id, NGHTTP2_CANCEL);
        }
        if (!busy && !block_since_ && now - progress_->last() > lim.head) return "no request for too long";
        return std::nullopt;
    }
    void run_jobs() {
        for (auto& job : box_->take()) job();
    }
    // Everything there is to send now.
    std::string pending_output() { return std::exchange(early_, {}) + take_output(); }
    bool done() const { return !nghttp2_session_want_read(session_) && !nghttp2_session_want_write(session_); }
    Outbox& box() { return *box_; }
    const std::string& error() const { return error_; }
    // Why the connection is being closed on its peer's account, or empty.
    const std::string& closing() const { return closing_; }

private:
    static Connection* self(void* p) { return static_cast<Connection*>(p); }

    std::string take_output() {
        std::string out;
        for (;;) {
            const std::uint8_t* data = nullptr;
            auto n = nghttp2_session_mem_send(session_, &data);
            if (n <= 0) break;
            out.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(n));
        }
        return out;
    }

    // Counts a head (or trailers) past the list bound; false when that was
    // one too many, and the connection is ending with GOAWAY.
    bool allow_refused_head() {
        if (++refused_heads_ <= kRefusedHeads) return true;
        if (closing_.empty()) {
            closing_ = "it keeps sending header lists past " + std::to_string(kMaxHeaderList) + " bytes";
            nghttp2_session_terminate_session(session_, NGHTTP2_ENHANCE_YOUR_CALM);
        }
        paused_ = true;
        return false;
    }

    // Whether a header block is open: it runs from a HEADERS (or
    // PUSH_PROMISE) frame without END_HEADERS to the CONTINUATION that has
    // it, whatever becomes of its stream.
    static int on_begin_frame(nghttp2_session*, const nghttp2_frame_hd* hd, void* ud) {
        auto* c = self(ud);
        if (hd->type == NGHTTP2_HEADERS || hd->type == NGHTTP2_PUSH_PROMISE) {
            if (hd->flags & NGHTTP2_FLAG_END_HEADERS)
                c->block_since_.reset();
            else if (!c->block_since_)
                c->block_since_ = Clock::now();
        } else if (hd->type == NGHTTP2_CONTINUATION && (hd->flags & NGHTTP2_FLAG_END_HEADERS)) {
            c->block_since_.reset();
        }
        return 0;
    }

    static int on_begin_headers(nghttp2_session* s, const nghttp2_frame* f, void* ud) {
        auto* c = self(ud);
        if (f->hd.type != NGHTTP2_HEADERS || f->headers.cat != NGHTTP2_HCAT_REQUEST) return 0;
        if (c->streams_.size() >= kMaxStreams) {
            nghttp2_submit_rst_stream(s, NGHTTP2_FLAG_NONE, f->hd.stream_id, NGHTTP2_REFUSED_STREAM);
            return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
        }
        auto st = std::make_shared<StreamState>();
        st->id = f->hd.stream_id;
        c->streams_[st->id] = st;
        return 0;
    }

    // Every field nghttp2 hands over has been checked by it first, which
    // costs what the field decodes to: past the list bound this says stop,
    // and nghttp2 decodes the rest of the block without handing it over.
    static int on_header(nghttp2_session* s, const nghttp2_frame* f, const std::uint8_t* name, std::size_t namelen,
                         const std::uint8_t* value, std::size_t valuelen, std::uint8_t, void* ud) {
        auto* c = self(ud);
        if (f->hd.type != NGHTTP2_HEADERS) return 0;
        auto it = c->streams_.find(f->hd.stream_id);
        if (it == c->streams_.end()) return 0;
        auto& st = *it->second;
        const std::size_t field = namelen + valuelen + 32;
        if (f->headers.cat != NGHTTP2_HCAT_REQUEST) {
            // Trailers are not read (the route may already be looking at
            // the head), but they are bounded as a head is.
            st.trailer_bytes += field;
            if (st.trailer_bytes <= kMaxHeaderList) return 0;
            if (!c->allow_refused_head()) return NGHTTP2_ERR_PAUSE;
            st.trailers_too_large = true;
            nghttp2_submit_rst_stream(s, NGHTTP2_FLAG_NONE, st.id, NGHTTP2_ENHANCE_YOUR_CALM);
            return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
        }
        // The answer has gone out (see receive): the rest of the block is
        // only decoded.
        if (st.headers_too_large) return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
        st.header_bytes += field;
        if (st.header_bytes > kMaxHeaderList) {
            st.headers_too_large = true;
            st.req = HttpRequest{};
            if (!c->allow_refused_head()) return NGHTTP2_ERR_PAUSE;
            c->refuse(it->second, 431);
            c->paused_ = true;
            return NGHTTP2_ERR_PAUSE;
        }
        std::string n(reinterpret_cast<const char*>(name), namelen);
        std::string v(reinterpret_cast<const char*>(value), valuelen);
        auto& req = st.req;
        if (n == ":method") {
            req.method = v;
        } else if (n == ":path") {
            req.target = v;
            auto q = v.find('?');
            req.path = v.substr(0, q);
            if (q != std::string::npos) req.query = v.substr(q + 1);
        } else if (!n.starts_with(":")) {
            req.headers.emplace_back(std::move(n), std::move(v));
        }
        return 0;
    }

    static int on_frame_recv(nghttp2_session*, const nghttp2_frame* f, void* ud) {
        auto* c = self(ud);
        auto it = c->streams_.find(f->hd.stream_id);
        if (it == c->streams_.end()) return 0;
        auto st = it->second;
        if ((f->hd.type == NGHTTP2_HEADERS || f->hd.type == NGHTTP2_DATA) && (f->hd.flags & NGHTTP2_FLAG_END_STREAM)) {
            std::lock_guard lock(st->mu);
            st->ended = true;
            st->arrived.notify_all();
        }
        if (f->hd.type == NGHTTP2_HEADERS && f->headers.cat == NGHTTP2_HCAT_REQUEST && !st->task && !st->answered) {
            c->progress_->touch();
            c->waiting_.push_back(st->id);
        }
        return 0;
    }

    // After an answer's last frame: a body still coming is refused.
    static int on_frame_send(nghttp2_session* s, const nghttp2_frame* f, void* ud) {
        auto* c = self(ud);
        if (f->hd.type != NGHTTP2_HEADERS && f->hd.type != NGHTTP2_DATA) return 0;
        auto it = c->streams_.find(f->hd.stream_id);
        if (it == c->streams_.end()) return 0;
        it->second->last_sent = Clock::now();
        c->progress_->touch();
        if (!(f->hd.flags & NGHTTP2_FLAG_END_STREAM) || !it->second->discard) return 0;
        if (!nghttp2_session_get_stream_remote_close(s, f->hd.stream_id))
            nghttp2_submit_rst_stream(s, NGHTTP2_FLAG_NONE, f->hd.stream_id, NGHTTP2_NO_ERROR);
        return 0;
    }

    static int on_data_chunk(nghttp2_session* s, std::uint8_t, std::int32_t id, const std::uint8_t* data,
                             std::size_t len, void* ud) {
        auto* c = self(ud);
        auto it = c->streams_.find(id);
        if (it == c->streams_.end()) {
            nghttp2_session_consume(s, id, len);
            return 0;
        }
        auto& st = *it->second;
        std::lock_guard lock(st.mu);
        if (st.discard) {
            nghttp2_session_consume(s, id, len);
            return 0;
        }
        c->progress_->touch();
        // The stream's window bounds what can wait here.
        st.inbound.append(reinterpret_cast<const char*>(data), len);
        st.arrived.notify_all();
        return 0;
    }

    static int on_stream_close(nghttp2_session* s, std::int32_t id, std::uint32_t, void* ud) {
        auto* c = self(ud);
        auto it = c->streams_.find(id);
        if (it == c->streams_.end()) return 0;
        auto st = it->second;
        // A peer that resets its stream has gone away from that request.
        if (!st->answered) {
            st->reset = true;
            st->task.abort();
        }
        {
            std::lock_guard lock(st->mu);
            st->closed = true;
            if (!st->inbound.empty()) nghttp2_session_consume(s, id, std::exchange(st->inbound, {}).size());
            st->arrived.notify_all();
        }
        c->streams_.erase(it);
        return 0;
    }

    static ssize_t read_body(nghttp2_session*, std::int32_t, std::uint8_t* buf, std::size_t length,
                             std::uint32_t* flags, nghttp2_data_source* src, void*) {
        auto* st = static_cast<StreamState*>(src->ptr);
        for (;;) {
            if (st->pending && st->pending_at < st->pending->size()) {
                std::size_t n = std::min(length, st->pending->size() - st->pending_at);
                std::memcpy(buf, st->pending->data() + st->pending_at, n);
                st->pending_at += n;
                return static_cast<ssize_t>(n);
            }
            if (auto next = st->out.try_recv()) {
                st->pending = std::move(*next);
                st->pending_at = 0;
                continue;
            }
            if (st->out.finished()) {
                *flags |= NGHTTP2_DATA_FLAG_EOF;
                return 0;
            }
            return NGHTTP2_ERR_DEFERRED;
        }
    }

    // The requests whose heads came in the bytes just read, unless a frame
    // read with them has already reset their stream.
    void start_waiting() {
        if (!closing_.empty()) waiting_.clear();
        for (auto id : std::exchange(waiting_, {})) {
            auto it = streams_.find(id);
            if (it == streams_.end() || it->second->task || it->second->answered || it->second->trailers_too_large)
                continue;
            if (it->second->headers_too_large)
                refuse(it->second, 431);
            else
                start(it->second);
        }
    }

    void start(const std::shared_ptr<StreamState>& st) {
        auto box = box_;
        auto consume = [this](std::int32_t id, std::size_t n) { nghttp2_session_consume(session_, id, n); };
        auto body = std::make_shared<StreamBody>(st, box, consume, progress_);
        st->req.body = body.get();
        st->req.connection = progress_.get();
        st->req.abandoned = &st->reset;
        st->task = rt::spawn(ex_, handle(st, body, box, state_, client_, this, progress_));
    }

    // One request: the route, then the answer handed to the session.
    static rt::Task<void> handle(std::shared_ptr<StreamState> st, std::shared_ptr<StreamBody> body,
                                 std::shared_ptr<Outbox> box, AppState state, RequestClientInfo client,
                                 Connection* conn, std::shared_ptr<ConnectionProgress> progress) {
        HttpResponse resp;
        {
            ConnectionProgress::Working working(progress.get());
            resp = co_await request_service(st->req, state, client);
        }
        auto [tx, rx] = rt::channel<model::transfer::Bytes>(8);
        auto head = std::make_shared<HttpResponse>();
        head->status = resp.status;
        head->headers = std::move(resp.headers);
        if (resp.stream && resp.length) head->headers.emplace_back("content-length", std::to_string(*resp.length));
        auto rxp = std::make_shared<rt::Receiver<model::transfer::Bytes>>(std::move(rx));
        box->post([conn, st, head, rxp] { conn->submit(st, *head, std::move(*rxp)); });
        if (!resp.stream) {
            if (!resp.body.empty()) (void)co_await tx.send(model::transfer::make_bytes(std::move(resp.body)));
        } else {
            while (auto chunk = co_await resp.stream->next()) {
                if (!co_await tx.send(std::move(*chunk))) break;
                box->post([conn, id = st->id] { conn->resume(id); });
            }
        }
        { auto end = std::move(tx); }
        box->post([conn, id = st->id] { conn->resume(id); });
        (void)body;
    }

    // The route is done with the body: what it left unread goes back to the
    // peer's windows, and what still comes is dropped on arrival.
    void stop_reading(StreamState& st) {
        std::lock_guard lock(st.mu);
        if (!st.inbound.empty()) nghttp2_session_consume(session_, st.id, std::exchange(st.inbound, {}).size());
        st.discard = !st.ended;
    }

    // An answer without a route (the head could not be taken).
    void refuse(const std::shared_ptr<StreamState>& st, unsigned status) {
        st->answered = true;
        stop_reading(*st);
        std::string code = std::to_string(status);
        static const std::string name = ":status";
        nghttp2_nv nv{reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
                      reinterpret_cast<std::uint8_t*>(code.data()), name.size(), code.size(), NGHTTP2_NV_FLAG_NONE};
        nghttp2_submit_response(session_, st->id, &nv, 1, nullptr);
    }

    void submit(const std::shared_ptr<StreamState>& st, const HttpResponse& head,
                rt::Receiver<model::transfer::Bytes> out) {
        if (!streams_.count(st->id)) return;
        st->answered = true;
        stop_reading(*st);
        st->out = std::move(out);
        std::vector<std::string> keep;
        keep.push_back(std::to_string(head.status));
        std::vector<nghttp2_nv> nva;
        auto add = [&](const std::string& n, const std::string& v) {
            nva.push_back({reinterpret_cast<std::uint8_t*>(const_cast<char*>(n.data())),
                           reinterpret_cast<std::uint8_t*>(const_cast<char*>(v.data())), n.size(), v.size(),
                           NGHTTP2_NV_FLAG_NONE});
        };
        static const std::string status = ":status";
        add(status, keep[0]);
        std::vector<std::string> names;
        names.reserve(head.headers.size());
        for (const auto& [k, v] : head.headers) {
            std::string n = k;
            for (auto& ch : n) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            names.push_back(std::move(n));
        }
        for (std::size_t i = 0; i < names.size(); ++i) add(names[i], head.headers[i].second);
        nghttp2_data_provider prd{};
        prd.source.ptr = st.get();
        prd.read_callback = &Connection::read_body;
        nghttp2_submit_response(session_, st->id, nva.data(), nva.size(), &prd);
    }

    void resume(std::int32_t id) {
        if (streams_.count(id)) nghttp2_session_resume_data(session_, id);
    }

    AppState state_;
    RequestClientInfo client_;
    rt::Executor ex_;
    std::shared_ptr<Outbox> box_;
    std::shared_ptr<ConnectionProgress> progress_;
    nghttp2_session* session_ = nullptr;
    std::map<std::int32_t, std::shared_ptr<StreamState>> streams_;
    // Streams whose heads came in the bytes being read, to start after them.
    std::vector<std::int32_t> waiting_;
    std::optional<Clock::time_point> block_since_;
    std::string error_;
    // A callback stopped nghttp2's read (a head past the bound).
    bool paused_ = false;
    // Frames taken from nghttp2 while reading, to go out first.
    std::string early_;
    unsigned refused_heads_ = 0;
    std::string closing_;
};

template <class Stream>
rt::Task<void> serve_any(Stream& s, std::string first, const AppState& state, const RequestClientInfo& client,
                         std::shared_ptr<ConnectionProgress> progress) {
    auto ex = co_await asio::this_coro::executor;
    const Limits lim = limits();
    Connection conn(state, client, asio::any_io_executor(boost::asio::make_strand(ex)), progress);
    if (!conn.receive(first.data(), first.size())) co_return;
    bool reading = true;
    std::string failure;

    auto reader = [&]() -> rt::Task<void> {
        std::vector<char> buf(16384);
        beast::get_lowest_layer(s).expires_never();
        for (;;) {
            // The watchdog below bounds the waits here.
            auto [ec, n] = co_await s.async_read_some(asio::buffer(buf), rt::use_tuple);
            if (ec) break;
            if (!conn.receive(buf.data(), n)) {
                failure = conn.error();
                break;
            }
            conn.box().wake();
        }
        reading = false;
        conn.box().wake();
    };
    auto writer = [&]() -> rt::Task<void> {
        for (;;) {
            conn.run_jobs();
            std::string out = conn.pending_output();
            if (!out.empty()) {
                beast::get_lowest_layer(s).expires_after(limits().write_stall);
                auto [ec, n] = co_await asio::async_write(s, asio::buffer(out), rt::use_tuple);
                if (ec) co_return;
                continue;
            }
            if (!reading || conn.done()) co_return;
            co_await conn.box().wait();
        }
    };
    auto watchdog = [&]() -> rt::Task<void> {
        const auto tick = std::clamp<Clock::duration>(std::min(lim.head, lim.write_stall) / 10,
                                                      std::chrono::milliseconds(10), std::chrono::seconds(1));
        for (;;) {
            co_await rt::sleep(tick);
            if (auto why = conn.check(Clock::now(), lim)) {
                log::info(kTarget, "Closing an HTTP/2 connection: {}", *why);
                co_return;
            }
            conn.box().wake();
        }
    };
    co_await (reader() || writer() || watchdog());
    if (!conn.closing().empty()) {
        log::info(kTarget, "Closing an HTTP/2 connection: {}", conn.closing());
        // The peer is still sending: its GOAWAY must not be lost to a reset.
        co_await linger_close(s);
    }
    if (!failure.empty()) log::warn(kTarget, "Failed to serve connection: {}", failure);
}

}  // namespace

std::string exchange(boost::asio::io_context& io, std::string_view bytes, const AppState& state,
                     const RequestClientInfo& client) {
    std::string out;
    {
        Connection conn(state, client, io.get_executor(), std::make_shared<ConnectionProgress>());
        auto settle = [&] {
            for (int round = 0; round < 8; ++round) {
                io.restart();
                std::size_t ran = io.poll();
                conn.run_jobs();
                std::string more = conn.pending_output();
                if (ran == 0 && more.empty()) break;
                out += more;
            }
        };
        for (std::size_t at = 0; at < bytes.size();) {
            std::size_t n = std::min<std::size_t>(bytes.size() - at, 16384);
            if (!conn.receive(bytes.data() + at, n)) break;
            at += n;
            settle();
        }
        settle();
    }
    io.restart();
    io.poll();
    return out;
}

rt::Task<void> serve(boost::beast::tcp_stream& s, std::string first, const AppState& state,
                     const RequestClientInfo& client, std::shared_ptr<ConnectionProgress> progress) {
    co_await serve_any(s, std::move(first), state, client, std::move(progress));
}

rt::Task<void> serve(boost::beast::ssl_stream<boost::beast::tcp_stream>& s, std::string first, const AppState& state,
                     const RequestClientInfo& client, std::shared_ptr<ConnectionProgress> progress) {
    co_await serve_any(s, std::move(first), state, client, std::move(progress));
}

}  // namespace dozuvurez::http::server::http2
