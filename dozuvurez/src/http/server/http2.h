// HTTP/2 on a connection whose first bytes were the HTTP/2 preface (prior
// knowledge: no ALPN is offered).
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "internal.h"

namespace dozuvurez::http::server::http2 {

// Serves the connection; `first` holds the bytes already read (the preface).
// The time limits are those of limits() when it starts; progress hears of
// every request and answer that moves.
rt::Task<void> serve(boost::beast::tcp_stream& s, std::string first, const AppState& state,
                     const RequestClientInfo& client, std::shared_ptr<ConnectionProgress> progress);
rt::Task<void> serve(boost::beast::ssl_stream<boost::beast::tcp_stream>& s, std::string first, const AppState& state,
                     const RequestClientInfo& client, std::shared_ptr<ConnectionProgress> progress);

// What a plain connection from client answers to bytes (the preface
// included) fed in socket-sized pieces, with every request's route run on
// io until nothing is left to do; the requests still waiting (for the app)
// are dropped at the end. For the fuzz target of the request path.
std::string exchange(boost::asio::io_context& io, std::string_view bytes, const AppState& state,
                     const RequestClientInfo& client);

}  // namespace dozuvurez::http::server::http2
