// A session whose calibre is the test: the daemon's end of a socket pair in
// a CalibreSession, the test's end read frame by frame.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "lib.h"
#include "orvell_testing/files.h"

namespace velmar_ravidura::testing {

struct Peer {
    orvell_testing::TempDir dir;
    DaemonConfig config;
    std::unique_ptr<CalibreSession> session;
    orvell_platform::UniqueFd calibre;  // the test's end
    std::string pending;

    explicit Peer(DaemonSettings settings = {}) {
        config.books = dir / "books";
        config.index = dir / "index.tab";
        config.data = dir / "data";
        config.state = dir / "run/state.txt";
        config.drive = dir / "drive.json";
        config.name = dir / "name";
        config.bind = {127, 0, 0, 1};
        std::filesystem::create_directories(config.books);
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        calibre.reset(fds[1]);
        Connection c{orvell_platform::UniqueFd(fds[0]),
                     ConnectionLimits{std::chrono::seconds(2), std::chrono::seconds(2)}};
        (void)c.set_read_timeout(std::chrono::milliseconds(200));
        session = std::make_unique<CalibreSession>(config, std::move(settings), std::move(c));
        session->device_name = "Libra";
    }

    CalibreSession& s() { return *session; }

    void send_raw(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(calibre.get(), bytes.data(), bytes.size());
            ASSERT_GT(n, 0);
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // Everything the daemon wrote so far (waiting up to `ms` for the first byte).
    std::string drain(int ms = 0) {
        std::string out;
        char buf[65536];
        pollfd p{calibre.get(), POLLIN, 0};
        while (::poll(&p, 1, out.empty() ? ms : 0) > 0) {
            const ssize_t n = ::recv(calibre.get(), buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }

    // The next framed answer, if a whole one is there.
    std::optional<CalibreMessage> answer() {
        pending += drain();
        auto t = proto::take_message(pending);
        if (auto* m = std::get_if<CalibreMessage>(&t)) return std::move(*m);
        return std::nullopt;
    }

    // All answers there now.
    std::vector<CalibreMessage> answers() {
        std::vector<CalibreMessage> out;
        while (auto m = answer()) out.push_back(std::move(*m));
        return out;
    }
};

}  // namespace velmar_ravidura::testing
