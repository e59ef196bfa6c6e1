#include <boost/beast/http/status.hpp>
#include <mutex>

#include "dozuvurez/util/log.h"
#include "internal.h"
#include "orvell_platform/text.h"

namespace dozuvurez::http::server {

namespace bhttp = boost::beast::http;

std::optional<std::string> HttpRequest::header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (k == name) return v;
    }
    return std::nullopt;
}

std::string status_message(std::uint16_t status) {
    auto s = bhttp::int_to_status(status);
    std::string phrase = s == bhttp::status::unknown ? "<unknown status code>" : std::string(bhttp::obsolete_reason(s));
    char code[8];
    std::snprintf(code, sizeof code, "%03u", static_cast<unsigned>(status));
    return std::string("Status code: ") + code + " " + phrase;
}

std::string ServerError::debug() const {
    switch (kind) {
        case Kind::Transport:
            return "Transport(" + text + ")";
        case Kind::Status:
            return "Status(" + std::to_string(status) + ")";
        case Kind::BadRequest:
            return "BadRequest(" + orvell_platform::text::quoted(text) + ")";
        case Kind::Message:
            return "Message(" + std::to_string(status) + ", " + orvell_platform::text::quoted(text) + ")";
    }
    return "Status(500)";
}

std::string ServerError::answer_message() const {
    switch (kind) {
        case Kind::Transport:
            return "Internal server error";
        case Kind::Status:
            return status_message(status);
        default:
            return text;
    }
}

HttpResponse json_answer(std::uint16_t status, const std::string& json) {
    HttpResponse r;
    r.status = status;
    r.headers.emplace_back("Content-Type", "application/json");
    r.body = json;
    return r;
}

HttpResponse empty_answer(std::uint16_t status) {
    HttpResponse r;
    r.status = status;
    return r;
}

HttpResponse error_answer(const ServerError& e) {
    return json_answer(e.status, model::to_json(model::ErrorResponse{e.answer_message()}));
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string form_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return orvell_platform::text::lossy_utf8(out);
}

// One lock for every body budget: a take walks up from a connection to
// the budget in all, and nothing waits while holding it.
std::mutex& body_budget_mutex() {
    static std::mutex m;
    return m;
}

}  // namespace

std::map<std::string, std::string> parse_query(std::string_view query) {
    std::map<std::string, std::string> out;
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        std::string_view pair = query.substr(start, end - start);
        if (!pair.empty()) {
            std::size_t eq = pair.find('=');
            std::string key = form_decode(pair.substr(0, eq));
            std::string value = eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
            out[key] = value;
        }
        start = end + 1;
    }
    return out;
}

BodyBudget::~BodyBudget() {
    std::lock_guard lock(body_budget_mutex());
    give_locked(held_);
}

bool BodyBudget::take(std::size_t n) {
    std::lock_guard lock(body_budget_mutex());
    return take_locked(n);
}

void BodyBudget::give(std::size_t n) {
    std::lock_guard lock(body_budget_mutex());
    give_locked(n);
}

std::size_t BodyBudget::held() const {
    std::lock_guard lock(body_budget_mutex());
    return held_;
}

bool BodyBudget::take_locked(std::size_t n) {
    if (n > cap_ - held_) return false;
    const std::size_t up = charged_above(held_ + n) - charged_above(held_);
    if (above_ && up > 0 && !above_->take_locked(up)) return false;
    held_ += n;
    return true;
}

void BodyBudget::give_locked(std::size_t n) {
    n = std::min(n, held_);
    const std::size_t up = charged_above(held_) - charged_above(held_ - n);
    held_ -= n;
    if (above_ && up > 0) above_->give_locked(up);
}

