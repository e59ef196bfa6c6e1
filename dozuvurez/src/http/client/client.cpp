#include "dozuvurez/http/client/client.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <charconv>

#include "../../crypto/ossl.h"
#include "dozuvurez/crypto/crypto.h"
#include "dozuvurez/model/dto.h"
#include "orvell_platform/text.h"

namespace dozuvurez::http::client {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace ip = boost::asio::ip;
namespace ssl = boost::asio::ssl;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// Errors

ClientError ClientError::status_code(std::uint16_t status, std::optional<std::string> message) {
    ClientError e(Kind::StatusCode, Error());
    e.status_ = {status, std::move(message)};
    return e;
}

std::string ClientError::text() const {
    switch (kind_) {
        case Kind::StatusCode:
            return std::to_string(status_.status) + ";" +
                   (status_.message ? "Some(" + orvell_platform::text::quoted(*status_.message) + ")"
                                    : std::string("None"));
        case Kind::Cancelled:
            return "Upload cancelled";
        default:
            return error_.message;
    }
}

std::string ClientError::chain() const {
    if (kind_ == Kind::StatusCode || kind_ == Kind::Cancelled) return text();
    return error_.chain();
}

// ---------------------------------------------------------------------------
// URLs and scoped names

namespace {

void percent_encode(std::string& out, std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}

std::optional<std::uint32_t> parse_scope(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint32_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<ip::address_v6> plain_v6(std::string_view s) {
    if (s.find('%') != std::string_view::npos) return std::nullopt;
    boost::system::error_code ec;
    auto a = ip::make_address_v6(std::string(s), ec);
    if (ec) return std::nullopt;
    return a;
}

}  // namespace

std::optional<std::string> parse_scoped_ipv6(std::string_view host) {
    std::size_t pct = host.find('%');
    if (pct == std::string_view::npos) return std::nullopt;
    auto addr = plain_v6(host.substr(0, pct));
    if (!addr) return std::nullopt;
    auto scope = parse_scope(host.substr(pct + 1));
    if (!scope) return std::nullopt;
    std::string text = addr->to_string();
    if (text.find('.') != std::string::npos) return std::nullopt;
    for (auto& c : text) {
        if (c == ':') c = '-';
    }
    return text + "s" + std::to_string(*scope) + std::string(kScopedSuffix);
}

std::optional<ip::address_v6> parse_scoped_host(std::string_view name) {
    if (!name.ends_with(kScopedSuffix)) return std::nullopt;
    std::string_view head = name.substr(0, name.size() - kScopedSuffix.size());
    std::size_t s = head.find('s');
    if (s == std::string_view::npos) return std::nullopt;
    std::string addr_text(head.substr(0, s));
    for (auto& c : addr_text) {
        if (c == '-') c = ':';
    }
    auto addr = plain_v6(addr_text);
    if (!addr) return std::nullopt;
    auto scope = parse_scope(head.substr(s + 1));
    if (!scope) return std::nullopt;
    addr->scope_id(*scope);
    return addr;
}

std::string build_url(const RequestTarget& t) {
    std::string host;
    if (auto synthetic = parse_scoped_ipv6(t.host))
        host = *synthetic;
    else if (t.host.find(':') != std::string::npos)
        host = "[" + t.host + "]";
    else
        host = t.host;
    std::string url = t.scheme + "://" + host + ":" + std::to_string(t.port) + "/api/dozuvurez/" +
                      (t.version == Version::V2 ? "v2" : "v3") + t.path;
    if (!t.query.empty()) {
        url += '?';
        bool first = true;
        for (const auto& [k, v] : t.query) {
            if (!first) url += '&';
            first = false;
            percent_encode(url, k);
            url += '=';
            percent_encode(url, v);
        }
    }
    return url;
}

rt::Task<Result<std::vector<ip::tcp::endpoint>>> ScopedHostResolver::resolve(std::string name) {
    if (auto scoped = parse_scoped_host(name)) {
        co_return std::vector<ip::tcp::endpoint>{ip::tcp::endpoint(*scoped, 0)};
    }
    ip::tcp::resolver resolver(co_await asio::this_coro::executor);
    auto [ec, results] = co_await resolver.async_resolve(name, "0", rt::use_tuple);
    if (ec) co_return fail("could not look up " + name + ": " + ec.message());
    std::vector<ip::tcp::endpoint> out;
    for (const auto& r : results) out.push_back(r.endpoint());
    if (out.empty()) co_return fail("could not look up " + name + ": no address");
    co_return out;
}

// ---------------------------------------------------------------------------
// Connections

namespace {

struct Url {
    std::string scheme;
    std::string host;  // without brackets
    bool bracketed = false;
    std::uint16_t port = 0;
    std::string target;  // path and query
};

Result<Url> parse_url(std::string_view url) {
    Url u;
    std::size_t sep = url.find("://");
    if (sep == std::string_view::npos) return fail("relative URL without a base");
    u.scheme = std::string(url.substr(0, sep));
    if (u.scheme != "http" && u.scheme != "https") return fail("URL scheme is not allowed");
    std::string_view rest = url.substr(sep + 3);
    std::size_t path = rest.find('/');
    std::string_view authority = rest.substr(0, path);
    u.target = path == std::string_view::npos ? "/" : std::string(rest.substr(path));
    std::string_view port_text;
    if (authority.starts_with("[")) {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return fail("invalid IPv6 address");
        u.host = std::string(authority.substr(1, close - 1));
        u.bracketed = true;
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return fail("invalid port number");
            port_text = authority.substr(close + 2);
        }
    } else {
        std::size_t colon = authority.rfind(':');
        u.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) port_text = authority.substr(colon + 1);
    }
    if (u.host.empty()) return fail("empty host");
    if (port_text.empty()) {
        u.port = u.scheme == "https" ? 443 : 80;
    } else {
        auto [p, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), u.port);
        if (ec != std::errc() || p != port_text.data() + port_text.size()) return fail("invalid port number");
    }
    return u;
}

}  // namespace

