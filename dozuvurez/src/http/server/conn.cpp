// Listening, TLS with the peers' certificates, and serving connections.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include "../../crypto/ossl.h"
#include "dozuvurez/crypto/crypto.h"
#include "dozuvurez/util/log.h"
#include "dozuvurez/util/net.h"
#include "http1.h"
#include "http2.h"
#include "internal.h"
#include "linger.h"
#include "slots.h"

namespace dozuvurez::http::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = ip::tcp;
using rt::operator||;

namespace {

constexpr std::string_view kTarget = "dozuvurez::http::server";
// At 24 bytes this is also the most that sniff reads, so when it matches, nothing beyond it has
// been taken from the stream.
constexpr std::string_view kPreface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
// An HTTP/1.1 head, a chunk line (size and extensions) and the trailers
// must each fit this; the read buffer never grows past it, so no line a
// peer leaves open can take more.
constexpr std::size_t kHttp1Line = 16 * 1024;

// ---------------------------------------------------------------------------
// TLS

// A peer proves itself with one self-signed certificate; what it sends
// beside it is never looked at, but OpenSSL parses all of it first (99
// certificates more made a handshake cost ten times its due). The list's
// bytes are bounded before anything is parsed: room for a leaf with an
// 8192-bit key and a few more, and at most kMaxClientCertificates of them.
constexpr long kMaxClientCertList = 16 * 1024;
constexpr int kMaxClientCertificates = 4;

// Takes the place of OpenSSL's own chain validation: 1 accepts the peer, 0 ends the handshake. The
// certificate is judged by crypto::verify_certificate alone, with no key expected at this stage.
// The error set on the store is what OpenSSL derives its alert to the peer from.
int verify_client(X509_STORE_CTX* store, void*) {
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    const STACK_OF(X509)* sent = X509_STORE_CTX_get0_untrusted(store);
    if (sent != nullptr && sk_X509_num(sent) > kMaxClientCertificates) {
        log::warn("dozuvurez::http::server::common::client_cert_verifier", "Client certificate verification failed: {}",
                  "too many certificates (" + std::to_string(sk_X509_num(sent)) + ")");
        X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_CHAIN_TOO_LONG);
        return 0;
    }
    std::string der;
    if (leaf != nullptr) {
        // The first call just measures the encoding. The second writes it and moves the pointer it
        // is given past the end, which is why it gets p, a separate variable.
        int n = i2d_X509(leaf, nullptr);
        if (n > 0) {
            der.resize(static_cast<std::size_t>(n));
            auto* p = reinterpret_cast<unsigned char*>(der.data());
            i2d_X509(leaf, &p);
        }
    }
    auto ok = crypto::verify_certificate(der, std::nullopt);
    if (!ok) {
        log::warn("dozuvurez::http::server::common::client_cert_verifier", "Client certificate verification failed: {}",
                  ok.error().chain());
        X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
        return 0;
    }
    return 1;
}

}  // namespace

// Builds the server's TLS context from the PEM texts of the identity. The first certificate is the
// server's own and the rest become its chain. With mandatory set, a client without a certificate
// fails the handshake; otherwise it is let in, but a certificate it does send must still pass
// verify_client.
Result<std::shared_ptr<ssl::context>> tls_config(const Identity& id, bool mandatory) {
    auto ctx = std::make_shared<ssl::context>(ssl::context::tls_server);
    SSL_CTX* c = ctx->native_handle();
    SSL_CTX_set_min_proto_version(c, TLS1_2_VERSION);
    ERR_clear_error();
    ossl::BioPtr cert_bio(BIO_new_mem_buf(id.certificate_pem.data(), static_cast<int>(id.certificate_pem.size())));
    std::vector<ossl::X509Ptr> chain;
    while (X509* x = PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr)) chain.emplace_back(x);
    // Reading past the last PEM block leaves an error in OpenSSL's queue; it is cleared so that a
    // later ossl::error does not report it.
    ERR_clear_error();
    if (chain.empty()) return fail("no certificate found in the identity");
    ossl::BioPtr key_bio(BIO_new_mem_buf(id.private_key_pem.data(), static_cast<int>(id.private_key_pem.size())));
    ossl::PkeyPtr key(PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr));
    if (!key) return fail(ossl::error("no private key found in the identity"));
    if (SSL_CTX_use_certificate(c, chain[0].get()) != 1) return fail(ossl::error("the certificate cannot be used"));
    // The add1 call takes a reference of its own, as SSL_CTX_use_certificate does, so the pointers
    // in chain can still release theirs.
    for (std::size_t i = 1; i < chain.size(); ++i) {
        if (SSL_CTX_add1_chain_cert(c, chain[i].get()) != 1) return fail(ossl::error("the chain cannot be used"));
    }
    if (SSL_CTX_use_PrivateKey(c, key.get()) != 1 || SSL_CTX_check_private_key(c) != 1)
        return fail(ossl::error("the key does not match the certificate"));
    // Peers see this device's own name as the one authority it asks for.
    for (auto& x : chain) SSL_CTX_add_client_CA(c, x.get());
    SSL_CTX_set_verify(c, SSL_VERIFY_PEER | (mandatory ? SSL_VERIFY_FAIL_IF_NO_PEER_CERT : 0), nullptr);
    SSL_CTX_set_cert_verify_callback(c, &verify_client, nullptr);
    SSL_CTX_set_max_cert_list(c, kMaxClientCertList);
    // Every connection proves its certificate afresh.
    SSL_CTX_set_session_cache_mode(c, SSL_SESS_CACHE_OFF);
    // Without the cache a session could still be resumed from a ticket, and a resumed session does
    // not send the certificate again.
    SSL_CTX_set_options(c, SSL_OP_NO_TICKET);
    return ctx;
}

