/*
 * Checks the PIN in a request's query and slows down guessing. check_pin locks the shared
 * PinAttempts and passes it with the current time to check_pin_at, which refuses by address first,
 * then by the shut period common to all addresses, and compares the PIN last.
 */
#include "../internal.h"

namespace dozuvurez::http::server::common::pin {

// IPv6 clients are counted by their upper 64 bits, so changing the lower half gains no new tries.
// An IPv4-mapped address gets the same key as the plain IPv4 one.
std::string address_key(const ip::address& a) {
    if (a.is_v4()) return a.to_v4().to_string();
    auto v6 = a.to_v6();
    if (v6.is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, v6).to_string();
    auto b = v6.to_bytes();
    for (int i = 8; i < 16; ++i) b[i] = 0;
    return ip::address_v6(b).to_string() + "/64";
}

RouteResult<void> check_pin_at(const std::optional<std::string>& expected, PinAttempts& t,
                               const std::map<std::string, std::string>& query, const ip::address& client,
                               Clock::time_point now) {
    if (!expected) return {};
    if (t.wrong > 0 && now - t.last_wrong >= kPinQuietDay) t.wrong = 0;
    const std::string key = address_key(client);
    std::uint32_t* count = t.per_address.get(key);
    const std::uint32_t failures = count ? *count : 0;
    // Three wrong PINs are answered with 401; from the fourth request on the address gets 429,
    // even with the right PIN, while its count is remembered.
    if (failures > 2) return std::unexpected(ServerError::message(429, "Too many requests"));
    // While the check is shut only an address never heard guessing wrong is
    // looked at, and none once the memory of them has lost one.
    if (now < t.shut_until && (t.forgot || t.guessed_wrong.get(key) != nullptr))
        return std::unexpected(ServerError::message(429, "Too many requests"));
    auto it = query.find("pin");
    if (it == query.end()) return std::unexpected(ServerError::message(401, "PIN required"));
    if (equal_secret(it->second, *expected)) {
        t.per_address.erase(key);
        return {};
    }
    t.per_address.put(key, failures + 1);
    if (t.guessed_wrong.get(key) == nullptr && t.guessed_wrong.size() >= PinAttempts::kPinRemembered) t.forgot = true;
    t.guessed_wrong.put(key, true);
    ++t.wrong;
    t.last_wrong = now;
    if (t.wrong > kPinBudget) {
        // 1 s after the first wrong PIN past the budget, doubling with each.
        const std::uint32_t doublings = std::min<std::uint32_t>(t.wrong - kPinBudget - 1, 31);
        // With wrong at kPinBudget + 4, doublings is 3 and the wait is eight times kPinFirstWait.
        // The cap of 31 keeps the shift within 64 bits.
        const auto wait =
            std::min<std::chrono::seconds>(kPinFirstWait * (std::uint64_t{1} << doublings), kPinLongestWait);
        t.shut_until = now + wait;
    }
    return std::unexpected(ServerError::message(401, "Invalid PIN"));
}

rt::Task<RouteResult<void>> check_pin(const std::optional<std::string>& expected,
                                      rt::AsyncLocked<PinAttempts>& attempts,
                                      const std::map<std::string, std::string>& query, const ip::address& client) {
    if (!expected) co_return RouteResult<void>();
    auto t = co_await attempts.lock();
    co_return check_pin_at(expected, *t, query, client, Clock::now());
}

}  // namespace dozuvurez::http::server::common::pin
