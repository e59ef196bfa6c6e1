// The client side of the protocol: an HTTP/1.1 client for one peer, over TLS
// with this device's certificate as client identity and the peer's
// certificate pinned by its fingerprint, or in the clear for a peer that
// serves plain http (refused when an identity is pinned).
//
// Each request opens its own connection, so every answer comes from a
// connection whose certificate was checked in its own handshake. No
// redirect is followed; an answer is handed back as it came.
//
// IPv6 peers with a scope (fe80::1%3) travel inside URLs under a synthetic
// host name ("fe80--1s3" + kScopedSuffix) that only this device's resolver
// reads; the name never goes on the wire.
#pragma once

#include <boost/asio/ip/address_v6.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "dozuvurez/http/client/server_cert_verifier.h"
#include "dozuvurez/http/tls_info.h"
#include "dozuvurez/model/transfer.h"
#include "dozuvurez/util/error.h"
#include "dozuvurez/util/rt.h"

namespace dozuvurez::http::client {

struct StatusCodeError {
    std::uint16_t status = 0;
    std::optional<std::string> message;
};

class ClientError {
public:
    enum class Kind { StatusCode, Http, Json, Io, Other, Cancelled };

    static ClientError status_code(std::uint16_t status, std::optional<std::string> message);
    static ClientError http(Error e) { return ClientError(Kind::Http, std::move(e)); }
    static ClientError json(Error e) { return ClientError(Kind::Json, std::move(e)); }
    static ClientError io(Error e) { return ClientError(Kind::Io, std::move(e)); }
    static ClientError other(Error e) { return ClientError(Kind::Other, std::move(e)); }
    static ClientError cancelled() { return ClientError(Kind::Cancelled, Error()); }

    Kind kind() const noexcept { return kind_; }
    // Status and message of a StatusCode error.
    const StatusCodeError& status() const noexcept { return status_; }
    // The wrapped error of Http, Json, Io and Other.
    const Error& error() const noexcept { return error_; }

    // "401;Some(\"Invalid PIN\")", "409;None", "Upload cancelled", or the
    // wrapped error's own text.
    std::string text() const;
    // The text and the wrapped error's causes, each after ": ".
    std::string chain() const;

private:
    ClientError(Kind k, Error e) : kind_(k), error_(std::move(e)) {}
    Kind kind_;
    StatusCodeError status_;
    Error error_;
};

template <class T>
using ClientResult = std::expected<T, ClientError>;

enum class Version { V2, V3 };

struct RequestTarget {
    std::string host;    // 192.168.1.20, fe80::1 or fe80::1%3
    std::string scheme;  // "http" or "https"
    std::string path;    // "/register", "/prepare-upload", "/upload", "/cancel"
    std::vector<std::pair<std::string, std::string>> query;
    std::uint16_t port = 0;
    Version version = Version::V2;
};

// The suffix of the synthetic names of scoped IPv6 addresses.
inline constexpr std::string_view kScopedSuffix = ".scoped.dozuvurez.internal";

// scheme://host:port/api/dozuvurez/v2/path?key=value&..., the values
// percent-encoded (every byte but letters, digits and "-._~").
std::string build_url(const RequestTarget& target);
// The synthetic name of a host text with a scope ("fe80::1%3"); none for
// every other text.
std::optional<std::string> parse_scoped_ipv6(std::string_view host);
// The scoped address a synthetic name stands for; none for other names.
std::optional<boost::asio::ip::address_v6> parse_scoped_host(std::string_view name);

struct ScopedHostResolver {
    // A synthetic name's one address, or the system resolver's answer.
    static rt::Task<Result<std::vector<boost::asio::ip::tcp::endpoint>>> resolve(std::string name);
};

// A request body that comes in pieces; an error piece ends the request
// with that error.
class BodyStream {
public:
    virtual ~BodyStream() = default;
    virtual rt::Task<std::optional<Result<model::transfer::Bytes>>> next() = 0;
};

// A body stream over a channel of pieces.
class ChannelBody final : public BodyStream {
public:
    explicit ChannelBody(rt::Receiver<Result<model::transfer::Bytes>> rx) : rx_(std::move(rx)) {}
    rt::Task<std::optional<Result<model::transfer::Bytes>>> next() override { return rx_.recv(); }

private:
    rt::Receiver<Result<model::transfer::Bytes>> rx_;
};

// A body stream over a file content stream (its end is the body's end).
class ContentBody final : public BodyStream {
public:
    explicit ContentBody(model::transfer::ByteStreamPtr s) : s_(std::move(s)) {}
    rt::Task<std::optional<Result<model::transfer::Bytes>>> next() override {
        auto b = co_await s_->next();
        if (!b) co_return std::nullopt;
        co_return Result<model::transfer::Bytes>(std::move(*b));
    }

private:
    model::transfer::ByteStreamPtr s_;
};

struct Body {
    // The whole body at once, or a stream; a stream without a length goes
    // out chunked.
    std::variant<std::string, std::unique_ptr<BodyStream>> source;
    std::optional<std::uint64_t> length;