namespace {

// ---------------------------------------------------------------------------
// HTTP/1.1

template <class Stream>
void arm(Stream& s, std::chrono::milliseconds d) {
    // The deadline covers the operations that follow until it is set again, so it is renewed
    // before each wait that needs a limit of its own. When it passes, the stream closes the socket
    // and the operation ends with beast::error::timeout.
    beast::get_lowest_layer(s).expires_after(d);
}

// Whether more of the peer's bytes are already at hand: in the read
// buffer, the TLS layer or the socket.
template <class Stream>
bool more_at_hand(Stream& s, const beast::flat_buffer& buf) {
    if (buf.size() > 0) return true;
    if constexpr (std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>) {
        // Counts bytes OpenSSL has taken in but not yet handed out, which the socket no longer
        // reports as available.
        if (SSL_has_pending(s.native_handle()) == 1) return true;
    }
    boost::system::error_code ec;
    const std::size_t n = beast::get_lowest_layer(s).socket().available(ec);
    return !ec && n > 0;
}

// How much later than a body's pace the stream's own timer ends a read.
constexpr auto kPaceGrace = std::chrono::milliseconds(2000);

// Reads one request's body through the parser that read its head. It refers to the stream, the
// buffer and the parser of the current round in serve_http1, so it must not outlive that round.
// After the end or an error, next() gives nothing more; complete() tells the two apart, and the
// connection is reused just when it is true.
template <class Stream>
class Http1Body final : public BodyReader {
public:
    Http1Body(Stream& s, beast::flat_buffer& buf, bhttp::request_parser<bhttp::buffer_body>& p, bool expect_continue,
              const Limits& limits, ConnectionProgress* progress)
        : s_(s),
          buf_(buf),
          p_(p),
          expect_continue_(expect_continue),
          write_stall_(limits.write_stall),
          pace_(limits),
          progress_(progress) {
        // A request without a body is finished once its head is read, so next() returns at once
        // without touching the stream.
        if (p_.is_done()) complete_ = true;
    }

