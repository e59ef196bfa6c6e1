// The peers discovery has met: one entry per fingerprint, in the order they
// were first recorded, with the addresses each was seen at and its last 100
// sightings.
//
// The store is bounded (kMaxDevices entries, kMaxAddresses addresses each,
// kMaxBytes in all; past a bound the entry seen least recently goes), and an entry that a sighting over https has proven (the pinned
// handshake tied the certificate to the fingerprint) keeps its record and
// addresses against later plain-http sightings, which anyone on the network
// could forge.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "dozuvurez/model/dto.h"

namespace dozuvurez::discovery {

struct DeviceInfo {
    std::string alias;
    std::string version;
    std::string fingerprint;
    // IPv4 dotted, or IPv6 (RFC 5952) with "%" and the scope when it has one.
    std::string ip;
    std::uint16_t port = 0;
    model::Protocol protocol = model::Protocol::Https;
    std::optional<std::string> device_model;
    std::optional<model::DeviceType> device_type;
    bool download = false;

    bool operator==(const DeviceInfo&) const = default;
};

struct Found {
    DeviceInfo info;
};
struct Seen {
    DeviceInfo info;
};
struct MulticastStopped {};
using DiscoveryEvent = std::variant<Found, Seen, MulticastStopped>;

namespace store {

inline constexpr std::size_t kMaxEvents = 100;
inline constexpr std::size_t kMaxDevices = 256;
inline constexpr std::size_t kMaxAddresses = 16;  // the latest ones
inline constexpr std::size_t kMaxBytes = 2 << 20;

struct PeerAddress {
    std::string ip;
    std::uint16_t port = 0;
    model::Protocol protocol = model::Protocol::Https;
    bool operator==(const PeerAddress&) const = default;
};

struct WallTime {
    std::int64_t seconds = 0;
    std::uint32_t nanos = 0;
    static WallTime now();
    bool operator==(const WallTime&) const = default;
};

struct SeenEvent {
    WallTime time;
    PeerAddress address;
    bool repeat = false;
};

struct StoredDevice {
    // At most one address per ip text (the latest port and protocol there).
    std::vector<PeerAddress> addresses;
    DeviceInfo info;
    std::deque<SeenEvent> events;  // oldest first, at most kMaxEvents
    // A sighting over https has tied the fingerprint to the certificate.
    bool proven = false;
};

class DeviceStore {
public:
    DeviceStore() = default;

    // Records a sighting. Found for a new fingerprint, Seen for a known one;
    // with the entry as it stands after the update. A plain-http sighting of
    // a proven entry adds the sighting only, and Seen carries the kept
    // record.
    std::pair<DiscoveryEvent, StoredDevice> record_seen(DeviceInfo info, WallTime time);

    std::vector<StoredDevice> devices() const;
    // Changes with every sighting recorded: a reader that saw the same
    // generation before has nothing new to copy.
    std::uint64_t generation() const;
    // What the entries hold, counted as kMaxBytes counts it.
    std::size_t bytes() const;

private:
    mutable std::mutex mu_;
    std::vector<StoredDevice> entries_;
    std::vector<std::uint64_t> last_seen_;  // per entry, a counter of sightings
    std::vector<std::size_t> sizes_;        // per entry, its bytes
    std::size_t total_ = 0;
    void resize_entry(std::size_t i);
    void drop(std::size_t i);
    void shrink_to(std::size_t keep);
    std::uint64_t clock_ = 0;
};

}  // namespace store
}  // namespace dozuvurez::discovery
