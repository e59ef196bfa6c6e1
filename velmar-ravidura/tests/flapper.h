// A calibre that lets the daemon in and out again, written from the
// protocol: it answers the discovery "hello" on calibre's first port as
// calibre does, and ends every connection it accepts, at once or after
// one exchange, or after a session the test plays on it. It keeps the time
// the kernel received each "hello", so that a test measures the daemon's
// pauses where they are made and not where a busy machine happened to
// schedule the test.
#pragma once

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib.h"
#include "orvell_platform/fd.h"

namespace velmar_ravidura::testing {

class Flapper {
public:
    enum class Ends {
        AtOnce,          // closes each connection as soon as it is accepted
        AfterOneAnswer,  // asks for the handshake, takes the answer, closes
        Chatty,          // as AfterOneAnswer, but says much before it closes
        Plays,           // plays the test's session, then closes
    };
    // A session: the connection and its number (from 0).
    using Session = std::function<void(int fd, std::size_t index)>;

    // What a chatty calibre says on each connection, in DISPLAY_MESSAGE
    // frames: long messages, then short ones that differ each time.
    static constexpr std::size_t kLongMessages = 20;
    static constexpr std::size_t kLongBytes = 1'000'000;
    static constexpr std::size_t kShortMessages = 2000;

    explicit Flapper(Ends ends) : ends_(ends) {}
    explicit Flapper(Session session) : ends_(Ends::Plays), session_(std::move(session)) {}
    ~Flapper() { close(); }
    Flapper(const Flapper&) = delete;
    Flapper& operator=(const Flapper&) = delete;

    // Starts answering: the TCP service on loopback, then the discovery
    // port. Made in the thread's current network namespace.
    void open() {
        using orvell_platform::UniqueFd;
        tcp_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(tcp_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
        ASSERT_EQ(::listen(tcp_.get(), 16), 0);
        socklen_t len = sizeof a;
        ::getsockname(tcp_.get(), reinterpret_cast<sockaddr*>(&a), &len);
        tcp_port = ntohs(a.sin_port);

        udp_.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        int one = 1;
        ::setsockopt(udp_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ::setsockopt(udp_.get(), SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
        // Broadcasts are not addressed to 127.0.0.1: hear the device instead.
        ::setsockopt(udp_.get(), SOL_SOCKET, SO_BINDTODEVICE, "lo", 3);
        sockaddr_in u{};
        u.sin_family = AF_INET;
        u.sin_port = htons(CALIBRE_PORTS[0]);
        ASSERT_EQ(::bind(udp_.get(), reinterpret_cast<sockaddr*>(&u), sizeof u), 0) << std::strerror(errno);
        wake_.reset(::eventfd(0, EFD_CLOEXEC));
        thread_ = std::thread([this] { serve(); });
    }

    // Stops answering and lets go of calibre's port.
    void close() {
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            (void)::write(wake_.get(), &one, sizeof one);
            thread_.join();
        }
        udp_.reset();
        tcp_.reset();
    }

    // Waits until `n` hellos were answered (or the guard passed); the
    // kernel's arrival times of all so far, in seconds.
    std::vector<double> hellos(std::size_t n, std::chrono::seconds guard = std::chrono::seconds(120)) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, guard, [&] { return hellos_.size() >= n; });
        return hellos_;
    }
    std::size_t connections() {
        std::lock_guard lock(mutex_);
        return connections_;
    }
    // Waits until `n` connections were ended (or the guard passed).
    bool wait_connections(std::size_t n, std::chrono::seconds guard = std::chrono::seconds(120)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, guard, [&] { return connections_ >= n; });
    }

    std::uint16_t tcp_port = 0;

private:
    void serve() {
        for (;;) {
            pollfd p[3] = {{udp_.get(), POLLIN, 0}, {tcp_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
            if (::poll(p, 3, -1) < 0) continue;
            if (p[2].revents) return;
            if (p[0].revents & POLLIN) answer_hello();
            if (p[1].revents & POLLIN) take_connection();
        }
    }

    void answer_hello() {
        char buf[64];
        char control[CMSG_SPACE(sizeof(timespec))];
        sockaddr_in from{};
        iovec io{buf, sizeof buf};
        msghdr m{};
        m.msg_name = &from;
        m.msg_namelen = sizeof from;
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(udp_.get(), &m, MSG_DONTWAIT);
        if (n != 5 || std::memcmp(buf, "hello", 5) != 0) return;
        double at = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec t{};
                std::memcpy(&t, CMSG_DATA(c), sizeof t);
                at = static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
            }
        }
        const std::string reply = "calibre wireless device client (on flapper);0," + std::to_string(tcp_port);
        ::sendto(udp_.get(), reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), m.msg_namelen);
        std::lock_guard lock(mutex_);
        hellos_.push_back(at);
        changed_.notify_all();
    }

    void take_connection() {
        orvell_platform::UniqueFd c(::accept4(tcp_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!c) return;
        if (ends_ == Ends::Plays) {
            std::size_t index;
            {
                std::lock_guard lock(mutex_);
                index = connections_;
            }
            session_(c.get(), index);
        } else if (ends_ != Ends::AtOnce) {
            const std::string ask = proto::encode(CalibreOpcode::GET_INITIALIZATION_INFO, Json::object());
            (void)::send(c.get(), ask.data(), ask.size(), MSG_NOSIGNAL);
            timeval tv{10, 0};
            ::setsockopt(c.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            ::setsockopt(c.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            char buf[4096];
            (void)::recv(c.get(), buf, sizeof buf, 0);
        }
        if (ends_ == Ends::Chatty) {
            auto say = [&](std::string text) {
                const std::string frame =
                    proto::encode(CalibreOpcode::DISPLAY_MESSAGE, Json{{"messageKind", 0}, {"message", text}});
                return ::send(c.get(), frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
            };
            bool open = true;
            for (std::size_t i = 0; open && i < kLongMessages; ++i) open = say(std::string(kLongBytes, 'a' + i % 26));
            for (std::size_t i = 0; open && i < kShortMessages; ++i)
                open = say("message " + std::to_string(i) + " " + std::string(80, 'm'));
            // calibre reads the answer to each message it shows: it leaves
            // once the device has answered them all and closed in turn.
            ::shutdown(c.get(), SHUT_WR);
            char buf[4096];
            while (open && ::recv(c.get(), buf, sizeof buf, 0) > 0) {
            }
        }
        std::lock_guard lock(mutex_);
        ++connections_;
        changed_.notify_all();
    }

    Ends ends_;
    Session session_;
    orvell_platform::UniqueFd udp_, tcp_, wake_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<double> hellos_;
    std::size_t connections_ = 0;
};

}  // namespace velmar_ravidura::testing