    // A piece holds what is at hand, up to 64 KiB: a quick sender fills
    // it, a slow one's bytes are handed on as they come, and the wait for
    // them is held to the body's pace.
    rt::Task<std::optional<Result<std::string>>> next() override {
        if (complete_ || failed_) co_return std::nullopt;
        ConnectionProgress::Waiting waiting(progress_);
        if (expect_continue_) {
            // The go-ahead is sent when the route first asks for the body. A route that refuses
            // from the head alone thus never invites the peer to send it.
            expect_continue_ = false;
            static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            arm(s_, write_stall_);
            auto [ec, n] = co_await asio::async_write(s_, asio::buffer(kContinue, sizeof kContinue - 1), rt::use_tuple);
            if (ec) co_return fail_with(ec);
        }
        std::string piece(64 * 1024, '\0');
        std::size_t got = 0;
        while (got < piece.size()) {
            // The time left is asked for anew on every pass, because each read changes what the
            // pace allows.
            const auto left = pace_.left();
            if (left <= Clock::duration::zero()) {
                failed_ = true;
                co_return Result<std::string>(std::unexpected(pace_.given_up()));
            }
            // The parser writes straight into the free part of the piece and lowers size by what
            // it has stored.
            p_.get().body().data = piece.data() + got;
            p_.get().body().size = piece.size() - got;
            // The wait ends with the pace, the connection still open, so
            // that the route can answer why. The stream's own timer, a
            // little later, is there should the read not stop when asked.
            arm(s_, std::chrono::ceil<std::chrono::milliseconds>(left) + kPaceGrace);
            const auto began = Clock::now();
            auto read = [this]() -> rt::Task<std::pair<boost::system::error_code, std::size_t>> {
                auto [ec, n] = co_await bhttp::async_read_some(s_, buf_, p_, rt::use_tuple);
                co_return std::pair{ec, n};
            };
            auto r = co_await (read() || rt::sleep(left));
            // The pace ran out before the read returned. The time is still charged, with no bytes
            // against it, before the reason is asked for.
            if (r.index() == 1) {
                pace_.took(Clock::now() - began, 0);
                failed_ = true;
                co_return Result<std::string>(std::unexpected(pace_.given_up()));
            }
            auto [ec, n] = std::get<0>(r);
            // With 1000 bytes already in the 65536-byte piece, 64536 are on offer; if size comes
            // back as 60536, 4000 bytes came and got becomes 5000. This is counted before the
            // error is looked at, since a read may store bytes and report an error together.
            const std::size_t came = piece.size() - got - p_.get().body().size;
            got += came;
            pace_.took(Clock::now() - began, came);
            // The parser reports this when the room it was given is full. That is no fault: the
            // loop ends if the piece is full and reads on otherwise.
            if (ec == bhttp::error::need_buffer) ec = {};
            if (ec) co_return fail_with(ec);
            if (p_.is_done()) {
                complete_ = true;
                break;
            }
            // A read may take in chunk framing alone and store nothing; then the loop waits on, so
            // an empty piece is not mistaken for the end.
            if (got > 0 && !more_at_hand(s_, buf_)) break;
        }
        piece.resize(got);
        // A piece may sit in a queue for a while, and a small one should not hold 64 KiB there.
        // With 30000 bytes in it the string is asked to shrink; with 40000 it is left alone, as
        // copying would gain little.
        if (piece.capacity() > 2 * got) piece.shrink_to_fit();
        if (progress_) progress_->touch();
        // The end may arrive with no data before it, as a last chunk on its own does. When data
        // came with the end, the piece is handed over now and the next call reports the end.
        if (piece.empty() && complete_) co_return std::nullopt;
        co_return Result<std::string>(std::move(piece));
    }
    bool complete() const override { return complete_; }
    BodyBudget* budget() const override { return progress_ ? progress_->bodies.get() : nullptr; }
    // Why the body's framing is broken (a chunk line or trailers too long, a
    // malformed chunk), or nothing: the request cannot be answered as its
    // route would.
    const std::optional<std::string>& malformed() const { return malformed_; }

private:
    // Marks the body as failed and sorts the error. Other parser errors mean broken framing and
    // set malformed_, which makes serve_http1 replace the route's answer with a 400. The three
    // excluded ones mean that the peer stopped sending, which is a cut body and not a malformed
    // one.
    std::optional<Result<std::string>> fail_with(const boost::system::error_code& ec) {
        failed_ = true;
        if (ec == bhttp::error::buffer_overflow)
            malformed_ = "Chunk line or trailers too long";
        else if (ec.category() == bhttp::make_error_code(bhttp::error::bad_chunk).category() &&
                 ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message &&
                 ec != bhttp::error::short_read)
            malformed_ = "Malformed request body";
        // A timeout of the stream's own timer is reported in the same words as a pace that ran
        // out, since it stands behind that limit.
        return Result<std::string>(
            std::unexpected(ec == beast::error::timeout ? pace_.given_up() : Error(ec.message())));
    }
    Stream& s_;
    beast::flat_buffer& buf_;
    bhttp::request_parser<bhttp::buffer_body>& p_;
    bool expect_continue_;
    std::chrono::milliseconds write_stall_;
    BodyPace pace_;
    ConnectionProgress* progress_;
    bool complete_ = false;
    bool failed_ = false;
    std::optional<std::string> malformed_;
};

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast matters: std::tolower is undefined for a negative char, which bytes above 127 can
    // be.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Returns when the peer has closed its side while a route waits; extra
// bytes (a pipelined request) are kept for the next round.
template <class Stream>
rt::Task<void> watch_gone(Stream& s, beast::flat_buffer& buf, const BodyReader& body) {
    while (!body.complete()) co_await rt::sleep(std::chrono::milliseconds(50));
    // Reading starts once the body is complete, because until then the bytes belong to the parser
    // and a second read on the stream would take them from it. With a limit of 16384 bytes the
    // loop stops reading when more than 12288 are held, as prepare throws when asked to go past
    // the limit.
    for (;;) {
        // A full buffer holds a pipelined request for the next round.
        if (buf.size() + 4096 > buf.max_size()) co_await rt::forever();
        // A route may take as long as it needs, so waiting for the peer to leave has no deadline.
        beast::get_lowest_layer(s).expires_never();
        auto mb = buf.prepare(4096);
        auto [ec, n] = co_await s.async_read_some(mb, rt::use_tuple);
        if (ec) co_return;
        buf.commit(n);
    }
}

// Sends one answer, either whole from r.body or piece by piece from r.stream. False means that the
// answer did not go out completely; the connection is then unusable, and serve_http1 ends without
// reading another request.
template <class Stream>
rt::Task<bool> write_response(Stream& s, HttpResponse& r, bool keep, std::chrono::milliseconds stall) {
    if (!r.stream) {
        bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(r.status), 11};
        for (const auto& [k, v] : r.headers) res.set(k, v);
        res.body() = std::move(r.body);
        res.prepare_payload();
        res.keep_alive(keep);
        arm(s, stall);
        auto [ec, n] = co_await bhttp::async_write(s, res, rt::use_tuple);
        co_return !ec;
    }
    bhttp::response<bhttp::buffer_body> res{static_cast<bhttp::status>(r.status), 11};
    for (const auto& [k, v] : r.headers) {
        // The length is set below from r.length, or the answer is chunked; a length taken over
        // from the headers could contradict either.
        if (lower(k) != "content-length") res.set(k, v);
    }
    if (r.length)
        res.content_length(*r.length);
    else
        res.chunked(true);
    res.keep_alive(keep);
    // No data but more to come: this lets the header go out before the first piece of the stream
    // is there.
    res.body().data = nullptr;
    res.body().more = true;
    bhttp::response_serializer<bhttp::buffer_body> sr{res};
    arm(s, stall);
    auto [hec, hn] = co_await bhttp::async_write_header(s, sr, rt::use_tuple);
    if (hec) co_return false;
    std::uint64_t sent = 0;
    for (;;) {
        auto chunk = co_await r.stream->next();
        // In chunked coding a chunk of size zero ends the body, so an empty piece from the stream
        // is passed over.
        if (chunk && (*chunk)->empty()) continue;
        if (chunk) {
            sent += (*chunk)->size();
            // A stream that gives more than it promised cannot be sent.
            if (r.length && sent > *r.length) co_return false;
            res.body().data = const_cast<char*>((*chunk)->data());
            res.body().size = (*chunk)->size();
            res.body().more = true;
        } else {
            // Fewer bytes than promised: the peer must see the answer cut.
            if (r.length && sent != *r.length) co_return false;
            res.body().data = nullptr;
            res.body().size = 0;
            res.body().more = false;
        }
        // Renewed for every piece, so the limit is on how long the peer may stall and not on the
        // length of the whole transfer. The wait for the route's next piece comes before it.
        arm(s, stall);
        auto [ec, n] = co_await bhttp::async_write(s, sr, rt::use_tuple);
        // The serializer has used up the current piece and asks for another, which is the normal
        // end of each step while more is set.
        if (ec == bhttp::error::need_buffer) ec = {};
        if (ec) co_return false;
        if (!chunk) break;
    }
    co_return true;
}

