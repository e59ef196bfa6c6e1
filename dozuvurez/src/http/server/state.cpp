#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <mutex>

#include "dozuvurez/crypto/crypto.h"
#include "dozuvurez/util/log.h"
#include "dozuvurez/util/net.h"
#include "internal.h"

namespace dozuvurez::http::server {

namespace {
std::mutex limits_mu;
Limits current_limits;
}  // namespace

void set_limits(const Limits& l) {
    std::lock_guard lock(limits_mu);
    current_limits = l;
}

Limits limits() {
    std::lock_guard lock(limits_mu);
    return current_limits;
}

Error BodyPace::given_up() const {
    if (brought_ == 0) return Error("the body stalled");
    const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(window_).count() / 100;
    std::string window = std::to_string(tenths / 10);
    if (tenths % 10 != 0) window += "." + std::to_string(tenths % 10);
    return Error("the body came too slowly (" + std::to_string(brought_) + " bytes in " + window + " s)");
}

std::string ClientAddress::text() const {
    std::string out = util::address_text(ip);
    if (scope) out += "%" + std::to_string(*scope);
    return out;
}

std::string client_key(const RequestClientInfo& info) {
    if (info.certificate) {
        auto pem = crypto::public_key_pem(*info.certificate);
        if (pem) return *pem;
        log::warn("dozuvurez::http::server", "Failed to extract public key from certificate: {}", pem.error().chain());
    }
    return info.address.text();
}

AppState AppState::make(ServerDeviceInfo device, std::optional<InternalControl> internal,
                        std::optional<ReceiveSettings> receive, std::optional<WebSettings> web) {
    AppState s;
    s.inner_ = std::make_shared<AppStateInner>(std::move(device));
    auto& in = *s.inner_;
    if (receive) in.receive = std::make_shared<ReceiveState>(receive->events, receive->pin, receive->check_checksums);
    if (web) {
        in.web_receive = web->receive;
        if (web->send) {
            in.web_send = std::make_shared<WebSendState>(web->send->files, web->send->events, web->send->pin);
        }
        in.i18n = web->i18n;
        in.download_page = web->download_page;
        in.upload_page = web->upload_page;
        in.forbidden_page = web->forbidden_page;
    }
    in.internal = std::move(internal);
    return s;
}

rt::Task<void> AppState::end_session(std::string session_id) const {
    if (!inner_->receive) co_return;
    auto slot = co_await inner_->receive->slot.lock();
    if (auto* p = std::get_if<PendingSession>(&*slot); p && p->id == session_id) *slot = std::monostate{};
    if (auto* a = std::get_if<ActiveSession>(&*slot); a && a->id == session_id) *slot = std::monostate{};
}

bool equal_secret(std::string_view a, std::string_view b) {
    // Digests first, so neither the length nor the place of the first
    // difference shows in the time taken.
    unsigned char da[32], db[32];
    unsigned int n = 0;
    EVP_Digest(a.data(), a.size(), da, &n, EVP_sha256(), nullptr);
    EVP_Digest(b.data(), b.size(), db, &n, EVP_sha256(), nullptr);
    return CRYPTO_memcmp(da, db, sizeof da) == 0 && a.size() == b.size();
}

}  // namespace dozuvurez::http::server
