// The built library, loaded into a host process the way KOReader loads it
// (LuaJIT's ffi, tests/host.lua) and by dlopen (tests/host.c, which also
// runs in the sanitizer build), each host started by the test under
// testdata/devices/run on a mocked board, so its parent is the testbed's
// runner and not init. The display owner is the test owner, in a thread of
// this test or as the velmar-test-owner program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "frames.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "velmar_ui/panel/fb.h"
#include "velmar_ui/testing/display_test_owner.h"

namespace {

namespace display = velmar_ui::display;
namespace fb = velmar_ui::fb;
using orvell_koreader_testing::blocked_in_read;
using orvell_koreader_testing::pattern;
using orvell_testing::have;
using orvell_testing::run;
using orvell_testing::sh;
using orvell_testing::slurp;
using orvell_testing::TempDir;

// The build must define the macros behind these paths. kRun takes a device name, "--" and the
// command to run there, so a C host on a reMarkable 2 starts as: run remarkable2 -- C_HOST
// LIBRARY.
const std::string kRun = std::string(ORVELL_TESTDATA) + "/devices/run";
const std::string kLibrary = ORVELL_KO_LIBRARY;
const std::string kCHost = ORVELL_KO_C_HOST;
const std::string kLuaHost = ORVELL_KO_LUA_HOST;
const std::string kOwnerProgram = VELMAR_TEST_OWNER_PROGRAM;
const std::string kKill = "/usr/bin/kill";  // procps, not the shell's own

// Pixels of the glass as it is mounted, 2628288 in all. The host sees the two swapped under a
// quarter turn, so that test calls pattern(H, W, ...) instead of pattern(W, H, ...).
constexpr std::uint32_t W = 1404, H = 1872;

// How long the test waits for a word from a host before it calls the run
// failed: far past any healthy run on a loaded machine.
constexpr std::chrono::seconds kPatience{30};

// The prefix must stay equal to the one bridge_lines looks for. The newline is part of the result,
// so that expected output of several lines is built by adding calls together.
std::string line(std::string_view message) { return "orvell-koreader: " + std::string(message) + "\n"; }

// The lines the library wrote, without the panel layer's own.
std::string bridge_lines(const std::string& err) {
    std::string out;
    std::istringstream in(err);
    for (std::string l; std::getline(in, l);)
        if (l.rfind("orvell-koreader: ", 0) == 0) out += l + "\n";
    return out;
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines the macro above under -fsanitize=address. A constant instead of more #if blocks lets
// SetUp test it in plain code that compiles in both builds.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

// One host process on a mocked board, driven line by line. A host still
// running when the handle goes is given the end of its input, then killed.
class Host {
public:
    // Starts the runner, which starts the host. Standard error goes to a file, so nobody has to
    // drain it while the test waits for answers. The file is named by kind and device and is
    // truncated at the start, so a second host of the same pair in one folder replaces the first
    // one's lines.
    Host(const std::string& kind, const std::string& device, const Env& env, const TempDir& dir)
        : err_path_(dir / ("host-" + kind + "-" + device + ".err")) {
        int in[2], out[2];
        // Close-on-exec matters: dup2 gives the child copies of its two ends without the flag, and
        // the rest vanish at execv. If the host kept the write end of its own input, closing to_
        // would not give it an end of input and finish() would wait out its deadline.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        std::vector<std::string> argv{kRun, device, "--"};
        if (kind == "luajit") {
            argv.insert(argv.end(), {"luajit", kLuaHost, kLibrary});
        } else {
            argv.insert(argv.end(), {kCHost, kLibrary});
        }
        runner_ = ::fork();
        if (runner_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            const int err = ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, 2);
            // Nothing of the test's own environment decides the board.
            for (const char* v : {"ORVELL_DISPLAY_SOCKET", "ORVELL_RM2_DISPLAY", "VELMAR_FB_ROTATE"}) ::unsetenv(v);
            // Applied after the variables above are cleared, so a test's own value wins. An entry
            // without a value removes the variable, which differs from setting it to an empty
            // string.
            for (const auto& [name, value] : env) {
                if (value)
                    ::setenv(name.c_str(), value->c_str(), 1);
                else
                    ::unsetenv(name.c_str());
            }
            // execv wants an array of pointers that ends in null. The pointers lead into the
            // strings of argv, which must not be changed or moved before the call.
            std::vector<char*> args;
            for (auto& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // Since the child's ends are closed in this process, a host that dies shows as end of file
        // on from_, and answer() returns at once instead of waiting for kPatience.
        to_ = in[1];
        from_ = out[0];
    }
    // A copy would close the same descriptors and wait for the same child a second time.
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    ~Host() { finish(); }

    // Sends one command; the line it answers, "" when the host is gone or
    // silent for kPatience.
    std::string ask(const std::string& command) {
        const std::string text = command + "\n";
        // After finish() to_ is -1, and a command then yields "". The answer to "quit" is "" too:
        // the host prints nothing for it, and answer() returns at the end of its output.
        if (to_ < 0 || ::write(to_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return "";
        return answer();
    }

    std::string answer() {
        // One deadline covers the whole call, so output that trickles in without a newline cannot
        // stretch the wait.
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        for (;;) {
            // The buffer is looked at before the pipe, because one read may bring more than one
            // line. What follows the newline stays in buffer_ for the next call; polling first
            // could wait for bytes that have already been read.
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string got = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return got;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return "";
            pollfd p{from_, POLLIN, 0};
            // A timeout and an interrupted poll both go back to the top, where the deadline
            // decides whether to go on.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[256];
            const ssize_t n = ::read(from_, chunk, sizeof chunk);
            if (n <= 0) return "";
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // A number the host answered: "update 7" -> 7.
    long number(const std::string& command) {
        const std::string got = ask(command);
        const auto space = got.rfind(' ');
        // No answer gives -999, which fails the tests' "greater than 0" checks just as a refusal
        // does but can be told from the library's own -1.
        if (space == std::string::npos) return -999;
        return std::strtol(got.c_str() + space + 1, nullptr, 10);
    }

    std::string err() const { return slurp(err_path_); }
    pid_t runner() const { return runner_; }

    // Ends the host's input and waits for the runner; its exit status, or
    // -1 when it did not exit by itself in time.
    int finish() {
        // Closing the input comes before the wait: a host that was not told to quit then reads the
        // end of its input and exits 3, while one that got "quit" exits 0.
        if (to_ >= 0) ::close(to_);
        to_ = -1;
        // Nothing is left to reap, either because an earlier call did it or because of
        // forget_runner(). This lets a test call finish() for the status and the destructor call
        // it again; the second call returns the stored status.
        if (runner_ <= 0) {
            if (from_ >= 0) ::close(from_);
            from_ = -1;
            return status_;
        }
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        int status = 0;
        for (;;) {
            const pid_t got = ::waitpid(runner_, &status, WNOHANG);
            if (got == runner_) break;
            // Still running at the deadline, or waitpid failed. The -1 set below marks this case,
            // so that the status of the killed runner is not taken for its own exit.
            if (got < 0 || std::chrono::steady_clock::now() >= deadline) {
                ::kill(runner_, SIGKILL);
                ::waitpid(runner_, &status, 0);
                status = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        runner_ = -1;
        if (from_ >= 0) ::close(from_);
        from_ = -1;
        // A runner that a signal ended gives -1 as well, so 0 means a normal exit after "quit".
        status_ = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

    // The runner was reaped by the caller.
    void forget_runner() { runner_ = -1; }

private:
    std::filesystem::path err_path_;
    // Above zero while there is a child to reap. The two descriptors below are -1 once closed, and
    // status_ stays -1 until finish() has seen an exit.
    pid_t runner_ = -1;
    int to_ = -1, from_ = -1;
    int status_ = -1;
    // Bytes read from the host but not yet returned as a line.
    std::string buffer_;
};

// A test display owner in a thread of this test.
struct Owner {
    // The order of these members counts: socket is built from dir, and owner, declared last, is
    // destroyed first, while the folder of its socket still exists.
    TempDir dir;
    std::filesystem::path socket = dir / "display.sock";
    std::unique_ptr<display::TestOwner> owner;
    Owner() { restart(); }
    // A new owner on the same socket (the old one goes first).
    void restart() {
        // Without this the old owner would still be there when the new one starts on the same
        // socket, since the assignment below drops it too late. On the call from the constructor
        // there is none and this does nothing.
        owner.reset();
        auto started = display::TestOwner::start(socket);
        if (!started) throw std::runtime_error(started.error().message);
        owner = std::move(*started);
    }
    display::TestOwner* operator->() { return owner.get(); }
    // The socket goes in last. Host sets the variables in order and overwrites, so this entry wins
    // over one of the same name in more.
    Env env(Env more = {}) const {
        more.emplace_back("ORVELL_DISPLAY_SOCKET", socket.string());
        return more;
    }
};

class Hosts : public testing::TestWithParam<std::string> {
protected:
    // A skip here keeps the body of the test from running, so the bodies may take the runner and
    // the host's interpreter as given.
    void SetUp() override {
        if (!have("umockdev-run")) GTEST_SKIP() << "umockdev is not installed";
        if (GetParam() == "luajit") {
            if (kSanitized) GTEST_SKIP() << "LuaJIT cannot load a library built with AddressSanitizer";
            if (!have("luajit")) GTEST_SKIP() << "luajit is not installed";
        }
    }
    std::unique_ptr<Host> host(const std::string& device, const Env& env) {
        return std::make_unique<Host>(GetParam(), device, env, dir_);
    }
    // Hosts are locals of the test body, so they have ended before this folder goes.
    TempDir dir_;
};

// ---- the library's surface ---------------------------------------------------

TEST(Library, ExportsItsEightFunctionsAndNothingElse) {
    if (!have("nm")) GTEST_SKIP() << "nm is not installed";
    const auto out = run("nm -D --defined-only " + sh(kLibrary));
    ASSERT_TRUE(out.has_value());
    std::set<std::string> names;
    std::istringstream in(*out);
    for (std::string l; std::getline(in, l);) {
        std::istringstream fields(l);
        std::string address, kind, name;
        // nm prints address, kind and name. A line with fewer fields leaves name empty and is
        // passed over.
        fields >> address >> kind >> name;
        if (!name.empty()) names.insert(name);
    }
    // tests/host.c looks up these same eight names and exits 2 if one is gone, so a change to the
    // library's functions has to be made in both places.
    const std::set<std::string> want{"orvell_ko_close",   "orvell_ko_height", "orvell_ko_init", "orvell_ko_resume",
                                     "orvell_ko_signals", "orvell_ko_update", "orvell_ko_wait", "orvell_ko_width"};
    EXPECT_EQ(names, want) << *out;
}

// ---- the boards --------------------------------------------------------------

TEST_P(Hosts, RefuseBoardsTheyCannotDrawOn) {
    const std::string no_tcon =
        "this binary was built without the remarkable2 feature, so it carries no software TCON and cannot drive "
        "this board's panel";
    // No case names a display socket, and Host clears an inherited one. The later tests expect
    // init to succeed on remarkable2 and paper-pure with the socket set, so its absence is what
    // these refusals rest on.
    const struct {
        const char* device;
        Env env;
        std::string want;
    } cases[] = {
        {"kobo-libra2", {}, "This adapter is for supervised reMarkables"},
        {"unsupported-board", {}, "Unsupported device"},
        {"remarkable2", {}, "Paper Pure display owner feature is not built"},
        {"remarkable2", {{"ORVELL_RM2_DISPLAY", "vendor"}}, "Paper Pure display owner feature is not built"},
        {"remarkable2", {{"ORVELL_RM2_DISPLAY", "swtcon"}}, no_tcon},
        {"remarkable2", {{"ORVELL_RM2_DISPLAY", "tcon"}}, "ORVELL_RM2_DISPLAY must be vendor or swtcon"},
        {"paper-pure", {{"ORVELL_RM2_DISPLAY", "swtcon"}}, "Paper Pure display owner feature is not built"},
    };
    // A refused init must leave a host that still answers: size gives 0 0 and quit exits 0. The
    // error file is read after finish(), when the host is done writing, and compared whole, so one
    // line too many fails as well.
    for (const auto& c : cases) {
        auto h = host(c.device, c.env);
        EXPECT_EQ(h->ask("init"), "init -1") << c.device << ": " << c.want;
        EXPECT_EQ(h->ask("size"), "size 0 0") << c.device;
        h->ask("quit");
        EXPECT_EQ(h->finish(), 0) << c.device;
        EXPECT_EQ(h->err(), line(c.want)) << c.device;
    }
}

TEST_P(Hosts, ReMarkable1OpensItsFramebufferAndNotTheOwner) {
    // umockdev lets paths its testbed lacks through to the machine's own.
    if (std::filesystem::exists("/dev/fb0")) GTEST_SKIP() << "this machine has a framebuffer device of its own";
    Owner owner;
    // The testbed's framebuffer keeps its glass and its log of calls here.
    const auto glass = dir_ / "rm1-glass";
    Env env = owner.env();
    env.emplace_back("ORVELL_TESTBED_GLASS", glass.string());
    auto h = host("remarkable1", env);
    ASSERT_EQ(h->ask("init"), "init 0") << h->err();
    EXPECT_EQ(h->ask("size"), "size 1404 1872");
    const long marker = h->number("draw 1 1 0 0 1 1");
    ASSERT_GT(marker, 0) << h->err();
    EXPECT_EQ(h->ask("wait " + std::to_string(marker)), "wait 0");
    h->ask("close");
    h->ask("quit");
    EXPECT_EQ(h->finish(), 0);
    EXPECT_EQ(bridge_lines(h->err()), "") << h->err();
    // The frame went to the EPDC, with the marker the host was given, and
    // nothing to the display owner the environment also names.
    const std::string log = orvell_testing::slurp(glass / "panel.log");
    // The spaces on both sides keep marker 1 from matching marker=12.
    EXPECT_NE(log.find(" marker=" + std::to_string(marker) + " "), std::string::npos) << log;
    EXPECT_TRUE(owner->updates().empty());
}

// ---- drawing -------------------------------------------------------------------

TEST_P(Hosts, DrawKnownFramesOntoTheOwnersGlass) {
    for (const char* device : {"remarkable2", "paper-pure"}) {
        Owner owner;
        auto h = host(device, owner.env());
        ASSERT_EQ(h->ask("init"), "init 0") << device << "\n" << h->err();
        EXPECT_EQ(h->ask("size"), "size 1404 1872");
        // Seed 1, flag 1 and a rectangle of one pixel. With the flag set the whole frame is
        // expected on the glass all the same, as the first entry of want below says.
        const long m1 = h->number("draw 1 1 0 0 1 1");
        ASSERT_GT(m1, 0) << h->err();
        EXPECT_EQ(h->ask("wait " + std::to_string(m1)), "wait 0");
        const auto first = pattern(W, H, 1);
        EXPECT_TRUE(owner->pixels() == first) << device;

        // Only the rectangle of the second frame reaches the glass.
        const long m2 = h->number("draw 2 0 100 200 300 50");
        ASSERT_GT(m2, m1);
        EXPECT_EQ(h->ask("wait " + std::to_string(m2)), "wait 0");
        const auto second = pattern(W, H, 2);
        auto expected = first;
        // The rectangle 100 200 300 50 is x, y, width, height: columns 100 to 399 and rows 200 to
        // 249 come from the second frame, the rest stays as the first left it.
        for (std::uint32_t y = 200; y < 250; ++y)
            for (std::uint32_t x = 100; x < 400; ++x) expected[y * W + x] = second[y * W + x];
        EXPECT_TRUE(owner->pixels() == expected) << device;

        // A region starts with its top and then its left edge, the other way round from the draw
        // command: x 100, y 200 becomes {200, 100, 300, 50}.
        const std::vector<display::Driven> want{
            {{0, 0, W, H}, fb::kWaveformAuto, 1, static_cast<std::uint32_t>(m1)},
            {{200, 100, 300, 50}, fb::kWaveformAuto, 0, static_cast<std::uint32_t>(m2)}};
        EXPECT_EQ(owner->updates(), want) << device;
        EXPECT_EQ(h->ask("wait 0"), "wait 0");
        h->ask("close");
        h->ask("quit");
        EXPECT_EQ(h->finish(), 0);
        EXPECT_EQ(bridge_lines(h->err()), "") << h->err();
    }
}

TEST_P(Hosts, QuarterTurnReadsSidewaysAndTurnsTheFrame) {
    Owner owner;
    auto h = host("remarkable2", owner.env({{"VELMAR_FB_ROTATE", "90"}}));
    ASSERT_EQ(h->ask("init"), "init 0") << h->err();
    EXPECT_EQ(h->ask("size"), "size 1872 1404");
    // One pixel short of 1404 x 1872 = 2628288. This is the one refusal the check of the error
    // output at the end allows for, and it leaves no entry among the owner's updates.
    EXPECT_EQ(h->ask("raw 2628287 0 0 1 1 1 frame"), "update -1");
    ASSERT_GT(h->number("draw 3 1 0 0 1 1"), 0) << h->err();
    const auto frame = pattern(H, W, 3);
    const auto glass = owner->pixels();
    const fb::Rotation turn = fb::Rotation::Cw90;
    std::size_t wrong = 0;
    // The host's frame is H wide and W tall here, so rows run to W and columns to H. Each of its
    // pixels is looked up at the place on the glass the rotation gives it; mismatches are counted,
    // so a failure reports one number.
    for (std::uint32_t ly = 0; ly < W; ++ly)
        for (std::uint32_t lx = 0; lx < H; ++lx) {
            const fb::Point p = turn.to_panel(lx, ly, W, H);
            wrong += glass[std::size_t{p.y} * W + p.x] != frame[std::size_t{ly} * H + lx];
        }
    EXPECT_EQ(wrong, 0u);
    ASSERT_GT(h->number("draw 4 0 1000 20 800 100"), 0);
    const fb::Rect panel = turn.rect_to_panel({1000, 20, 800, 100}, W, H);
    // Guards the index below. The first entry is the draw of seed 3, the second the rectangle,
    // whose width and height trade places on the glass: 800 x 100 becomes 100 x 800.
    ASSERT_EQ(owner->updates().size(), 2u);
    EXPECT_EQ(owner->updates()[1].region, (display::Region{panel.y, panel.x, panel.w, panel.h}));
    h->ask("quit");
    h->finish();
    EXPECT_EQ(bridge_lines(h->err()), line("Invalid pixel buffer or damage rectangle"));
}

TEST_P(Hosts, BadPointersAndLengthsFromTheHostAreRefused) {
    Owner owner;
    auto h = host("remarkable2", owner.env());
    ASSERT_EQ(h->ask("init"), "init 0") << h->err();
    const std::string whole = std::to_string(W * H);
    // A null pointer, an odd address, a length one pixel short, and a rectangle whose right edge
    // wraps: 4294967295 + 2 is 1 in 32 bits, which would pass a plain comparison with the width.
    for (const std::string& c :
         {"raw " + whole + " 0 0 1 1 0 null", "raw " + whole + " 0 0 1 1 0 odd",
          "raw " + std::to_string(W * H - 1) + " 0 0 1 1 0 frame", "raw " + whole + " 4294967295 0 2 1 0 frame"}) {
        EXPECT_EQ(h->ask(c), "update -1") << c;
    }
    // The refusals must not spoil the session: the same call with a good pointer and length goes
    // through, and it is the one update the owner has at the end.
    EXPECT_GT(h->number("raw " + whole + " 0 0 1 1 0 frame"), 0);
    h->ask("quit");
    h->finish();
    std::string want;
    for (int i = 0; i < 4; ++i) want += line("Invalid pixel buffer or damage rectangle");
    EXPECT_EQ(h->err(), want);
    EXPECT_EQ(owner->updates().size(), 1u);
}

TEST_P(Hosts, UpdatesTheOwnerDoesNotShowAndPanelFaults) {
    Owner owner;
    auto h = host("remarkable2", owner.env());
    ASSERT_EQ(h->ask("init"), "init 0") << h->err();

    {
        // Another program holds the claim: busy. It gives the claim back
        // (and hears that it did) before it goes.
        auto other = display::Client::connect(owner.socket, W, H);
        ASSERT_TRUE(other.has_value());
        auto taken = other->ask(display::RequestKind::Update, 0, 0, 0, 1, 1, 257, 0, 0);
        ASSERT_TRUE(taken && taken->kind == display::Verdict::Kind::Marker);
        EXPECT_EQ(h->ask("draw 5 0 0 0 10 10"), "update -1");
        ASSERT_TRUE(other->ask(display::RequestKind::Release, 0, 0, 0, 0, 0, 0, 0, 0).has_value());
    }
    // An update turned down as invalid input is a refusal, while the timeout further down counts
    // as a panel fault. The host answers -1 to both; the difference shows after the resume.
    owner->panel().fail_next_update(orvell_platform::Error::invalid_input("the test refuses it"));
    EXPECT_EQ(h->ask("draw 5 0 0 0 10 10"), "update -1");
    owner->panel().set_parked(true);
    EXPECT_EQ(h->ask("draw 5 0 0 0 10 10"), "update -1");
    owner->panel().set_parked(false);
    // The panel fails while driving this frame.
    owner->panel().fail_next_update(orvell_platform::Error::timed_out("missed a deadline"));
    EXPECT_EQ(h->ask("draw 5 1 0 0 1 1"), "update -1");

    // The session came back with a new owner: frames show again, and each
    // still says that the panel failed once.
    fb::PANEL_FAULT.store(false);  // this test's own flag, set by the owner above
    owner.restart();
    EXPECT_EQ(h->ask("resume"), "resume 0");
    // The answer is -1 although the pixels arrive, as the next check shows. A caller cannot take
    // -1 as proof that nothing was drawn.
    EXPECT_EQ(h->ask("draw 6 1 0 0 1 1"), "update -1");
    EXPECT_TRUE(owner->pixels() == pattern(W, H, 6));
    h->ask("quit");
    EXPECT_EQ(h->finish(), 0);
    // Four refusals in the order of the draws: claim held by another, update refused, panel
    // parked, panel failing. The frame after the resume adds the line about the fault.
    const std::string refused = line("Display did not accept the update");
    EXPECT_EQ(bridge_lines(h->err()),
              refused + refused + refused + refused + line("Display owner reported a panel fault"))
        << h->err();
}

TEST_P(Hosts, CloseParksAndResumeTakesThePanelAgain) {
    Owner owner;
    auto h = host("remarkable2", owner.env());
    ASSERT_EQ(h->ask("init"), "init 0") << h->err();
    EXPECT_EQ(h->ask("close"), "close");
    EXPECT_EQ(h->ask("size"), "size 0 0");
    // raw and not draw, because draw takes its length from the size, which is 0 0 now. With the
    // full length and a good pointer, being parked is the one reason left to refuse.
    EXPECT_EQ(h->ask("raw " + std::to_string(W * H) + " 0 0 1 1 0 frame"), "update -1");
    // Marker 0 is answered with 0 even while parked; another marker is an error.
    EXPECT_EQ(h->ask("wait 0"), "wait 0");
    EXPECT_EQ(h->ask("wait 9"), "wait -1");
    EXPECT_EQ(h->ask("close"), "close");
    EXPECT_EQ(h->ask("resume"), "resume 0");
    EXPECT_EQ(h->ask("size"), "size 1404 1872");
    EXPECT_GT(h->number("draw 7 1 0 0 1 1"), 0);
    h->ask("quit");
    EXPECT_EQ(h->finish(), 0);
    // One line for each -1 above, from the update and from wait 9. The second close writes
    // nothing.
    EXPECT_EQ(h->err(), line("Display is parked") + line("Display is parked"));
}

// ---- signals and the parent ----------------------------------------------------

TEST_P(Hosts, SignalsFromKillReachThePendingWordAndReadsGoOn) {
    if (::access(kKill.c_str(), X_OK) != 0) GTEST_SKIP() << "procps' kill is not installed";
    Owner owner;
    auto h = host("remarkable2", owner.env());
    ASSERT_EQ(h->ask("init"), "init 0") << h->err();
    std::istringstream ids(h->ask("pid"));
    std::string word, pid;
    ids >> word >> pid;
    ASSERT_EQ(word, "pid");
    const std::string proc = "/proc/" + pid;
    // Each signal finds the host waiting in its read of the next command.
    for (const char* sig : {"-USR1", "-TERM"}) {
        // When /proc does not show the read, a further pause stands in for the check, and the
        // signal is sent anyway.
        if (!blocked_in_read(proc, std::chrono::seconds(5)))
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(run(kKill + " " + sig + " " + pid).has_value()) << sig;
    }
    // The host exits 3 when its read fails, so an answer here shows that the read the signals
    // interrupted went on.
    EXPECT_EQ(h->ask("echo alive"), "echo alive") << h->err();
    // The word has a bit for each signal: 5 is 4 + 1 for TERM and USR1 together, and USR2 below
    // gives 2. Asking clears it, hence the 0 that follows.
    EXPECT_EQ(h->ask("signals"), "signals 5");
    EXPECT_EQ(h->ask("signals"), "signals 0");
    ASSERT_TRUE(run(kKill + " -USR2 " + pid).has_value());
    EXPECT_EQ(h->ask("signals"), "signals 2");
    h->ask("quit");
    EXPECT_EQ(h->finish(), 0);
    EXPECT_EQ(h->err(), "");
}

TEST_P(Hosts, DieWithTheirParent) {
    if (::access(kKill.c_str(), X_OK) != 0 || !have("ps")) GTEST_SKIP() << "procps is not installed";
    Owner owner;
    auto h = host("remarkable2", owner.env());
    ASSERT_EQ(h->ask("init"), "init 0") << h->err();
    std::istringstream ids(h->ask("pid"));
    std::string word;
    pid_t pid = 0, ppid = 0;
    ids >> word >> pid >> ppid;
    ASSERT_GT(pid, 0);
    // The runner became umockdev-run, which started the host.
    ASSERT_EQ(ppid, h->runner());

    // The host comes to this test when its parent goes, so the test sees
    // how it ended. qemu's user mode refuses the request (it passes on only
    // the prctl options it knows), and without it nothing tells a SIGKILL
    // from an exit.
    const int reaper = ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    if (reaper != 0 && errno == EINVAL && orvell_testing::emulator())
        GTEST_SKIP() << "the emulator " << *orvell_testing::emulator() << " keeps this test from becoming a subreaper";
    ASSERT_EQ(reaper, 0) << std::strerror(errno);
    ASSERT_TRUE(run(kKill + " -KILL " + std::to_string(ppid)).has_value());
    int status = 0;
    ASSERT_EQ(::waitpid(ppid, &status, 0), ppid);
    // The runner was reaped just above, so its number no longer belongs to a child of this test.
    // Without this call finish() would wait for that number again and send SIGKILL to it.
    h->forget_runner();
    pid_t got = 0;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // waitpid gives 0 while the host still runs. Its number ends the loop, and so does -1, when
    // the host is not a child of this test.
    while ((got = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Clean-up comes before the assertion, which leaves the test when it fails: a host that
    // outlived its parent is killed, and the subreaper setting is taken back for the tests that
    // follow.
    if (got != pid) ::kill(pid, SIGKILL), ::waitpid(pid, &status, 0);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_EQ(got, pid);
    // h still holds the write end of the host's input, so the host has not met an end of input;
    // that would show as exit 3 and not as a signal.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_FALSE(run("ps -p " + std::to_string(pid)).has_value()) << "ps still lists the host";
}

// ---- the owner program and its picture -------------------------------------------

TEST_P(Hosts, FramesEqualTheOwnerProgramsPngPixelForPixel) {
    if (!run(std::string(orvell_testing::kPython) + " -c 'import PIL'")) GTEST_SKIP() << "Pillow is not installed";
    const auto socket = dir_ / "owner" / "display.sock";
    const auto png = dir_ / "screen.png";
    const auto ready = dir_ / "ready";
    const auto updates = dir_ / "updates.txt";
    const pid_t owner = ::fork();
    if (owner == 0) {
        // Standard output becomes the list of updates compared below. The program is told to exit
        // after 2 updates, so the test has to send exactly two draws.
        const int out = ::open(updates.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::execl(kOwnerProgram.c_str(), kOwnerProgram.c_str(), "--socket", socket.c_str(), "--png", png.c_str(),
                "--ready", ready.c_str(), "--exit-after", "2", "--timeout", "120", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // A failed ASSERT returns from the test at once; this ends the owner program on that path too.
    struct Reap {
        pid_t pid;
        ~Reap() {
            if (pid > 0) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
        }
    } reap{owner};
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(std::filesystem::exists(ready));

    auto h = host("remarkable2", {{"ORVELL_DISPLAY_SOCKET", socket.string()}});
    ASSERT_EQ(h->ask("init"), "init 0") << h->err();
    const long m1 = h->number("draw 13 1 0 0 1 1");
    ASSERT_GT(m1, 0) << h->err();
    EXPECT_EQ(h->ask("wait " + std::to_string(m1)), "wait 0");
    const long m2 = h->number("draw 14 0 300 400 500 600");
    ASSERT_GT(m2, m1);
    EXPECT_EQ(h->ask("wait " + std::to_string(m2)), "wait 0");
    h->ask("quit");
    EXPECT_EQ(h->finish(), 0);

    // The owner ends by itself after the two updates, its picture written.
    int status = 0;
    ASSERT_EQ(::waitpid(owner, &status, 0), owner);
    // Already reaped. The check for a pid above zero in Reap is what makes -1 harmless: kill(-1,
    // SIGKILL) would go to every process the user may signal.
    reap.pid = -1;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The program prints x before y, 300,400 for the second draw, unlike the regions of the
    // in-process owner, which start with the top.
    EXPECT_EQ(slurp(updates), "update 1: 0,0 1404x1872 waveform 257 mode 1 marker " + std::to_string(m1) +
                                  "\nupdate 2: 300,400 500x600 waveform 257 mode 0 marker " + std::to_string(m2) +
                                  "\n");

    // Pillow unpacks the picture to plain bytes, one grey value a pixel in row order, so that it
    // can be compared in memory. Its assertion fails the command if the mode or size is wrong.
    const auto grey = dir_ / "screen.grey";
    const std::string decode = std::string(orvell_testing::kPython) +
                               " -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                               "assert im.mode == \"L\" and im.size == (1404, 1872), (im.mode, im.size); "
                               "open(sys.argv[2], \"wb\").write(im.tobytes())' " +
                               sh(png.string()) + " " + sh(grey.string());
    ASSERT_TRUE(run(decode).has_value());
    auto expected = pattern(W, H, 13);
    const auto second = pattern(W, H, 14);
    // Draw 14 covers columns 300 to 799 and rows 400 to 999.
    for (std::uint32_t y = 400; y < 1000; ++y)
        for (std::uint32_t x = 300; x < 800; ++x) expected[y * W + x] = second[y * W + x];
    const auto want = display::grey_of(expected);
    const std::string got = slurp(grey);
    // The size has to be settled first, because memcmp reads want.size() bytes from both sides.
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(std::memcmp(got.data(), want.data(), want.size()) == 0);
}

// The values reach Host as kind, where "luajit" picks the Lua host and anything else the C host,
// so a new kind needs a branch there and a name below.
INSTANTIATE_TEST_SUITE_P(Kinds, Hosts, testing::Values("luajit", "c"),
                         [](const testing::TestParamInfo<std::string>& i) {
                             return i.param == "luajit" ? std::string("LuaJit") : std::string("C");
                         });

}  // namespace