// Ends that belong to ordinary use, such as a peer closing between two requests or an idle
// connection timing out. They are left out of the log, where they would hide real faults.
bool quiet_end(const boost::system::error_code& ec) {
    return ec == bhttp::error::end_of_stream || ec == asio::error::eof || ec == beast::error::timeout ||
           ec == asio::error::connection_reset || ec == asio::ssl::error::stream_truncated ||
           ec == asio::error::operation_aborted;
}

// Serves the requests of one connection one after another until the peer leaves, an answer cannot
// be sent or the connection may not be kept. Each round reads a head, runs the route against a
// watch for the peer's departure, and writes the answer. progress may be null, as it is when
// called from http1::exchange.
template <class Stream>
rt::Task<void> serve_http1(Stream& s, beast::flat_buffer& buf, const AppState& state, const RequestClientInfo& client,
                           ConnectionProgress* progress) {
    const Limits lim = limits();
    for (;;) {
        // A parser handles a single message, so every round has a new one. The buffer is carried
        // over, because it may already hold the start of the next request.
        bhttp::request_parser<bhttp::buffer_body> parser;
        // Lifts Beast's default limit on body size, which would cut off large uploads; how fast a
        // body must come is held by BodyPace.
        parser.body_limit(boost::none);
        parser.header_limit(kHttp1Line);
        arm(s, lim.head);
        auto [ec, n] = co_await bhttp::async_read_header(s, buf, parser, rt::use_tuple);
        // The parser bounds the request line and the fields each; the bound
        // is on the whole head.
        if (ec == bhttp::error::header_limit || ec == bhttp::error::buffer_overflow || (!ec && n > kHttp1Line)) {
            // The peer is told why, as for a chunk line too long; what it
            // still sends of the head is read and dropped while it reads
            // the answer.
            log::warn(kTarget, "Failed to serve connection: {}", "Request head too large");
            HttpResponse resp = error_answer(ServerError::bad_request("Request head too large"));
            if (co_await write_response(s, resp, false, lim.write_stall)) co_await linger_close(s);
            co_return;
        }
        if (ec) {
            if (!quiet_end(ec)) log::warn(kTarget, "Failed to serve connection: {}", ec.message());
            co_return;
        }
        auto& head = parser.get();
        HttpRequest req;
        req.method = std::string(head.method_string());
        req.target = std::string(head.target());
        // "/a?b=1" gives the path "/a" and the query "b=1". Without a question mark q is npos, so
        // the path is the whole target and the query stays empty.
        auto q = req.target.find('?');
        req.path = req.target.substr(0, q);
        if (q != std::string::npos) req.query = req.target.substr(q + 1);
        bool expect_continue = false;
        for (const auto& f : head) {
            // Names are stored in lower case because HTTP compares them without regard to case.
            // Repeated headers are kept in the order they came.
            req.headers.emplace_back(lower(f.name_string()), std::string(f.value()));
            if (f.name() == bhttp::field::expect && lower(f.value()) == "100-continue") expect_continue = true;
        }
        if (progress) progress->touch();
        Http1Body<Stream> body(s, buf, parser, expect_continue, lim, progress);
        // A pointer to a local of this round: the route must be done with the body by the time it
        // returns its answer.
        req.body = &body;
        req.connection = progress;
        // The deadline set for the head would otherwise run on and close the connection under a
        // slow route. Reads of the body set their own.
        beast::get_lowest_layer(s).expires_never();
        auto route = [&]() -> rt::Task<HttpResponse> {
            ConnectionProgress::Working working(progress);
            co_return co_await request_service(req, state, client);
        };
        // Whichever finishes first cancels the other, so at the end of the route the watch no
        // longer reads from the stream and the answer can be written.
        auto r = co_await (route() || watch_gone(s, buf, body));
        if (r.index() == 1) co_return;  // the peer went away: the route was dropped
        HttpResponse resp = std::move(std::get<0>(r));
        if (const auto& why = body.malformed()) {
            // Whatever the route made of it, the request itself is broken.
            log::warn(kTarget, "Failed to serve connection: {}", *why);
            resp = error_answer(ServerError::bad_request(*why));
        }
        // Bytes left of an unread body would be parsed as the next request's head, so the
        // connection is kept just when the body was read to its end and the client agrees.
        bool keep = head.keep_alive() && body.complete();
        if (!co_await write_response(s, resp, keep, lim.write_stall)) co_return;
        if (progress) progress->touch();
        if (!keep) {
            // Closing a socket while the peer's bytes are still unread can reset the connection
            // and take the answer with it before the peer has read it.
            if (!body.complete()) co_await linger_close(s);
            co_return;
        }
    }
}

