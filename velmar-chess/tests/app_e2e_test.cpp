// velmar-chess end to end on the reMarkable 2 testbed: the real program
// against Debian's GNU Chess (linked into the run's app folder), the test
// display owner (velmar-test-owner) as its panel, a recorded finger
// (testdata/devices/generate.py: e2, e4, Undo, the strength, New game), the
// supervisor's signals through procps's kill, and the glass read back with
// netpbm and tesseract.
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
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "chessgame/game.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "velmar_ui/app_e2e.h"

namespace {

namespace fs = std::filesystem;
namespace e2e = velmar_ui::e2e;
using namespace std::chrono_literals;
using e2e::Child;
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
std::string ocr(const fs::path& png, bool dark, Region r) { return e2e::ocr(png, {.region = r, .dark = dark, .psm = 7}); }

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

// The app's one child: the engine.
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

struct AppRun {
    orvell_testing::TempDir dir;
    e2e::Owner owner;
    const fs::path& glass = owner.glass;
    const fs::path& shown = owner.out;
    fs::path log = dir.path / "app.log", panel = dir.path / "panel";
    fs::path app_dir = dir.path / "app";
    fs::path save = dir.path / "data" / "game.save";
    bool dark = false;
    bool panel_file = true;
    Child app;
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
        env.insert(env.end(), more.begin(), more.end());
        if (dark) {
            put(dir.path / "prefs/home.conf", "dark-mode=on\n");
            env.push_back({"VELMAR_PREFS_DIR", (dir.path / "prefs").string()});
        }
        if (auto up = owner.start(dir.path, {}, 120); !up) return up;
        env.push_back(owner.display());
        return launch();
    }
    ::testing::AssertionResult launch() {
        if (!app.start({VELMAR_CHESS}, env, log)) return ::testing::AssertionFailure() << "no app";
        if (!within(60s, [&] { return said("open on a 1404x1872 surface, 162 px squares, controls under the board"); }))
            return ::testing::AssertionFailure() << "not open: " << slurp(log);
        if (!within(60s, [&] { return !updates(shown).empty() && fs::exists(glass); }))
            return ::testing::AssertionFailure() << "no first frame: " << slurp(log);
        std::this_thread::sleep_for(300ms);  // the owner writes the PNG after the update's line
        return ::testing::AssertionSuccess();
    }
    bool said(const std::string& words) const { return slurp(log).find("velmar-chess: " + words) != std::string::npos; }
    int exit_status(std::chrono::milliseconds limit) { return app.exit_status(limit); }
    fs::path keep(const std::string& name) const { return e2e::keep(glass, name, "CHESS_E2E_KEEP"); }
};

#define NEED_TESTBED(tb)                                                                                       \
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << (tb).error(); \
    ASSERT_TRUE((tb).ok()) << (tb).error()
#define NEED_GNUCHESS() \
    if (!fs::exists(kGnuChess)) GTEST_SKIP() << "Debian's gnuchess is needed"

class ChessOnRm2 : public ::testing::TestWithParam<bool> {};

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
    EXPECT_FALSE(r.said("will not load")) << slurp(r.log);
    ASSERT_TRUE(updates(r.shown).front().full()) << slurp(r.shown);
    const fs::path first = r.keep("chess-start-" + mode);
    if (have("tesseract")) {
        EXPECT_NE(ocr(first, r.dark, kTitle).find("Chess"), std::string::npos) << ocr(first, r.dark, kTitle);
        EXPECT_NE(ocr(first, r.dark, kStatus).find("Your move."), std::string::npos) << ocr(first, r.dark, kStatus);
    }

    // Past the start's touch inhibit: e2, then e4.
    ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);
    ASSERT_TRUE(tb.play("touch", "chess-e2e4-rm2")) << tb.error();
    ASSERT_TRUE(within(30s, [&] { return moves_of(slurp(r.save)).size() == 2; })) << slurp(r.save) << slurp(r.log);
    const std::string saved = slurp(r.save);
    const std::vector<std::string> moves = moves_of(saved);
    EXPECT_EQ(moves[0], "e2e4");
    // The engine's answer is legal by our rules and is what the glass shows.
    auto game = Game::from_save_text(saved);
    ASSERT_TRUE(game) << saved;
    ASSERT_EQ(game->sans().size(), 2u);
    std::this_thread::sleep_for(600ms);
    const fs::path answered = r.keep("chess-answered-" + mode);
    if (have("tesseract")) {
        const std::string line = ocr(answered, r.dark, kMoves);
        EXPECT_NE(line.find("e4"), std::string::npos) << line;
        EXPECT_NE(line.find(game->sans()[1]), std::string::npos) << "the engine's " << game->sans()[1] << ": " << line;
        EXPECT_NE(ocr(answered, r.dark, kStatus).find("Your move."), std::string::npos)
            << ocr(answered, r.dark, kStatus);
    }

    // The sleep: the game written, the engine stopped, "sleep" in the panel
    // file; the wake continues the engine.
    const pid_t engine = engine_of(r.app.pid);
    ASSERT_GT(engine, 0);
    ASSERT_TRUE(procps_kill("USR1", r.app.pid));
    ASSERT_TRUE(within(60s, [&] { return slurp(r.panel) == "sleep\n"; })) << slurp(r.log);
    // A stopped process shows 'T' once it has been given a processor to
    // take the stop on: on a busy machine that can come after the panel file.
    EXPECT_TRUE(within(60s, [&] { return state_of(engine) == 'T'; })) << state_of(engine);
    EXPECT_EQ(slurp(r.save), saved);
    const std::size_t asleep = updates(r.shown).size();
    ASSERT_TRUE(procps_kill("USR2", r.app.pid));
    ASSERT_TRUE(within(60s, [&] { return r.said("resumed game; full wake refresh"); })) << slurp(r.log);
    ASSERT_TRUE(within(60s, [&] { return state_of(engine) != 'T'; }));
    ASSERT_TRUE(within(60s, [&] { return updates(r.shown).size() > asleep; }));
    EXPECT_TRUE(updates(r.shown)[asleep].full()) << updates(r.shown)[asleep].line;

    ASSERT_TRUE(procps_kill("TERM", r.app.pid));
    EXPECT_EQ(r.exit_status(60s), 0) << slurp(r.log);
    EXPECT_TRUE(r.said("asked to stop.")) << slurp(r.log);
    EXPECT_TRUE(r.said("closing.")) << slurp(r.log);
    EXPECT_TRUE(within(60s, [&] { return state_of(engine) == 0; })) << "the engine ends with the app";
}

