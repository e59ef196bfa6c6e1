#include "../internal.h"

namespace dozuvurez::http::server::common::pin {

std::string address_key(const ip::address& a) {
    if (a.is_v4()) return a.to_v4().to_string();
    auto v6 = a.to_v6();
    if (v6.is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, v6).to_string();
    auto b = v6.to_bytes();
    for (int i = 8; i < 16; ++i) b[i] = 0;
    return ip::address_v6(b).to_string() + "/64";
}

rt::Task<RouteResult<void>> check_pin(const std::optional<std::string>& expected, rt::AsyncLocked<PinAttempts>& attempts,
                                      const std::map<std::string, std::string>& query, const ip::address& client) {
    if (!expected) co_return RouteResult<void>();
    auto t = co_await attempts.lock();
    const auto now = Clock::now();
    while (!t->recent.empty() && now - t->recent.front() > kPinWindow) t->recent.pop_front();
    const std::string key = address_key(client);
    std::uint32_t* count = t->per_address.get(key);
    std::uint32_t failures = count ? *count : 0;
    const bool braking = t->recent.size() >= kPinBudget;
    if (failures > 2 || (braking && failures > 0))
        co_return std::unexpected(ServerError::message(429, "Too many requests"));
    auto it = query.find("pin");
    if (it == query.end()) co_return std::unexpected(ServerError::message(401, "PIN required"));
    if (!equal_secret(it->second, *expected)) {
        t->per_address.put(key, failures + 1);
        // Guesses spread over many addresses still run into one budget.
        t->recent.push_back(now);
        if (t->recent.size() > 4 * kPinBudget) t->recent.pop_front();
        co_return std::unexpected(ServerError::message(401, "Invalid PIN"));
    }
    t->per_address.erase(key);
    co_return RouteResult<void>();
}

}  // namespace dozuvurez::http::server::common::pin
