// Closing a connection while the peer may still be sending.
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>

#include <chrono>
#include <vector>

#include "dozuvurez/util/rt.h"

namespace dozuvurez::http::server {

// After an answer that ends a connection whose peer has not stopped
// sending, the peer's further bytes are read and dropped for a while, so
// that closing does not reset the connection before the answer (a 400, a
// GOAWAY) has arrived.
inline constexpr std::chrono::seconds kLingerTime{2};
inline constexpr std::size_t kLingerBytes = 1 << 20;

// Our side is shut, and what still comes is read and dropped (bounded in
// time and bytes), so the peer reads the answer instead of a reset.
template <class Stream>
rt::Task<void> linger_close(Stream& s) {
    auto& tcp = boost::beast::get_lowest_layer(s);
    boost::system::error_code ignored;
    tcp.socket().shutdown(boost::asio::socket_base::shutdown_send, ignored);
    tcp.expires_after(kLingerTime);
    std::vector<char> scratch(16 * 1024);
    for (std::size_t dropped = 0; dropped < kLingerBytes;) {
        auto [ec, n] = co_await tcp.async_read_some(boost::asio::buffer(scratch), rt::use_tuple);
        if (ec) break;
        dropped += n;
    }
}

}  // namespace dozuvurez::http::server