INSTANTIATE_TEST_SUITE_P(Looks, ChessOnRm2, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

std::string saved_game(const std::string& strength, const std::string& moves) {
    return "version=1\nstrength=" + strength + "\nmoves=" + moves + "\n";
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
    EXPECT_TRUE(r.said("resuming the game on the card, 2 moves in, Steady")) << slurp(r.log);
    EXPECT_TRUE(r.said("the engine has the same 2 moves")) << slurp(r.log);
    ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);
    ASSERT_TRUE(tb.play("touch", "chess-controls-rm2")) << tb.error();
    ASSERT_TRUE(within(60s, [&] { return value_of(slurp(r.save), "strength") == "Hard"; })) << slurp(r.save);
    EXPECT_EQ(moves_of(slurp(r.save)).size(), 2u) << "the strength alone changes no move";
    ASSERT_TRUE(within(60s, [&] { return moves_of(slurp(r.save)).empty(); })) << slurp(r.save) << slurp(r.log);
    EXPECT_EQ(value_of(slurp(r.save), "strength"), "Hard");
    std::this_thread::sleep_for(600ms);
    if (have("tesseract") && have("pamcut")) {
        const fs::path shot = r.keep("chess-hard");
        const std::string controls = ocr(shot, false, Region{0, 1722, 1404, 150});
        EXPECT_NE(controls.find("Hard"), std::string::npos) << controls;
        EXPECT_EQ(ocr(shot, false, kMoves).find("e4"), std::string::npos) << ocr(shot, false, kMoves);
    }
    ::kill(r.app.pid, SIGTERM);
    EXPECT_EQ(r.exit_status(60s), 0) << slurp(r.log);
}

