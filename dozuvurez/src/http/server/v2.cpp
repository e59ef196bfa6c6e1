// The receive routes of protocol versions 1 and 2: info, register,
// prepare-upload, upload and cancel, around one upload-session slot.
#include <algorithm>

#include "dozuvurez/crypto/crypto.h"
#include "dozuvurez/util/log.h"
#include "internal.h"

namespace dozuvurez::http::server::v2 {

namespace {

constexpr std::string_view kTarget = "dozuvurez::http::server::v2";

std::string ascii_upper(std::string s) {
    for (auto& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

std::optional<std::string> fingerprint_of(const RequestClientInfo& client) {
    if (!client.certificate) return std::nullopt;
    return crypto::sha256_hex(*client.certificate);
}

// The offering client's certificate, where it had one, must be the one
// that continues the session.
bool same_sender(const std::optional<std::string>& offered_by, const std::optional<std::string>& now) {
    return !offered_by || (now && *now == *offered_by);
}

rt::Task<HttpResponse> info_answer(const AppState& state) {
    model::RegisterResponseDtoV2 r;
    {
        auto d = co_await state.inner()->device.lock();
        r = {d->alias, "2.2", d->device_model, d->device_type, d->fingerprint, state.inner()->web_send != nullptr};
    }
    co_return json_answer(200, model::to_json(r));
}

// A body whose reader notes whether the peer's side of it broke (the
// connection closed or failed, the stream was reset or stalled), rather
// than the consumer giving up.
class WatchedBody final : public BodyReader {
public:
    explicit WatchedBody(BodyReader& in) : in_(in) {}
    rt::Task<std::optional<Result<std::string>>> next() override {
        auto piece = co_await in_.next();
        if (piece && !*piece) broke_ = true;
        co_return piece;
    }
    bool complete() const override { return in_.complete(); }
    BodyBudget* budget() const override { return in_.budget(); }
    bool broke() const { return broke_; }

private:
    BodyReader& in_;
    bool broke_ = false;
};

// Work that must happen when a request is dropped at a wait: the guard
// starts it as a task of its own.
class Guard {
public:
    Guard(rt::Executor ex, std::function<rt::Task<void>()> cleanup)
        : ex_(std::move(ex)), cleanup_(std::move(cleanup)) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() {
        if (cleanup_) rt::spawn(ex_, cleanup_());
    }
    void disarm() { cleanup_ = nullptr; }

private:
    rt::Executor ex_;
    std::function<rt::Task<void>()> cleanup_;
};

// Ends an accepted session that sees no upload for the idle limit, so a
// peer that goes silent cannot keep the slot.
rt::Task<void> watch_idle(std::shared_ptr<ReceiveState> rs, std::string id, std::chrono::milliseconds idle) {
    auto step = std::clamp(idle / 4, std::chrono::milliseconds(20), std::chrono::milliseconds(30000));
    for (;;) {
        co_await rt::sleep(step);
        bool expired = false;
        {
            auto slot = co_await rs->slot.lock();
            auto* a = std::get_if<ActiveSession>(&*slot);
            if (!a || a->id != id) co_return;
            bool running =
                std::any_of(a->files.begin(), a->files.end(), [](const auto& f) { return f.second.status == 1; });
            if (!running && Clock::now() - a->last_activity > idle) {
                *slot = std::monostate{};
                expired = true;
            }
        }
        if (expired) {
            log::info(kTarget, "Upload session expired: {}", id);
            // This device ended it, not the sender.
            ServerEvent ev = event::SessionEnded{false, id};
            (void)co_await rs->events.send(std::move(ev));
            co_return;
        }
    }
}

}  // namespace

rt::Task<Answer> info(const AppState& state) { co_return co_await info_answer(state); }

rt::Task<Answer> register_route(HttpRequest& req, const AppState& state, const RequestClientInfo& client) {
    auto body = co_await collect_to_json<model::RegisterDtoV2>(*req.body);
    if (!body) co_return std::unexpected(body.error());
    auto rs = state.inner()->receive;
    auto fp = fingerprint_of(client);
    if (fp && ascii_upper(body->fingerprint) != *fp) {
        log::warn(kTarget, "Ignoring register from {}: claimed fingerprint does not match the client certificate",
                  client.address.text());
    } else {
        switch (rs->events.try_send(event::Register{std::move(*body), client.address})) {
            case rt::TrySend::Sent:
                break;
            case rt::TrySend::Full:
                log::debug(kTarget, "Dropped a register event: {}", "no available capacity");
                break;
            case rt::TrySend::Closed:
                log::debug(kTarget, "Dropped a register event: {}", "channel closed");
                break;
        }
    }
    co_return co_await info_answer(state);
}

rt::Task<void> end_session(std::shared_ptr<ReceiveState> rs, std::string session_id) {
    {
        auto slot = co_await rs->slot.lock();
        if (auto* p = std::get_if<PendingSession>(&*slot); p && p->id == session_id) *slot = std::monostate{};
    }
    ServerEvent ev = event::PendingSessionClosed{session_id};
    (void)co_await rs->events.send(std::move(ev));
}

rt::Task<Answer> prepare_upload(HttpRequest& req, const AppState& state, const RequestClientInfo& client) {
    auto rs = state.inner()->receive;
    auto ex = co_await boost::asio::this_coro::executor;
    auto query = parse_query(req.query);
    if (auto ok = co_await common::pin::check_pin(rs->pin, rs->pin_attempts, query, client.address.ip); !ok)
        co_return std::unexpected(ok.error());
    auto offer = co_await collect_to_json<model::PrepareUploadRequestDtoV2>(*req.body);
    if (!offer) co_return std::unexpected(offer.error());
    if (offer->files.empty()) co_return std::unexpected(ServerError::bad_request("No files provided"));

    const std::string id = random_uuid();
    const auto fp = fingerprint_of(client);
    rt::CancellationToken cancelled;
    {
        auto slot = co_await rs->slot.lock();
        if (!std::holds_alternative<std::monostate>(*slot))
            co_return std::unexpected(ServerError::message(409, "Blocked by another session"));
        *slot = PendingSession{id, client.address, fp, cancelled};
    }
    Guard guard(ex, [rs, id] { return end_session(rs, id); });

    auto clear_pending = [rs, id]() -> rt::Task<void> {
        auto slot = co_await rs->slot.lock();
        if (auto* p = std::get_if<PendingSession>(&*slot); p && p->id == id) *slot = std::monostate{};
    };

    auto [answer_tx, answer_rx] = rt::oneshot<std::optional<std::set<std::string>>>();
    ServerEvent request = event::UploadRequest{id, std::move(answer_tx), offer->info, offer->files, fp, client.address};
    if (!co_await rs->events.send(std::move(request))) co_return std::unexpected(ServerError::status_only(500));

    using rt::operator||;
    auto r = co_await (answer_rx.recv() || cancelled.cancelled());
    if (r.index() == 1) co_return std::unexpected(ServerError::message(403, "Cancelled by sender"));
    auto answer = std::move(std::get<0>(r));
    if (!answer) co_return std::unexpected(ServerError::status_only(500));
    if (!*answer) {
        co_await clear_pending();
        co_return std::unexpected(ServerError::message(403, "Rejected"));
    }
    std::map<std::string, FileEntry> accepted;
    for (const auto& [fid, file] : offer->files) {
        if ((*answer)->count(fid)) accepted[fid] = FileEntry{file, random_uuid(), 0, 0};
    }
    if (accepted.empty()) {
        co_await clear_pending();
        co_return empty_answer(204);
    }
    model::PrepareUploadResponseDtoV2 out;
    out.session_id = id;
    for (const auto& [fid, e] : accepted) out.files[fid] = e.token;
    {
        auto slot = co_await rs->slot.lock();
        *slot = ActiveSession{id, client.address, fp, std::move(accepted), Clock::now()};
        if (req.connection) req.connection->keep_for(std::get<ActiveSession>(*slot).alive);
    }
    guard.disarm();
    log::info(kTarget, "Upload session created: {}", id);
    rt::spawn(ex, watch_idle(rs, id, limits().session_idle));
    co_return json_answer(200, model::to_json(out));
}

rt::Task<void> finish_upload(std::shared_ptr<ReceiveState> rs, std::string session_id, std::string file_id,
                             int outcome) {
    bool ended = false;
    {
        auto slot = co_await rs->slot.lock();
        auto* a = std::get_if<ActiveSession>(&*slot);
        if (!a || a->id != session_id) co_return;
        a->last_activity = Clock::now();
        auto it = a->files.find(file_id);
        if (it != a->files.end() && it->second.status == 1) {
            if (outcome == 0)
                it->second.status = 2;
            else if (outcome == 2)
                it->second.status = it->second.attempts <= 2 ? 0 : 3;
            else
                it->second.status = 3;
        }
        // A sender whose upload was cut off has given the transfer up; the
        // files it has not begun are not waited for, and the next offer is
        // not blocked until the idle limit.
        if (outcome == 3)
            for (auto& [_, f] : a->files)
                if (f.status == 0) f.status = 3;
        bool open = std::any_of(a->files.begin(), a->files.end(),
                                [](const auto& f) { return f.second.status == 0 || f.second.status == 1; });
        if (!open) {
            *slot = std::monostate{};
            ended = true;
        }
    }
    if (ended) {
        log::info(kTarget, "Upload session finished: {}", session_id);
        ServerEvent ev = event::SessionEnded{false, session_id};
        (void)co_await rs->events.send(std::move(ev));
    }
}

rt::Task<Answer> upload(HttpRequest& req, const AppState& state, const RequestClientInfo& client) {
    auto rs = state.inner()->receive;
    auto ex = co_await boost::asio::this_coro::executor;
    auto query = parse_query(req.query);
    auto sid = query.find("sessionId"), fid = query.find("fileId"), tok = query.find("token");
    if (sid == query.end() || fid == query.end() || tok == query.end())
        co_return std::unexpected(ServerError::message(400, "Missing parameters"));
    const std::string session_id = sid->second, file_id = fid->second;
    const auto fp = fingerprint_of(client);
    model::FileDto file;
    {
        auto slot = co_await rs->slot.lock();
        auto* a = std::get_if<ActiveSession>(&*slot);
        auto it = a ? a->files.find(file_id) : decltype(a->files.end())();
        if (!a || a->id != session_id || !(a->client == client.address) || it == a->files.end() ||
            !equal_secret(it->second.token, tok->second) || it->second.status != 0 ||
            !same_sender(a->client_fingerprint, fp))
            co_return std::unexpected(ServerError::message(403, "Invalid token or IP address"));
        if (it->second.attempts < 255) ++it->second.attempts;
        it->second.status = 1;
        a->last_activity = Clock::now();
        file = it->second.file;
        if (req.connection) req.connection->keep_for(a->alive);
    }
    // Dropped at a wait: the connection is gone.
    Guard guard(ex, [rs, session_id, file_id] { return finish_upload(rs, session_id, file_id, 3); });

    common::save::SaveDetails details;
    details.size = file.size;
    if (rs->check_checksums) details.sha256 = file.sha256;
    if (file.metadata) {
        if (file.metadata->modified) details.modified = model::transfer::parse_file_time(*file.metadata->modified);
        if (file.metadata->accessed) details.accessed = model::transfer::parse_file_time(*file.metadata->accessed);
    }
    auto [target_tx, target_rx] = rt::oneshot<UploadTarget>();
    ServerEvent file_event = event::FileUpload{std::move(target_tx), session_id, file_id, file};
    if (!co_await rs->events.send(std::move(file_event))) co_return std::unexpected(ServerError::status_only(500));
    auto target = co_await target_rx.recv();
    if (!target) co_return std::unexpected(ServerError::status_only(500));
    WatchedBody body(*req.body);
    auto [kind, message] = co_await common::save::receive_body(body, std::move(*target), std::move(details));
    guard.disarm();
    co_await finish_upload(rs, session_id, file_id, kind == 1 && body.broke() ? 3 : kind);
    if (kind == 0) co_return empty_answer(200);
    if (kind == 2) co_return std::unexpected(ServerError::message(422, "Checksum mismatch"));
    co_return std::unexpected(ServerError::status_only(500));
}

rt::Task<Answer> cancel(HttpRequest& req, const AppState& state, const RequestClientInfo& client) {
    auto rs = state.inner()->receive;
    auto query = parse_query(req.query);
    std::optional<std::string> sid;
    if (auto it = query.find("sessionId"); it != query.end()) sid = it->second;
    const auto fp = fingerprint_of(client);
    {
        auto slot = co_await rs->slot.lock();
        if (auto* p = std::get_if<PendingSession>(&*slot);
            p && p->client == client.address && same_sender(p->client_fingerprint, fp) && (!sid || *sid == p->id)) {
            log::info(kTarget, "Pending upload session cancelled by sender: {}", p->id);
            p->cancel.cancel();
            co_return empty_answer(200);
        }
    }
    if (!sid) co_return empty_answer(200);
    bool ended = false;
    {
        auto slot = co_await rs->slot.lock();
        if (auto* a = std::get_if<ActiveSession>(&*slot);
            a && a->id == *sid && a->client == client.address && same_sender(a->client_fingerprint, fp)) {
            *slot = std::monostate{};
            ended = true;
        }
    }
    if (ended) {
        log::info(kTarget, "Upload session cancelled by sender: {}", *sid);
        ServerEvent ev = event::SessionEnded{true, *sid};
        (void)co_await rs->events.send(std::move(ev));
    } else {
        ServerEvent ev = event::CancelRequest{*sid, client.address};
        (void)co_await rs->events.send(std::move(ev));
    }
    co_return empty_answer(200);
}

}  // namespace dozuvurez::http::server::v2
