// The open connections of one listener, counted by client address.
#include "slots.h"

namespace dozuvurez::http::server {

ConnectionSlots::Slot::~Slot() { owner_->release(entry_); }

ConnectionSlots::Taken ConnectionSlots::take(const ip::address& address, const Limits& lim) {
    std::string key = common::pin::address_key(address);
    std::lock_guard lock(mu_);
    const std::size_t held = held_of(key);
    Taken t;
    if (held >= lim.max_per_address)
        t.refusal = Refusal::AddressFull;
    else if (held > 0 && total_ + lim.reserved_connections >= lim.max_connections) {
        // The last slots are kept for hosts that hold none, but a host
        // that holds a few is not locked out by hosts that hold more: an
        // honest sender's next connection often comes before its last
        // one has been given back.
        t.made_room_from = make_room(held);
        if (!t.made_room_from) t.refusal = Refusal::AddressFull;
    } else if (total_ >= lim.max_connections) {
        if (held == 0) t.made_room_from = make_room(0);
        if (!t.made_room_from) t.refusal = Refusal::Full;
    }
    if (t.refusal != Refusal::None) return t;
    auto entry = std::make_shared<Entry>();
    entry->key = key;
    // A budget still held elsewhere when its last slot was given back
    // leaves its name behind; churn from many addresses must not grow it.
    if (host_bodies_.size() > 2 * lim.max_connections)
        std::erase_if(host_bodies_, [](const auto& kv) { return kv.second.expired(); });
    auto& host = host_bodies_[key];
    auto host_bodies = host.lock();
    if (!host_bodies) {
        host_bodies = std::make_shared<BodyBudget>(kBodiesPerHost, bodies_, kBodiesFreePerHost);
        host = host_bodies;
    }
    entry->progress->bodies = std::make_shared<BodyBudget>(kBodiesPerConnection, std::move(host_bodies));
    entries_.insert(entry);
    ++held_[key];
    ++total_;
    t.slot = std::make_unique<Slot>(shared_from_this(), std::move(entry));
    return t;
}

bool ConnectionSlots::may_log() {
    std::lock_guard lock(mu_);
    auto now = std::chrono::steady_clock::now();
    if (now - last_log_ < std::chrono::seconds(1)) return false;
    last_log_ = now;
    return true;
}

std::size_t ConnectionSlots::held_of(const std::string& key) const {
    auto it = held_.find(key);
    return it == held_.end() ? 0 : it->second;
}

// Under the lock: closes a connection on which no route is at work and
// that carries no transfer the user accepted; its host, or nothing when
// there is none. First one that has said nothing in its first seconds,
// then any that has said nothing, then any; among those, one of the hosts
// that hold the most, whose last request or answer is oldest. So a sender
// whose offer waited for the user keeps its connection, and churn of
// connections that say nothing closes its own. For a host that already
// holds `held`, only a host that would still hold more than it afterwards
// gives way.
std::optional<std::string> ConnectionSlots::make_room(std::size_t held) {
    const auto now = Clock::now();
    auto rank = [now](const Entry& e) {
        if (e.progress->heard()) return 2;
        return now - e.progress->opened() >= kSilentGrace ? 0 : 1;
    };
    std::shared_ptr<Entry> victim;
    int victim_rank = 0;
    for (const auto& e : entries_) {
        if (!e->counted || e->progress->working() || e->progress->kept()) continue;
        if (held > 0 && held_of(e->key) <= held + 1) continue;
        const int r = rank(*e);
        if (!victim) {
            victim = e, victim_rank = r;
            continue;
        }
        const std::size_t a = held_of(e->key), b = held_of(victim->key);
        if (r < victim_rank ||
            (r == victim_rank && (a > b || (a == b && e->progress->last() < victim->progress->last()))))
            victim = e, victim_rank = r;
    }
    if (!victim) return std::nullopt;
    uncount(*victim);
    victim->closed.cancel();
    return victim->key;
}

void ConnectionSlots::uncount(Entry& e) {
    e.counted = false;
    --total_;
    auto it = held_.find(e.key);
    if (it != held_.end() && --it->second == 0) held_.erase(it);
}

void ConnectionSlots::release(const std::shared_ptr<Entry>& e) {
    std::lock_guard lock(mu_);
    if (e->counted) uncount(*e);
    entries_.erase(e);
    auto it = host_bodies_.find(e->key);
    if (it != host_bodies_.end() && it->second.use_count() <= 1) host_bodies_.erase(it);
}

}  // namespace dozuvurez::http::server