// New game empties the board and keeps the strength.
TEST(ChessApp, NewGameEmptiesTheBoardAtTheSameStrength) {
    NEED_GNUCHESS();
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    ASSERT_TRUE(r.start({}, saved_game("Gentle", "e2e4 e7e5 g1f3 b8c6")));
    ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);
    const std::size_t before = updates(r.shown).size();
    ASSERT_TRUE(tb.play("touch", "chess-new-game-rm2")) << tb.error();
    ASSERT_TRUE(within(60s, [&] { return moves_of(slurp(r.save)).empty(); })) << slurp(r.save) << slurp(r.log);
    EXPECT_EQ(value_of(slurp(r.save), "strength"), "Gentle");
    // Back at the start the board is drawn whole.
    ASSERT_TRUE(within(60s, [&] { return updates(r.shown).size() > before; }));
    const auto shown = updates(r.shown);
    EXPECT_TRUE(std::any_of(shown.begin() + static_cast<long>(before), shown.end(), [](const Shown& s) { return s.full(); }))
        << slurp(r.shown);
    ::kill(r.app.pid, SIGTERM);
    EXPECT_EQ(r.exit_status(60s), 0) << slurp(r.log);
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
    ASSERT_TRUE(within(60s, [&] { return slurp(r.panel) == "sleep\n"; })) << slurp(r.log);
    const std::size_t asleep = updates(r.shown).size();
    // The fingers that come with the wake are on the node before its signal.
    ASSERT_TRUE(tb.play("touch", "chess-e2e4-rm2")) << tb.error();
    ASSERT_TRUE(procps_kill("USR2", r.app.pid));
    ASSERT_TRUE(within(60s, [&] { return r.said("resumed game; full wake refresh"); })) << slurp(r.log);
    ASSERT_TRUE(within(60s, [&] { return updates(r.shown).size() > asleep; })) << slurp(r.log);
    EXPECT_TRUE(updates(r.shown)[asleep].full()) << updates(r.shown)[asleep].line;
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(procps_kill("TERM", r.app.pid));
    EXPECT_EQ(r.exit_status(60s), 0) << slurp(r.log);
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
    ASSERT_TRUE(within(60s, [&] { return slurp(r.panel) == "sleep\n"; })) << slurp(r.log);
    ASSERT_TRUE(within(60s, [&] { return state_of(engine) == 'T'; })) << state_of(engine);
    ASSERT_TRUE(procps_kill("KILL", r.app.pid));
    ASSERT_TRUE(r.app.wait(5s));
    EXPECT_TRUE(within(60s, [&] { const char st = state_of(engine); return st == 0 || st == 'Z'; }))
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
    EXPECT_TRUE(r.said("the device is portrait-right, so that is the way up")) << slurp(r.log);
    const std::size_t before = updates(r.shown).size();
    put(orientation, "landscape-buttons-down\n");
    ASSERT_TRUE(within(60s, [&] {
        return r.said("turned to landscape-buttons-down, a 1872x1404 surface with 135 px squares");
    })) << slurp(r.log);
    ASSERT_TRUE(within(60s, [&] { return updates(r.shown).size() > before; }));
    EXPECT_NE(updates(r.shown)[before].line.find(" waveform 2 mode 1 "), std::string::npos)
        << updates(r.shown)[before].line;
    ::kill(r.app.pid, SIGTERM);
    EXPECT_EQ(r.exit_status(60s), 0) << slurp(r.log);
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
    EXPECT_EQ(r.exit_status(60s), 1) << slurp(r.log);
    EXPECT_TRUE(r.said("sleep handover failed: sleep handover needs VELMAR_PANEL_FILE")) << slurp(r.log);
    EXPECT_FALSE(r.said("closing.")) << slurp(r.log);    EXPECT_EQ(slurp(r.save), ours);
}

// An engine that dies when asked to move: the app leaves with 1 within the
// 200 ms poll, the user's move written first.
TEST(ChessApp, AnEngineDyingWhileItThinksEndsWithOneAndTheGameWritten) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    ASSERT_TRUE(r.start("while IFS= read -r line; do\n"
                        "  case \"$line\" in\n"
                        "    go) exit 3 ;;\n"
                        "    ping*) echo \"pong ${line#ping }\" ;;\n"
                        "    quit) exit 0 ;;\n"
                        "  esac\n"
                        "done"));
    ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);
    ASSERT_TRUE(tb.play("touch", "chess-e2e4-rm2")) << tb.error();
    EXPECT_EQ(r.exit_status(60s), 1) << slurp(r.log);
    EXPECT_TRUE(r.said("the engine has stopped. Leaving rather than waiting for a move.")) << slurp(r.log);
    EXPECT_TRUE(r.said("closing.")) << slurp(r.log);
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
        ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);
        ASSERT_TRUE(tb.play("touch", "chess-e2e4-rm2")) << tb.error();
        const int ms = moment(random);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ::kill(r.app.pid, SIGKILL);
        ASSERT_TRUE(r.app.wait(5s));
        EXPECT_TRUE(within(60s, [&] { const char s = state_of(engine); return s == 0 || s == 'Z'; }))
            << "the engine outlived the app";
        const std::string left = slurp(r.save);
        if (!left.empty()) {
            auto game = Game::from_save_text(left);
            ASSERT_TRUE(game) << "killed " << ms << " ms in, the card holds:\n" << left;
            EXPECT_LE(game->moves().size(), 2u);
        }
        ASSERT_TRUE(r.launch()) << "after a kill " << ms << " ms in";
        EXPECT_FALSE(r.said("will not load")) << slurp(r.log);
        ::kill(r.app.pid, SIGTERM);
        EXPECT_EQ(r.exit_status(60s), 0) << slurp(r.log);
        // The resumed game is the one left on the card (its moves, at least).
        if (!left.empty()) EXPECT_EQ(value_of(slurp(r.save), "moves").rfind(value_of(left, "moves"), 0), 0u);
    }
}

// The back control: the game written, "closing.", status 0.
TEST(ChessApp, BackSavesAndLeavesWithZero) {
    NEED_GNUCHESS();
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    ASSERT_TRUE(r.start());
    ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);
    ASSERT_TRUE(tb.play("touch", "chess-back-rm2")) << tb.error();
    EXPECT_EQ(r.exit_status(60s), 0) << slurp(r.log);
    EXPECT_TRUE(r.said("closing.")) << slurp(r.log);
    EXPECT_FALSE(r.said("asked to stop.")) << slurp(r.log);
    EXPECT_EQ(value_of(slurp(r.save), "version"), "1") << slurp(r.save);
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
