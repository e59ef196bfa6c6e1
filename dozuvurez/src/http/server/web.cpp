// The browser side: the pages and their texts, web send's download session
// and file downloads, and the internal show route.
#include "dozuvurez/util/log.h"
#include "internal.h"
#include "model/json_write.h"
#include "pages.h"

namespace dozuvurez::http::server {

namespace web {

namespace {

constexpr std::string_view kTarget = "dozuvurez::http::server::web";
// A browser's download session ends when it is not used for this long.
constexpr std::chrono::minutes kDownloadIdle{30};

RouteResult<std::shared_ptr<WebSendState>> require_web_send(const AppState& state) {
    if (!state.inner()->web_send) return std::unexpected(ServerError::message(403, "Web send not initialized."));
    return state.inner()->web_send;
}

rt::Task<HttpResponse> download_answer(const AppState& state, const std::string& session_id) {
    model::PrepareDownloadResponseDto r;
    {
        auto d = co_await state.inner()->device.lock();
        r.info = {d->alias, "2.2", d->device_model, d->device_type, d->fingerprint, true};
    }
    r.session_id = session_id;
    r.files = state.inner()->web_send->files;
    co_return json_answer(200, model::to_json(r));
}

bool visible_text(std::string_view s) {
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

// attachment; filename="..." with quotes and backslashes escaped and
// slashes made hyphens, and the exact name as RFC 6266's filename*.
std::string content_disposition(std::string name) {
    for (auto& c : name) {
        if (c == '/') c = '-';
    }
    std::string quoted;
    for (char c : name) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    static const char* hex = "0123456789ABCDEF";
    std::string ext;
    for (unsigned char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            ext += static_cast<char>(c);
        } else {
            ext += '%';
            ext += hex[c >> 4];
            ext += hex[c & 15];
        }
    }
    return "attachment; filename=\"" + quoted + "\"; filename*=UTF-8''" + ext;
}

}  // namespace

HttpResponse html_response(std::uint16_t status, std::string page) {
    HttpResponse r;
    r.status = status;
    r.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
    r.body = std::move(page);
    return r;
}

HttpResponse serve_index(const AppState& state) {
    const auto& in = *state.inner();
    if (in.web_send) return html_response(200, in.download_page.value_or(pages::kDownload));
    if (in.web_receive) return html_response(200, in.upload_page.value_or(pages::kUpload));
    return html_response(403, in.forbidden_page.value_or(pages::kForbidden));
}

Answer serve_i18n(const AppState& state) {
    const auto& t = state.inner()->i18n;
    if (!t) return std::unexpected(ServerError::message(403, "Web pages not initialized."));
    std::string out = "{";
    auto add = [&](const char* key, const std::string& v, bool last = false) {
        model::json::write_string(out, key);
        out += ':';
        model::json::write_string(out, v);
        if (!last) out += ",";
    };
    add("waiting", t->waiting);
    add("enterPin", t->enter_pin);
    add("invalidPin", t->invalid_pin);
    add("tooManyAttempts", t->too_many_attempts);
    add("rejected", t->rejected);
    add("uploadRejected", t->upload_rejected);
    add("busy", t->busy);
    add("files", t->files);
    add("fileName", t->file_name);
    add("size", t->size);
    add("dropHint", t->drop_hint, true);
    out += "}";
    return json_answer(200, out);
}

rt::Task<Answer> prepare_download(HttpRequest& req, const AppState& state, const RequestClientInfo& client) {
    auto ws = require_web_send(state);
    if (!ws) co_return std::unexpected(ws.error());
    auto web = *ws;
    auto ex = co_await boost::asio::this_coro::executor;
    auto query = parse_query(req.query);
    const auto now = Clock::now();
    if (auto it = query.find("sessionId"); it != query.end()) {
        bool known = false;
        {
            auto sessions = co_await web->sessions.lock();
            auto s = sessions->find(it->second);
            if (s != sessions->end() && now - s->second.last_used > kDownloadIdle) {
                sessions->erase(s);
            } else if (s != sessions->end() && s->second.accepted && s->second.client == client.address) {
                s->second.last_used = now;
                known = true;
            }
        }
        if (known) co_return co_await download_answer(state, it->second);
    }
    if (auto ok = co_await common::pin::check_pin(web->pin, web->pin_attempts, query, client.address.ip); !ok)
        co_return std::unexpected(ok.error());
    std::optional<std::string> agent = req.header("user-agent");
    if (agent && !visible_text(*agent)) agent.reset();

    // A random id, not the address: everyone behind one address must not
    // share one browser's acceptance.
    const std::string id = random_uuid();
    {
        auto sessions = co_await web->sessions.lock();
        std::erase_if(*sessions, [&](const auto& kv) {
            return kv.second.client == client.address || now - kv.second.last_used > kDownloadIdle;
        });
        (*sessions)[id] = DownloadSession{client.address, false, now};
    }
    struct Guard {
        rt::Executor ex;
        std::shared_ptr<WebSendState> web;
        std::string id;
        bool armed = true;
        ~Guard() {
            if (!armed) return;
            rt::spawn(ex, [](std::shared_ptr<WebSendState> web, std::string id) -> rt::Task<void> {
                auto sessions = co_await web->sessions.lock();
                auto s = sessions->find(id);
                if (s != sessions->end() && !s->second.accepted) sessions->erase(s);
            }(web, id));
        }
    } guard{ex, web, id};

    auto [tx, rx] = rt::oneshot<bool>();
    WebSendEvent request = web_event::DownloadRequest{std::move(tx), agent, id, client.address};
    if (!co_await web->events.send(std::move(request))) co_return std::unexpected(ServerError::status_only(500));
    auto answer = co_await rx.recv();
    if (!answer) co_return std::unexpected(ServerError::status_only(500));
    if (!*answer) co_return std::unexpected(ServerError::message(403, "File transfer rejected."));
    {
        auto sessions = co_await web->sessions.lock();
        auto s = sessions->find(id);
        if (s != sessions->end()) s->second.accepted = true;
    }
    guard.armed = false;
    log::info(kTarget, "Download session created: {}", id);
    co_return co_await download_answer(state, id);
}

rt::Task<Answer> download(HttpRequest& req, const AppState& state, const RequestClientInfo& client) {
    auto ws = require_web_send(state);
    if (!ws) co_return std::unexpected(ws.error());
    auto web = *ws;
    auto query = parse_query(req.query);
    auto sid = query.find("sessionId");
    if (sid == query.end()) co_return std::unexpected(ServerError::bad_request("Missing sessionId."));
    const auto now = Clock::now();
    {
        auto sessions = co_await web->sessions.lock();
        auto s = sessions->find(sid->second);
        if (s == sessions->end() || !s->second.accepted || !(s->second.client == client.address) ||
            now - s->second.last_used > kDownloadIdle)
            co_return std::unexpected(ServerError::message(403, "Invalid sessionId."));
        s->second.last_used = now;
    }
    auto fid = query.find("fileId");
    if (fid == query.end()) co_return std::unexpected(ServerError::bad_request("Missing fileId."));
    auto file = web->files.find(fid->second);
    if (file == web->files.end()) co_return std::unexpected(ServerError::message(403, "Invalid fileId."));
    auto [tx, rx] = rt::oneshot<model::transfer::FileContent>();
    WebSendEvent request = web_event::FileDownload{std::move(tx), sid->second, fid->second, file->second};
    if (!co_await web->events.send(std::move(request))) co_return std::unexpected(ServerError::status_only(500));
    auto content = co_await rx.recv();
    if (!content) co_return std::unexpected(ServerError::status_only(500));
    std::string disposition = content_disposition(file->second.file_name);
    if (!visible_text(disposition)) co_return std::unexpected(ServerError::status_only(500));
    HttpResponse r;
    r.status = 200;
    r.headers.emplace_back("Content-Type", "application/octet-stream");
    r.headers.emplace_back("Content-Disposition", disposition);
    r.headers.emplace_back("Content-Length", std::to_string(file->second.size));
    r.length = file->second.size;
    auto ex = co_await boost::asio::this_coro::executor;
    r.stream = model::transfer::open_file_stream(ex, std::move(*content));
    co_return r;
}

}  // namespace web

namespace internal {

rt::Task<Answer> show(HttpRequest& req, const AppState& state, const RequestClientInfo& client) {
    const auto& control = state.inner()->internal;
    // The route is for programs on this device only.
    if (!control || !client.address.ip.is_loopback()) co_return std::unexpected(ServerError::status_only(404));
    auto query = parse_query(req.query);
    auto tok = query.find("token");
    if (tok == query.end() || !equal_secret(tok->second, control->token))
        co_return std::unexpected(ServerError::message(403, "Invalid token"));
    std::string body;
    for (;;) {
        auto piece = co_await req.body->next();
        if (!piece) break;
        if (!*piece) co_return std::unexpected(ServerError::transport(piece->error().chain()));
        body += **piece;
        if (body.size() > kJsonLimit) co_return std::unexpected(ServerError::bad_request("Invalid JSON body"));
    }
    model::ShowRequest show;
    if (!body.empty()) {
        auto r = model::ShowRequest::deserialize(body);
        if (!r) {
            log::warn("dozuvurez::http::server::internal", "Failed to parse show request body: {}", r.error().chain());
            co_return std::unexpected(ServerError::bad_request("Invalid JSON body"));
        }
        show = std::move(*r);
    }
    (void)co_await control->requests.send(std::move(show));
    co_return empty_answer(200);
}

}  // namespace internal
}  // namespace dozuvurez::http::server
