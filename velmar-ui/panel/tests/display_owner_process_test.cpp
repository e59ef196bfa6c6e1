// The display owner between processes: the velmar-test-owner program serves
// a memfd surface, client processes attach, claim, wait, get refused and
// poisoned, a screenshot is taken, and what the panel shows is read back as
// PNG by an independent decoder. A burst of malformed frames from socat
// leaves the owner serving the next client.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "velmar_ui/panel/display.h"
#include "velmar_ui/panel/display_server.h"

namespace {

using orvell_testing::have;
using orvell_testing::kPython;
using orvell_testing::run;
using orvell_testing::sh;
using orvell_testing::slurp;
using orvell_testing::spill;
using orvell_testing::TempDir;
namespace display = velmar_ui::display;
using display::RequestKind;
using display::Verdict;

const std::filesystem::path kOwnerProgram = VELMAR_TEST_OWNER_PROGRAM;

// How long the test waits for a word from a child or for a child to end
// before it calls the run failed: far past any healthy run on a loaded
// machine, far inside the test's time limit.
constexpr std::chrono::seconds kPatience{30};

struct Pipe;
std::vector<Pipe*>& open_pipes();

// A one-way line of bytes between the test and a child. A child keeps only
// its own ends (client_process closes the rest) and the test closes the
// child's, so a reader sees end of file as soon as the other side is gone,
// and hear() gives up after kPatience: a child that dies early, or a test
// that fails while a child listens, ends in a failed check, never a hang.
struct Pipe {
    int fds[2]{-1, -1};
    Pipe() {
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        open_pipes().push_back(this);
    }
    ~Pipe() {
        close_end(0);
        close_end(1);
        std::erase(open_pipes(), this);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void close_end(int i) {
        if (fds[i] >= 0) ::close(fds[i]);
        fds[i] = -1;
    }
    void say(char c) { EXPECT_EQ(::write(fds[1], &c, 1), 1); }
    // The next byte; '\0' at end of file or after kPatience of silence.
    char hear() {
        pollfd p{fds[0], POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count()));
        } while (ready < 0 && errno == EINTR);
        char c = 0;
        return ready == 1 && ::read(fds[0], &c, 1) == 1 ? c : '\0';
    }
};

std::vector<Pipe*>& open_pipes() {
    static std::vector<Pipe*> pipes;
    return pipes;
}

