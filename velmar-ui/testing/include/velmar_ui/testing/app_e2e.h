// What the apps' end-to-end tests share: the program and the test display
// owner as children, polling with a limit a loaded machine can meet, and the
// glass read back (its greys through Qt, its words through netpbm and
// tesseract).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include "orvell_testing/wait.h"

namespace velmar_ui::e2e {

namespace fs = std::filesystem;
using Env = std::vector<std::pair<std::string, std::string>>;

// Polls done until it holds or the limit passes (the tests' one wait for an
// event; the Kobo rig reads its whole panel each time, so it polls slower).
using orvell_testing::within;

// What execve takes for argv under this process's environment with env on
// top (a variable given twice: the later one), made before a fork.
struct Exec {
    std::vector<std::string> vars, argv;
    std::vector<char*> envp, args;
    Exec(const std::vector<std::string>& argv, const Env& env);
    Exec(const Exec&) = delete;
    Exec& operator=(const Exec&) = delete;
    [[noreturn]] void run();
};

// A child program with the test's environment and `env` on top, made before
// the fork (a test process under umockdev's preload has threads), standard
// error into a file and standard output into another when one is named (the
// same file: both into it), in the network namespace netns names when one
// is named (a bound namespace file such as /run/netns/peer).
// Killed and reaped when it goes, unless it was waited for.
struct Child {
    pid_t pid = -1;
    int status = -1;  // waitpid's status once it ended, -1 before

    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    // False when it could not be forked or the namespace cannot be opened.
    bool start(const std::vector<std::string>& argv, const Env& env, const fs::path& err, const fs::path& out = {},
               const fs::path& netns = {});
    // Waits for the end; false when it has not come in time.
    bool wait(std::chrono::milliseconds limit);
    // The exit status within the limit; -1 when it did not end by exiting.
    int exit_status(std::chrono::milliseconds limit);
    // A signal through procps's kill, as the supervisor's scripts send it.
    bool send(const char* signal) const;
    void signal(int sig) const;
};

// The grey (0-255) at a point of a picture; -1 where the picture is empty
// or the point outside it.
int grey_at(const QImage& image, int x, int y);
// The same of a picture file; -1 while it cannot be read.
int grey_at(const fs::path& png, int x, int y);
QImage shot(const fs::path& png);

struct Region {
    int left, top, width, height;
};

// A picture's greys as netpbm's ppmtopgm weighs them.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> grey;
    // -1 outside the picture.
    int at(int x, int y) const;
};
// The picture file through netpbm; nothing while it cannot be read.
std::optional<Picture> read_back(const fs::path& png);

// How tesseract is to read a picture: turned first with pnmflip's argument
// (-r90, -cw, ...), then cut to a region, type taller than halve_above px
// halved, inverted when dark; page segmentation mode psm (0: tesseract's
// own layout analysis; 7 a line, 6 a block, 11 sparse text); trailing
// blanks cut when trim; in tesseract's language lang (its default when
// empty).
struct Ocr {
    std::optional<Region> region{};
    bool dark = false;
    int psm = 0;
    std::string turn{};
    int halve_above = 0;
    bool trim = false;
    std::string lang{};
};

// The words of a picture (PNG, or any netpbm file), empty when netpbm or
// tesseract could not read it.
std::string ocr(const fs::path& picture, const Ocr& how = {});

// Whether the shell finds the program.
bool have(const std::string& program);
// SIGname through procps's kill (USR1, TERM, ...); whether kill said yes.
bool procps_kill(const char* signal, pid_t pid);

// Until the touches the app drops after its start or a wake count again:
// the last inhibit the app's log file says it armed after character `from`
// (orvell_testing::wait_past_the_inhibit). A test that meant its touch to
// act sends it once this is true.
bool past_the_inhibit(const fs::path& log, std::size_t from = 0);

// A second press near the last one within the toolkit's double-click
// interval (500 ms between the two presses as the app handles them) is a
// double click, which a button does not count as a click. A test that taps
// the spot of its last tap again, once that tap's effect is seen, calls
// this first: the first press was handled before its effect showed, so the
// second one comes at least the interval after it however slow the app is.
// Not a wait for an event but the app's own rule on time, kept.
void past_a_double_click();

// The owner's update lines ("update N: x,y WxH waveform W mode M ..."), in
// order.
std::vector<std::string> updates(const fs::path& owner_out);
// The value of a "key=value" line of a saved text; empty when none.
std::string value_of(const std::string& text, const std::string& key);

// An event file's strokes (records half a second or more apart begin a new
// one), each written to a file of its own in dir, in order: a walk through
// screens sends each once the screen it is meant for is up, where the
// recording's own spacing would outrun an app slowed by a loaded machine.
std::vector<fs::path> strokes_of(const fs::path& events, const fs::path& dir);

// velmar-test-owner as the panel in a folder: its socket, the glass it
// writes after every update, its log, and its update lines.
struct Owner {
    fs::path socket, glass, ready, log, out;
    Child child;

    // Starts it on a surface of size ("WxH"), ending by itself after
    // timeout_s, and waits for its word that it listens.
    ::testing::AssertionResult start(const fs::path& dir, const std::string& size = {}, int timeout_s = 90);
    // The environment that sends an app to it.
    std::pair<std::string, std::string> display() const { return {"ORVELL_DISPLAY_SOCKET", socket.string()}; }
    std::vector<std::string> shown() const { return updates(out); }
};

// A copy of the glass as name.png beside it, and in the folder the
// variable keep_in names when it is set (shots to look at by hand).
fs::path keep(const fs::path& glass, const std::string& name, const char* keep_in);

}  // namespace velmar_ui::e2e
