// HTTP/2 on a connection whose first bytes were the HTTP/2 preface (prior
// knowledge: no ALPN is offered).
#pragma once

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "internal.h"

namespace dozuvurez::http::server::http2 {

// Serves the connection; `first` holds the bytes already read (the preface).
rt::Task<void> serve(boost::beast::tcp_stream& s, std::string first, const AppState& state,
                     const RequestClientInfo& client);
rt::Task<void> serve(boost::beast::ssl_stream<boost::beast::tcp_stream>& s, std::string first, const AppState& state,
                     const RequestClientInfo& client);

}  // namespace dozuvurez::http::server::http2
