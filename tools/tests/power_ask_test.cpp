// power-ask against a socat datagram peer on a Unix socket standing in for
// the session's power socket.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

#include "devtools.h"
#include "orvell_testing/env.h"
#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"
#include "tool_run.h"

namespace {

// A Session has its own temporary root, so its socket, request file and client sockets cannot meet
// those of another test. The run directory must exist before listen(), as socat creates the socket
// but not the directory around it.
struct Session {
    orvell_testing::TempDir dir;
    std::string model = (dir.path / "model").string();
    std::string tmpl = (dir.path / "client-XXXXXX").string();
    std::string root = (dir.path / "root").string();
    std::string sock = root + "/run/power.sock";
    std::string request = (dir.path / "request").string();
    pid_t peer = -1;
    // Device tree strings end in a NUL, and a std::string built from a plain literal would stop
    // before it; the length 15 counts the 14 characters and that NUL.
    explicit Session(const std::string& model_text = std::string("reMarkable 2.0\0", 15)) {
        orvell_testing::spill(model, model_text);
        std::filesystem::create_directories(root + "/run");
    }
    ~Session() {
        // With peer still at -1, kill() would signal every process the user may reach.
        if (peer > 0) {
            kill(peer, SIGTERM);
            tool_test::reap(peer);
        }
    }
    // One datagram is read into `request` and answered with `answer`.
    void listen(const std::string& answer) {
        peer = tool_test::spawn({"/usr/bin/socat", "UNIX-RECVFROM:" + sock,
                                 "SYSTEM:cat > " + orvell_testing::sh(request) + "; printf " + answer},
                                dir.path / "socat.err");
        // Asking before socat has bound the socket would fail as if no session were there.
        ASSERT_TRUE(orvell_testing::within(
            orvell_testing::kGuard, [&] { return std::filesystem::exists(sock); }, std::chrono::milliseconds(10)));
    }
    tool_test::Output ask(std::vector<std::string> args) {
        orvell_testing::ScopedEnv env("ORVELL_REMARKABLE_ROOT", root.c_str());
        args.insert(args.begin(), "power-ask");
        std::vector<char*> argv;
        // The pointers are taken after the insert, which moves the strings, and stay valid during
        // the call because args is a local copy.
        for (auto& a : args) argv.push_back(a.data());
        return tool_test::capture(dir.path, [&] {
            return power_ask_run(static_cast<int>(argv.size()), argv.data(), model.c_str(), tmpl.c_str(),
                                 "/nonexistent-dev-root");
        });
    }
    bool clean() const {
        // A client file made from tmpl must be gone by the time the program returns, after a
        // failure as well as a success.
        for (auto& e : std::filesystem::directory_iterator(dir.path))
            if (e.path().filename().string().starts_with("client-")) return false;
        return true;
    }
};

TEST(PowerAsk, RequestsAndTheirDatagrams) {
    if (!orvell_testing::have("socat")) GTEST_SKIP() << "socat is not installed";
    // The two words send the same datagram until a wake time is given; then suspend becomes
    // sleep-off, and the seconds follow after a space.
    struct Case {
        std::vector<std::string> args;
        std::string datagram;
    } cases[] = {
        {{"sleep"}, "sleep"},
        {{"suspend"}, "sleep"},
        {{"off"}, "off"},
        {{"sleep", "--wake-in", "86400"}, "sleep 86400"},
        {{"suspend", "--wake-in", "30"}, "sleep-off 30"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.datagram);
        Session s;
        s.listen("ok");
        auto r = s.ask(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The shell behind socat writes the file before it prints the answer, so once ask() has
        // returned with ok the datagram is complete.
        EXPECT_EQ(orvell_testing::slurp(s.request), c.datagram);
        EXPECT_TRUE(s.clean());
    }
}

TEST(PowerAsk, FailuresAndRefusals) {
    if (!orvell_testing::have("socat")) GTEST_SKIP() << "socat is not installed";
    {
        Session s;
        s.listen("error");
        auto r = s.ask({"off"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Orvell did not complete the power request\n");
        EXPECT_TRUE(s.clean());
    }
    {
        Session s;  // nobody listening: the connect fails at once
        auto r = s.ask({"sleep"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Orvell did not complete the power request\n");
        EXPECT_TRUE(s.clean());
    }
    // Nobody listens here, so a status of 2 and not 1 shows that the value is refused before a
    // connection is tried. 86401 is one past 86400, which the test above accepts.
    for (const char* bad : {"0", "86401", "+5", "5s", ""}) {
        SCOPED_TRACE(bad);
        Session s;
        auto r = s.ask({"sleep", "--wake-in", bad});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "");
    }
    {
        Session s;
        auto r = s.ask({"nap"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "usage: power-ask sleep|suspend [--wake-in SECONDS] | off\n");
    }
    {
        Session s(std::string("Kobo Libra 2\0", 13));
        // The listener is up and would answer ok, so the refusal comes from the model, and the
        // absent request file shows that nothing was sent.
        s.listen("ok");
        auto r = s.ask({"sleep"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(std::filesystem::exists(s.request));
    }
    {
        Session s;
        // ask() would put its own absolute root over this one, so the call is made by hand.
        orvell_testing::ScopedEnv env("ORVELL_REMARKABLE_ROOT", "relative/root");
        std::vector<std::string> args = {"power-ask", "sleep"};
        std::vector<char*> argv = {args[0].data(), args[1].data()};
        auto r = tool_test::capture(
            s.dir.path, [&] { return power_ask_run(2, argv.data(), s.model.c_str(), s.tmpl.c_str(), "/x"); });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Orvell did not complete the power request\n");
    }
}

// The program itself on the mocked reMarkable 2, with the real /run.
TEST(PowerAsk, ProgramOnTheRemarkable2Testbed) {
    if (!orvell_testing::have("socat") || !orvell_testing::have("umockdev-run"))
        GTEST_SKIP() << "needs socat and umockdev";
    Session s;
    s.listen("ok");
    orvell_testing::ScopedEnv env("ORVELL_REMARKABLE_ROOT", s.root.c_str());
    auto r = tool_test::run({std::string(ORVELL_TESTDATA) + "/devices/run", "remarkable2", "--",
                             tool_test::bin("power-ask"), "suspend", "--wake-in", "600"},
                            s.dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(orvell_testing::slurp(s.request), "sleep-off 600");
    // The listener has served its one datagram by now. A request that got as far as the socket
    // would fail with 1; 2 means the device was refused first.
    r = tool_test::run(
        {std::string(ORVELL_TESTDATA) + "/devices/run", "kobo-libra2", "--", tool_test::bin("power-ask"), "sleep"},
        s.dir.path);
    EXPECT_EQ(r.status, 2);
}

}  // namespace
