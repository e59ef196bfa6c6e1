// The PIN lock: its settings file as the session reads and writes it, the
// four flows of its page, wrong entries and their lock-out across a
// restart, and the gate's loop (a host of the test's own stands for the
// window, the panel and the input).
#include "features/lock/pin.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <deque>
#include <functional>
#include <thread>

#include "orvell_platform/text.h"
#include "orvell_platform_linux/child.h"
#include "orvell_formats/sha256.h"
#include "orvell_testing/files.h"
#include "machinery/wake_alarm.h"

namespace {

namespace fs = std::filesystem;
namespace pin = velmar_launcher::features::lock;
namespace pr = velmar_launcher::machinery;
namespace ss = velmar_launcher::modules::power_states;
namespace pl = orvell_records::pinlock;
using namespace std::chrono_literals;
using orvell_testing::put;
using orvell_testing::slurp;
using velmar_launcher::modules::Navigation;
using Clock = std::chrono::steady_clock;
using pin::PinMode;

// A settings text with a cheap derivation, so that many entries stay quick.
std::string conf_for(std::string_view pin_digits, std::string_view salt = "0123456789abcdef") {
    pl::PinSettings s;
    s.lock = true;
    s.salt = std::string(salt);
    // The cost is 1000 rounds, against the 200000 a PIN chosen on the page is given. The count is
    // written into the hash text, so the check needs no other setting to follow it.
    s.hash = pl::derive(pin_digits, salt, 1000);
    return s.to_text();
}

// Each test gets a folder and a steady clock of its own. Pages made here read the fixture's `now`
// through the captured `this`, so adding to it moves the time of every page already made.
class Pin : public testing::Test {
protected:
    void SetUp() override { fs::create_directories(R / "preferences"); }
    // A second call on the same folder stands for a restart of the session: the new page knows
    // only what the files keep and the wall time it is handed.
    std::shared_ptr<pin::PinPage> page(std::int64_t wall = 1'700'000'000) {
        return pin::wire(
            R, [this] { return now; }, wall);
    }
    // There is no enter key: the fourth digit ends an entry, so one call with four digits may
    // change the mode, save the settings or open the lock.
    void type(pin::PinPage& p, std::string_view digits) {
        for (char c : digits) pin::digit_pressed(p, c - '0', nav);
    }
    // The order of these members matters: R is built from d, and conf from R.
    orvell_testing::TempDir d;
    fs::path R = d / "root";
    fs::path conf = R / "preferences/pin.conf";
    Clock::time_point now = Clock::now();
    Navigation nav{"power", ""};
};

TEST_F(Pin, WhatTheSettingsFileSays) {
    // It has the length of a bare hash and belongs to no PIN used here. That is enough, since this
    // test types nothing and only the form of the hash counts.
    const std::string h64(64, 'a');
    struct Case {
        std::string name;
        std::optional<std::string> text;  // none: no file
        bool accepted;
        bool enabled;
    };
    // `set_pin` returns nullopt when it succeeds. It runs at full cost, once, outside the loop.
    pl::PinSettings slow;
    ASSERT_EQ(slow.set_pin("1234", "0123456789abcdef"), std::nullopt);
    // `enabled` is looked at only where `accepted` is true. A missing salt or a malformed hash
    // matters only while the lock is on: "a later line wins" ends with lock=off and an empty salt,
    // and is still accepted.
    for (const Case& c : std::vector<Case>{
             {"no file", std::nullopt, true, false},
             {"no lock line", "lock-salt=ab\nlock-hash=" + h64 + "\n", true, false},
             {"the earlier build's hash", "lock=on\nlock-salt=ab\nlock-hash=" + h64 + "\n", true, true},
             {"the slow derivation", slow.to_text(), true, true},
             {"CRLF lines, spaces", "lock = on\r\nlock-salt = ab \r\nlock-hash=" + h64 + "\r\n", true, true},
             {"a later line wins", "lock=on\nlock=off\nlock-salt=\n", true, false},
             {"ON is not on", "lock=ON\nlock-salt=ab\nlock-hash=" + h64 + "\n", true, false},
             {"63 characters", "lock=on\nlock-salt=ab\nlock-hash=" + std::string(63, 'a') + "\n", false, false},
             {"no salt", "lock=on\nlock-salt=\nlock-hash=" + h64 + "\n", false, false},
             {"no rounds", "lock=on\nlock-salt=ab\nlock-hash=pbkdf2-sha256$0$" + h64 + "\n", false, false},
             {"a short key", "lock=on\nlock-salt=ab\nlock-hash=pbkdf2-sha256$1000$abcd\n", false, false},
             {"another scheme", "lock=on\nlock-salt=ab\nlock-hash=scrypt$1000$" + h64 + "\n", false, false},
         }) {
        SCOPED_TRACE(c.name);
        // The file of the case before must go, or a case without text would read that one.
        fs::remove(conf);
        if (c.text) put(conf, *c.text);
        auto loaded = pin::load_settings(conf);
        // This has to be an ASSERT: the lines below take the error or the value out of `loaded`,
        // and which of them exists depends on it.
        ASSERT_EQ(loaded.has_value(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(loaded.error().text(), pin::kInvalidSettings);
            EXPECT_FALSE(page()->view.pin_enabled) << "an unreadable file counts as off for the page";
            continue;
        }
        EXPECT_EQ(pin::enabled(*loaded), c.enabled);
        EXPECT_EQ(page()->view.pin_enabled, c.enabled);
    }
}

TEST_F(Pin, ChoosingAPinWritesTheSlowDerivationOpensslAgreesWith) {
    auto p = page();
    // With no settings file the lock counts as off, so the switch starts the choosing flow.
    pin::switch_toggled(*p, nav);
    EXPECT_EQ(nav.current_page, "lock");
    EXPECT_EQ(p->view.pin_title, "Choose a PIN");
    type(*p, "1234");
    EXPECT_EQ(p->view.pin_title, "Enter it again");
    // 1243 has the same digits as 1234 in another order, so the two entries must be compared digit
    // by digit to be told apart.
    type(*p, "1243");
    EXPECT_EQ(p->view.pin_title, "Choose a PIN");
    EXPECT_EQ(p->view.pin_message, "They did not match. Choose a PIN again.");
    EXPECT_TRUE(p->first.empty()) << "the first entry is forgotten";
    // After the mismatch the whole flow is run again, both entries included; the second 2580 saves
    // the settings and leaves the page.
    type(*p, "2580");
    type(*p, "2580");
    EXPECT_TRUE(p->done);
    EXPECT_EQ(nav.current_page, "power");
    EXPECT_TRUE(p->view.pin_enabled);

    const std::string text = slurp(conf);
    struct stat st {};
    ASSERT_EQ(::stat(conf.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode, leaving the permissions to compare with 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const auto& e : fs::directory_iterator(R / "preferences"))
        EXPECT_FALSE(e.path().filename().string().starts_with("new-")) << e.path();
    const auto loaded = pin::load_settings(conf);
    ASSERT_TRUE(loaded);
    // Reading the file and writing it out again must give the same bytes, so the comment lines at
    // its head belong to the form as well.
    EXPECT_EQ(text, loaded->to_text()) << "written exactly in its own form";
    ASSERT_EQ(loaded->salt.size(), 16u);
    // The stored value is scheme, rounds and key, parted by "$". Cutting off this prefix leaves
    // the 64 hex digits of the key for the comparison at the end.
    const std::string prefix = "pbkdf2-sha256$200000$";
    ASSERT_TRUE(loaded->hash.starts_with(prefix)) << loaded->hash;
    EXPECT_NE(text.find("# as; neither is the PIN. A file named unlock in this folder clears it.\nlock=on\n"),
              std::string::npos);

    // The same key from OpenSSL's own PBKDF2.
    orvell_platform_linux::child::Command kdf;
    // The 16 characters of the salt go in as they stand, not decoded as hex, and the iteration
    // count has to match the one in the prefix. A key length of 32 bytes gives 64 hex digits.
    kdf.argv = {"openssl",       "kdf",         "-keylen",   "32",      "-kdfopt",
                "digest:SHA256", "-kdfopt",     "pass:2580", "-kdfopt", "salt:" + loaded->salt,
                "-kdfopt",       "iter:200000", "PBKDF2"};
    auto ran = orvell_platform_linux::child::run(kdf);
    ASSERT_TRUE(ran) << ran.error().text();
    std::string key;
    // The tool prints the key as upper-case pairs parted by colons, with a line end. "AB:CD"
    // becomes "abcd", the stored form. The cast is there because isspace is undefined for negative
    // char values.
    for (char c : ran->out)
        if (c != ':' && !std::isspace(static_cast<unsigned char>(c))) key += static_cast<char>(std::tolower(c));
    EXPECT_EQ(loaded->hash.substr(prefix.size()), key);
}

TEST_F(Pin, ASaveThatFailsSaysWhyAndLeavesNothingBehind) {
    struct Case {
        std::string name;
        std::function<void(pin::PinPage&)> spoil;
        std::string message;
    };
    // The three cases fail at different points: reading the salt, renaming the temporary over a
    // folder, and finding the parent folder of a bare file name, whose parent path is empty.
    for (const Case& c : std::vector<Case>{
             {"no randomness", [](pin::PinPage& p) { p.random_source = "/nonexistent/urandom"; },
              "No such file or directory (os error 2)"},
             {"a folder in the file's place", [this](pin::PinPage&) { fs::create_directories(conf); },
              "Is a directory (os error 21)"},
             {"no folder", [](pin::PinPage& p) { p.settings_path = "pin.conf"; }, "Missing PIN folder"},
         }) {
        SCOPED_TRACE(c.name);
        // The second case leaves a folder where pin.conf belongs, so the whole folder is made anew
        // for each case.
        fs::remove_all(R / "preferences");
        fs::create_directories(R / "preferences");
        auto p = page();
        // The spoiling comes after the page is wired, so the page starts as it would on a tablet
        // without a PIN and the failure is met at the save.
        c.spoil(*p);
        pin::switch_toggled(*p, nav);
        // The same PIN twice gets past the comparison and reaches the save.
        type(*p, "1111");
        type(*p, "1111");
        EXPECT_FALSE(p->done);
        EXPECT_EQ(p->view.pin_message, c.message);
        EXPECT_EQ(p->mode, PinMode::Confirm) << "the confirmation can be typed again";
        for (const auto& e : fs::directory_iterator(R / "preferences"))
            EXPECT_FALSE(e.path().filename().string().starts_with("new-")) << e.path();
    }
}

// A crash between writing a temporary and renaming it leaves the salt and
// hash in "new-{id}": the next start removes it, and nothing else.
TEST_F(Pin, TemporariesACrashLeftAreClearedAtStart) {
    // The four names each test one condition: this one matches, the next is a character short, the
    // third has the right length but the wrong characters, and the folder below matches by name
    // but is no file.
    const std::string id(32, 'a');
    put(R / ("preferences/new-" + id), conf_for("1234"));
    put(R / ("preferences/new-" + std::string(31, 'b')), "kept");  // not one of ours
    put(R / ("preferences/new-" + std::string(32, 'G')), "kept");  // nor this
    put(conf, conf_for("4321"));
    fs::create_directories(R / ("preferences/new-" + std::string(32, 'c')));
    // Wiring the page is what clears the leftovers; no flow has to be started.
    auto p = page();
    EXPECT_FALSE(fs::exists(R / ("preferences/new-" + id)));
    EXPECT_TRUE(fs::exists(R / ("preferences/new-" + std::string(31, 'b'))));
    EXPECT_TRUE(fs::exists(R / ("preferences/new-" + std::string(32, 'G'))));
    EXPECT_TRUE(fs::is_directory(R / ("preferences/new-" + std::string(32, 'c'))));
    EXPECT_TRUE(p->view.pin_enabled);
    EXPECT_EQ(slurp(conf), conf_for("4321"));
}

// Five wrong entries lock the pad for 30 seconds, and the lock-out is kept
// on the card: a restart of the session does not end it.
TEST_F(Pin, FiveWrongEntriesLockThePadEvenAcrossARestart) {
    put(conf, conf_for("4321"));
    const std::int64_t wall = 1'700'000'000;
    auto p = page(wall);
    pin::begin(*p, PinMode::Unlock, nav);
    EXPECT_EQ(p->view.pin_recovery_hint, pin::kRecoveryHint);
    EXPECT_FALSE(p->view.pin_cancellable);
    // Sixteen keys make four wrong entries, one short of the lock-out, so the line still reads
    // "Try again".
    for (int i = 0; i < 4; ++i) type(*p, "0000");
    EXPECT_EQ(p->view.pin_message, "Try again");
    type(*p, "0000");
    EXPECT_EQ(p->view.pin_message, "Wait 30 seconds");
    type(*p, "4");
    EXPECT_EQ(p->view.pin_digit_count, 0) << "keys are ignored during the wait";
    now += 12s;
    // The view does not follow the clock by itself; `show` works the line out anew, here 30 - 12 =
    // 18 seconds.
    pin::show(*p);
    EXPECT_EQ(p->view.pin_message, "Wait 18 seconds");

    // The session starts again 12 seconds later: still locked out.
    auto again = page(wall + 12);
    pin::begin(*again, PinMode::Unlock, nav);
    // The new page's steady clock starts at zero, so the rest of the wait has to come from wall
    // time: the lock-out ends at wall + 30 and the page was made at wall + 12, which leaves 18.
    EXPECT_EQ(again->view.pin_message, "Wait 18 seconds");
    // Even the right PIN does nothing during the wait; its digits are ignored, not kept for later.
    type(*again, "4321");
    EXPECT_FALSE(again->done);
    // Only the steady clock moves here. Once the page is made, the rest of a kept lock-out runs on
    // that clock.
    now += 18s;
    pin::show(*again);
    EXPECT_EQ(again->view.pin_message, "");
    type(*again, "4321");
    EXPECT_TRUE(again->done);

    // After the wait on the first page the line reads "Try again" until the
    // next key.
    pin::show(*p);
    EXPECT_EQ(p->view.pin_message, "Try again");
}

TEST_F(Pin, TheEarlierBuildsHashOpensTheLockAndIsStoredAnew) {
    const std::string salt = "feedfacecafebeef";
    // The earlier form is one SHA-256 over salt, colon and PIN, here "feedfacecafebeef:7777", kept
    // as bare hex without scheme or rounds.
    const auto d = orvell_formats::sha256::digest(salt + ":7777");
    const std::string legacy =
        orvell_formats::sha256::hex(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
    put(conf, "lock=on\nlock-salt=" + salt + "\nlock-hash=" + legacy + "\n");
    auto p = page();
    pin::begin(*p, PinMode::Unlock, nav);
    type(*p, "7777");
    ASSERT_TRUE(p->done);
    // The file is read straight after the last digit: the new hash is written as part of the right
    // entry, under a fresh salt and for the same PIN.
    const auto renewed = pin::load_settings(conf);
    ASSERT_TRUE(renewed);
    EXPECT_FALSE(renewed->legacy());
    EXPECT_NE(renewed->salt, salt);
    EXPECT_TRUE(renewed->check("7777"));
}

TEST_F(Pin, TurningTheLockOffAndTheOtherKeys) {
    put(conf, conf_for("1357"));
    auto p = page();
    pin::switch_toggled(*p, nav);
    EXPECT_EQ(p->view.pin_title, "Turn off PIN lock");
    EXPECT_EQ(p->view.pin_message, "Enter your current PIN.");
    // Deleting with nothing typed must leave the count at 0.
    pin::delete_pressed(*p);
    EXPECT_EQ(p->view.pin_digit_count, 0);
    type(*p, "13");
    pin::delete_pressed(*p);
    EXPECT_EQ(p->view.pin_digit_count, 1);
    // The 3 was deleted, so "1" and "357" make 1357. The entry would be wrong if Delete had taken
    // the first digit or none.
    type(*p, "357");
    EXPECT_TRUE(p->done);
    EXPECT_EQ(nav.current_page, "power");
    // Turning off writes the default settings, so the salt and hash of the old PIN leave the file
    // too.
    EXPECT_EQ(slurp(conf), pl::PinSettings{}.to_text());
    EXPECT_NE(slurp(conf).find("lock=off\nlock-salt=\nlock-hash=\n"), std::string::npos);

    // Cancel leaves every mode but the lock page.
    nav.current_page = "lock";
    pin::begin(*p, PinMode::Unlock, nav);
    type(*p, "12");
    pin::cancelled(*p, nav);
    EXPECT_EQ(nav.current_page, "lock");
    EXPECT_EQ(p->view.pin_digit_count, 2);
    pin::begin(*p, PinMode::Choose, nav);
    // Starting the flow dropped the "12" left from the unlock page. Had it stayed, these two
    // digits would have made a full entry of four.
    type(*p, "12");
    pin::cancelled(*p, nav);
    EXPECT_EQ(nav.current_page, "power");
    EXPECT_EQ(p->view.pin_digit_count, 0);

    // A lock that is on with a hash the session cannot check is set anew.
    put(conf, "lock=on\nlock-salt=ab\nlock-hash=" + std::string(63, 'a') + "\n");
    auto odd = page();
    pin::switch_toggled(*odd, nav);
    // Asking for the current PIN would be a dead end here, as no entry could match such a hash.
    // The page therefore treats the lock as off and lets a new PIN be chosen.
    EXPECT_EQ(odd->mode, PinMode::Choose);
}

// ---- the gate ----

sockaddr_un address_of(const fs::path& p) {
    // The structure is zeroed and one byte less than the field is copied, so the path stays
    // terminated. On Linux that allows 107 bytes; a longer path would be cut.
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, p.c_str(), sizeof a.sun_path - 1);
    return a;
}

// The window, panel and input around the gate: each pass of the gate's
// loop takes the next scripted step in place of the toolkit's timers.
struct Host : pin::GateHost {
    // A page other than "lock" and "home", so a test can tell whether the gate brings back the
    // page shown before it.
    Navigation nav{"library", ""};
    std::deque<std::function<void()>> script;
    std::vector<std::string> calls;
    std::vector<pin::LockView> views;
    // The first flag says whether the tablet slept: with true a sleep request is answered "ok",
    // with false "error".
    orvell_platform::Result<velmar_launcher::machinery::Woke> woke = velmar_launcher::machinery::Woke{true, false};
    orvell_platform::Status off;
    int inputs = 0;
    bool stop = false;
    int passes = 0;
    // Passes count from 1, so -1 is never reached.
    int fault_at = -1;  // the pass whose service fails

    Navigation navigation() override { return nav; }
    void show(const pin::LockView& v, const Navigation& n) override {
        views.push_back(v);
        // The page last shown becomes the answer of `navigation`, as with a real window.
        nav = n;
    }
    orvell_platform::Status process() override {
        // The count goes up before anything else, and a failing pass leaves its step in the
        // script: with `fault_at` 3, two steps have run.
        if (++passes == fault_at)
            return orvell_platform::fail(orvell_platform::ErrorKind::Other, "the display owner faulted");
        if (script.empty()) return {};
        // The step is taken out of the queue before it runs, so it may add to the script without
        // disturbing itself.
        auto step = std::move(script.front());
        script.pop_front();
        step();
        return {};
    }
    void redraw(bool full) override { calls.push_back(full ? "redraw full" : "redraw"); }
    orvell_platform::Status draw() override {
        std::vector<bool> open;
        for (const auto& w : writers) open.push_back(read_end_open(w));
        open_at_draws.push_back(std::move(open));
        return {};
    }
    // Each input opened reads a pipe whose writing end is kept here: that
    // end reports the moment the input is closed.
    orvell_platform::Result<orvell_platform_linux::input::Input> open_input() override {
        namespace input = orvell_platform_linux::input;
        ++inputs;
        auto in = input::Input::detached(input::InputKind::PowerKey, nullptr);
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return orvell_platform::fail(orvell_platform::ErrorKind::Other, "no pipe");
        // Writers are added in the order the inputs are opened and stay in the list, so writers[0]
        // tells of the first input even after that one is closed.
        writers.emplace_back(ends[1]);
        input::Device node;
        node.path = "/dev/input/event" + std::to_string(inputs);
        node.page_keys = true;
        // The input now owns the reading end, so closing the input closes that end, which the
        // writer can see.
        node.fd.reset(ends[0]);
        in.add_device(std::move(node));
        return in;
    }
    void let_go(orvell_platform_linux::input::Input in) override { let_go_of.push_back(std::move(in)); }
    static bool read_end_open(const orvell_platform::UniqueFd& writer) {
        // Polling a pipe's writing end reports POLLERR once its reading end is closed. While that
        // is open and the pipe is empty, POLLOUT comes back at once; the zero timeout means no
        // wait.
        pollfd p{writer.get(), POLLOUT, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLERR) == 0;
    }
    std::vector<orvell_platform::UniqueFd> writers;
    // At each draw, which of the inputs opened so far were open.
    std::vector<std::vector<bool>> open_at_draws;
    std::vector<orvell_platform_linux::input::Input> let_go_of;
    void touch(const orvell_platform_linux::input::Event&) override {}
    void pointer_exit() override { calls.push_back("exit"); }
    orvell_platform::Result<velmar_launcher::machinery::Woke> suspend(std::optional<std::uint32_t> seconds,
                                                                      bool poff) override {
        // The log reads "suspend 90" for a timed sleep and "suspend -" for one without a time,
        // with " off" added if the tablet is to power off afterwards.
        calls.push_back("suspend " + (seconds ? std::to_string(*seconds) : std::string("-")) + (poff ? " off" : ""));
        return woke;
    }
    orvell_platform::Status power_off() override {
        calls.push_back("power off");
        return off;
    }
    orvell_platform::Status stop_sharing() override {
        calls.push_back("stop sharing");
        return {};
    }
    bool stop_asked() override { return stop; }
    // Always readable while the test wants the gate's passes to follow one
    // another without its second-long waits.
    std::vector<int> extra_fds() override { return hurry ? std::vector<int>{hurry->get()} : std::vector<int>{}; }
    std::shared_ptr<orvell_platform::UniqueFd> hurry;
    // The counter starts at 1 and the host never reads it, so the descriptor stays readable and a
    // wait on it returns at once.
    void rush() { hurry = std::make_shared<orvell_platform::UniqueFd>(::eventfd(1, EFD_CLOEXEC)); }
};

class Gate : public Pin {
protected:
    void SetUp() override {
        Pin::SetUp();
        fs::create_directories(R / "run");
        auto l = pr::PowerRequests::listen(R);
        ASSERT_TRUE(l) << l.error().text();
        requests.emplace(std::move(*l));
        // The answer is a datagram sent back to the asker's address. An unbound socket has none,
        // so this one is bound to a path of its own.
        asker = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_un me = address_of(d / "asker");
        ::bind(asker, reinterpret_cast<const sockaddr*>(&me), sizeof me);
    }
    void TearDown() override { ::close(asker); }
    void ask(std::string_view text) {
        const sockaddr_un to = address_of(requests->socket_path());
        ::sendto(asker, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    std::string answer() {
        char buf[16];
        // Without an answer this gives "" and does not block, which would hang the gate, as it is
        // called from inside the gate's loop.
        const ssize_t n = ::recv(asker, buf, sizeof buf, MSG_DONTWAIT);
        return n < 0 ? "" : std::string(buf, static_cast<std::size_t>(n));
    }
    // The step holds the page by reference, so the page must outlive the script. It changes the
    // host's nav, not the fixture's.
    std::function<void()> key(pin::PinPage& p, int digit) {
        return [this, &p, digit] { pin::digit_pressed(p, digit, host.nav); };
    }
    std::optional<pr::PowerRequests> requests;
    int asker = -1;
    Host host;
};

TEST_F(Gate, WithoutALockItPassesAtOnce) {
    auto p = page();
    ASSERT_TRUE(pin::gate(*p, host, *requests));
    // With the lock off nothing is touched: no input is opened, no redraw is asked for, and
    // sharing is not stopped.
    EXPECT_EQ(host.inputs, 0);
    EXPECT_EQ(host.nav.current_page, "library");
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(Gate, TheRightPinOpensItAndThePageComesBack) {
    put(conf, conf_for("2468"));
    auto p = page();
    host.rush();
    // One key goes in on each pass: 2469 is refused, then 2468 opens the lock.
    for (int digit : {2, 4, 6, 9, 2, 4, 6, 8}) host.script.push_back(key(*p, digit));
    ASSERT_TRUE(pin::gate(*p, host, *requests));
    EXPECT_TRUE(p->done);
    EXPECT_EQ(host.calls.front(), "stop sharing");
    EXPECT_EQ(host.calls.back(), "redraw");
    EXPECT_EQ(host.nav.current_page, "library") << "the page shown before the gate";
    EXPECT_EQ(std::count_if(host.views.begin(), host.views.end(),
                            [](const pin::LockView& v) { return v.pin_message == "Try again"; }) > 0,
              true);

    // Shown over the lock page itself, it comes back to Home.
    host = Host{};
    // The page still has `done` set from the first round; the gate must start the unlock afresh
    // and ask for the PIN again.
    host.rush();
    host.nav.current_page = "lock";
    for (int digit : {2, 4, 6, 8}) host.script.push_back(key(*p, digit));
    ASSERT_TRUE(pin::gate(*p, host, *requests));
    // Coming back to "lock" would leave the lock page up after the right PIN, so Home takes its
    // place.
    EXPECT_EQ(host.nav.current_page, "home");
}

// What a pass serves besides the page (the display owner) failing ends the
// gate with its error, the lock still shut and the page kept.
TEST_F(Gate, AFaultOfWhatAPassServesEndsTheGateShut) {
    put(conf, conf_for("2468"));
    auto p = page();
    host.rush();
    host.fault_at = 3;
    // Passes 1 and 2 type 2 and 4, and pass 3 fails before its key, so the right PIN is never
    // completed.
    for (int digit : {2, 4, 6, 8}) host.script.push_back(key(*p, digit));
    const auto ended = pin::gate(*p, host, *requests);
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().text(), "the display owner faulted");
    EXPECT_FALSE(p->done);
    EXPECT_EQ(host.nav.current_page, "lock");
    EXPECT_EQ(host.passes, 3);
}

TEST_F(Gate, ASettingsFileItCannotReadLocksUntilTheRecoveryFile) {
    put(conf, "lock=on\nlock-salt=ab\nlock-hash=" + std::string(63, 'a') + "\n");
    auto p = page();
    EXPECT_FALSE(p->view.pin_enabled) << "off for the power page's switch";
    // No PIN can match an unreadable file, so a full entry must not open the gate. There is no
    // `rush` here: the gate's own waits are part of what is timed.
    for (int digit : {0, 0, 0, 0}) host.script.push_back(key(*p, digit));
    // The thread touches only the file system, never the page or the host, which belong to the
    // gate's loop.
    std::thread rescue([this] {
        std::this_thread::sleep_for(600ms);
        put(R / "preferences/unlock", "");
    });
    const auto started = Clock::now();
    ASSERT_TRUE(pin::gate(*p, host, *requests));
    rescue.join();
    EXPECT_LT(Clock::now() - started, 2500ms) << "the recovery file is seen within about a second";
    // The recovery file is used up: the gate removes it and writes the lock as off, so the next
    // start does not ask for a PIN.
    EXPECT_FALSE(fs::exists(R / "preferences/unlock"));
    EXPECT_EQ(slurp(conf), pl::PinSettings{}.to_text());
    EXPECT_FALSE(p->done) << "no PIN opened it";
}

TEST_F(Gate, PowerRequestsAreServedWhileLocked) {
    put(conf, conf_for("1111"));
    auto p = page();
    host.rush();
    host.off = std::unexpected(orvell_platform::Error::other("The system refused the shutdown request"));
    host.script.push_back([this] { ask("off"); });
    // An empty step leaves a pass for the gate to serve the request before the next step looks for
    // its answer.
    host.script.push_back([] {});
    host.script.push_back([this, &p] {
        EXPECT_EQ(answer(), "error");
        EXPECT_EQ(p->message, "Could not power off. The system refused the shutdown request");
        // One digit is typed before the sleep, so that there is something to be dropped.
        pin::digit_pressed(*p, 1, host.nav);
        ask("sleep 90");
    });
    host.script.push_back([] {});
    // Never slept: the request is not told "ok".
    host.script.push_back([this, &p] {
        EXPECT_EQ(answer(), "error");
        EXPECT_EQ(p->typed, "") << "typed digits are dropped over a sleep";
        host.woke = velmar_launcher::machinery::Woke{true, false};
        ask("sleep");
    });
    host.script.push_back([] {});
    host.script.push_back([this, &p] {
        EXPECT_EQ(answer(), "ok");
        for (int i = 0; i < 4; ++i) pin::digit_pressed(*p, 1, host.nav);
    });
    // Set before the gate runs, so it holds for the first sleep; the script switches to a real
    // sleep before asking for the second.
    host.woke = velmar_launcher::machinery::Woke{false, false};
    ASSERT_TRUE(pin::gate(*p, host, *requests));
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "power off"), 1);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "suspend 90"), 1);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "suspend -"), 1);
    // One whole redraw for each of the two requests, even for the sleep that never happened.
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "redraw full"), 2);
    EXPECT_EQ(host.inputs, 3) << "the input is opened anew after each sleep";
    EXPECT_TRUE(p->done);
}

