// The session's power requests: the socket on which other programs
// (power-ask, the apps) ask the session to sleep or to power off, with the
// one request it is serving.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "machinery/steady_clock.h"
#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"

namespace orvell_platform_linux::input {
class Input;
}

namespace velmar_launcher::machinery {

// One datagram is one request, its text exactly one of "sleep", "off",
// "sleep N" or "sleep-off N" (N: decimal digits without a leading zero,
// 1 to 86400; a datagram longer than 128 bytes is refused whole; a sleep-off
// request is a sleep that expects a power-off at its timed wake). The
// answer, "ok" or "error", goes back to the address the request came from,
// so a sender binds its socket to a path first; one from an unbound socket
// is not taken. At most one request is served at a time; one nobody served
// within 15 seconds is answered "error".
//
// The socket is R/"run/power.sock", readable and writable by its owner only:
// a request powers the tablet off, so only the system (power-ask runs as
// root) may send one.

enum class Pending : std::uint8_t { None, Sleep, PowerOff };

// What a request asks for.
struct Request {
    Pending kind = Pending::Sleep;  // Sleep or PowerOff
    std::optional<std::uint32_t> seconds;
    bool power_off_after = false;  // a sleep-off request
    friend bool operator==(const Request&, const Request&) = default;
};

// The request a datagram's bytes ask for, none for any other text.
std::optional<Request> parse_request(std::string_view bytes);

inline constexpr std::chrono::seconds kRequestLife{15};
inline constexpr int kDatagramsPerPoll = 16;
inline constexpr std::size_t kRequestBytes = 128;
inline constexpr std::uint32_t kLongestWake = 86400;

// A sender's address as the socket gave it.
struct Peer {
    sockaddr_un address{};
    socklen_t length = 0;
    // Bound to a path (an unnamed or abstract sender cannot be answered).
    bool has_path() const;
};

struct PendingRequest {
    Request request;
    std::chrono::steady_clock::time_point received;
    Peer sender;
};

class PowerRequests {
public:
    // Binds R/"run/power.sock" (born 0600). Fails with "Power request
    // listener already active" (AlreadyExists) while another session of
    // this user answers on it; whatever else is at the path (a stale
    // socket, a link, a folder, a pipe) is replaced.
    static orvell_platform::Result<PowerRequests> listen(const std::filesystem::path& root, SteadyNow now = steady_now);

    PowerRequests(PowerRequests&&) noexcept = default;
    PowerRequests& operator=(PowerRequests&&) noexcept;
    PowerRequests(const PowerRequests&) = delete;
    PowerRequests& operator=(const PowerRequests&) = delete;
    // Answers a pending request "error" and removes the socket file.
    ~PowerRequests();

    // Drops a request past its 15 seconds, takes up to 16 datagrams, and
    // says what is pending. Never blocks.
    Pending poll();
    // Takes the pending request (if any) and answers "ok" or "error".
    void answer(bool success);
    // Milliseconds until the pending request runs out (0 once it has), -1
    // with nothing pending: the bound the loops put on their waits.
    int deadline_ms() const;
    // After a wake at which a power-off is due: up to 15 seconds for a
    // power-off request (true; it stays pending), while any input event ends
    // the wait (false). Sleep requests in the meantime are answered "error".
    bool await_power_off(orvell_platform_linux::input::Input& input);

    int fd() const { return socket_.get(); }
    const std::optional<PendingRequest>& pending() const { return pending_; }
    const std::filesystem::path& socket_path() const { return path_; }

    // One answer; errors are ignored, and a sender without a path gets none.
    static void send_reply(int fd, const Peer& sender, std::string_view text);

private:
    PowerRequests(std::filesystem::path path, orvell_platform::UniqueFd socket, SteadyNow now)
        : path_(std::move(path)), socket_(std::move(socket)), now_(std::move(now)) {}
    void close();

    std::filesystem::path path_;
    orvell_platform::UniqueFd socket_;
    SteadyNow now_;
    std::optional<PendingRequest> pending_;
};

}  // namespace velmar_launcher::machinery
