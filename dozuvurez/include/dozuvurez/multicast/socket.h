// The UDP sockets of multicast discovery: one per usable IPv4 address (and,
// with an IPv6 group, one per usable IPv6 interface), each joined to the
// group on exactly that interface.
#pragma once

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/address_v6.hpp>
#include <boost/asio/ip/udp.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dozuvurez/util/error.h"
#include "dozuvurez/util/interface.h"
#include "dozuvurez/util/rt.h"

namespace dozuvurez::multicast::socket {

struct MulticastSocket {
    // "wlan0 (192.168.1.20)" or "wlan0 (IPv6, if-index 3)", for log lines.
    std::string label;
    // The group and port (for IPv6 with the interface as scope).
    boost::asio::ip::udp::endpoint destination;
    // Shared by the interface's listener and the announcer.
    std::shared_ptr<boost::asio::ip::udp::socket> socket;
};

// Binds the sockets for every interface the filter lets through. A socket
// that fails is logged and skipped; only a failure to list the interfaces
// is an error. The list may be empty.
Result<std::vector<MulticastSocket>> bind_all(const rt::Executor& ex, const boost::asio::ip::address_v4& group_v4,
                                              const std::optional<boost::asio::ip::address_v6>& group_v6,
                                              std::uint16_t port, const util::interface::InterfaceFilter& filter);

}  // namespace dozuvurez::multicast::socket
