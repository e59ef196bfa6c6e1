#include "dozuvurez/multicast/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dozuvurez/util/log.h"
#include "orvell_platform/error.h"

namespace dozuvurez::multicast::socket {

namespace ip = boost::asio::ip;

namespace {

constexpr std::string_view kTarget = "dozuvurez::multicast::socket";

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

// The step's name and the system's error.
Error step_error(const char* step) { return Error(std::string(step) + ": " + orvell_platform::os_error_text(errno)); }

template <class T>
bool set(int fd, int level, int name, T value) {
    return ::setsockopt(fd, level, name, &value, sizeof value) == 0;
}

Result<int> open_v4(const ip::address_v4& group, const ip::address_v4& iface, std::uint16_t port) {
    Fd s{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP)};
    if (s.fd < 0) return fail(step_error("socket"));
    if (!set<int>(s.fd, SOL_SOCKET, SO_REUSEADDR, 1)) return fail(step_error("SO_REUSEADDR"));
    if (!set<int>(s.fd, SOL_SOCKET, SO_REUSEPORT, 1)) return fail(step_error("SO_REUSEPORT"));
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(port);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(s.fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) return fail(step_error("bind"));
    ip_mreq mreq{};
    mreq.imr_multiaddr.s_addr = htonl(group.to_uint());
    mreq.imr_interface.s_addr = htonl(iface.to_uint());
    if (!set(s.fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, mreq)) return fail(step_error("IP_ADD_MEMBERSHIP"));
    in_addr ifaddr{};
    ifaddr.s_addr = htonl(iface.to_uint());
    if (!set(s.fd, IPPROTO_IP, IP_MULTICAST_IF, ifaddr)) return fail(step_error("IP_MULTICAST_IF"));
    if (!set<unsigned char>(s.fd, IPPROTO_IP, IP_MULTICAST_LOOP, 1)) return fail(step_error("IP_MULTICAST_LOOP"));
    if (!set<unsigned char>(s.fd, IPPROTO_IP, IP_MULTICAST_TTL, 1)) return fail(step_error("IP_MULTICAST_TTL"));
    int flags = ::fcntl(s.fd, F_GETFL);
    if (flags < 0 || ::fcntl(s.fd, F_SETFL, flags | O_NONBLOCK) != 0) return fail(step_error("O_NONBLOCK"));
    return s.release();
}

Result<int> open_v6(const ip::address_v6& group, std::uint32_t index, std::uint16_t port) {
    Fd s{::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP)};
    if (s.fd < 0) return fail(step_error("socket"));
    if (!set<int>(s.fd, IPPROTO_IPV6, IPV6_V6ONLY, 1)) return fail(step_error("IPV6_V6ONLY"));
    if (!set<int>(s.fd, SOL_SOCKET, SO_REUSEADDR, 1)) return fail(step_error("SO_REUSEADDR"));
    if (!set<int>(s.fd, SOL_SOCKET, SO_REUSEPORT, 1)) return fail(step_error("SO_REUSEPORT"));
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    any.sin6_port = htons(port);
    any.sin6_addr = in6addr_any;
    if (::bind(s.fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) return fail(step_error("bind"));
    ipv6_mreq mreq{};
    auto bytes = group.to_bytes();
    std::memcpy(&mreq.ipv6mr_multiaddr, bytes.data(), 16);
    mreq.ipv6mr_interface = index;
    if (!set(s.fd, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, mreq)) return fail(step_error("IPV6_ADD_MEMBERSHIP"));
    if (!set<unsigned>(s.fd, IPPROTO_IPV6, IPV6_MULTICAST_IF, index)) return fail(step_error("IPV6_MULTICAST_IF"));
    if (!set<unsigned>(s.fd, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, 1)) return fail(step_error("IPV6_MULTICAST_LOOP"));
    if (!set<int>(s.fd, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, 1)) return fail(step_error("IPV6_MULTICAST_HOPS"));
    int flags = ::fcntl(s.fd, F_GETFL);
    if (flags < 0 || ::fcntl(s.fd, F_SETFL, flags | O_NONBLOCK) != 0) return fail(step_error("O_NONBLOCK"));
    return s.release();
}

}  // namespace

Result<std::vector<MulticastSocket>> bind_all(const rt::Executor& ex, const ip::address_v4& group_v4,
                                              const std::optional<ip::address_v6>& group_v6, std::uint16_t port,
                                              const util::interface::InterfaceFilter& filter) {
    auto ifaces = util::interface::list_multicast_interfaces(filter);
    if (!ifaces) return fail(ifaces.error());
    std::vector<MulticastSocket> out;
    for (const auto& [name, addr] : ifaces->ipv4_targets) {
        std::string label = name + " (" + addr.to_string() + ")";
        auto fd = open_v4(group_v4, addr, port);
        boost::system::error_code ec;
        std::shared_ptr<ip::udp::socket> sock;
        if (fd) {
            sock = std::make_shared<ip::udp::socket>(ex);
            sock->assign(ip::udp::v4(), *fd, ec);
            if (ec) ::close(*fd);
        }
        if (!fd || ec) {
            Error e = fd ? Error(ec.message()) : fd.error();
            log::warn(kTarget, "Could not bind UDP multicast socket (interface: {}, group: {}, port: {}): {}", label,
                      group_v4.to_string(), port, e.chain());
            continue;
        }
        log::info(kTarget, "Bound UDP multicast socket (interface: {}, group: {}, port: {})", label,
                  group_v4.to_string(), port);
        out.push_back({std::move(label), ip::udp::endpoint(group_v4, port), std::move(sock)});
    }
    if (group_v6) {
        for (const auto& [name, index] : ifaces->ipv6_targets) {
            std::string label = name + " (IPv6, if-index " + std::to_string(index) + ")";
            auto fd = open_v6(*group_v6, index, port);
            boost::system::error_code ec;
            std::shared_ptr<ip::udp::socket> sock;
            if (fd) {
                sock = std::make_shared<ip::udp::socket>(ex);
                sock->assign(ip::udp::v6(), *fd, ec);
                if (ec) ::close(*fd);
            }
            if (!fd || ec) {
                Error e = fd ? Error(ec.message()) : fd.error();
                log::warn(kTarget, "Could not bind UDP multicast socket (interface: {}, group: {}, port: {}): {}",
                          label, group_v6->to_string(), port, e.chain());
                continue;
            }
            log::info(kTarget, "Bound UDP multicast socket (interface: {}, group: {}, port: {})", label,
                      group_v6->to_string(), port);
            ip::address_v6 dest = *group_v6;
            dest.scope_id(index);
            out.push_back({std::move(label), ip::udp::endpoint(dest, port), std::move(sock)});
        }
    }
    return out;
}

}  // namespace dozuvurez::multicast::socket
