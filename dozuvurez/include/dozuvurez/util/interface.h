// Which network interfaces take part in multicast discovery.
//
// Patterns name addresses by their text: "*" stands for one or more
// characters without a dot, so "192.168.*.*" matches 192.168.1.20 and
// "192.168.*" matches no four-part address; a pattern without a star must
// equal the text.
#pragma once

#include <boost/asio/ip/address.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dozuvurez/util/error.h"

namespace dozuvurez::util::interface {

// Absent and empty differ: an empty allow list lets no interface through.
struct InterfaceFilter {
    std::optional<std::vector<std::string>> allow;
    std::optional<std::vector<std::string>> deny;
};

struct InterfaceAddress {
    std::string name;
    boost::asio::ip::address address;
    std::optional<std::uint32_t> index;
};

struct MulticastInterfaces {
    std::vector<std::pair<std::string, boost::asio::ip::address_v4>> ipv4_targets;
    std::vector<std::pair<std::string, std::uint32_t>> ipv6_targets;
};

// Every IPv4 and IPv6 address of every interface, in the system's order,
// without IPv6 link-local ones; the system's error when listing fails.
Result<std::vector<InterfaceAddress>> interface_addresses();

// The interfaces for multicast, from the system's list.
Result<MulticastInterfaces> list_multicast_interfaces(const InterfaceFilter& filter);
// The same from a given list (loopback addresses dropped, grouped by name).
MulticastInterfaces select_multicast_interfaces(const std::vector<InterfaceAddress>& addresses,
                                                const InterfaceFilter& filter);

bool pattern_matches(std::string_view pattern, std::string_view text);
bool is_excluded(const InterfaceFilter& filter, const std::vector<boost::asio::ip::address>& addresses);

}  // namespace dozuvurez::util::interface
