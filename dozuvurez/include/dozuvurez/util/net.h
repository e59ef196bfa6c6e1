// Socket addresses as text, the way log lines and host texts write them.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace dozuvurez::util {

// An IP address in its standard text form (RFC 5952 for IPv6), without any
// scope.
std::string address_text(const boost::asio::ip::address& a);

// "192.168.1.20:53317", "[fe80::1%3]:53317" (the scope in decimal, shown only
// when not 0), "[::]:53317".
std::string socket_address_text(const boost::asio::ip::address& a, std::uint16_t port);
template <class Endpoint>
std::string endpoint_text(const Endpoint& e) {
    return socket_address_text(e.address(), e.port());
}

}  // namespace dozuvurez::util