// Closing an input's folder watch can hold the gate for a kernel grace
// period. The input a wake replaced stays open, unread, until the frame
// after the wake is drawn, and the gate's own input goes to the session
// still open when the gate is passed, for it to close after its next frame.
TEST_F(Gate, TheInputsItIsThroughWithAreClosedOnlyAfterTheNextFrame) {
    put(conf, conf_for("1111"));
    auto p = page();
    host.rush();
    host.script.push_back([this] { ask("sleep"); });
    host.script.push_back([this, &p] {
        EXPECT_EQ(answer(), "ok");
        for (int i = 0; i < 4; ++i) pin::digit_pressed(*p, 1, host.nav);
    });
    ASSERT_TRUE(pin::gate(*p, host, *requests));
    ASSERT_TRUE(p->done);
    ASSERT_EQ(host.inputs, 2);
    // The first frame after the wake (the first drawn with two inputs
    // opened) still has the first open; the frame after it does not.
    const auto& draws = host.open_at_draws;
    // Each draw notes one flag per input opened so far, so the first entry with two flags is the
    // first frame after the wake.
    const auto woken = std::find_if(draws.begin(), draws.end(), [](const auto& d) { return d.size() == 2; });
    ASSERT_NE(woken, draws.end());
    EXPECT_EQ(*woken, (std::vector<bool>{true, true})) << "the replaced input was closed before the frame";
    ASSERT_NE(woken + 1, draws.end());
    EXPECT_EQ(*(woken + 1), (std::vector<bool>{false, true}));
    // The gate's last input is the session's to close, and open till then.
    ASSERT_EQ(host.let_go_of.size(), 1u) << "the gate closed its input itself";
    EXPECT_FALSE(Host::read_end_open(host.writers[0]));
    EXPECT_TRUE(Host::read_end_open(host.writers[1]));
    // Clearing the list destroys the input. That its pipe closes only now shows that the host
    // alone was still holding it.
    host.let_go_of.clear();
    EXPECT_FALSE(Host::read_end_open(host.writers[1]));
}

TEST_F(Gate, AStopEndsTheGate) {
    put(conf, conf_for("1111"));
    auto p = page();
    host.script.push_back([this] { host.stop = true; });
    // A stop ends the gate without an error and brings the old page back, though no PIN was typed.
    // Success alone therefore does not mean the lock was opened; `done` tells that.
    ASSERT_TRUE(pin::gate(*p, host, *requests));
    EXPECT_FALSE(p->done);
    EXPECT_EQ(host.nav.current_page, "library");
}

}  // namespace
