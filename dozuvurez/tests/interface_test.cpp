/*
 * Checks which local addresses multicast would use. Patterns are tried first on their own, then as
 * the keep and drop lists that select_multicast_interfaces applies to a made-up list of
 * interfaces, and at the end the system's real list is read. The function reports what it leaves
 * out only in the log, so the tests capture that as well.
 */
#include "dozuvurez/util/interface.h"

#include <gtest/gtest.h>

#include "dozuvurez/util/log.h"

using namespace dozuvurez::util::interface;
namespace ip = boost::asio::ip;

TEST(Interfaces, Patterns) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    const Case cases[] = {
        {"192.168.*.*", "192.168.1.20", true},
        {"192.168.*", "192.168.1.20", false},  // a star never crosses a dot
        {"10.0.0.*", "10.0.0.", false},        // a star needs a character
        {"10.0.0.*", "10.0.0.255", true},
        {"192.168.1.20", "192.168.1.20", true},
        {"192.168.1.2", "192.168.1.20", false},
        {"*.*.*.*", "8.8.8.8", true},
        {"*", "8.8.8.8", false},
        {"1*.0.0.1", "10.0.0.1", true},
        {"1*.0.0.1", "1.0.0.1", false},
        {"*1.2.3.4", "11.2.3.4", true},
        {"fd77::*", "fd77::1", true},
        {"fd77:*", "fd77::1", true},
        {"", "", true},
        {"*", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(pattern_matches(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

TEST(Interfaces, FilterAndGrouping) {
    auto a = [](const char* name, const char* addr, std::optional<std::uint32_t> idx) {
        return InterfaceAddress{name, ip::make_address(addr), idx};
    };
    // The entries of wlan0 and eth0 are mixed on purpose, so grouping by name has work to do.
    // Results follow first appearance: wlan0 comes before eth0 despite its higher index.
    std::vector<InterfaceAddress> list = {
        a("lo", "127.0.0.1", 1),       a("lo", "::1", 1),
        a("wlan0", "192.168.1.20", 3), a("eth0", "10.1.2.3", 2),
        a("wlan0", "192.168.1.21", 3), a("wlan0", "2001:db8::5", 3),
        a("eth0", "192.168.1.5", 2),   a("usb0", "2001:db8::9", std::nullopt),
    };

    dozuvurez::log::Capture cap;
    auto all = select_multicast_interfaces(list, {});
    ASSERT_EQ(all.ipv4_targets.size(), 4u);
    EXPECT_EQ(all.ipv4_targets[0],
              (std::pair<std::string, ip::address_v4>{"wlan0", ip::make_address_v4("192.168.1.20")}));
    EXPECT_EQ(all.ipv4_targets[1].second, ip::make_address_v4("192.168.1.21"));
    EXPECT_EQ(all.ipv4_targets[2].first, "eth0");
    EXPECT_EQ(all.ipv6_targets, (std::vector<std::pair<std::string, std::uint32_t>>{{"wlan0", 3}}));
    EXPECT_EQ(cap.count("Interface usb0 has no index, not using it for IPv6 multicast"), 1u);
    EXPECT_EQ(cap.count("Ignoring network interface lo"), 0u) << "loopback never forms a group";

    // Drops the lines of the first call, so the counts below belong to the next one.
    cap.clear();
    auto only = select_multicast_interfaces(list, {std::vector<std::string>{"192.168.1.20"}, std::nullopt});
    ASSERT_EQ(only.ipv4_targets.size(), 2u) << "the interface passes, with both its addresses";
    EXPECT_EQ(cap.count("Ignoring network interface eth0 ([10.1.2.3, 192.168.1.5])"), 1u);
    EXPECT_EQ(cap.count("Ignoring network interface usb0 ([2001:db8::9])"), 1u);

    auto denied = select_multicast_interfaces(list, {std::nullopt, std::vector<std::string>{"10.*.*.*"}});
    for (const auto& t : denied.ipv4_targets) EXPECT_NE(t.first, "eth0") << "one matching address is enough";

    // An empty keep list is not the same as none: it matches no address, so nothing passes.
    auto none = select_multicast_interfaces(list, {std::vector<std::string>{}, std::nullopt});
    EXPECT_TRUE(none.ipv4_targets.empty());
    EXPECT_TRUE(none.ipv6_targets.empty());

    auto loopback_only = select_multicast_interfaces({list[0], list[1]}, {});
    EXPECT_TRUE(loopback_only.ipv4_targets.empty());
    EXPECT_TRUE(loopback_only.ipv6_targets.empty());
}

// Reads the machine it runs on, so it can expect no names or counts, only what must hold for each
// address.
TEST(Interfaces, SystemListHasNoLinkLocalAddresses) {
    auto addrs = interface_addresses();
    ASSERT_TRUE(addrs) << addrs.error().message;
    for (const auto& a : *addrs) {
        if (a.address.is_v6()) {
            EXPECT_FALSE(a.address.to_v6().is_link_local()) << a.name;
        }
    }
}
