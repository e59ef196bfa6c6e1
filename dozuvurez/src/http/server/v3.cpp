// Protocol version 3: the nonce exchange and the register answer.
#include "dozuvurez/crypto/crypto.h"
#include "dozuvurez/util/log.h"
#include "internal.h"

namespace dozuvurez::http::server::v3 {

namespace {

constexpr std::string_view kTarget = "dozuvurez::http::server::v3";
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode(const unsigned char* d, std::size_t n) {
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        unsigned v = (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (n - i == 1) {
        unsigned v = d[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
    } else if (n - i == 2) {
        unsigned v = (d[i] << 16) | (d[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
    }
    return out;
}

// URL-safe base64 without padding; nothing for any other text.
std::optional<std::string> decode(std::string_view s) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '-') return 62;
        if (c == '_') return 63;
        return -1;
    };
    if (s.size() % 4 == 1) return std::nullopt;
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    for (char c : s) {
        int v = value(c);
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xff);
        }
    }
    // Leftover bits must be zero, as an encoder writes them.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
    return out;
}

}  // namespace

rt::Task<Answer> nonce(HttpRequest& req, const AppState& state, const RequestClientInfo& client) {
    auto body = co_await collect_to_json<model::NonceRequest>(*req.body);
    if (!body) co_return std::unexpected(body.error());
    auto received = decode(body->nonce);
    if (!received) {
        log::warn(kTarget, "Failed to decode nonce from base64");
        co_return std::unexpected(ServerError::bad_request("Invalid nonce format"));
    }
    if (received->size() < 16 || received->size() > 128) {
        log::warn(kTarget, "Invalid nonce received");
        co_return std::unexpected(ServerError::bad_request("Invalid nonce"));
    }
    const std::string key = client_key(client);
    auto issued = crypto::generate_nonce();
    std::string issued_text = encode(issued.data(), issued.size());
    {
        auto r = co_await state.inner()->received_nonces.lock();
        r->put(key, std::move(*received));
        auto i = co_await state.inner()->issued_nonces.lock();
        i->put(key, std::string(issued.begin(), issued.end()));
        log::info("dozuvurez::http::server::v3", "Nonce exchange successful for client: {} (ID: {})",
                  client.address.text(), key);
    }
    co_return json_answer(200, model::to_json(model::NonceResponse{issued_text}));
}

rt::Task<Answer> register_route(HttpRequest& req, const AppState& state) {
    auto body = co_await collect_to_json<model::RegisterDto>(*req.body);
    if (!body) co_return std::unexpected(body.error());
    model::RegisterResponseDto r;
    {
        auto d = co_await state.inner()->device.lock();
        r = {d->alias, d->version, d->device_model, d->device_type, d->fingerprint, state.inner()->web_send != nullptr};
    }
    co_return json_answer(200, model::to_json(r));
}

}  // namespace dozuvurez::http::server::v3
