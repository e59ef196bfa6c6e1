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
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return up(x) == up(y); });
}

std::size_t text_bytes(const std::string& s) { return s.capacity() > 15 ? s.capacity() : 0; }

// The entry's own size and what its texts hold beyond it.
std::size_t entry_bytes(const StoredDevice& e) {
    std::size_t n = sizeof(StoredDevice) + text_bytes(e.info.alias) + text_bytes(e.info.version) +
                    text_bytes(e.info.fingerprint) + text_bytes(e.info.ip) +
                    (e.info.device_model ? text_bytes(*e.info.device_model) : 0);
    for (const auto& a : e.addresses) n += sizeof(PeerAddress) + text_bytes(a.ip);
    for (const auto& ev : e.events) n += sizeof(SeenEvent) + text_bytes(ev.address.ip);
    return n;
}

}  // namespace

void DeviceStore::resize_entry(std::size_t i) {
    total_ -= sizes_[i];
    sizes_[i] = entry_bytes(entries_[i]);
    total_ += sizes_[i];
}

void DeviceStore::drop(std::size_t i) {
    total_ -= sizes_[i];
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    last_seen_.erase(last_seen_.begin() + static_cast<std::ptrdiff_t>(i));
    sizes_.erase(sizes_.begin() + static_cast<std::ptrdiff_t>(i));
}

std::size_t DeviceStore::bytes() const {
    std::lock_guard lock(mu_);
    return total_;
}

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
        if (!(e.proven && !proven)) {
            std::erase_if(e.addresses, [&](const PeerAddress& a) { return a.ip == info.ip; });
            e.addresses.push_back(address);
            if (e.addresses.size() > kMaxAddresses) e.addresses.erase(e.addresses.begin());
            e.info = std::move(info);
            e.proven = e.proven || proven;
        }
        resize_entry(i);
        StoredDevice copy = e;
        shrink_to(i);
        return {Seen{copy.info}, std::move(copy)};
    }
    if (entries_.size() >= kMaxDevices) {
        drop(static_cast<std::size_t>(std::min_element(last_seen_.begin(), last_seen_.end()) - last_seen_.begin()));
    }
    StoredDevice e;
    e.addresses.push_back(address);
    e.events.push_back({time, address, false});
    e.proven = proven;
    e.info = std::move(info);
    entries_.push_back(e);
    last_seen_.push_back(clock_);
    sizes_.push_back(0);
    resize_entry(entries_.size() - 1);
    shrink_to(entries_.size() - 1);
    return {Found{e.info}, std::move(e)};
}

void DeviceStore::shrink_to(std::size_t keep) {
    // Past the byte bound the entries seen least recently go, never the
    // one just recorded.
    while (total_ > kMaxBytes && entries_.size() > 1) {
        std::size_t oldest = keep == 0 ? 1 : 0;
        for (std::size_t j = 0; j < entries_.size(); ++j) {
            if (j != keep && last_seen_[j] < last_seen_[oldest]) oldest = j;
        }
        drop(oldest);
        if (oldest < keep) --keep;
    }
}

std::uint64_t DeviceStore::generation() const {
    std::lock_guard lock(mu_);
    return clock_;
}

std::vector<StoredDevice> DeviceStore::devices() const {
    std::lock_guard lock(mu_);
    return entries_;
}

}  // namespace dozuvurez::discovery::store
