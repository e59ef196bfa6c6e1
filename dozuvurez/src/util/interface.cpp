#include "dozuvurez/util/interface.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>

#include "dozuvurez/util/log.h"
#include "orvell_platform/error.h"
#include "orvell_platform/text.h"

namespace dozuvurez::util::interface {

namespace ip = boost::asio::ip;

namespace {
constexpr std::string_view kTarget = "dozuvurez::util::interface";

std::string address_list(const std::vector<ip::address>& addrs) {
    std::string out = "[";
    for (std::size_t i = 0; i < addrs.size(); ++i) {
        if (i) out += ", ";
        out += addrs[i].to_string();
    }
    return out + "]";
}
}  // namespace

Result<std::vector<InterfaceAddress>> interface_addresses() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return fail(orvell_platform::os_error_text(errno));
    std::vector<InterfaceAddress> out;
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr) continue;
        ip::address addr;
        if (a->ifa_addr->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            addr = ip::address_v4(ntohl(in->sin_addr.s_addr));
        } else if (a->ifa_addr->sa_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
            ip::address_v6::bytes_type b;
            std::memcpy(b.data(), in6->sin6_addr.s6_addr, 16);
            if (b[0] == 0xfe && b[1] == 0x80) continue;
            addr = ip::address_v6(b);
        } else {
            continue;
        }
        unsigned idx = ::if_nametoindex(a->ifa_name);
        out.push_back({orvell_platform::text::lossy_utf8(a->ifa_name), addr,
                       idx == 0 ? std::nullopt : std::optional<std::uint32_t>(idx)});
    }
    ::freeifaddrs(list);
    return out;
}

bool pattern_matches(std::string_view pattern, std::string_view text) {
    std::size_t star = pattern.find('*');
    if (star == std::string_view::npos) return pattern == text;
    std::string_view left = pattern.substr(0, star);
    std::string_view right = pattern.substr(star + 1);
    if (!text.starts_with(left)) return false;
    std::string_view rest = text.substr(left.size());
    std::size_t k = rest.find('.');
    if (k == std::string_view::npos) k = rest.size();
    if (k == 0) return false;
    for (std::size_t n = 1; n <= k; ++n) {
        if (pattern_matches(right, rest.substr(n))) return true;
    }
    return false;
}

bool is_excluded(const InterfaceFilter& filter, const std::vector<ip::address>& addresses) {
    auto any_match = [&](const std::vector<std::string>& patterns) {
        for (const auto& a : addresses) {
            std::string text = a.to_string();
            for (const auto& p : patterns) {
                if (pattern_matches(p, text)) return true;
            }
        }
        return false;
    };
    if (filter.allow && !any_match(*filter.allow)) return true;
    if (filter.deny && any_match(*filter.deny)) return true;
    return false;
}

MulticastInterfaces select_multicast_interfaces(const std::vector<InterfaceAddress>& addresses,
                                                const InterfaceFilter& filter) {
    struct Group {
        std::string name;
        std::vector<ip::address> addrs;
        std::optional<std::uint32_t> index;
    };
    std::vector<Group> groups;
    for (const auto& a : addresses) {
        if (a.address.is_loopback()) continue;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.name == a.name; });
        if (it == groups.end()) {
            groups.push_back({a.name, {}, std::nullopt});
            it = groups.end() - 1;
        }
        it->addrs.push_back(a.address);
        if (!it->index) it->index = a.index;
    }
    MulticastInterfaces out;
    for (const auto& g : groups) {
        if (is_excluded(filter, g.addrs)) {
            log::debug(kTarget, "Ignoring network interface {} ({})", g.name, address_list(g.addrs));
            continue;
        }
        bool has_v6 = false;
        for (const auto& a : g.addrs) {
            if (a.is_v4())
                out.ipv4_targets.emplace_back(g.name, a.to_v4());
            else
                has_v6 = true;
        }
        if (has_v6) {
            if (g.index)
                out.ipv6_targets.emplace_back(g.name, *g.index);
            else
                log::debug(kTarget, "Interface {} has no index, not using it for IPv6 multicast", g.name);
        }
    }
    return out;
}

Result<MulticastInterfaces> list_multicast_interfaces(const InterfaceFilter& filter) {
    auto addrs = interface_addresses();
    if (!addrs) return fail(addrs.error());
    return select_multicast_interfaces(*addrs, filter);
}

}  // namespace dozuvurez::util::interface
