// The open connections of one listener, counted by client address.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "internal.h"

namespace dozuvurez::http::server {

// The open connections of one listener by address (an IPv6 host by its
// /64): at most `max_connections` in all and `max_per_address` from one
// address. A connection holds its slot for its whole life and gives it back
// when its task ends. The last `reserved_connections` slots are kept for
// hosts that hold none.
//
// When a host finds no free slot it may take for itself, one is made by
// closing a connection of a host that holds more: never one on which a
// route is at work or that carries a transfer the user accepted; first one
// that has said nothing in its first seconds, then one that has said
// nothing yet; among those, of the hosts that hold the most, the one whose
// last request or answer is oldest. A host that holds none takes from
// any host, so however many hosts fill the slots with connections that say
// nothing, a newcomer is never locked out. A host that holds a few takes
// only from a host that holds at least two more than it, so hosts that hold
// about as many as each other cannot push each other out. A host that holds
// a few is served at all because a sender's next connection often arrives
// before its last one's slot has been given back; refused, an honest sender
// would be locked out by the hosts that fill the table.
//
//     auto slots = std::make_shared<ConnectionSlots>();
//     auto [slot, refusal, made_room_from] = slots->take(address, limits());
//     if (!slot) ... close the new connection ...
//     ... serve it until it ends or slot->closed() fires, then drop the slot ...
//
// Any thread.
class ConnectionSlots : public std::enable_shared_from_this<ConnectionSlots> {
    // A peer's first bytes (a TLS ClientHello, a request line) come at once;
    // a connection silent for this long is not a sender's.
    static constexpr std::chrono::seconds kSilentGrace{2};

    struct Entry {
        std::string key;
        std::shared_ptr<ConnectionProgress> progress = std::make_shared<ConnectionProgress>();
        rt::CancellationToken closed;  // the slot was given to another host
        bool counted = true;
    };

public:
    // The bodies of every host's connections are charged to `bodies`.
    explicit ConnectionSlots(std::shared_ptr<BodyBudget> bodies = std::make_shared<BodyBudget>(kBodiesInAll))
        : bodies_(std::move(bodies)) {}
    // One connection's slot, given back when destroyed.
    class Slot {
    public:
        Slot(std::shared_ptr<ConnectionSlots> owner, std::shared_ptr<Entry> entry)
            : owner_(std::move(owner)), entry_(std::move(entry)) {}
        ~Slot();
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        // What the connection has done lately, for the choice of the one
        // that makes room.
        const std::shared_ptr<ConnectionProgress>& progress() const { return entry_->progress; }
        // Fires when the connection must make room for another host; its
        // slot is then no longer counted, though it is given back only when
        // this Slot is destroyed.
        const rt::CancellationToken& closed() const { return entry_->closed; }

    private:
        std::shared_ptr<ConnectionSlots> owner_;
        std::shared_ptr<Entry> entry_;
    };
    // AddressFull: the address holds its share, or holds some and no host
    // holds enough more to give way. Full: every slot is taken and none can
    // be made.
    enum class Refusal { None, Full, AddressFull };
    struct Taken {
        std::unique_ptr<Slot> slot;
        Refusal refusal = Refusal::None;
        std::optional<std::string> made_room_from;  // the host whose connection was closed for it
    };

    // A slot for a new connection from the address, or why there is none.
    // The table must be owned by a shared_ptr.
    Taken take(const ip::address& address, const Limits& lim);

    // Whether a refusal may be logged now: a host that reopens its refused
    // connections at once would otherwise fill the log.
    bool may_log();

private:
    std::size_t held_of(const std::string& key) const;
    std::optional<std::string> make_room(std::size_t held);
    void uncount(Entry& e);
    void release(const std::shared_ptr<Entry>& e);

    std::mutex mu_;
    std::map<std::string, std::size_t> held_;
    std::shared_ptr<BodyBudget> bodies_;
    // Each host's body budget, shared by its connections while any is open.
    std::map<std::string, std::weak_ptr<BodyBudget>> host_bodies_;
    std::set<std::shared_ptr<Entry>> entries_;
    std::size_t total_ = 0;
    std::chrono::steady_clock::time_point last_log_{};
};

}  // namespace dozuvurez::http::server