class Connection {
public:
    virtual ~Connection() = default;
    // Reads what is left of the body.
    virtual rt::Task<boost::system::error_code> read_rest(std::string& out) = 0;
};

namespace {

template <class Stream>
class ConnImpl final : public Connection {
public:
    template <class... A>
    explicit ConnImpl(std::optional<Clock::time_point> deadline, A&&... a)
        : stream(std::forward<A>(a)...), deadline_(deadline) {
        // The cap is set once the head is in: an answer is judged by its
        // status even when its body is too long to be read.
        parser.body_limit(boost::none);
        parser.header_limit(64 * 1024);
    }

    void arm() {
        if (deadline_)
            beast::get_lowest_layer(stream).expires_at(*deadline_);
        else
            beast::get_lowest_layer(stream).expires_never();
    }

    rt::Task<boost::system::error_code> read_rest(std::string& out) override {
        if (!parser.is_done()) {
            // A declared length is judged here; chunked and open-ended
            // bodies by the parser's limit as they come.
            if (auto n = parser.content_length(); n && *n > kMaxBody) co_return bhttp::error::body_limit;
            parser.body_limit(kMaxBody);
            arm();
            auto [ec, n] = co_await bhttp::async_read(stream, buf, parser, rt::use_tuple);
            if (ec) co_return ec;
        }
        out = std::move(parser.get().body());
        co_return boost::system::error_code();
    }

    Stream stream;
    beast::flat_buffer buf;
    bhttp::response_parser<bhttp::string_body> parser;

private:
    std::optional<Clock::time_point> deadline_;
};

using PlainConn = ConnImpl<beast::tcp_stream>;
using TlsConn = ConnImpl<beast::ssl_stream<beast::tcp_stream>>;

// Where the handshake's check leaves its rejection.
struct HandshakeState {
    std::string rejection;
};

Error request_error(const std::string& url, Error cause) {
    return Error("error sending request for url (" + url + ")", std::move(cause));
}

Error ec_error(const boost::system::error_code& ec) { return Error(ec.message()); }

}  // namespace

