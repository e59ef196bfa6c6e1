// A device that can receive a file: what the peer list holds and a Send
// command names.
#pragma once

#include <cstdint>
#include <string>

namespace velmar_dozuvurez {

struct Peer {
    std::string alias;
    std::string fingerprint;
    // IPv4 dotted, or IPv6 with "%" and the zone.
    std::string address;
    std::uint16_t port = 0;
    std::uint8_t https = 0;
    bool operator==(const Peer&) const = default;
};

}  // namespace velmar_dozuvurez
