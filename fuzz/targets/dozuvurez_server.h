// What the DozuvUrez request-path targets feed their bytes to: a receiving
// server with the PIN 1234 whose app never answers (its routes stop where
// they would wait for it), and a peer on the same network.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>

#include "http/server/internal.h"

namespace orvell_fuzz {

struct DozuvurezServer {
    DozuvurezServer() {
        namespace srv = dozuvurez::http::server;
        auto [tx, rx] = dozuvurez::rt::channel<srv::ServerEvent>(16);
        app = std::move(rx);
        srv::ServerDeviceInfo device{"Fuzz", "2.1", std::string(64, 'F'), std::nullopt, std::nullopt};
        state = srv::AppState::make(device, std::nullopt, srv::ReceiveSettings{std::string("1234"), tx, true},
                                    std::nullopt);
        client.address.ip = boost::asio::ip::make_address("10.77.0.2");
    }
    boost::asio::io_context io;
    dozuvurez::rt::Receiver<dozuvurez::http::server::ServerEvent> app;
    dozuvurez::http::server::AppState state;
    dozuvurez::http::server::RequestClientInfo client;
};

}  // namespace orvell_fuzz
