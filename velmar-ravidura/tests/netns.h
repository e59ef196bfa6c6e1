// A private network namespace for tests that broadcast on calibre's ports:
// when this process may make one, only its own loopback device exists there.
#pragma once

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orvell_platform/fd.h"
#include "orvell_testing/process.h"

namespace velmar_ravidura::testing {

inline bool can_unshare_network() {
    static const bool can =
        ::geteuid() == 0 && orvell_testing::run("unshare -n ip link set lo up >/dev/null 2>&1").has_value();
    return can;
}

// Words to put before a command so that it runs in such a namespace with
// its loopback device up; none where that cannot be done (the command then
// runs on the host's loopback).
inline std::vector<std::string> namespace_words() {
    if (!can_unshare_network()) return {};
    return {"unshare", "-n", "sh", "-c", "ip link set lo up && exec \"$@\"", "sh"};
}

inline std::string namespace_prefix() {
    std::string out;
    for (const auto& w : namespace_words()) out += orvell_testing::sh(w) + " ";
    return out;
}

// A network namespace of the test's own, its loopback device up, for a test
// that plays calibre itself on calibre's fixed ports. The test stays in its
// own namespace; inside a `Visit`, the calling thread is in the private one,
// and the sockets it makes and the children it starts there stay there
// after the visit.
//
//     PrivateNetwork net;
//     if (!net) GTEST_SKIP() << net.why_not;
//     { auto here = net.visit(); peer.open(); program.start(...); }
class PrivateNetwork {
public:
    PrivateNetwork() {
        home_.reset(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
        if (!home_) {
            why_not = std::string("cannot open this thread's network namespace: ") + std::strerror(errno);
            return;
        }
        // Coming back needs the right to enter this namespace, which a user
        // namespace of the run's own (qemu's runner makes one) does not
        // give: asked first, while it is still a no-op.
        if (::setns(home_.get(), CLONE_NEWNET) != 0) {
            why_not = std::string("cannot come back to this thread's network namespace: ") + std::strerror(errno);
            return;
        }
        if (::unshare(CLONE_NEWNET) != 0) {
            why_not = std::string("no network namespace of its own here: ") + std::strerror(errno);
            return;
        }
        net_.reset(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
        const std::string up = loopback_up();
        if (::setns(home_.get(), CLONE_NEWNET) != 0) std::abort();  // the test would run on in the wrong place
        if (!net_)
            why_not = "cannot keep the new network namespace";
        else if (!up.empty())
            why_not = up;
        if (!why_not.empty()) net_.reset();
    }
    PrivateNetwork(const PrivateNetwork&) = delete;
    PrivateNetwork& operator=(const PrivateNetwork&) = delete;

    explicit operator bool() const { return net_.valid(); }

    class Visit {
    public:
        Visit(const Visit&) = delete;
        Visit& operator=(const Visit&) = delete;
        ~Visit() {
            if (::setns(home_, CLONE_NEWNET) != 0) std::abort();
        }

    private:
        friend class PrivateNetwork;
        Visit(int net, int home) : home_(home) {
            if (::setns(net, CLONE_NEWNET) != 0) std::abort();
        }
        int home_;
    };
    Visit visit() const { return Visit(net_.get(), home_.get()); }

    std::string why_not;

private:
    static std::string loopback_up() {
        orvell_platform::UniqueFd s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        ifreq ifr{};
        std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
        if (!s || ::ioctl(s.get(), SIOCGIFFLAGS, &ifr) != 0)
            return std::string("no loopback device: ") + std::strerror(errno);
        ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
        if (::ioctl(s.get(), SIOCSIFFLAGS, &ifr) != 0)
            return std::string("cannot bring the loopback device up: ") + std::strerror(errno);
        return {};
    }

    orvell_platform::UniqueFd home_;
    orvell_platform::UniqueFd net_;
};

}  // namespace velmar_ravidura::testing
