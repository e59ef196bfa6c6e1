// DozuvUrez's HTTP/2 request path: what a peer sends after the connection
// preface (its frames) goes through nghttp2's session on a plain
// connection, with each request's route run to its answer or to the point
// where it waits for the app.
#include <boost/asio/io_context.hpp>

#include "fuzz.h"
#include "http/server/http2.h"

namespace srv = dozuvurez::http::server;

void orvell_fuzz::fuzz_one(std::string_view bytes)
{
    static const std::string_view kPreface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
    boost::asio::io_context io;
    auto [events, app] = dozuvurez::rt::channel<srv::ServerEvent>(16);
    srv::ServerDeviceInfo device{"Fuzz", "2.1", std::string(64, 'F'), std::nullopt, std::nullopt};
    srv::AppState state = srv::AppState::make(device, std::nullopt, srv::ReceiveSettings{std::string("1234"), events, true},
                                              std::nullopt);
    srv::RequestClientInfo client;
    client.address.ip = boost::asio::ip::make_address("10.77.0.2");
    std::string input(kPreface);
    input.append(bytes);
    (void)srv::http2::exchange(io, input, state, client);
}
