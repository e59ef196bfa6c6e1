// The loop's power actions and openings under test: a session in this
// process with its power socket, systemctl answering as the test says, the
// input's reopenings recorded by moment, a power-ask of the test's own, and
// stand-in programs under the install root's "bin".
#pragma once

#include "orvell_testing/env.h"
#include "session_fixture.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "loop.h"
#include "machinery/channel.h"
#include "openings.h"
#include "pin_gate.h"
#include "quiet.h"
#include "power_actions.h"
#include "publishing.h"
#include "standins.h"

namespace power_actions_test {

namespace ss = velmar_launcher::slate_session;
namespace mod = velmar_launcher::modules;
namespace fs = std::filesystem;
namespace input = orvell_platform_linux::input;

inline sockaddr_un address_of(const fs::path& p) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, p.c_str(), sizeof a.sun_path - 1);
    return a;
}

// A power-ask of our own: bound to a path so it can be answered.
struct Asker {
    explicit Asker(const fs::path& server, const fs::path& own) : server(server) {
        fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_un me = address_of(own);
        ::bind(fd, reinterpret_cast<const sockaddr*>(&me), sizeof me);
    }
    ~Asker() { ::close(fd); }
    bool send(std::string_view text) const {
        const sockaddr_un to = address_of(server);
        return ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
               static_cast<ssize_t>(text.size());
    }
    std::optional<std::string> answer(int ms = 200) const {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1) return std::nullopt;
        char buf[64];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0) return std::nullopt;
        return std::string(buf, static_cast<std::size_t>(n));
    }
    fs::path server;
    int fd = -1;
};

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A session with its power socket, systemctl answering as the test says,
// and the input's reopenings recorded by moment.
class PowerActionsBase : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(f.ok());
        auto& s = f.session();
        auto listening = velmar_launcher::machinery::PowerRequests::listen(s.root);
        ASSERT_TRUE(listening) << listening.error().text();
        s.power.emplace(std::move(*listening));
        s.open_input = [this](std::string_view moment) -> orvell_platform::Result<input::Input> {
            moments.emplace_back(moment);
            auto in = input::Input::detached(input::InputKind::PowerKey, f.session().profile);
            in.x_max = 1403;
            in.y_max = 1871;
            return in;
        };
        tools = std::make_unique<standins::OnPath>(f.root() / "tools");
        systemctl(1);
        ASSERT_EQ(tools->resolves("systemctl"), tools->folder / "systemctl");
    }

    void systemctl(int status) { tools->add("systemctl", "exit " + std::to_string(status)); }

    std::unique_ptr<Asker> asker() {
        return std::make_unique<Asker>(f.session().root / "run/power.sock", f.root() / "asker.sock");
    }

    // One turn that must not end the session.
    void turn_on() {
        auto ended = ss::turn(f.session());
        ASSERT_FALSE(ended) << (*ended ? "ended with success" : ended->error().text());
    }

    std::string page() const { return f.window().get_current_page().toStdString(); }

    // A book in the library (a copy of testdata's `from`), rescanned; its
    // path as the library holds it.
    fs::path add_book(const std::string& name, const std::string& from = "small.epub") {
        auto& s = f.session();
        fs::copy_file(fs::path(ORVELL_TESTDATA) / "books" / from, s.root / "books" / name);
        s.features.books->poll({s.views.library});
        const auto index = s.features.books->find(fs::canonical(s.root / "books" / name));
        EXPECT_TRUE(index) << name;
        return index ? fs::path(s.features.books->home_records[*index].path) : fs::path();
    }

    // A program under R/bin that writes its environment and answers as told.
    void program(const std::string& name, const std::string& body) {
        const fs::path bin = f.session().root / "bin";
        fs::create_directories(bin);
        standins::script(bin / name, "[ -n \"$VELMAR_OPEN$VELMAR_DATA_DIR\" ] && env > \"$0.env\"\n" + body);
    }
    std::string env_of(const std::string& name) { return slurp(f.session().root / "bin" / (name + ".env")); }

    // The apps list read again over what the test installed.
    void rewire_apps() {
        auto& s = f.session();
        s.features.apps->rebuild(s.root, s.profile);
    }

    // The stand-in reader's exit status, named before the session's
    // threads start (a variable added beside them may move the environment
    // under them), empty (its default); a test replaces it in place.
    orvell_testing::ScopedEnv reader_exit{"READER_EXIT", ""};
    session_test::SessionFixture f;
    std::unique_ptr<standins::OnPath> tools;
    std::vector<std::string> moments;
};

}  // namespace power_actions_test
