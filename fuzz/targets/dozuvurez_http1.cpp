// DozuvUrez's HTTP/1.1 request path: what a peer sends on a plain
// connection (request lines, heads, bodies with a length or in chunks with
// their extensions and trailers, requests one after another) through the
// server's parser and read buffer, with each request's route run to its
// answer or to the point where it waits for the app.
#include <boost/asio/io_context.hpp>

#include "fuzz.h"
#include "http/server/http1.h"

namespace srv = dozuvurez::http::server;

void orvell_fuzz::fuzz_one(std::string_view bytes)
{
    boost::asio::io_context io;
    auto [events, app] = dozuvurez::rt::channel<srv::ServerEvent>(16);
    srv::ServerDeviceInfo device{"Fuzz", "2.1", std::string(64, 'F'), std::nullopt, std::nullopt};
    srv::AppState state = srv::AppState::make(device, std::nullopt, srv::ReceiveSettings{std::string("1234"), events, true},
                                              std::nullopt);
    srv::RequestClientInfo client;
    client.address.ip = boost::asio::ip::make_address("10.77.0.2");
    (void)srv::http1::exchange(io, bytes, state, client);
}