// ---------------------------------------------------------------------------
// Connections

// Reads the first bytes into buf: enough to tell the HTTP/2 preface.
template <class Stream>
rt::Task<bool> sniff(Stream& s, beast::flat_buffer& buf, std::chrono::milliseconds limit) {
    // One differing byte settles the matter: "GET" returns true after the first read, while "PRI"
    // still fits the preface and waits for more. True therefore means that the protocol can be
    // told, not that it is HTTP/2; false means that the read failed or timed out.
    while (buf.size() < kPreface.size()) {
        std::string_view have(static_cast<const char*>(buf.data().data()), buf.size());
        if (!kPreface.starts_with(have)) co_return true;
        arm(s, limit);
        // Asks for no more than is missing from the preface, so what follows it stays in the
        // stream for http2::serve.
        auto mb = buf.prepare(kPreface.size() - buf.size());
        auto [ec, n] = co_await s.async_read_some(mb, rt::use_tuple);
        if (ec) co_return false;
        buf.commit(n);
    }
    co_return true;
}

// Picks the protocol from the first bytes, over TLS and plain TCP alike. For HTTP/1.1 the bytes
// already read stay in the buffer, where the parser finds them as the start of the head.
template <class Stream>
rt::Task<void> serve_stream(Stream& s, const AppState& state, const RequestClientInfo& client,
                            const std::shared_ptr<ConnectionProgress>& progress,
                            std::chrono::milliseconds first_bytes) {
    beast::flat_buffer buf(kHttp1Line);
    if (!co_await sniff(s, buf, first_bytes)) co_return;
    std::string_view have(static_cast<const char*>(buf.data().data()), buf.size());
    if (have == kPreface) {
        // have is a view into the buffer, so the bytes are copied out before the buffer is
        // emptied.
        std::string first(have);
        buf.consume(buf.size());
        co_await http2::serve(s, std::move(first), state, client, progress);
        co_return;
    }
    co_await serve_http1(s, buf, state, client, progress.get());
}

