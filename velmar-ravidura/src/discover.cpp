// Finding a calibre: a "hello" broadcast on calibre's five ports, the first
// answer in calibre's form wins.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "lib.h"
#include "orvell_platform/fd.h"
#include "orvell_platform/text.h"

namespace velmar_ravidura {

using orvell_platform::Error;
using orvell_platform::UniqueFd;

namespace {

std::string dotted(const std::array<std::uint8_t, 4>& a) {
    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}

std::string errno_text() { return Error::from_errno(errno).message; }

}  // namespace

// Runs the search on calibre's own ports; discover_on holds the whole procedure, from the
// broadcast to the open TCP connection.
std::optional<Found> discover(const DaemonConfig& config) { return discover_on(config, CALIBRE_PORTS); }

std::optional<Found> discover_on(const DaemonConfig& config, std::span<const std::uint16_t> ports) {
    UniqueFd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // The four bytes of bind already stand in network order, so they are copied as they are. The
    // port stays 0, which lets the kernel choose a free one.
    std::memcpy(&local.sin_addr, config.bind.data(), 4);
    if (!sock || ::bind(sock.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        say("cannot open a socket on " + dotted(config.bind) + ": " + errno_text() + ". Is Wi-Fi still up?");
        return std::nullopt;
    }
    int one = 1;
    // Linux refuses a send to the broadcast address on a socket without this option.
    if (::setsockopt(sock.get(), SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) {
        say("this socket will not broadcast: " + errno_text());
        return std::nullopt;
    }
    // A read gives up after 100 ms, so that the loop below comes back to look at STOP_REQUESTED
    // and at the deadline even when nothing arrives.
    timeval tv{0, 100'000};
    if (::setsockopt(sock.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
        say("cannot bound a read on this socket: " + errno_text());
        return std::nullopt;
    }
    // A port that cannot be asked is only logged: an answer may still come through one of the
    // others.
    for (std::uint16_t port : ports) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        if (::sendto(sock.get(), "hello", 5, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
            say("cannot ask on port " + std::to_string(port) + ": " + errno_text());
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(config.discovery);
    sockaddr_storage from{};
    std::optional<proto::DiscoveryReply> reply;
    for (;;) {
        if (STOP_REQUESTED.load()) return std::nullopt;
        char answer[256];
        // recvfrom overwrites the length with that of the sender's address, so it is set anew on
        // each pass.
        socklen_t from_len = sizeof from;
        const ssize_t n =
            ::recvfrom(sock.get(), answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
        if (n >= 0) {
            reply = proto::parse_discovery_reply(
                orvell_platform::text::lossy_utf8(std::string_view(answer, static_cast<std::size_t>(n))));
            if (reply && from.ss_family == AF_INET6) {
                say("an answer arrived over IPv6, which this device has not");
                reply.reset();
            } else if (reply && from.ss_family == AF_INET) {
                // The only way out of the loop that does not return, and reply holds a value here:
                // the code below relies on that.
                break;
            } else {
                reply.reset();
            }
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            say("cannot listen for an answer: " + errno_text());
            return std::nullopt;
        }
        // Looked at after a datagram as well as after a timeout, so a stream of unrelated
        // datagrams cannot prolong the wait.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    }
    sock.reset();

    sockaddr_in peer{};
    // The address to connect to is the datagram's sender, but the port is the one named inside the
    // answer, not the one it was sent from.
    std::memcpy(&peer, &from, sizeof peer);
    peer.sin_port = htons(reply->port);
    char ip[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
    const std::string address = std::string(ip) + ":" + std::to_string(reply->port);
    say("calibre answered from " + address + " (host " + orvell_platform::text::quoted(reply->host) + ")");
    auto connection = Connection::connect_to(peer, CONNECT_LIMIT);
    if (!connection) {
        say("cannot connect to " + address + ": " + connection.error().message);
        return std::nullopt;
    }
    return Found{std::move(*connection), std::move(*reply), address};
}

}  // namespace velmar_ravidura
