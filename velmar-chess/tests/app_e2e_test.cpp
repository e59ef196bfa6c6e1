// velmar-chess end to end on the reMarkable 2 testbed: the real program,
// started as the session starts it (through the device layer's runner, every
// signal at its default), against Debian's GNU Chess (linked into the run's
// app folder) or a stand-in, the test display owner (velmar-test-owner) as
// its panel, a recorded finger (testdata/devices/generate.py: e2, e4, Undo,
// the strength, New game), the supervisor's signals through procps's kill,
// and the glass read back with netpbm and tesseract. Every wait is for what
// the app does (a log line, the card, a frame, its end), with a generous
// limit as a guard only: these runs share the machine with the whole suite.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/board.h"
#include "game/game.h"
#include "long_game.h"
#include "orvell_platform_linux/child.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "velmar_ui/testing/app_e2e.h"

namespace {

namespace fs = std::filesystem;
namespace e2e = velmar_ui::e2e;
namespace child = orvell_platform_linux::child;
using namespace std::chrono_literals;
using e2e::Env;
using e2e::have;
using e2e::procps_kill;
using e2e::Region;
using e2e::value_of;
using e2e::within;
using orvell_testing::put;
using orvell_testing::slurp;
using velmar_chess::chessgame::Game;

const fs::path kGnuChess = "/usr/games/gnuchess";

// One line of text off a region of the glass, inverted first when dark.
std::string ocr(const fs::path& png, bool dark, Region r) {
    return e2e::ocr(png, {.region = r, .dark = dark, .psm = 7});
}

// The layout on the reMarkable 2's 1404 x 1872 surface: 162 px squares from
// (54, 307), the status line (52, 1646, 1300, 56), the moves line (52, 243,
// 1300, 44).
constexpr Region kStatus{52, 1640, 1300, 68};
constexpr Region kMoves{52, 238, 1300, 54};
constexpr Region kTitle{40, 110, 600, 100};

std::vector<std::string> moves_of(const std::string& save) {
    std::vector<std::string> out;
    std::istringstream in(value_of(save, "moves"));
    for (std::string m; in >> m;) out.push_back(m);
    return out;
}

// The state letter of /proc/PID/stat ('T' stopped), or 0 when it is gone.
char state_of(pid_t pid) {
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// The app's one child: the engine (and strace's one child: the app).
pid_t engine_of(pid_t app) {
    std::istringstream in(slurp("/proc/" + std::to_string(app) + "/task/" + std::to_string(app) + "/children"));
    pid_t pid = -1;
    in >> pid;
    return pid;
}

struct Shown {
    std::string line;
    bool full() const { return line.find(" 0,0 1404x1872 waveform 2 mode 1 ") != std::string::npos; }
};
std::vector<Shown> updates(const fs::path& out) {
    std::vector<Shown> all;
    for (auto& line : e2e::updates(out)) all.push_back({std::move(line)});
    return all;
}

// The app as the session starts it: through the device layer's runner, in a
// process group of its own with every signal at its default (nothing the
// test process ignores reaches it), its standard error kept for the test.
struct App {
    child::Child c;
    std::optional<child::Outcome> end;
    pid_t pid = -1;

    bool start(const std::vector<std::string>& argv, const Env& env) {
        // A variable given twice: the later one.
        std::vector<std::string> changes;
        for (const auto& [k, v] : env) {
            std::erase_if(changes, [&](const std::string& c) { return c.starts_with(k + "="); });
            changes.push_back(k + "=" + v);
        }
        child::Command plan{.argv = argv, .env = child::environment_with(changes)};
        plan.out = child::Stream::Null;
        plan.err = child::Stream::Capture;
        auto started = child::start(plan);
        if (!started) return false;
        end.reset();
        c = std::move(*started);
        pid = c.pid();
        return true;
    }
    void pump() {
        if (!end)
            if (auto done = c.pump()) end = std::move(*done);
    }
    std::string log() {
        pump();
        return end ? end->err : c.error_output();
    }
    bool wait(std::chrono::milliseconds limit) {
        return within(limit, [&] {
            pump();
            return end.has_value();
        });
    }
    // The exit status; -1 when it did not end in time or a signal ended it.
    int exit_status(std::chrono::milliseconds limit) { return wait(limit) && !end->signal ? end->status : -1; }
    std::string how() const { return end ? end->describe() : "still running"; }
};

struct AppRun {
    orvell_testing::TempDir dir;
    e2e::Owner owner;
    const fs::path& glass = owner.glass;
    const fs::path& shown = owner.out;
    fs::path panel = dir.path / "panel";
    fs::path app_dir = dir.path / "app";
    fs::path save = dir.path / "data" / "game.save";
    bool dark = false;
    bool panel_file = true;
    // What the app is started under (strace, setpriv), before its path;
    // strace runs it as its child, setpriv becomes it.
    std::vector<std::string> wrapper;
    bool traced() const { return !wrapper.empty() && fs::path(wrapper.front()).filename() == "strace"; }
    App app;
    Env env;

    // GNU Chess itself as the app folder's engine, unless a stand-in is
    // given.
    ::testing::AssertionResult start(const std::string& engine_body = {}, const std::string& game = {},
                                     const Env& more = {}) {
        fs::create_directories(app_dir);
        if (!game.empty()) put(save, game);
        if (engine_body.empty()) {
            fs::create_symlink(kGnuChess, app_dir / "gnuchess");
        } else {
            put(app_dir / "gnuchess", "#!/bin/sh\n" + engine_body + "\n");
            ::chmod((app_dir / "gnuchess").c_str(), 0755);
        }
        env = Env{{"VELMAR_DATA_DIR", (dir.path / "data").string()},
                  {"VELMAR_APP_DIR", app_dir.string()},
                  {"VELMAR_APP_BACK_LABEL", "My Apps"},
                  {"VELMAR_AUTO_ROTATE", "0"}};
        if (panel_file) env.push_back({"VELMAR_PANEL_FILE", panel.string()});
        if (traced()) env.push_back({"ASAN_OPTIONS", orvell_testing::asan_options_under_tracer()});
        env.insert(env.end(), more.begin(), more.end());
        if (dark) {
            put(dir.path / "prefs/home.conf", "dark-mode=on\n");
            env.push_back({"VELMAR_PREFS_DIR", (dir.path / "prefs").string()});
        }
        if (auto up = owner.start(dir.path, {}, 150); !up) return up;
        env.push_back(owner.display());
        return launch();
    }
    ::testing::AssertionResult launch() {
        std::vector<std::string> argv = wrapper;
        argv.push_back(VELMAR_CHESS);
        if (!app.start(argv, env)) return ::testing::AssertionFailure() << "no app";
        if (!within(60s, [&] { return said("open on a 1404x1872 surface, 162 px squares, controls under the board"); }))
            return ::testing::AssertionFailure() << "not open (" << app.how() << "): " << app.log();
        if (!within(60s, [&] { return !updates(shown).empty() && drawn(); }))
            return ::testing::AssertionFailure() << "no first frame: " << app.log();
        return ::testing::AssertionSuccess();
    }
    // The glass holds a frame of the app: the owner's blank surface is one
    // grey, the board is many.
    bool drawn() const {
        const auto picture = e2e::read_back(glass);
        if (!picture || picture->grey.empty()) return false;
        return std::any_of(picture->grey.begin(), picture->grey.end(),
                           [&](unsigned char g) { return g != picture->grey.front(); });
    }
    bool said(const std::string& words) { return app.log().find("velmar-chess: " + words) != std::string::npos; }
    // Until the touches the app drops after its start (or a wake, for a log
    // read from `from` on) count again, as the app's log says.
    bool past_the_inhibit(std::size_t from = 0) {
        return orvell_testing::wait_past_the_inhibit([&] { return app.log(); }, from);
    }
    int exit_status(std::chrono::milliseconds limit) { return app.exit_status(limit); }
    fs::path keep(const std::string& name) const { return e2e::keep(glass, name, "CHESS_E2E_KEEP"); }
    // Reads a region of the glass until its words hold what is wanted (the
    // owner rewrites the picture after each update); the last reading.
    std::string read_until(Region r, const std::function<bool(const std::string&)>& wanted,
                           std::chrono::milliseconds limit = 30s) {
        std::string words;
        within(
            limit,
            [&] {
                words = ocr(glass, dark, r);
                return wanted(words);
            },
            200ms);
        return words;
    }
};

bool has(const std::string& words, const std::string& part) { return words.find(part) != std::string::npos; }

#define NEED_TESTBED(tb)                                                                                     \
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << (tb).error(); \
    ASSERT_TRUE((tb).ok()) << (tb).error()
#define NEED_GNUCHESS() \
    if (!fs::exists(kGnuChess)) GTEST_SKIP() << "Debian's gnuchess is needed"

class ChessOnRm2 : public ::testing::TestWithParam<bool> {};

// Past the 800 ms after a start or a wake in which touches are dropped:
// counted from a moment after the app armed it (its line, or its frame), so
// a busy machine only makes the wait longer.

// e2-e4 by two taps, GNU Chess's answer on the card and on the glass; the
// supervisor's sleep stops the engine and the wake continues it; SIGTERM.
TEST_P(ChessOnRm2, PlaysE4AgainstGnuChessSleepsWakesAndStops) {
    NEED_GNUCHESS();
    if (!have("/usr/bin/kill") || !have("pngtopnm")) GTEST_SKIP() << "procps's kill and netpbm are needed";
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    r.dark = GetParam();
    const std::string mode = r.dark ? "dark" : "light";
    ASSERT_TRUE(r.start());
    EXPECT_FALSE(r.said("will not load")) << r.app.log();
    ASSERT_TRUE(updates(r.shown).front().full()) << slurp(r.shown);
    if (have("tesseract")) {
        EXPECT_TRUE(has(r.read_until(kTitle, [](const std::string& w) { return has(w, "Chess"); }), "Chess"));
        const std::string status = r.read_until(kStatus, [](const std::string& w) { return has(w, "Your move."); });
        EXPECT_TRUE(has(status, "Your move.")) << status;
    }
    r.keep("chess-start-" + mode);

    ASSERT_TRUE(r.past_the_inhibit()) << r.app.log();
    ASSERT_TRUE(tb.play("touch", "chess-e2e4-rm2")) << tb.error();
    // Should the engine fall silent, the app gives up within its budget;
    // this waits for either end, and only the move passes.
    ASSERT_TRUE(
        within(90s, [&] { return moves_of(slurp(r.save)).size() == 2 || r.said("the engine is silent again"); }))
        << slurp(r.save) << r.app.log();
    const std::string saved = slurp(r.save);
    const std::vector<std::string> moves = moves_of(saved);
    ASSERT_EQ(moves.size(), 2u) << saved << r.app.log();
    EXPECT_EQ(moves[0], "e2e4");
    // The engine's answer is legal by our rules and is what the glass shows.
    auto game = Game::from_save_text(saved);
    ASSERT_TRUE(game) << saved;
    ASSERT_EQ(game->sans().size(), 2u);
    if (have("tesseract")) {
        const std::string answer = game->sans()[1];
        const std::string line =
            r.read_until(kMoves, [&](const std::string& w) { return has(w, "e4") && has(w, answer); });
        EXPECT_TRUE(has(line, "e4")) << line;
        EXPECT_TRUE(has(line, answer)) << "the engine's " << answer << ": " << line;
        const std::string status = r.read_until(kStatus, [](const std::string& w) { return has(w, "Your move."); });
        EXPECT_TRUE(has(status, "Your move.")) << status;
    }
    r.keep("chess-answered-" + mode);

    // The sleep: the game written, the engine stopped, "sleep" in the panel
    // file; the wake continues the engine.
    const pid_t engine = engine_of(r.app.pid);
    ASSERT_GT(engine, 0);
    ASSERT_TRUE(procps_kill("USR1", r.app.pid));
    ASSERT_TRUE(within(60s, [&] { return slurp(r.panel) == "sleep\n"; })) << r.app.log();
    // A stopped process shows 'T' once it has been given a processor to
    // take the stop on: on a busy machine that can come after the panel file.
    EXPECT_TRUE(within(60s, [&] { return state_of(engine) == 'T'; })) << state_of(engine);
    EXPECT_EQ(slurp(r.save), saved);
    const std::size_t asleep = updates(r.shown).size();
    ASSERT_TRUE(procps_kill("USR2", r.app.pid));
    ASSERT_TRUE(within(60s, [&] { return r.said("resumed game; full wake refresh"); })) << r.app.log();
    ASSERT_TRUE(within(60s, [&] { return state_of(engine) != 'T'; }));
    ASSERT_TRUE(within(60s, [&] { return updates(r.shown).size() > asleep; }));
    EXPECT_TRUE(updates(r.shown)[asleep].full()) << updates(r.shown)[asleep].line;

    ASSERT_TRUE(procps_kill("TERM", r.app.pid));
    EXPECT_EQ(r.exit_status(60s), 0) << r.app.how() << "\n" << r.app.log();
    EXPECT_TRUE(r.said("asked to stop.")) << r.app.log();
    EXPECT_TRUE(r.said("closing.")) << r.app.log();
    EXPECT_TRUE(within(60s, [&] { return state_of(engine) == 0; })) << "the engine ends with the app";
}

INSTANTIATE_TEST_SUITE_P(Looks, ChessOnRm2, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

std::string saved_game(const std::string& strength, const std::string& moves) {
    return "version=1\nstrength=" + strength + "\nmoves=" + moves + "\n";
}

// A long game left on the engine's turn (181 half-moves, more lines than
// go to the engine before it answers a ping): the next start replays it
// into GNU Chess and the engine's legal answer is played and written.
TEST(ChessApp, ALongGameLeftOnTheEnginesTurnGetsItsMove) {
    NEED_GNUCHESS();
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    const std::string moves = long_game::text(181);
    ASSERT_FALSE(moves.empty());
    AppRun r;
    ASSERT_TRUE(r.start({}, saved_game("Gentle", moves)));
    EXPECT_TRUE(r.said("the engine has the same 181 moves")) << r.app.log();
    ASSERT_TRUE(within(120s, [&] {
        return moves_of(slurp(r.save)).size() == 182 || r.said("the engine is silent again") ||
               r.said("The board stands");
    })) << r.app.log();
    EXPECT_FALSE(r.said("the engine is silent again")) << r.app.log();
    const auto game = Game::from_save_text(slurp(r.save));
    ASSERT_TRUE(game) << slurp(r.save);
    ASSERT_EQ(game->moves().size(), 182u) << r.app.log();
    ASSERT_TRUE(procps_kill("TERM", r.app.pid));
    EXPECT_EQ(r.exit_status(60s), 0) << r.app.how() << "\n" << r.app.log();
}

// A resumed game replayed into GNU Chess: the strength control renames
// itself and goes to the card at once; Undo takes the engine's move and
// ours back.
TEST(ChessApp, TheStrengthIsWrittenAtOnceAndUndoTakesBothMovesBack) {
    NEED_GNUCHESS();
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    ASSERT_TRUE(r.start({}, saved_game("Steady", "e2e4 e7e5")));
    EXPECT_TRUE(r.said("resuming the game on the card, 2 moves in, Steady")) << r.app.log();
    EXPECT_TRUE(r.said("the engine has the same 2 moves")) << r.app.log();
    ASSERT_TRUE(r.past_the_inhibit()) << r.app.log();
    ASSERT_TRUE(tb.play("touch", "chess-controls-rm2")) << tb.error();
    ASSERT_TRUE(within(60s, [&] { return value_of(slurp(r.save), "strength") == "Hard"; })) << slurp(r.save);
    EXPECT_EQ(moves_of(slurp(r.save)).size(), 2u) << "the strength alone changes no move";
    ASSERT_TRUE(within(60s, [&] { return moves_of(slurp(r.save)).empty(); })) << slurp(r.save) << r.app.log();
    EXPECT_EQ(value_of(slurp(r.save), "strength"), "Hard");
    if (have("tesseract") && have("pamcut")) {
        const std::string controls =
            r.read_until(Region{0, 1722, 1404, 150}, [](const std::string& w) { return has(w, "Hard"); });
        EXPECT_TRUE(has(controls, "Hard")) << controls;
        const std::string line = r.read_until(kMoves, [](const std::string& w) { return !has(w, "e4"); });
        EXPECT_FALSE(has(line, "e4")) << line;
        r.keep("chess-hard");
    }
    ::kill(r.app.pid, SIGTERM);
    EXPECT_EQ(r.exit_status(60s), 0) << r.app.log();
}

// New game empties the board and keeps the strength.
TEST(ChessApp, NewGameEmptiesTheBoardAtTheSameStrength) {
    NEED_GNUCHESS();
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    ASSERT_TRUE(r.start({}, saved_game("Gentle", "e2e4 e7e5 g1f3 b8c6")));
    ASSERT_TRUE(r.past_the_inhibit()) << r.app.log();
    const std::size_t before = updates(r.shown).size();
    ASSERT_TRUE(tb.play("touch", "chess-new-game-rm2")) << tb.error();
    ASSERT_TRUE(within(60s, [&] { return moves_of(slurp(r.save)).empty(); })) << slurp(r.save) << r.app.log();
    EXPECT_EQ(value_of(slurp(r.save), "strength"), "Gentle");
    // Back at the start the board is drawn whole.
    ASSERT_TRUE(within(60s, [&] { return updates(r.shown).size() > before; }));
    const auto shown = updates(r.shown);
    EXPECT_TRUE(std::any_of(shown.begin() + static_cast<long>(before), shown.end(), [](const Shown& s) {
        return s.full();
    })) << slurp(r.shown);
    ::kill(r.app.pid, SIGTERM);
    EXPECT_EQ(r.exit_status(60s), 0) << r.app.log();
}

// After a wake the first update is whole and the touches that came with it
// are dropped: e2 and e4, played before the wake's signal, play no move (e4
// alone would meet a board with nothing selected). That a touch read within
// the 800 ms after the wake is dropped too is the app loop's, and its test
// drives it pass by pass: a loaded machine does not promise one is read
// inside them.
TEST(ChessApp, AWakeDrawsWholeAndSwallowsTheNextTouches) {
    NEED_GNUCHESS();
    if (!have("/usr/bin/kill")) GTEST_SKIP() << "procps's kill sends the signals";
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    ASSERT_TRUE(r.start());
    ASSERT_TRUE(procps_kill("USR1", r.app.pid));
    ASSERT_TRUE(within(60s, [&] { return slurp(r.panel) == "sleep\n"; })) << r.app.log();
    const std::size_t asleep = updates(r.shown).size();
    // The fingers that come with the wake are on the node before its signal.
    ASSERT_TRUE(tb.play("touch", "chess-e2e4-rm2")) << tb.error();
    ASSERT_TRUE(procps_kill("USR2", r.app.pid));
    ASSERT_TRUE(within(60s, [&] { return r.said("resumed game; full wake refresh"); })) << r.app.log();
    ASSERT_TRUE(within(60s, [&] { return updates(r.shown).size() > asleep; })) << r.app.log();
    EXPECT_TRUE(updates(r.shown)[asleep].full()) << updates(r.shown)[asleep].line;
    // e2 and e4 read by the app, so handled in the pass that read them,
    // before the stop that comes after.
    ASSERT_TRUE(tb.wait_read("touch", 60s)) << tb.error();
    ASSERT_TRUE(procps_kill("TERM", r.app.pid));
    EXPECT_EQ(r.exit_status(60s), 0) << r.app.log();
    EXPECT_TRUE(moves_of(slurp(r.save)).empty()) << "e2 was swallowed: " << slurp(r.save);
}

// Killed while asleep, its engine stopped: the engine does not stay behind.
TEST(ChessApp, AnAppKilledAsleepTakesItsStoppedEngineWithIt) {
    NEED_GNUCHESS();
    if (!have("/usr/bin/kill")) GTEST_SKIP() << "procps's kill sends the signals";
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    ASSERT_TRUE(r.start());
    const pid_t engine = engine_of(r.app.pid);
    ASSERT_GT(engine, 0);
    ASSERT_TRUE(procps_kill("USR1", r.app.pid));
    ASSERT_TRUE(within(60s, [&] { return slurp(r.panel) == "sleep\n"; })) << r.app.log();
    ASSERT_TRUE(within(60s, [&] { return state_of(engine) == 'T'; })) << state_of(engine);
    ASSERT_TRUE(procps_kill("KILL", r.app.pid));
    ASSERT_TRUE(r.app.wait(30s));
    EXPECT_TRUE(within(60s,
                       [&] {
                           const char st = state_of(engine);
                           return st == 0 || st == 'Z';
                       }))
        << "the engine is left in state " << state_of(engine);
}

// A new word in the orientation file turns the board: laid out anew for
// the turned surface and drawn whole.
TEST(ChessApp, TheOrientationFileTurnsTheBoard) {
    NEED_GNUCHESS();
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    const fs::path orientation = r.dir.path / "orientation";
    put(orientation, "portrait-right\n");
    ASSERT_TRUE(r.start({}, {}, {{"VELMAR_AUTO_ROTATE", "1"}, {"VELMAR_ORIENTATION_FILE", orientation.string()}}));
    EXPECT_TRUE(r.said("the device is portrait-right, so that is the way up")) << r.app.log();
    const std::size_t before = updates(r.shown).size();
    put(orientation, "landscape-buttons-down\n");
    ASSERT_TRUE(within(60s, [&] {
        return r.said("turned to landscape-buttons-down, a 1872x1404 surface with 135 px squares");
    })) << r.app.log();
    ASSERT_TRUE(within(60s, [&] { return updates(r.shown).size() > before; }));
    EXPECT_NE(updates(r.shown)[before].line.find(" waveform 2 mode 1 "), std::string::npos)
        << updates(r.shown)[before].line;
    ::kill(r.app.pid, SIGTERM);
    EXPECT_EQ(r.exit_status(60s), 0) << r.app.log();
}

// Auto-rotation on and no orientation file when the app starts: the file
// written later (as the session's watch writes it once it runs) turns the
// board all the same.
TEST(ChessApp, AnOrientationFileWrittenAfterTheStartTurnsTheBoard) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    const fs::path orientation = r.dir.path / "orientation";
    ASSERT_TRUE(r.start("echo 'feature done=1'\nexec cat > /dev/null", {},
                        {{"VELMAR_AUTO_ROTATE", "1"}, {"VELMAR_ORIENTATION_FILE", orientation.string()}}));
    EXPECT_FALSE(r.said("so that is the way up")) << r.app.log();
    const std::size_t before = updates(r.shown).size();
    put(orientation, "landscape-buttons-down\n");
    ASSERT_TRUE(within(60s, [&] {
        return r.said("turned to landscape-buttons-down, a 1872x1404 surface with 135 px squares");
    })) << r.app.log();
    ASSERT_TRUE(within(60s, [&] { return updates(r.shown).size() > before; }));
    EXPECT_NE(updates(r.shown)[before].line.find(" waveform 2 mode 1 "), std::string::npos)
        << updates(r.shown)[before].line;
    ::kill(r.app.pid, SIGTERM);
    EXPECT_EQ(r.exit_status(60s), 0) << r.app.log();
}

// A sleep asked for with no panel file: the hand-over fails, status 1, and
// nothing is written on the way out (the card keeps the last save point's).
TEST(ChessApp, AFailedSleepHandoverEndsWithOneWithoutWriting) {
    NEED_GNUCHESS();
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    r.panel_file = false;
    const std::string ours = "# kept by hand\nversion=1\nstrength=Gentle\nmoves=e2e4 e7e5\n";
    ASSERT_TRUE(r.start({}, ours));
    ::kill(r.app.pid, SIGUSR1);
    EXPECT_EQ(r.exit_status(60s), 1) << r.app.log();
    EXPECT_TRUE(r.said("sleep handover failed: sleep handover needs VELMAR_PANEL_FILE")) << r.app.log();
    EXPECT_FALSE(r.said("closing.")) << r.app.log();
    EXPECT_EQ(slurp(r.save), ours);
}

// An engine that dies when asked to move (it says a word as it starts, as
// GNU Chess does): the app leaves within the 200 ms poll, the user's move
// written first, with 0, as every leaving from the loop ends.
TEST(ChessApp, AnEngineDyingWhileItThinksEndsWithZeroAndTheGameWritten) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    ASSERT_TRUE(
        r.start("echo Chess\n"
                "while IFS= read -r line; do\n"
                "  case \"$line\" in\n"
                "    go) exit 3 ;;\n"
                "    ping*) echo \"pong ${line#ping }\" ;;\n"
                "    quit) exit 0 ;;\n"
                "  esac\n"
                "done"));
    ASSERT_TRUE(r.past_the_inhibit()) << r.app.log();
    ASSERT_TRUE(tb.play("touch", "chess-e2e4-rm2")) << tb.error();
    EXPECT_EQ(r.exit_status(60s), 0) << r.app.log();
    EXPECT_TRUE(r.said("the engine has stopped. Leaving rather than waiting for a move.")) << r.app.log();
    EXPECT_TRUE(r.said("closing.")) << r.app.log();
    EXPECT_EQ(moves_of(slurp(r.save)), std::vector<std::string>{"e2e4"}) << slurp(r.save);
}

// kill -9 at random moments of a move and its answer: every restart
// resumes a whole game.save the game went through, and the engine does not
// outlive the app.
TEST(ChessApp, KilledAtRandomRestartsFromAWholeSave) {
    NEED_GNUCHESS();
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> moment(0, 3000);
    for (int round = 0; round < 3; ++round) {
        orvell_testbed::Testbed tb("remarkable2");
        NEED_TESTBED(tb);
        AppRun r;
        ASSERT_TRUE(r.start());
        const pid_t engine = engine_of(r.app.pid);
        ASSERT_TRUE(r.past_the_inhibit()) << r.app.log();
        ASSERT_TRUE(tb.play("touch", "chess-e2e4-rm2")) << tb.error();
        const int ms = moment(random);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ::kill(r.app.pid, SIGKILL);
        ASSERT_TRUE(r.app.wait(30s));
        EXPECT_TRUE(within(60s, [&] {
            const char s = state_of(engine);
            return s == 0 || s == 'Z';
        })) << "the engine outlived the app";
        const std::string left = slurp(r.save);
        if (!left.empty()) {
            auto game = Game::from_save_text(left);
            ASSERT_TRUE(game) << "killed " << ms << " ms in, the card holds:\n" << left;
            EXPECT_LE(game->moves().size(), 2u);
        }
        ASSERT_TRUE(r.launch()) << "after a kill " << ms << " ms in";
        EXPECT_FALSE(r.said("will not load")) << r.app.log();
        ::kill(r.app.pid, SIGTERM);
        EXPECT_EQ(r.exit_status(60s), 0) << r.app.log();
        // The resumed game is the one left on the card (its moves, at least).
        if (!left.empty()) {
            EXPECT_EQ(value_of(slurp(r.save), "moves").rfind(value_of(left, "moves"), 0), 0u);
        }
    }
}

// The back control: the game written, "closing.", status 0.
TEST(ChessApp, BackSavesAndLeavesWithZero) {
    NEED_GNUCHESS();
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    ASSERT_TRUE(r.start());
    ASSERT_TRUE(r.past_the_inhibit()) << r.app.log();
    ASSERT_TRUE(tb.play("touch", "chess-back-rm2")) << tb.error();
    EXPECT_EQ(r.exit_status(60s), 0) << r.app.log();
    EXPECT_TRUE(r.said("closing.")) << r.app.log();
    EXPECT_FALSE(r.said("asked to stop.")) << r.app.log();
    EXPECT_EQ(value_of(slurp(r.save), "version"), "1") << slurp(r.save);
}

// A saved game the app cannot read is no first start: it is set aside
// whole, the app says so and starts a new game, and nothing writes over it.
// The fault is the card's (EIO injected by strace as the file is opened:
// strace 6.1 injects by path only into calls that name one) or the app's
// right to read it (mode 000, the app run as root without the right to read
// what it does not own a read bit of: a user that may not read the file).
struct Unreadable {
    const char* name;
    std::vector<std::string> wrapper;  // the save's path is added where it says "{save}"
    const char* why;
    bool mode_000;
};

void PrintTo(const Unreadable& u, std::ostream* os) { *os << u.name; }

class ChessUnreadableSave : public ::testing::TestWithParam<Unreadable> {};

TEST_P(ChessUnreadableSave, IsSetAsideWholeAndANewGameStarts) {
    NEED_GNUCHESS();
    const Unreadable& u = GetParam();
    if (!have(u.wrapper.front())) GTEST_SKIP() << u.wrapper.front() << " is needed";
    if (!u.mode_000 &&
        std::system("strace -qq -o /dev/null -e inject=openat:error=EIO -P /nowhere true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace cannot inject faults here";
    if (u.mode_000 && ::geteuid() != 0) GTEST_SKIP() << "the test drops root's right to read any file";
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    const std::string ours = saved_game("Hard", "e2e4 e7e5 g1f3");
    put(r.save, ours);
    if (u.mode_000) ::chmod(r.save.c_str(), 0);
    for (const std::string& w : u.wrapper) r.wrapper.push_back(w == "{save}" ? r.save.string() : w);
    ASSERT_TRUE(r.start());
    const std::string path = r.save.string();
    const pid_t app = r.traced() ? engine_of(r.app.pid) : r.app.pid;  // strace's one child is the app
    ASSERT_GT(app, 0);
    EXPECT_TRUE(r.said(path + " will not load: " + u.why)) << r.app.log();
    EXPECT_TRUE(r.said(path + " was set aside as " + path + ".invalid, so that the next save does not write over it"))
        << r.app.log();
    EXPECT_TRUE(r.said("starting a new game rather than refusing to open")) << r.app.log();
    EXPECT_FALSE(r.said("resuming the game")) << r.app.log();
    ASSERT_TRUE(procps_kill("TERM", app));
    EXPECT_EQ(r.exit_status(60s), 0) << r.app.how() << "\n" << r.app.log();
    // The user's game is kept byte for byte; the new one is what was written.
    ::chmod((path + ".invalid").c_str(), 0644);
    EXPECT_EQ(slurp(path + ".invalid"), ours);
    EXPECT_EQ(slurp(r.save), Game::new_game(velmar_chess::chessengine::Strength::Steady).save_text());
}

INSTANTIATE_TEST_SUITE_P(Chess, ChessUnreadableSave,
                         ::testing::Values(Unreadable{"Eio",
                                                      {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e",
                                                       "trace=openat", "-e", "inject=openat:error=EIO", "-P", "{save}"},
                                                      "Input/output error (os error 5)",
                                                      false},
                                           Unreadable{"Mode000",
                                                      {"/usr/bin/setpriv", "--inh-caps=-dac_override,-dac_read_search",
                                                       "--bounding-set=-dac_override,-dac_read_search", "--"},
                                                      "Permission denied (os error 13)",
                                                      true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The engine killed while the user is to move: the user's next move is
// played and written, the write to the engine fails, the app says the
// failure table's two lines and leaves; it is not ended by SIGPIPE (the
// runner starts it with SIGPIPE at its default, as the session does), and
// it ends with 0, as every leaving from the loop does.
TEST(ChessApp, AnEngineKilledBeforeATapLeavesWithTheMoveWritten) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    // A stand-in that speaks as GNU Chess does at its start and notes what
    // it hears; it is killed once it has heard the whole handshake.
    ASSERT_TRUE(r.start("echo 'feature done=1'\nexec cat > heard"));
    ASSERT_TRUE(within(60s, [&] { return slurp(r.app_dir / "heard").ends_with("force\n"); }))
        << slurp(r.app_dir / "heard");
    const pid_t engine = engine_of(r.app.pid);
    ASSERT_GT(engine, 0);
    ASSERT_EQ(::kill(engine, SIGKILL), 0);
    ASSERT_TRUE(within(60s, [&] {
        const char st = state_of(engine);
        return st == 0 || st == 'Z';
    }));
    ASSERT_TRUE(r.past_the_inhibit()) << r.app.log();
    ASSERT_TRUE(tb.play("touch", "chess-e2e4-rm2")) << tb.error();
    EXPECT_EQ(r.exit_status(60s), 0) << r.app.how() << "\n" << r.app.log();
    EXPECT_TRUE(r.said("could not say usermove e2e4 to the engine: Broken pipe")) << r.app.log();
    EXPECT_TRUE(r.said("the engine stopped listening.")) << r.app.log();
    EXPECT_TRUE(r.said("closing.")) << r.app.log();
    EXPECT_EQ(moves_of(slurp(r.save)), std::vector<std::string>{"e2e4"}) << slurp(r.save);
}

// An engine that never says a word: the move gets at most three starts and
// the wait ends within 20 s, both as the app itself counted and measured
// them (its line), the starts also as the stand-in counted them. The board
// stays for Undo and New game.
TEST(ChessApp, ASilentEngineIsGivenUpWithinTwentySeconds) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    ASSERT_TRUE(r.start("echo started >> starts\nexec cat > /dev/null"));
    ASSERT_TRUE(r.past_the_inhibit()) << r.app.log();
    ASSERT_TRUE(tb.play("touch", "chess-e2e4-rm2")) << tb.error();
    const std::string given_up = "velmar-chess: the engine is silent again, ";
    ASSERT_TRUE(within(90s, [&] { return r.said("the engine is silent again"); })) << r.app.log();
    const std::string log = r.app.log();
    const std::string line = log.substr(log.find(given_up), log.find('\n', log.find(given_up)) - log.find(given_up));
    const double waited = std::stod(line.substr(given_up.size()));
    EXPECT_LE(waited, 20.0) << line;
    const auto over = line.find(" over ");
    ASSERT_NE(over, std::string::npos) << line;
    const int starts_for_the_move = std::stoi(line.substr(over + 6));
    EXPECT_GE(starts_for_the_move, 1) << line;
    EXPECT_LE(starts_for_the_move, 3) << line;
    // Every start the stand-in saw is one the app said it made, and the
    // silent engine was started three times in all, the one at the app's
    // start among them.
    const int starts = orvell_testing::count(slurp(r.app_dir / "starts"), "started");
    EXPECT_EQ(starts, 1 + orvell_testing::count(log, "starting it again")) << log;
    EXPECT_LE(starts, 3) << log;
    EXPECT_EQ(moves_of(slurp(r.save)), std::vector<std::string>{"e2e4"}) << slurp(r.save);
    if (have("tesseract")) {
        const std::string status = r.read_until(kStatus, [](const std::string& w) { return has(w, "Black to move."); });
        EXPECT_TRUE(has(status, "Black to move.")) << status;
    }
    ASSERT_TRUE(procps_kill("TERM", r.app.pid));
    EXPECT_EQ(r.exit_status(60s), 0) << r.app.how() << "\n" << r.app.log();
}

// A game left while the engine thought (the user's move last on the card):
// the next start asks GNU Chess for its move, and its legal answer is
// played and written.
TEST(ChessApp, AGameLeftWhileTheEngineThoughtGetsItsMove) {
    NEED_GNUCHESS();
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    ASSERT_TRUE(r.start({}, saved_game("Gentle", "e2e4 e7e5 g1f3")));
    EXPECT_TRUE(r.said("the game on the card waits for the engine's move; asked for it")) << r.app.log();
    ASSERT_TRUE(within(90s, [&] {
        return moves_of(slurp(r.save)).size() == 4 || r.said("the engine is silent again");
    })) << r.app.log();
    const auto game = Game::from_save_text(slurp(r.save));
    ASSERT_TRUE(game) << slurp(r.save);
    ASSERT_EQ(game->moves().size(), 4u) << slurp(r.save) << r.app.log();
    EXPECT_EQ(value_of(slurp(r.save), "strength"), "Gentle");
    if (have("tesseract")) {
        const std::string status = r.read_until(kStatus, [](const std::string& w) { return has(w, "Your move."); });
        EXPECT_TRUE(has(status, "Your move.")) << status;
    }
    ASSERT_TRUE(procps_kill("TERM", r.app.pid));
    EXPECT_EQ(r.exit_status(60s), 0) << r.app.how() << "\n" << r.app.log();
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