// Carries one connection from the accepted socket to its end: it brings the peer's address into
// one form, waits for the first bytes, does the TLS handshake where a context is given, and passes
// the stream on. The client info it fills in lives in this frame and is lent to the requests
// served below.
rt::Task<void> serve_connection(tcp::socket sock, tcp::endpoint peer, std::shared_ptr<ssl::context> tls, AppState state,
                                std::shared_ptr<ConnectionProgress> progress) {
    RequestClientInfo client;
    client.address.ip = peer.address();
    if (client.address.ip.is_v6()) {
        auto v6 = client.address.ip.to_v6();
        if (v6.scope_id() != 0) client.address.scope = static_cast<std::uint32_t>(v6.scope_id());
        if (v6.is_v4_mapped()) {
            client.address.ip = ip::make_address_v4(ip::v4_mapped, v6);
        } else {
            // The scope is kept in a field of its own and taken off the address, so the same
            // address compares equal with or without one. An IPv4-mapped address becomes plain
            // IPv4 for the same reason.
            v6.scope_id(0);
            client.address.ip = v6;
        }
    }
    // Whether the peer says anything at all, within the time it has for its
    // first bytes (the handshake's, or a head's): a connection that stays
    // silent is the first to be closed when another host needs its slot.
    const auto first_limit = tls ? limits().handshake : limits().head;
    // The silent wait and the step after it share one limit, so the time spent waiting is measured
    // and taken off below.
    const auto began = Clock::now();
    auto readable = [&sock]() -> rt::Task<bool> {
        auto [ec] = co_await sock.async_wait(tcp::socket::wait_read, rt::use_tuple);
        co_return !ec;
    };
    auto first = co_await (readable() || rt::sleep(first_limit));
    if (first.index() == 0 && std::get<0>(first)) progress->hear();
    // With a limit of 10 s and a first byte after 3 s, 7 s remain. If the wait used up everything,
    // 1 ms is left, and the step below runs into its timer soon instead of being given a zero or
    // negative time.
    const auto left =
        std::max(std::chrono::duration_cast<std::chrono::milliseconds>(first_limit - (Clock::now() - began)),
                 std::chrono::milliseconds(1));
    if (!tls) {
        beast::tcp_stream s(std::move(sock));
        co_await serve_stream(s, state, client, progress, left);
        co_return;
    }
    beast::ssl_stream<beast::tcp_stream> s(beast::tcp_stream(std::move(sock)), *tls);
    arm(s, left);
    auto [ec] = co_await s.async_handshake(ssl::stream_base::server, rt::use_tuple);
    // Closed on purpose (a stop, or room made for another host): no fault.
    if (ec == asio::error::operation_aborted) co_return;
    if (ec) {
        log::warn(kTarget, "TLS handshake error: {}",
                  ec == beast::error::timeout ? std::string("timed out") : ec.message());
        co_return;
    }
    client.tls = true;
    // get0 lends the certificate without adding a reference, so it must not be freed here. It is
    // null when the client sent none, which happens where certificates are not mandatory;
    // client.certificate then stays unset.
    if (X509* cert = SSL_get0_peer_certificate(s.native_handle())) {
        int n = i2d_X509(cert, nullptr);
        if (n > 0) {
            std::string der(static_cast<std::size_t>(n), '\0');
            auto* p = reinterpret_cast<unsigned char*>(der.data());
            i2d_X509(cert, &p);
            client.certificate = std::move(der);
        }
    }
    // The handshake has used its own limit; the first request gets the full time for a head.
    co_await serve_stream(s, state, client, progress, limits().head);
}

// Owns what a connection holds while it lasts. The tracker's token and the slot are parameters, so
// they live in this coroutine's frame and are let go when it ends, however it ends; run_server
// waits for those tokens when it stops.
rt::Task<void> handle_connection(tcp::socket sock, tcp::endpoint peer, std::shared_ptr<ssl::context> tls,
                                 AppState state, rt::CancellationToken token, rt::TaskTracker::Token tracked,
                                 std::unique_ptr<ConnectionSlots::Slot> slot) {
    (void)tracked;
    // Ends with the first of three events: the connection is done, the server stops, or the slot
    // is closed to make room for another host. The other two are cancelled, which also aborts
    // reads and writes under way.
    co_await (serve_connection(std::move(sock), peer, std::move(tls), std::move(state), slot->progress()) ||
              token.cancelled() || slot->closed().cancelled());
}

// The process or the system has run out of something that closing connections gives back.
// accept_loop waits and tries again for as long as it takes, without counting these as failures.
bool is_resource_exhaustion(const boost::system::error_code& ec) {
    return ec == asio::error::no_memory || ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
           ec.value() == ENFILE;
}

// The fault lies with the single connection that was being accepted, or a signal interrupted the
// call; the listener itself still works.
bool is_transient_accept_error(const boost::system::error_code& ec) {
    return ec == asio::error::connection_reset || ec == asio::error::connection_aborted ||
           ec == asio::error::interrupted;
}

