// HTTP/1.1 on a connection whose first bytes were not the HTTP/2 preface.
#pragma once

#include <boost/asio/io_context.hpp>

#include <string>
#include <string_view>

#include "internal.h"

namespace dozuvurez::http::server::http1 {

// What a plain connection from client answers to bytes sent whole and then
// ended, with each request's route run on io until nothing is left to do
// but wait (for the app, or a timer); what still waits is dropped at the
// end. For the fuzz target of the request path and the server's own tests.
std::string exchange(boost::asio::io_context& io, std::string_view bytes, const AppState& state,
                     const RequestClientInfo& client);

}  // namespace dozuvurez::http::server::http1
