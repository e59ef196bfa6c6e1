// The TCP connection to calibre, with every wait bounded.
//
// calibre may stall at any moment (a laptop lid closed mid-transfer), so no
// call here blocks for long: reads time out after the read limit, writes
// and the connect wait in short slices, look at STOP_REQUESTED between them
// and give up once the peer has made no progress for their stall limit.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <span>
#include <string_view>

#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"

namespace velmar_ravidura {

using namespace std::chrono_literals;

struct ConnectionLimits {
    // A write that moves no byte for this long fails.
    std::chrono::milliseconds write_stall = 30s;
    // A book whose bytes bring less than read_progress (or the rest of the
    // book) in this long is stalled, and its transfer ends: a peer that
    // sends a byte a second would otherwise hold the connection and the
    // book's temporary file for as long as it likes.
    std::chrono::milliseconds read_stall = 30s;
    std::size_t read_progress = 16 * 1024;
};

class Connection {
public:
    Connection() = default;
    explicit Connection(orvell_platform::UniqueFd fd, ConnectionLimits limits = {}) noexcept
        : fd_(std::move(fd)), limits_(limits) {}
    Connection(Connection&&) noexcept = default;
    Connection& operator=(Connection&&) noexcept = default;
    ~Connection();

    // Opens a TCP connection, waiting at most `limit` and looking at
    // STOP_REQUESTED every 100 ms.
    static orvell_platform::Result<Connection> connect_to(const sockaddr_in& address, std::chrono::milliseconds limit);

    int fd() const noexcept { return fd_.get(); }
    const ConnectionLimits& limits() const noexcept { return limits_; }
    void set_limits(ConnectionLimits limits) noexcept { limits_ = limits; }

    orvell_platform::Status set_read_timeout(std::chrono::milliseconds timeout);
    // Small writes leave at once; failure is harmless.
    void set_no_delay();

    // One read of at most out.size() bytes. 0 means the peer closed. A
    // time-out, "would block" and "interrupted" are errors of the kinds
    // TimedOut, WouldBlock and Interrupted, which callers retry.
    orvell_platform::Result<std::size_t> read_some(std::span<char> out);

    // Writes every byte, retrying interrupted and partial writes. Fails
    // when the peer stalls past the write limit or a stop is requested.
    orvell_platform::Status write_all(std::string_view bytes);

    // Makes the close a reset, so that a peer in the middle of reading a
    // book learns at once that the rest will not come.
    void abort_on_close() noexcept { abort_ = true; }

private:
    orvell_platform::UniqueFd fd_;
    ConnectionLimits limits_{};
    bool abort_ = false;
};

// Whether a failed read only asks to be tried again.
bool is_retry(const orvell_platform::Error& e) noexcept;

}  // namespace velmar_ravidura
