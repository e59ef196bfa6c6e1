#include "dozuvurez/discovery/store.h"

#include <algorithm>
#include <chrono>

namespace dozuvurez::discovery::store {

WallTime WallTime::now() {
    auto d = std::chrono::system_clock::now().time_since_epoch();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    std::int64_t secs = ns / 1000000000;
    std::int64_t rest = ns % 1000000000;
    if (rest < 0) {
        rest += 1000000000;
        --secs;
    }
    return {secs, static_cast<std::uint32_t>(rest)};
}

namespace {

// Fingerprints are upper-case hexadecimal, but a peer may announce its own
// in lower case: one device is one entry either way.
bool same_fingerprint(std::string_view a, std::string_view b) {
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return up(x) == up(y); });
}

}  // namespace

std::pair<DiscoveryEvent, StoredDevice> DeviceStore::record_seen(DeviceInfo info, WallTime time) {
    std::lock_guard lock(mu_);
    PeerAddress address{info.ip, info.port, info.protocol};
    const bool proven = info.protocol == model::Protocol::Https;
    ++clock_;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        StoredDevice& e = entries_[i];
        if (!same_fingerprint(e.info.fingerprint, info.fingerprint)) continue;
        last_seen_[i] = clock_;
        e.events.push_back({time, address, true});
        while (e.events.size() > kMaxEvents) e.events.pop_front();
        if (e.proven && !proven) return {Seen{e.info}, e};
        std::erase_if(e.addresses, [&](const PeerAddress& a) { return a.ip == info.ip; });
        e.addresses.push_back(address);
        e.info = std::move(info);
        e.proven = e.proven || proven;
        return {Seen{e.info}, e};
    }
    if (entries_.size() >= kMaxDevices) {
        auto oldest = std::min_element(last_seen_.begin(), last_seen_.end()) - last_seen_.begin();
        entries_.erase(entries_.begin() + oldest);
        last_seen_.erase(last_seen_.begin() + oldest);
    }
    StoredDevice e;
    e.addresses.push_back(address);
    e.events.push_back({time, address, false});
    e.proven = proven;
    e.info = std::move(info);
    entries_.push_back(e);
    last_seen_.push_back(clock_);
    return {Found{e.info}, std::move(e)};
}

std::vector<StoredDevice> DeviceStore::devices() const {
    std::lock_guard lock(mu_);
    return entries_;
}

}  // namespace dozuvurez::discovery::store
