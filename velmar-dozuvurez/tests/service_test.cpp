// The service as the UI thread sees it: start, the status record, commands,
// and the stop, on loopback.
#include "network/service.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "orvell_testing/files.h"

using namespace velmar_dozuvurez;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A listening socket on a free loopback port; closed with the object.
struct Listener {
    int fd = -1;
    std::uint16_t port = 0;
    explicit Listener(bool listen_on) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        if (listen_on) ::listen(fd, 1);
    }
    ~Listener() { ::close(fd); }
};

std::uint16_t free_port() { return Listener(false).port; }

Status wait_for(const NetworkHandle& h, const std::function<bool(const Status&)>& ok, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    Status s;
    do {
        snapshot_status(h, s);
        if (ok(s)) return s;
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < end);
    return s;
}

class Service : public ::testing::Test {
protected:
    NetworkConfig config(std::uint16_t port) {
        return {(dir / "Books").string(), (dir / "data").string(), boost::asio::ip::make_address_v4("127.0.0.1"), port};
    }
    orvell_testing::TempDir dir;
};

}  // namespace

TEST_F(Service, StartsReadyAndStopsQuickly) {
    NetworkHandle h = start_network(config(free_port()));
    Status first;
    snapshot_status(h, first);
    EXPECT_EQ(first.title, "Getting DozuvUrez ready\u2026");
    EXPECT_EQ(first.ready, 0);
    auto ready = wait_for(
        h, [](const Status& s) { return s.ready != 0; }, 10s);
    EXPECT_EQ(ready.title, "Ready to receive");
    EXPECT_TRUE(fs::is_directory(dir / "Books" / "Inbox")) << "made with its parents";
    EXPECT_TRUE(fs::exists(dir / "data" / "identity.pem"));
    auto t0 = std::chrono::steady_clock::now();
    stop_network(std::move(h));
    // A guard only: a stop that waited on the network would sit out its limits.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s) << "nothing to wait for";
}

TEST_F(Service, FailedStarts) {
    struct Case {
        const char* what;
        std::function<std::uint16_t()> arrange;
        std::string detail_start;
    };
    Listener taken(true);
    const Case cases[] = {
        {"the port is taken", [&] { return taken.port; }, "Address already in use"},
        {"the Inbox leads off the card",
         [&] {
             fs::remove_all(dir / "Books" / "Inbox");
             fs::create_directories(dir / "elsewhere");
             fs::create_directory_symlink(dir / "elsewhere", dir / "Books" / "Inbox");
             return free_port();
         },
         "The Inbox must be on the shared card."},
    };
    for (const auto& c : cases) {
        std::uint16_t port = c.arrange();
        NetworkHandle h = start_network(config(port));
        auto s = wait_for(
            h, [](const Status& s) { return s.title == "DozuvUrez is unavailable"; }, 10s);
        EXPECT_EQ(s.title, "DozuvUrez is unavailable") << c.what;
        EXPECT_TRUE(s.detail.starts_with(c.detail_start)) << c.what << ": " << s.detail;
        EXPECT_EQ(s.ready, 0);
        send_command(h, command::Refresh{});  // dropped: the task has ended
        stop_network(std::move(h));
    }
}

TEST_F(Service, TheSeventeenthCommandIsDropped) {
    // The task reads nothing until its identity is made, so the commands
    // sent at once all wait in the channel.
    for (int queued : {16, 17}) {
        orvell_testing::TempDir fresh;
        NetworkConfig c{(fresh / "Books").string(), (fresh / "data").string(),
                        boost::asio::ip::make_address_v4("127.0.0.1"), free_port()};
        NetworkHandle h = start_network(std::move(c));
        for (int i = 0; i < queued - 1; ++i) send_command(h, command::Decline{});
        send_command(h, command::CancelTransfer{});
        // Making the identity takes seconds on a loaded machine, and more
        // through an emulator; the queue is read after it.
        wait_for(
            h, [](const Status& s) { return !s.title.starts_with("Getting DozuvUrez ready"); }, 60s);
        auto s = wait_for(
            h, [](const Status& s) { return s.title == "Transfer cancelled"; }, 3s);
        if (queued == 16)
            EXPECT_EQ(s.title, "Transfer cancelled") << "the 16th fits";
        else
            EXPECT_EQ(s.title, "Ready to receive") << "the 17th was dropped";
        stop_network(std::move(h));
    }
}