// Serves one listener; returns only with an error.
rt::Task<Error> accept_loop(tcp::acceptor& acceptor, std::optional<Identity> identity, AppState state,
                            rt::CancellationToken token, std::shared_ptr<rt::TaskTracker> tracker) {
    auto ex = co_await asio::this_coro::executor;
    std::shared_ptr<ssl::context> tls;
    if (identity) {
        // Browsers usually have no client certificate to show, so one is demanded just when
        // neither web page is offered.
        const bool mandatory = !state.inner()->web_send && !state.inner()->web_receive;
        auto cfg = tls_config(*identity, mandatory);
        if (!cfg) {
            log::error(kTarget, "failed to create tls config: {}", cfg.error().chain());
            co_return cfg.error();
        }
        tls = *cfg;
    }
    boost::system::error_code lec;
    auto local = acceptor.local_endpoint(lec);
    if (lec) co_return Error(lec.message());
    log::info(kTarget, "Started server on {} (TLS: {})", util::endpoint_text(local), tls ? "true" : "false");
    // Doubles on each shortage in a row, 50, 100, 200, 400, 800 and then 1000 ms, and returns to
    // 50 with the next accepted connection.
    auto backoff = std::chrono::milliseconds(50);
    std::uint32_t failures = 0;
    // Each listener counts its own connections, so the IPv4 and the IPv6 side do not take slots
    // from each other; the budget for bodies comes from the state and is shared.
    auto slots = std::make_shared<ConnectionSlots>(state.inner()->bodies);
    for (;;) {
        tcp::endpoint peer;
        auto [ec, sock] = co_await acceptor.async_accept(peer, rt::use_tuple);
        if (!ec) {
            boost::system::error_code ignored;
            sock.set_option(tcp::no_delay(true), ignored);
            backoff = std::chrono::milliseconds(50);
            failures = 0;
            ip::address from = peer.address();
            // Counted under the plain IPv4 address, so that a host does not get two allowances by
            // arriving in two forms.
            if (from.is_v6() && from.to_v6().is_v4_mapped()) from = ip::make_address_v4(ip::v4_mapped, from.to_v6());
            auto [slot, refusal, made_room_from] = slots->take(from, limits());
            if (made_room_from)
                log::warn(kTarget, "Too many open connections, closing an idle one from {} for {}", *made_room_from,
                          util::address_text(from));
            if (!slot) {
                // A host that keeps connecting could fill the log with refusals, so may_log
                // decides whether this one is written.
                if (slots->may_log()) {
                    if (refusal == ConnectionSlots::Refusal::Full)
                        log::warn(kTarget, "Too many open connections, closing the one from {}",
                                  util::endpoint_text(peer));
                    else
                        log::warn(kTarget, "Too many open connections from {}, closing the new one",
                                  util::address_text(from));
                }
                sock.close(ignored);
                continue;
            }
            rt::spawn(ex, handle_connection(std::move(sock), peer, tls, state, token, rt::TaskTracker::token(tracker),
                                            std::move(slot)));
            continue;
        }
        // Stopped: end here, without the failure's log lines.
        if (ec == asio::error::operation_aborted) throw boost::system::system_error(ec);
        if (is_resource_exhaustion(ec)) {
            log::warn(kTarget, "Could not accept a connection: {}", ec.message());
            // Without the pause the loop would spin: the waiting connection stays in the queue,
            // and accept would fail again at once.
            co_await rt::sleep(backoff);
            backoff = std::min(backoff * 2, std::chrono::milliseconds(1000));
            continue;
        }
        // Counts failures in a row, since an accepted connection sets it back to zero. Transient
        // ones are tolerated up to 99; the hundredth ends the listener, and so does the first of
        // another kind.
        ++failures;
        if (!is_transient_accept_error(ec) || failures > 99)
            co_return Error("accepting connections failed " + std::to_string(failures) + " time(s) in a row",
                            Error(ec.message()));
        log::warn(kTarget, "Could not accept a connection: {}", ec.message());
    }
}

// Runs the listeners until stop is received or the main one fails, then ends the connections and
// waits for them. It takes shared ownership of the acceptors, so they stay alive for as long as
// the accept loops use them.
rt::Task<void> run_server(std::shared_ptr<tcp::acceptor> main, std::shared_ptr<tcp::acceptor> v6,
                          std::optional<Identity> identity, AppState state, rt::StopReceiver stop) {
    rt::CancellationToken token;
    auto tracker = std::make_shared<rt::TaskTracker>();
    std::optional<rt::Sender<ServerEvent>> events;
    if (state.inner()->receive) events = state.inner()->receive->events;
    const std::string main_text = util::endpoint_text(main->local_endpoint());
    // Made never to finish by itself: a missing or failed IPv6 listener must not win the race
    // below and take the main listener down with it.
    auto v6_branch = [&]() -> rt::Task<void> {
        if (!v6) co_await rt::forever();
        std::string text = util::endpoint_text(v6->local_endpoint());
        Error e = co_await accept_loop(*v6, identity, state, token, tracker);
        log::error(kTarget, "IPv6 server listener failed on {}: {}", text, e.text());
        co_await rt::forever();
    };
    // Index 0 means that the main listener gave up, which is logged and reported to the receiver's
    // event channel. On a stop the accept loops are cancelled and end quietly.
    auto r = co_await (accept_loop(*main, identity, state, token, tracker) || v6_branch() || stop.recv());
    if (r.index() == 0) {
        const Error& e = std::get<0>(r);
        log::error(kTarget, "Server listener failed on {}: {}", main_text, e.text());
        if (events) (void)events->try_send(event::ListenerFailed{e.text()});
        log::info(kTarget, "Server stopped on: {}", main_text);
    }
    // The order matters: cancelling first makes every handle_connection end, and wait then returns
    // when the last token is gone. Waiting first would last for as long as the peers stayed
    // connected.
    token.cancel();
    tracker->close();
    co_await tracker->wait();
    // The counts of lines left out are not lost with the server.
    log::flush_repeats();
}

}  // namespace