rt::Task<RouteResult<std::string>> collect_body(BodyReader& body, std::size_t limit) {
    // What this body holds is given back when it has been read as its
    // record, or refused.
    struct Hold {
        BodyBudget* budget;
        std::size_t held = 0;
        ~Hold() {
            if (budget && held) budget->give(held);
        }
    } hold{body.budget()};
    std::string out;
    for (;;) {
        auto piece = co_await body.next();
        if (!piece) break;
        if (!*piece || out.size() + (*piece)->size() > limit)
            co_return std::unexpected(ServerError::bad_request("Control message is too large or incomplete"));
        if (hold.budget) {
            if (!hold.budget->take((*piece)->size()))
                co_return std::unexpected(ServerError::message(503, "Too many requests at once"));
            hold.held += (*piece)->size();
        }
        out += **piece;
    }
    co_return out;
}

void log_json_failure(const Error& e) {
    log::warn("dozuvurez::http::server::common::collect_to_json", "Failed to parse JSON body: {}", e.chain());
}

rt::Task<Answer> handle_request(HttpRequest& req, const AppState& state, const RequestClientInfo& client) {
    const std::string path = req.path.empty() ? "/" : req.path;
    enum class Route {
        None,
        Index,
        I18n,
        Info,
        Register,
        PrepareUpload,
        Upload,
        Cancel,
        PrepareDownload,
        Download,
        Show,
        Nonce,
        RegisterV3
    };
    Route route = Route::None;
    bool needs_receive = false;
    if (req.method == "GET") {
        if (path == "/")
            route = Route::Index;
        else if (path == "/i18n.json")
            route = Route::I18n;
        else if (path == "/api/dozuvurez/v1/info" || path == "/api/dozuvurez/v2/info")
            route = Route::Info, needs_receive = true;
        else if (path == "/api/dozuvurez/v2/download")
            route = Route::Download;
    } else if (req.method == "POST") {
        if (path == "/api/dozuvurez/v2/register")
            route = Route::Register, needs_receive = true;
        else if (path == "/api/dozuvurez/v2/prepare-upload")
            route = Route::PrepareUpload, needs_receive = true;
        else if (path == "/api/dozuvurez/v2/upload")
            route = Route::Upload, needs_receive = true;
        else if (path == "/api/dozuvurez/v2/cancel")
            route = Route::Cancel, needs_receive = true;
        else if (path == "/api/dozuvurez/v2/prepare-download")
            route = Route::PrepareDownload;
        else if (path == "/api/dozuvurez/v2/show")
            route = Route::Show;
        else if (path == "/api/dozuvurez/v3/nonce")
            route = Route::Nonce;
        else if (path == "/api/dozuvurez/v3/register")
            route = Route::RegisterV3;
    }
    if (route == Route::None) co_return empty_answer(404);
    if (needs_receive && !state.inner()->receive) co_return std::unexpected(ServerError::status_only(404));
    switch (route) {
        case Route::Index:
            co_return web::serve_index(state);
        case Route::I18n:
            co_return web::serve_i18n(state);
        case Route::Info:
            co_return co_await v2::info(state);
        case Route::Register:
            co_return co_await v2::register_route(req, state, client);
        case Route::PrepareUpload:
            co_return co_await v2::prepare_upload(req, state, client);
        case Route::Upload:
            co_return co_await v2::upload(req, state, client);
        case Route::Cancel:
            co_return co_await v2::cancel(req, state, client);
        case Route::PrepareDownload:
            co_return co_await web::prepare_download(req, state, client);
        case Route::Download:
            co_return co_await web::download(req, state, client);
        case Route::Show:
            co_return co_await internal::show(req, state, client);
        case Route::Nonce:
            co_return co_await v3::nonce(req, state, client);
        case Route::RegisterV3:
            co_return co_await v3::register_route(req, state);
        case Route::None:
            break;
    }
    co_return empty_answer(404);
}

rt::Task<HttpResponse> request_service(HttpRequest& req, const AppState& state, const RequestClientInfo& client) {
    auto r = co_await handle_request(req, state, client);
    if (r) co_return std::move(*r);
    // The peer reset the request while its route ran: nobody hears of it.
    if (req.abandoned && req.abandoned->load()) co_return error_answer(r.error());
    log::error("dozuvurez::http::server", "Error handling request: {}", r.error().debug());
    co_return error_answer(r.error());
}

}  // namespace dozuvurez::http::server
