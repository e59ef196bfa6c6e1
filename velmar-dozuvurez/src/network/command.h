// What the UI thread gives the network service: its start values and the
// commands of the command channel.
#pragma once

#include <boost/asio/ip/address_v4.hpp>

#include <cstdint>
#include <string>
#include <variant>

#include "network/peer.h"

namespace velmar_dozuvurez {

struct NetworkConfig {
    std::string books;                 // the Inbox is its folder "Inbox"
    std::string data_dir;              // holds identity.pem
    boost::asio::ip::address_v4 ipv4;  // the Wi-Fi address: the server's and multicast's only one
    std::uint16_t port = 53317;
};

namespace command {
struct Accept {};
struct Decline {};
struct Send {
    std::string file;
    Peer peer;
};
struct CancelTransfer {};
struct Refresh {};
struct Shutdown {};
}  // namespace command

using NetworkCommand = std::variant<command::Accept, command::Decline, command::Send, command::CancelTransfer,
                                    command::Refresh, command::Shutdown>;

}  // namespace velmar_dozuvurez