// Runs the given bytes through serve_http1 over a connected socket pair and returns what the
// server answered, without a listener or TLS. It drives io itself with poll, so nothing else
// should be running that context. If the route is still waiting for the app or a timer when the
// work runs out, the result holds just what was written so far.
std::string http1::exchange(asio::io_context& io, std::string_view bytes, const AppState& state,
                            const RequestClientInfo& client) {
    using local = asio::local::stream_protocol;
    local::socket ours(io), theirs(io);
    asio::local::connect_pair(ours, theirs);
    beast::basic_stream<local> server(std::move(ours));
    std::string out;
    rt::CancellationToken stop;
    int running = 3;
    auto done = [&](std::exception_ptr, auto&&...) { --running; };
    auto serve = [&]() -> rt::Task<void> {
        beast::flat_buffer buf(kHttp1Line);
        co_await serve_http1(server, buf, state, client, nullptr);
        boost::system::error_code ignored;
        // Makes the reader below see the end of the stream once the server is finished.
        beast::get_lowest_layer(server).socket().shutdown(asio::socket_base::shutdown_both, ignored);
    };
    auto write = [&]() -> rt::Task<void> {
        (void)co_await asio::async_write(theirs, asio::buffer(bytes.data(), bytes.size()), rt::use_tuple);
        boost::system::error_code ignored;
        // Closes the sending side alone: the server sees the end of input after the given bytes,
        // while its answer can still be read.
        theirs.shutdown(asio::socket_base::shutdown_send, ignored);
    };
    auto read = [&]() -> rt::Task<void> {
        std::vector<char> piece(16 * 1024);
        for (;;) {
            auto [ec, n] = co_await theirs.async_read_some(asio::buffer(piece), rt::use_tuple);
            if (ec) break;
            out.append(piece.data(), n);
        }
    };
    asio::co_spawn(io, serve() || stop.cancelled(), done);
    asio::co_spawn(io, write() || stop.cancelled(), done);
    asio::co_spawn(io, read() || stop.cancelled(), done);
    // Until nothing is left to do but wait (for the app, or a timer).
    io.restart();
    // poll runs what is ready and returns how many handlers that was; zero means that the rest
    // waits for something outside. The bound on rounds stops work that keeps creating more work.
    for (int round = 0; round < 100000 && running > 0 && io.poll() > 0; ++round) {
    }
    stop.cancel();
    io.restart();
    // The three coroutines refer to locals of this function, so after the cancel they are given
    // turns to end before those locals go away.
    for (int round = 0; round < 1000 && running > 0; ++round) io.poll();
    return out;
}

// Opens an IPv6 listener next to the IPv4 one. Each step runs if the ones before it succeeded, so
// ec holds the first failure.
Result<tcp::acceptor> bind_listener(const rt::Executor& ex, const tcp::endpoint& address) {
    tcp::acceptor a(ex);
    boost::system::error_code ec;
    a.open(tcp::v6(), ec);
    // Has to be set before bind. A socket taking both families would claim the IPv4 side of the
    // port as well, which the main listener already holds.
    if (!ec) a.set_option(ip::v6_only(true), ec);
    if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) a.non_blocking(true, ec);
    if (!ec) a.bind(address, ec);
    if (!ec) a.listen(1024, ec);
    if (ec) return fail(ec.message());
    return a;
}

// Binds the listeners and starts run_server as a task. A main address that cannot be bound is
// reported to the caller here, before anything is spawned; later failures are logged, and those of
// the main listener also go out as an event.
rt::Task<Result<ServerHandle>> start(rt::Executor ex, ServerSettings settings) {
    AppState state = AppState::make(std::move(settings.device), std::move(settings.internal),
                                    std::move(settings.receive), std::move(settings.web));
    auto main = std::make_shared<tcp::acceptor>(ex);
    boost::system::error_code ec;
    main->open(settings.address.protocol(), ec);
    if (!ec) main->set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) main->bind(settings.address, ec);
    if (!ec) main->listen(128, ec);
    if (ec) co_return fail(ec.message());
    // Asked for after the bind, because with port 0 the system picks the port; this gives the real
    // one, for the handle and the IPv6 listener.
    auto local = main->local_endpoint(ec);
    if (ec) co_return fail(ec.message());
    std::shared_ptr<tcp::acceptor> v6;
    // Just a server on all IPv4 addresses gets an IPv6 twin; one bound to a particular address
    // stays on that alone. If the twin cannot be opened, the server runs without it and h.ipv6
    // tells so.
    if (settings.address.address().is_v4() && settings.address.address().to_v4().is_unspecified()) {
        tcp::endpoint any6(ip::address_v6::any(), local.port());
        auto l = bind_listener(ex, any6);
        if (l)
            v6 = std::make_shared<tcp::acceptor>(std::move(*l));
        else
            log::warn(kTarget, "Failed to start server on {}: {}", util::endpoint_text(any6), l.error().text());
    }
    ServerHandle h;
    h.state = state;
    h.port = local.port();
    h.ipv6 = v6 != nullptr;
    h.task = std::make_shared<rt::AsyncLocked<std::optional<rt::JoinHandle>>>(
        rt::spawn(ex, run_server(main, v6, std::move(settings.identity), state, std::move(settings.stop))));
    co_return h;
}

// Waits for the server task to end; it does not ask it to stop. The lock is held during the join,
// so a second caller waits as well and then finds the slot empty, and the task is joined once.
rt::Task<void> join_tasks(const ServerHandle& handle) {
    auto slot = co_await handle.task->lock();
    std::optional<rt::JoinHandle> h = std::move(*slot);
    // Moving from an optional leaves it engaged with a moved-from value, so it is emptied
    // explicitly.
    slot->reset();
    if (h) co_await h->join();
}

}  // namespace dozuvurez::http::server
