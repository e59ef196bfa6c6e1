#include "dozuvurez/http/client/v2.h"

#include "dozuvurez/http/server/cert.h"

namespace dozuvurez::http::client::v2 {

namespace {

ClientResult<void> refuse_plain(const Client& client, const std::optional<std::string>& expected_key, bool https) {
    if (!https && (client.pinned() || expected_key))
        return std::unexpected(ClientError::other(
            Error("refusing plain http: the peer's identity is pinned and could not be checked without TLS")));
    return {};
}

ClientResult<void> check_answer_certificate(const Response& r, const std::optional<std::string>& expected_key,
                                            bool https) {
    if (!https) return {};
    auto ok = server::verify_client_certificate(r.tls(), expected_key);
    if (!ok) return std::unexpected(ClientError::other(ok.error()));
    return {};
}

}  // namespace

ClientResult<void> check_query(const RequestTarget& target) {
    for (const auto& [k, v] : target.query) {
        for (unsigned char c : v) {
            if (c < 0x20 || c == 0x7f)
                return std::unexpected(
                    ClientError::other(Error("the query value of " + k + " holds a control character")));
        }
    }
    return {};
}

rt::Task<ClientResult<std::optional<model::PrepareUploadResponseDtoV2>>> prepare_upload(
    model::PrepareUploadRequestDtoV2 offer, std::string host, std::optional<std::string> pin,
    std::optional<std::string> expected_public_key, Client client, rt::CancellationToken cancel_token,
    std::uint16_t port, bool https) {
    if (auto ok = refuse_plain(client, expected_public_key, https); !ok) co_return std::unexpected(ok.error());
    RequestTarget target{host, https ? "https" : "http", "/prepare-upload", {}, port, Version::V2};
    if (pin) target.query.emplace_back("pin", *pin);
    if (auto ok = check_query(target); !ok) co_return std::unexpected(ok.error());

    Request req;
    req.url = build_url(target);
    req.headers.emplace_back("Content-Type", "application/json");
    std::string body;
    offer.serialize(body);
    req.body = Body::text(std::move(body));

    auto sent = co_await send_or_cancel(client.send(std::move(req)), cancel_token);
    if (!sent) co_return std::unexpected(ClientError::cancelled());
    if (!*sent) co_return std::unexpected(sent->error());
    Response& r = **sent;
    if (auto ok = check_answer_certificate(r, expected_public_key, https); !ok) co_return std::unexpected(ok.error());
    if (r.status() >= 400) co_return std::unexpected(co_await read_error_answer(r));
    if (r.status() == 204) co_return std::optional<model::PrepareUploadResponseDtoV2>();
    auto bytes = co_await r.bytes();
    if (!bytes) co_return std::unexpected(ClientError::http(bytes.error()));
    auto answer = model::PrepareUploadResponseDtoV2::deserialize(*bytes);
    if (!answer) co_return std::unexpected(ClientError::http(Error("error decoding response body", answer.error())));
    co_return std::optional<model::PrepareUploadResponseDtoV2>(std::move(*answer));
}

rt::Task<ClientResult<void>> upload(std::optional<std::string> expected_public_key, Client client, std::string host,
                                    std::string session_id, std::string file_id, std::string token,
                                    rt::CancellationToken cancel_token, Body body, std::uint16_t port, bool https) {
    if (auto ok = refuse_plain(client, expected_public_key, https); !ok) co_return std::unexpected(ok.error());
    RequestTarget target{host,      https ? "https" : "http",
                         "/upload", {{"sessionId", session_id}, {"fileId", file_id}, {"token", token}},
                         port,      Version::V2};
    if (auto ok = check_query(target); !ok) co_return std::unexpected(ok.error());
    Request req;
    req.url = build_url(target);
    req.body = std::move(body);

    auto sent = co_await send_or_cancel(client.send(std::move(req)), cancel_token);
    if (!sent) co_return std::unexpected(ClientError::cancelled());
    if (!*sent) co_return std::unexpected(sent->error());
    Response& r = **sent;
    if (auto ok = check_answer_certificate(r, expected_public_key, https); !ok) co_return std::unexpected(ok.error());
    if (r.status() != 200) co_return std::unexpected(co_await read_error_answer(r));
    co_return ClientResult<void>();
}

rt::Task<ClientResult<void>> cancel(std::string host, std::string session_id, Client client, std::uint16_t port,
                                    bool https) {
    if (auto ok = refuse_plain(client, std::nullopt, https); !ok) co_return std::unexpected(ok.error());
    RequestTarget target{host, https ? "https" : "http", "/cancel", {{"sessionId", session_id}}, port, Version::V2};
    if (auto ok = check_query(target); !ok) co_return std::unexpected(ok.error());
    Request req;
    req.url = build_url(target);
    auto sent = co_await client.send(std::move(req));
    if (!sent) co_return std::unexpected(sent.error());
    co_return ClientResult<void>();
}

rt::Task<ClientResult<Response>> register_request(const Client& client, const std::string& host,
                                                  model::Protocol protocol, std::uint16_t port,
                                                  const model::RegisterDtoV2& self) {
    RequestTarget target{host, std::string(model::serialize(protocol)), "/register", {}, port, Version::V2};
    Request req;
    req.url = build_url(target);
    req.headers.emplace_back("Content-Type", "application/json");
    std::string body;
    self.serialize(body);
    req.body = Body::text(std::move(body));
    co_return co_await client.send(std::move(req));
}

}  // namespace dozuvurez::http::client::v2