Response::Response(std::uint16_t status, std::string content_type, std::optional<TlsInfo> tls,
                   std::unique_ptr<Connection> conn)
    : status_(status), content_type_(std::move(content_type)), tls_(std::move(tls)), conn_(std::move(conn)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

rt::Task<Result<std::string>> Response::bytes() {
    if (!conn_) co_return fail("the body was read already");
    std::string out;
    auto ec = co_await conn_->read_rest(out);
    conn_.reset();
    if (ec) co_return fail(Error("error reading response body", ec_error(ec)));
    co_return out;
}

// ---------------------------------------------------------------------------
// The client

struct Client::Inner {
    explicit Inner(server_cert_verifier::PinnedServerVerifier v)
        : ctx(ssl::context::tls_client), verifier(std::move(v)) {}
    ssl::context ctx;
    server_cert_verifier::PinnedServerVerifier verifier;
    std::optional<Clock::duration> timeout;
};

bool Client::pinned() const { return inner_->verifier.expected_fingerprint().has_value(); }

namespace {

int verify_peer(X509_STORE_CTX* store, void* arg) {
    const auto* verifier = static_cast<const server_cert_verifier::PinnedServerVerifier*>(arg);
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    auto* ssl_handle = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* state = ssl_handle ? static_cast<HandshakeState*>(SSL_get_app_data(ssl_handle)) : nullptr;
    std::string der;
    if (leaf != nullptr) {
        int n = i2d_X509(leaf, nullptr);
        if (n > 0) {
            der.resize(static_cast<std::size_t>(n));
            auto* p = reinterpret_cast<unsigned char*>(der.data());
            i2d_X509(leaf, &p);
        }
    }
    if (auto rejection = verifier->check(der)) {
        if (state) state->rejection = *rejection;
        X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
        return 0;
    }
    return 1;
}

std::vector<std::string> peer_chain(SSL* s) {
    std::vector<std::string> out;
    auto push = [&](X509* c) {
        int n = i2d_X509(c, nullptr);
        if (n <= 0) return;
        std::string der(static_cast<std::size_t>(n), '\0');
        auto* p = reinterpret_cast<unsigned char*>(der.data());
        i2d_X509(c, &p);
        out.push_back(std::move(der));
    };
    if (X509* leaf = SSL_get0_peer_certificate(s)) push(leaf);
    return out;
}

// Writes the request on an open connection and reads the answer's head.
template <class Conn>
rt::Task<ClientResult<Response>> exchange(std::unique_ptr<Conn> conn, Request req, const Url& url,
                                          std::optional<TlsInfo> tls) {
    bhttp::verb verb = bhttp::string_to_verb(req.method);
    if (verb == bhttp::verb::unknown) co_return std::unexpected(ClientError::http(Error("invalid HTTP method")));
    // Host says where the peer is, without the scope, which has no meaning
    // on the peer's side.
    std::string host_header = url.bracketed ? "[" + url.host + "]" : url.host;
    if (auto scoped = parse_scoped_host(url.host)) {
        ip::address_v6 plain(scoped->to_bytes());
        host_header = "[" + plain.to_string() + "]";
    }
    host_header += ":" + std::to_string(url.port);
    // A peer may answer (and close) before it has read the whole body: its
    // answer is still read after a failed write.
    boost::system::error_code body_error;
    auto send_error = [&](const boost::system::error_code& ec) {
        return std::unexpected(ClientError::http(
            request_error(url.scheme + "://" + host_header + url.target,
                          ec == beast::error::timeout ? Error("operation timed out") : ec_error(ec))));
    };

    if (auto* text = std::get_if<std::string>(&req.body.source)) {
        bhttp::request<bhttp::string_body> r{verb, url.target, 11};
        r.set(bhttp::field::host, host_header);
        for (const auto& [k, v] : req.headers) r.set(k, v);
        r.keep_alive(false);
        r.body() = std::move(*text);
        r.prepare_payload();
        conn->arm();
        auto [ec, n] = co_await bhttp::async_write(conn->stream, r, rt::use_tuple);
        if (ec) body_error = ec;
    } else {
        auto& body = std::get<std::unique_ptr<BodyStream>>(req.body.source);
        bhttp::request<bhttp::buffer_body> r{verb, url.target, 11};
        r.set(bhttp::field::host, host_header);
        for (const auto& [k, v] : req.headers) r.set(k, v);
        r.keep_alive(false);
        if (req.body.length)
            r.content_length(*req.body.length);
        else
            r.chunked(true);
        r.body().data = nullptr;
        r.body().more = true;
        bhttp::request_serializer<bhttp::buffer_body> sr{r};
        conn->arm();
        auto [hec, hn] = co_await bhttp::async_write_header(conn->stream, sr, rt::use_tuple);
        if (hec) co_return send_error(hec);
        std::uint64_t sent = 0;
        for (;;) {
            auto piece = co_await body->next();
            model::transfer::Bytes chunk;
            if (piece && !*piece) {
                co_return std::unexpected(
                    ClientError::http(request_error(url.scheme + "://" + host_header + url.target, (*piece).error())));
            }
            if (piece) chunk = **piece;
            if (chunk && chunk->empty()) continue;
            if (chunk) {
                sent += chunk->size();
                if (req.body.length && sent > *req.body.length)
                    co_return std::unexpected(
                        ClientError::http(request_error(url.scheme + "://" + host_header + url.target,
                                                        Error("the body is longer than its given length"))));
                r.body().data = const_cast<char*>(chunk->data());
                r.body().size = chunk->size();
                r.body().more = true;
            } else {
                if (req.body.length && sent != *req.body.length)
                    co_return std::unexpected(
                        ClientError::http(request_error(url.scheme + "://" + host_header + url.target,
                                                        Error("the body is shorter than its given length"))));
                r.body().data = nullptr;
                r.body().size = 0;
                r.body().more = false;
            }
            conn->arm();
            auto [ec, n] = co_await bhttp::async_write(conn->stream, sr, rt::use_tuple);
            if (ec == bhttp::error::need_buffer) ec = {};
            if (ec) {
                body_error = ec;
                break;
            }
            if (!chunk) break;
        }
    }

    conn->arm();
    auto [ec, n] = co_await bhttp::async_read_header(conn->stream, conn->buf, conn->parser, rt::use_tuple);
    if (ec) co_return send_error(body_error ? body_error : ec);
    const auto& head = conn->parser.get();
    auto status = static_cast<std::uint16_t>(head.result_int());
    std::string content_type(head[bhttp::field::content_type]);
    co_return Response(status, std::move(content_type), std::move(tls), std::move(conn));
}

}  // namespace

rt::Task<ClientResult<Response>> Client::send(Request req) const {
    auto inner = inner_;
    auto url = parse_url(req.url);
    if (!url) co_return std::unexpected(ClientError::http(Error("builder error", url.error())));
    const std::string shown = req.url;
    auto fail_http = [&](Error cause) {
        return std::unexpected(ClientError::http(request_error(shown, std::move(cause))));
    };

    std::optional<Clock::time_point> deadline;
    if (inner->timeout) deadline = Clock::now() + *inner->timeout;
    auto ex = co_await asio::this_coro::executor;

    // The address: a literal, or through the resolver (synthetic names and
    // real ones), bounded by the same deadline.
    std::vector<ip::tcp::endpoint> endpoints;
    boost::system::error_code lit_ec;
    auto literal = ip::make_address(url->host, lit_ec);
    if (!lit_ec && (url->bracketed ? literal.is_v6() : literal.is_v4())) {
        endpoints.emplace_back(literal, url->port);
    } else if (url->bracketed) {
        co_return fail_http(Error("invalid IPv6 address"));
    } else {
        Result<std::vector<ip::tcp::endpoint>> found;
        if (deadline) {
            using rt::operator||;
            auto r = co_await (ScopedHostResolver::resolve(url->host) || rt::sleep(*deadline - Clock::now()));
            if (r.index() == 1) co_return fail_http(Error("operation timed out"));
            found = std::move(std::get<0>(r));
        } else {
            found = co_await ScopedHostResolver::resolve(url->host);
        }
        if (!found) co_return fail_http(Error("dns error", found.error()));
        for (auto e : *found) {
            e.port(url->port);
            endpoints.push_back(e);
        }
    }

    if (url->scheme == "http") {
        auto conn = std::make_unique<PlainConn>(deadline, ex);
        conn->arm();
        auto [ec, ep] = co_await conn->stream.async_connect(endpoints, rt::use_tuple);
        if (ec)
            co_return fail_http(ec == beast::error::timeout ? Error("operation timed out")
                                                            : Error("error trying to connect", ec_error(ec)));
        conn->stream.socket().set_option(ip::tcp::no_delay(true), ec);
        co_return co_await exchange(std::move(conn), std::move(req), *url, std::nullopt);
    }

    auto conn = std::make_unique<TlsConn>(deadline, ex, inner->ctx);
    conn->arm();
    auto [ec, ep] = co_await beast::get_lowest_layer(conn->stream).async_connect(endpoints, rt::use_tuple);
    if (ec)
        co_return fail_http(ec == beast::error::timeout ? Error("operation timed out")
                                                        : Error("error trying to connect", ec_error(ec)));
    beast::get_lowest_layer(conn->stream).socket().set_option(ip::tcp::no_delay(true), ec);
    SSL* s = conn->stream.native_handle();
    HandshakeState state;
    SSL_set_app_data(s, &state);
    // Names go out as SNI; addresses and the synthetic names do not.
    boost::system::error_code addr_ec;
    (void)ip::make_address(url->host, addr_ec);
    if (addr_ec && !parse_scoped_host(url->host)) SSL_set_tlsext_host_name(s, url->host.c_str());
    conn->arm();
    auto [hec] = co_await conn->stream.async_handshake(ssl::stream_base::client, rt::use_tuple);
    SSL_set_app_data(s, nullptr);
    if (hec) {
        Error cause = !state.rejection.empty()
                          ? Error("TLS handshake failed", Error("invalid peer certificate: " + state.rejection))
                          : Error("TLS handshake failed",
                                  hec == beast::error::timeout ? Error("operation timed out") : ec_error(hec));
        co_return fail_http(std::move(cause));
    }
    TlsInfo tls{peer_chain(s)};
    co_return co_await exchange(std::move(conn), std::move(req), *url, std::move(tls));
}

ClientResult<Client> build_client(std::string_view private_key_pem, std::string_view certificate_pem,
                                  std::optional<std::string> expected_fingerprint,
                                  std::optional<Clock::duration> timeout) {
    ERR_clear_error();
    ossl::BioPtr cert_bio(BIO_new_mem_buf(certificate_pem.data(), static_cast<int>(certificate_pem.size())));
    ossl::X509Ptr cert(cert_bio ? PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!cert) return std::unexpected(ClientError::other(ossl::error("no certificate found in the certificate text")));
    ossl::BioPtr key_bio(BIO_new_mem_buf(private_key_pem.data(), static_cast<int>(private_key_pem.size())));
    ossl::PkeyPtr key(key_bio ? PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key) return std::unexpected(ClientError::other(ossl::error("no private key found in the key text")));

    auto verifier = tls_client_config(certificate_pem, std::move(expected_fingerprint));
    if (!verifier) return std::unexpected(ClientError::other(verifier.error()));

    auto inner = std::make_shared<Client::Inner>(std::move(*verifier));
    inner->timeout = timeout;
    SSL_CTX* ctx = inner->ctx.native_handle();
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate(ctx, cert.get()) != 1 || SSL_CTX_use_PrivateKey(ctx, key.get()) != 1 ||
        SSL_CTX_check_private_key(ctx) != 1)
        return std::unexpected(ClientError::other(ossl::error("the certificate and key cannot be used")));
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(ctx, &verify_peer, &inner->verifier);
    static const unsigned char alpn[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
    SSL_CTX_set_alpn_protos(ctx, alpn, sizeof alpn);
    return Client(std::move(inner));
}

// ---------------------------------------------------------------------------
// Error answers

std::string decode_text(std::string_view bytes, std::string_view content_type) {
    std::string charset = "utf-8";
    std::string lower(content_type);
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (std::size_t at = lower.find("charset="); at != std::string::npos) {
        std::string v = std::string(content_type.substr(at + 8));
        v = v.substr(0, v.find(';'));
        while (!v.empty() && (v.back() == ' ' || v.back() == '"')) v.pop_back();
        while (!v.empty() && (v.front() == ' ' || v.front() == '"')) v.erase(0, 1);
        if (!v.empty()) charset = v;
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        charset = "utf-8";
        bytes.remove_prefix(3);
    } else if (bytes.starts_with("\xFF\xFE")) {
        charset = "UTF-16LE";
        bytes.remove_prefix(2);
    } else if (bytes.starts_with("\xFE\xFF")) {
        charset = "UTF-16BE";
        bytes.remove_prefix(2);
    }
    std::string cs_lower = charset;
    for (auto& c : cs_lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (cs_lower == "utf-8" || cs_lower == "utf8") return orvell_platform::text::lossy_utf8(bytes);

    UErrorCode st = U_ZERO_ERROR;
    UConverter* conv = ucnv_open(charset.c_str(), &st);
    if (U_FAILURE(st) || conv == nullptr) return orvell_platform::text::lossy_utf8(bytes);
    std::u16string wide(bytes.size() * 2 + 4, u'\0');
    st = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(conv, wide.data(), static_cast<int32_t>(wide.size()), bytes.data(),
                              static_cast<int32_t>(bytes.size()), &st);
    ucnv_close(conv);
    if (U_FAILURE(st)) return orvell_platform::text::lossy_utf8(bytes);
    std::string out(static_cast<std::size_t>(n) * 3 + 4, '\0');
    int32_t m = 0;
    st = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &m, wide.data(), n, 0xFFFD, nullptr, &st);
    if (U_FAILURE(st)) return orvell_platform::text::lossy_utf8(bytes);
    out.resize(static_cast<std::size_t>(m));
    return out;
}

rt::Task<ClientError> read_error_answer(Response& response) {
    auto body = co_await response.bytes();
    std::string text = body ? decode_text(*body, response.content_type()) : std::string();
    std::optional<std::string> message;
    if (auto e = model::ErrorResponse::deserialize(text))
        message = std::move(e->message);
    else
        message = std::move(text);
    if (message->empty()) message.reset();
    co_return ClientError::status_code(response.status(), std::move(message));
}

}  // namespace dozuvurez::http::client