// Waits up to kPatience for a child to end; its exit status, or -1 when it
// did not exit normally or had to be killed.
int exit_status(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    int status = 0;
    for (;;) {
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (got < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A child process of the test: one still running when the handle goes (the
// test failed part-way) is killed and reaped.
struct Child {
    pid_t pid = -1;
    explicit Child(pid_t p) : pid(p) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    int exit_status() {
        const int status = ::exit_status(pid);
        pid = -1;
        return status;
    }
};

struct OwnerProcess {
    pid_t pid = -1;
    std::filesystem::path socket, png, out, err;

    OwnerProcess(const TempDir& dir, const std::string& size) {
        socket = dir / "display.sock";
        png = dir / "screen.png";
        out = dir / "updates.txt";
        err = dir / "owner.err";
        const auto ready = dir / "ready";
        pid = ::fork();
        if (pid == 0) {
            int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(o, 1);
            ::dup2(e, 2);
            ::execl(kOwnerProgram.c_str(), "velmar-test-owner", "--socket", socket.c_str(), "--size", size.c_str(),
                    "--png", png.c_str(), "--ready", ready.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Until it is ready, it has ended (the caller's check on the socket
        // then fails with its error output), or kPatience has gone by.
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Ends the owner with SIGTERM; its exit status (-1 when it did not end
    // by itself within kPatience and was killed).
    int stop() {
        if (pid <= 0) return -1;
        ::kill(pid, SIGTERM);
        const int status = exit_status(pid);
        pid = -1;
        return status;
    }
    ~OwnerProcess() { stop(); }
};

// Forks a client process that talks to the test over says (child to test)
// and tell (test to child); fn's answer is its exit status. Its standard
// error goes to the given file. Each side closes the pipe ends it does not
// use, the child those of every other pipe too.
Child client_process(const std::filesystem::path& err, Pipe& says, Pipe& tell, std::function<int()> fn) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (Pipe* p : open_pipes()) {
            if (p != &says) p->close_end(1);
            if (p != &tell) p->close_end(0);
        }
        says.close_end(0);
        tell.close_end(1);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(e, 2);
        ::_exit(fn());
    }
    EXPECT_GT(pid, 0);
    says.close_end(1);
    tell.close_end(0);
    return Child(pid);
}

void fill(display::Surface& s, std::uint32_t x0, std::uint32_t w, std::uint16_t colour) {
    for (std::uint32_t y = 0; y < s.height(); ++y)
        for (std::uint32_t x = x0; x < x0 + w; ++x) s.pixels()[y * s.width() + x] = colour;
}

TEST(DisplayOwnerProcess, TwoClientsShareThePanelOneClaimAtATime) {
    if (!std::filesystem::exists(kOwnerProgram)) GTEST_SKIP() << "no " << kOwnerProgram;
    TempDir dir;
    OwnerProcess owner(dir, "64x32");
    ASSERT_TRUE(std::filesystem::exists(owner.socket)) << slurp(owner.err);

    Pipe a_says, tell_a, b_says, tell_b;
    const auto socket = owner.socket;
    Child a = client_process(dir / "a.err", a_says, tell_a, [&] {
        auto c = display::Client::connect(socket, 64, 32);
        if (!c) return 10;
        fill(c->surface(), 0, 32, 0x0000);
        auto v = c->ask(RequestKind::Update, 0, 0, 0, 32, 32, 257, 0, 0);
        if (!v || v->kind != Verdict::Kind::Marker) return 11;
        a_says.say('a');
        tell_a.hear();  // hold the claim until told to go
        return 0;
    });
    ASSERT_EQ(a_says.hear(), 'a') << "A ended " << a.exit_status() << ": " << slurp(dir / "a.err");

    Child b = client_process(dir / "b.err", b_says, tell_b, [&] {
        auto c = display::Client::connect(socket, 64, 32);
        if (!c) return 20;
        fill(c->surface(), 32, 32, 0x8410);
        // A holds the claim: the update is refused (Busy, with A's pid in
        // the log) and so is a wait.
        auto busy = c->ask(RequestKind::Update, 0, 32, 0, 32, 32, 257, 0, 0);
        if (!busy || busy->kind != Verdict::Kind::Refused) return 21;
        auto wait = c->ask(RequestKind::Wait, 0, 0, 0, 0, 0, 0, 0, 1);
        if (!wait || wait->kind != Verdict::Kind::Refused) return 22;
        b_says.say('1');
        tell_b.hear();  // A has gone
        auto mine = c->ask(RequestKind::Update, 0, 32, 0, 32, 32, 257, 0, 0);
        if (!mine || mine->kind != Verdict::Kind::Marker) return 23;
        auto done = c->ask(RequestKind::Wait, 0, 0, 0, 0, 0, 0, 0, mine->marker);
        if (!done || *done != Verdict::of_marker(mine->marker)) return 24;
        b_says.say('2');
        tell_b.hear();  // silent while holding the claim, until told
        return 0;
    });
    ASSERT_EQ(b_says.hear(), '1') << "B ended " << b.exit_status() << ": " << slurp(dir / "b.err");
    const std::string b_err = slurp(dir / "b.err");
    EXPECT_NE(b_err.find("velmar-ui: display: the claim is held by pid " + std::to_string(a.pid) +
                         ", so this update was refused."),
              std::string::npos)
        << b_err;

    tell_a.say('g');
    EXPECT_EQ(a.exit_status(), 0) << slurp(dir / "a.err");
    tell_b.say('g');
    ASSERT_EQ(b_says.hear(), '2') << "B ended " << b.exit_status() << ": " << slurp(dir / "b.err");

    // B holds the claim and is silent: the shot waits out its quiet window
    // and comes back flagged as possibly torn.
    const auto asked = std::chrono::steady_clock::now();
    auto shot = display::take_shot(owner.socket);
    const auto took = std::chrono::steady_clock::now() - asked;
    ASSERT_TRUE(shot.has_value()) << shot.error().message;
    EXPECT_EQ(shot->kind, display::ReplyKind::Shot);
    EXPECT_EQ(shot->flag, 1);
    EXPECT_EQ(shot->value, 13u + 64u * 32u);
    EXPECT_GE(took, std::chrono::milliseconds(350));
    const std::string pgm = slurp(dir / "shot.pgm");
    ASSERT_EQ(pgm.size(), 13u + 2048u);
    EXPECT_EQ(pgm.substr(0, 13), "P5\n64 32\n255\n");
    EXPECT_EQ(static_cast<unsigned char>(pgm[13]), 0);         // black left half
    EXPECT_EQ(static_cast<unsigned char>(pgm[13 + 40]), 136);  // 0x8410: low byte 0x10, bits 1-4 = 8

    tell_b.say('g');
    EXPECT_EQ(b.exit_status(), 0) << slurp(dir / "b.err");

    // The owner printed both drives and keeps the panel as a PNG.
    const std::string updates = slurp(owner.out);
    EXPECT_NE(updates.find("update 1: 0,0 32x32 waveform 257 mode 0 marker 1\n"), std::string::npos) << updates;
    EXPECT_NE(updates.find("update 2: 32,0 32x32 waveform 257 mode 0 marker 2\n"), std::string::npos) << updates;

    // A client still attached when the owner goes loses its reply and is
    // poisoned: the next ask fails without sending.
    Pipe c_says, tell_c;
    Child c = client_process(dir / "c.err", c_says, tell_c, [&] {
        auto cl = display::Client::connect(socket, 64, 32);
        if (!cl) return 30;
        c_says.say('c');
        tell_c.hear();
        auto lost = cl->ask(RequestKind::Update, 0, 0, 0, 1, 1, 257, 0, 0);
        if (lost || !cl->poisoned()) return 31;
        auto next = cl->ask(RequestKind::Update, 0, 0, 0, 1, 1, 257, 0, 0);
        if (next || next.error().kind != orvell_platform::ErrorKind::BrokenPipe) return 32;
        return 0;
    });
    ASSERT_EQ(c_says.hear(), 'c') << "C ended " << c.exit_status() << ": " << slurp(dir / "c.err");
    EXPECT_EQ(owner.stop(), 0) << slurp(owner.err);
    tell_c.say('g');
    EXPECT_EQ(c.exit_status(), 0) << slurp(dir / "c.err");

    if (!have(kPython)) GTEST_SKIP() << "no python3 to read the PNG back";
    const std::string check =
        "from PIL import Image\n"
        "im = Image.open('" +
        owner.png.string() +
        "')\n"
        "print(im.size, im.mode, im.getpixel((0, 0)), im.getpixel((40, 5)), im.getpixel((63, 31)))\n";
    auto said = run(std::string(kPython) + " -c " + sh(check));
    ASSERT_TRUE(said.has_value());
    // Black stays 0; 0x8410 is (29 * 131 + 150 * 129 + 77 * 131) >> 8 = 129.
    EXPECT_EQ(*said, "(64, 32) L 0 129 129\n");
}

TEST(DisplayOwnerProcess, AMalformedBurstLeavesTheOwnerServing) {
    if (!std::filesystem::exists(kOwnerProgram)) GTEST_SKIP() << "no " << kOwnerProgram;
    if (!have("socat")) GTEST_SKIP() << "no socat";
    TempDir dir;
    OwnerProcess owner(dir, "16x8");
    ASSERT_TRUE(std::filesystem::exists(owner.socket));
    const std::string to = "UNIX-CONNECT:" + owner.socket.string();
    // Frames of another magic and version, a short frame, random bytes and
    // an oversized run of one byte, each on its own connection. The frames
    // whose lines are looked for go first: the random bytes give more refusals
    // of one kind than the log writes out in 10 s, and the rest are counted.
    auto good = display::Request{RequestKind::Update, 0, 0, 0, 16, 8, 257, 0, 0}.encode();
    std::string magic(good.begin(), good.end()), version = magic;
    magic[0] = 'Q';
    version[4] = 7;
    spill(dir / "magic", magic + magic + version);
    spill(dir / "short", std::string(magic, 0, 13));
    const std::string feeds[] = {"cat " + sh((dir / "magic").string()), "cat " + sh((dir / "short").string()),
                                 "head -c 4096 /dev/urandom", "head -c 100000 /dev/zero"};
    for (const std::string& feed : feeds) {
        // socat may fail when the owner drops a peer that floods it faster
        // than it reads the refusals; what matters is the owner after it.
        EXPECT_TRUE(run("{ " + feed + " | socat -t 1 - " + sh(to) + "; } >/dev/null 2>&1; true").has_value()) << feed;
    }
    auto client = display::Client::connect(owner.socket, 16, 8);
    ASSERT_TRUE(client.has_value()) << client.error().message << "\n" << slurp(owner.err);
    fill(client->surface(), 0, 16, 0x0000);
    auto v = client->ask(RequestKind::Update, 0, 0, 0, 16, 8, 257, 0, 0);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->kind, Verdict::Kind::Marker);
    const std::string err = slurp(owner.err);
    EXPECT_NE(err.find("velmar-ui: display: a client sent a frame this owner cannot read (display frame magic "
                       "0x32445651 is not 0x3244564f); refusing it and keeping the connection"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("(display protocol version 7 is not 1;"), std::string::npos) << err;
    EXPECT_EQ(owner.stop(), 0);
}

}  // namespace