    static Body none() { return Body{std::string(), std::nullopt}; }
    static Body text(std::string s) { return Body{std::move(s), std::nullopt}; }
    static Body stream(std::unique_ptr<BodyStream> s, std::optional<std::uint64_t> length) {
        return Body{std::move(s), length};
    }
};

struct Request {
    std::string method = "POST";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    Body body = Body::none();
};

class Connection;

// An answer whose head has arrived; the body is read on demand.
class Response {
public:
    Response(std::uint16_t status, std::string content_type, std::optional<TlsInfo> tls,
             std::unique_ptr<Connection> conn);
    Response(Response&&) noexcept;
    Response& operator=(Response&&) noexcept;
    ~Response();

    std::uint16_t status() const noexcept { return status_; }
    const std::string& content_type() const noexcept { return content_type_; }
    // The peer's certificates when the answer came over TLS.
    const std::optional<TlsInfo>& tls() const noexcept { return tls_; }

    // The whole body (at most kMaxBody bytes; a longer one is an error).
    rt::Task<Result<std::string>> bytes();

private:
    std::uint16_t status_;
    std::string content_type_;
    std::optional<TlsInfo> tls_;
    std::unique_ptr<Connection> conn_;
};

// Bodies read from a peer are capped: no answer of the protocol comes near.
inline constexpr std::size_t kMaxBody = 1 << 20;

class Client {
public:
    // Sends the request and waits for the answer's head. Failures are Http
    // errors (connecting, the handshake and its pin, sending, the time-out).
    rt::Task<ClientResult<Response>> send(Request request) const;

    // Whether the peer's identity is pinned: such a client speaks only TLS.
    bool pinned() const;

    struct Inner;
    explicit Client(std::shared_ptr<Inner> inner) : inner_(std::move(inner)) {}

private:
    std::shared_ptr<Inner> inner_;
};

// A client that presents this device's certificate, checks the peer's
// (pinned to expected_fingerprint when given) and bounds each request by
// timeout when given.
ClientResult<Client> build_client(std::string_view private_key_pem, std::string_view certificate_pem,
                                  std::optional<std::string> expected_fingerprint,
                                  std::optional<std::chrono::steady_clock::duration> timeout);
inline ClientResult<Client> new_client(std::string_view private_key_pem, std::string_view certificate_pem,
                                       std::optional<std::string> expected_fingerprint,
                                       std::optional<std::chrono::steady_clock::duration> timeout) {
    return build_client(private_key_pem, certificate_pem, std::move(expected_fingerprint), timeout);
}

// Waits for the first of the request's head and the transfer's
// cancellation. Cancelled first: nothing (the request is dropped, which
// closes its connection).
template <class T>
rt::Task<std::optional<T>> send_or_cancel(rt::Task<T> request, const rt::CancellationToken& token) {
    using rt::operator||;
    auto r = co_await (std::move(request) || token.cancelled());
    if (r.index() == 1) co_return std::nullopt;
    co_return std::optional<T>(std::move(std::get<0>(r)));
}

// The StatusCode error of an error answer: its status and the message read
// from its body (an ErrorResponse's message, else the whole text; none when
// empty).
rt::Task<ClientError> read_error_answer(Response& response);

// Text of a body in the charset its content type names (UTF-8 when none; a
// byte-order mark wins), with undecodable bytes replaced.
std::string decode_text(std::string_view bytes, std::string_view content_type);

}  // namespace dozuvurez::http::client
