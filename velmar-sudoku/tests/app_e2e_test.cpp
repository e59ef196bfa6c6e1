// velmar-sudoku end to end on the reMarkable 2 testbed: the real program,
// the test display owner (velmar-test-owner) as its panel, a recorded finger
// (testdata/devices/generate.py: a cell, a digit, a pencil mark, Check), the
// supervisor's signals through procps's kill, and the glass read back with
// netpbm and tesseract. The puzzle on the card is seed 1 at Steady, so the
// recorded taps land on known cells.
#include <signal.h>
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

#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "velmar_ui/testing/app_e2e.h"
#include "game/game.h"

namespace {

namespace fs = std::filesystem;
namespace e2e = velmar_ui::e2e;
using namespace std::chrono_literals;
using e2e::Child;
using e2e::Env;
using e2e::have;
using e2e::Picture;
using e2e::procps_kill;
using e2e::read_back;
using e2e::Region;
using e2e::value_of;
using e2e::within;
using orvell_testing::put;
using orvell_testing::slurp;
using orvell_testing::TempDir;
namespace gen = velmar_ui::sudokugen;
using velmar_sudoku::sudokugame::Game;

// Text of a region of the glass, inverted first when the page is dark.
// One line when a region is read, the page's own layout otherwise.
std::string ocr(const fs::path& png, bool dark, std::optional<Region> region = std::nullopt,
                const char* flip = nullptr) {
    return e2e::ocr(png, {.region = region, .dark = dark, .psm = region ? 7 : 0, .turn = flip ? flip : ""});
}

constexpr int kGridX = 67, kGridY = 243, kCell = 141;
constexpr Region kStatus{52, 1536, 1300, 56};
constexpr Region kTitle{64, 121, 600, 90};

// One line of the owner's per update.
struct Shown {
    std::string line;
    bool full() const { return line.find(" 0,0 1404x1872 waveform 2 mode 1 ") != std::string::npos; }
    bool rows() const { return line.find(" waveform 257 mode 0 ") != std::string::npos; }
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
    fs::path save = dir.path / "data" / "puzzle.save";
    bool dark = false;
    bool panel_file = true;
    Child app;
    Env env;

    ::testing::AssertionResult start(const std::string& puzzle, const Env& more = {}) {
        put(save, puzzle);
        env = Env{{"VELMAR_DATA_DIR", (dir.path / "data").string()},
                  {"VELMAR_APP_BACK_LABEL", "My Apps"},
                  {"VELMAR_AUTO_ROTATE", "0"}};
        if (panel_file) env.push_back({"VELMAR_PANEL_FILE", panel.string()});
        env.insert(env.end(), more.begin(), more.end());
        if (dark) {
            put(dir.path / "prefs/home.conf", "dark-mode=on\n");
            env.push_back({"VELMAR_PREFS_DIR", (dir.path / "prefs").string()});
        }
        if (auto up = owner.start(dir.path); !up) return up;
        env.push_back(owner.display());
        return launch();
    }
    // The app again on the same card and glass (after a kill).
    ::testing::AssertionResult launch() {
        if (!app.start({VELMAR_SUDOKU}, env, log)) return ::testing::AssertionFailure() << "no app";
        if (!within(orvell_testing::kGuard,
                    [&] { return said("open on a 1404x1872 surface, 141 px cells, keys under the grid"); }))
            return ::testing::AssertionFailure() << "not open: " << slurp(log);
        // The owner rewrites the PNG after it reports the update.
        if (!within(orvell_testing::kGuard, [&] {
                auto pic = read_back(glass);
                // The frame's ink and the paper beside it: a glass still
                // white from before the first frame passes neither in dark
                // mode.
                return !updates(shown).empty() && pic && pic->at(64, 700) == (dark ? 255 : 0) &&
                       pic->at(30, 700) == (dark ? 0 : 255);
            }))
            return ::testing::AssertionFailure() << "no first frame: " << slurp(log);
        return ::testing::AssertionSuccess();
    }
    bool said(const std::string& words) const {
        return slurp(log).find("velmar-sudoku: " + words) != std::string::npos;
    }
    int exit_status(std::chrono::milliseconds limit) { return app.exit_status(limit); }
    // Keeps the glass under a name (in SUDOKU_E2E_KEEP too, when set, for a
    // look).
    fs::path keep(const std::string& name) const { return e2e::keep(glass, name, "SUDOKU_E2E_KEEP"); }
};

#define NEED_TESTBED(tb)                                                                                     \
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << (tb).error(); \
    ASSERT_TRUE((tb).ok()) << (tb).error()

// The frame, the box lines and a cell's selection as the glass shows them
// (ink and paper swapped in dark mode).
void expect_grid(const Picture& pic, bool dark) {
    const int ink = dark ? 255 : 0, paper = dark ? 0 : 255;
    const int y = kGridY + 4 * kCell + 10;  // inside row 4, away from its digits
    EXPECT_EQ(pic.at(62, y), paper) << "left of the frame";
    for (int x = 63; x <= 66; ++x) EXPECT_EQ(pic.at(x, y), ink) << "the frame at x " << x;
    EXPECT_EQ(pic.at(487, y), paper);
    for (int x = 488; x <= 492; ++x) EXPECT_EQ(pic.at(x, y), ink) << "the first box line at x " << x;
    EXPECT_EQ(pic.at(493, y), paper);
    EXPECT_EQ(pic.at(910, y), paper);
    for (int x = 911; x <= 915; ++x) EXPECT_EQ(pic.at(x, y), ink) << "the second box line at x " << x;
    EXPECT_EQ(pic.at(916, y), paper);
    for (int yy = 239; yy <= 242; ++yy) EXPECT_EQ(pic.at(700, yy), ink) << "the frame's top at y " << yy;
    EXPECT_EQ(pic.at(700, 238), paper);
    EXPECT_EQ(pic.at(700, 1512), ink) << "the frame's bottom";
    EXPECT_EQ(pic.at(700, 1516), paper);
}

class SudokuOnRm2 : public ::testing::TestWithParam<bool> {};

// A recorded game: a cell selected, a wrong digit typed, a mark pencilled in
// another cell and Check; then the supervisor's sleep and wake, and SIGTERM.
TEST_P(SudokuOnRm2, PlaysARecordedGameSleepsWakesAndStops) {
    if (!have("/usr/bin/kill") || !have("pngtopnm")) GTEST_SKIP() << "procps's kill and netpbm are needed";
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    const Game seed1 = Game::from_puzzle(gen::generate(gen::Level::Steady, 1));
    const auto& givens = seed1.puzzle().givens;
    ASSERT_EQ(givens[0], 0);
    ASSERT_EQ(givens[10], 0);
    ASSERT_NE(seed1.puzzle().solution[0], 4) << "the recording types a wrong 4 into cell 0";

    AppRun r;
    r.dark = GetParam();
    const std::string mode = r.dark ? "dark" : "light";
    ASSERT_TRUE(r.start(seed1.to_text()));
    EXPECT_TRUE(r.said("resuming the Steady puzzle on the card, 45 to go")) << slurp(r.log);
    ASSERT_TRUE(updates(r.shown).front().full()) << slurp(r.shown);
    const fs::path first = r.keep("sudoku-start-" + mode);
    auto pic = read_back(first);
    ASSERT_TRUE(pic);
    expect_grid(*pic, r.dark);
    if (have("tesseract")) {
        EXPECT_NE(ocr(first, r.dark, kTitle).find("Sudoku"), std::string::npos) << ocr(first, r.dark, kTitle);
        EXPECT_NE(ocr(first, r.dark, kStatus).find("Steady. 45 to go."), std::string::npos)
            << ocr(first, r.dark, kStatus);
    }

    // Past the start's touch inhibit, the recorded game.
    ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);
    const std::size_t before = updates(r.shown).size();
    ASSERT_TRUE(tb.play("touch", "sudoku-play-rm2")) << tb.error();
    // The entry and the pencil mark reach the card at once.
    ASSERT_TRUE(within(orvell_testing::kGuard,
                       [&] {
                           const std::string s = slurp(r.save);
                           return value_of(s, "pencil") == "yes" && value_of(s, "marks").substr(30, 3) == "010";
                       }))
        << slurp(r.save) << slurp(r.log);
    EXPECT_EQ(value_of(slurp(r.save), "entries")[0], '4') << slurp(r.save);
    // Up to Check drawn released, 250 ms after its press. How many updates
    // that takes depends on the machine: a pass that comes after a key's
    // 250 ms draws its press and release at once.
    const int ink = r.dark ? 255 : 0, paper = r.dark ? 0 : 255;
    EXPECT_TRUE(within(120s, [&] {
        const auto now = read_back(r.glass);
        return now && now->at(10, 1750) == ink && now->at(290, 1750) == paper &&
               now->at(kGridX + kCell + 5, kGridY + kCell + 130) == ink && now->at(kGridX + 6, kGridY + 70) == ink &&
               now->at(kGridX + 12, kGridY + 70) == paper;
    })) << slurp(r.shown);
    const std::vector<Shown> shown = updates(r.shown);
    // Two cell taps and four key taps, each drawn in its changed rows.
    ASSERT_GT(shown.size(), before) << slurp(r.shown);
    for (std::size_t i = before; i < shown.size(); ++i)
        EXPECT_TRUE(shown[i].rows()) << "a tap's update is the changed rows: " << shown[i].line;
    const fs::path played = r.keep("sudoku-played-" + mode);
    pic = read_back(played);
    ASSERT_TRUE(pic);
    expect_grid(*pic, r.dark);
    // Cell 0: a paper face with the wrong frame 4 in from its edges; cell 10
    // selected, an ink face; cell 1 untouched.
    EXPECT_EQ(pic->at(kGridX + 6, kGridY + 70), ink) << "cell 0's wrong frame";
    EXPECT_EQ(pic->at(kGridX + 12, kGridY + 70), paper) << "inside cell 0's wrong frame";
    EXPECT_EQ(pic->at(kGridX + kCell + 5, kGridY + kCell + 130), ink) << "cell 10 selected";
    // The Pencil key stays inverted while pencil mode is on; Check is back.
    EXPECT_EQ(pic->at(10, 1750), ink) << "Pencil active";
    EXPECT_EQ(pic->at(290, 1750), paper) << "Check released";
    if (have("tesseract")) {
        EXPECT_NE(ocr(played, r.dark, kStatus).find("One of those is wrong."), std::string::npos)
            << ocr(played, r.dark, kStatus);
    }

    // The sleep: the puzzle saved, "sleep" in the panel file.
    const std::string saved = slurp(r.save);
    ASSERT_TRUE(procps_kill("USR1", r.app.pid));
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return slurp(r.panel) == "sleep\n"; })) << slurp(r.log);
    EXPECT_EQ(slurp(r.save), saved);
    const std::size_t asleep = updates(r.shown).size();
    ASSERT_TRUE(procps_kill("USR2", r.app.pid));
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return r.said("resumed game; full wake refresh"); }))
        << slurp(r.log);
    // Awake again: the wake's whole update is out.
    ASSERT_TRUE(within(60s, [&] { return updates(r.shown).size() > asleep; })) << slurp(r.shown);

    ASSERT_TRUE(procps_kill("TERM", r.app.pid));
    EXPECT_EQ(r.exit_status(10s), 0) << slurp(r.log);
    EXPECT_TRUE(r.said("asked to stop.")) << slurp(r.log);
    EXPECT_TRUE(r.said("closing.")) << slurp(r.log);
    EXPECT_EQ(slurp(r.save), saved);
}

INSTANTIATE_TEST_SUITE_P(Looks, SudokuOnRm2, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

// Level makes the next level's puzzle and redraws whole; Pencil relays the
// keys (its active mark) in changed rows; a new word in the orientation file
// turns the screen within 500 ms, laid out anew and drawn whole.
TEST(SudokuApp, LevelAndPencilRelayTheKeysAndTheOrientationFileTurnsTheScreen) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    const fs::path orientation = r.dir.path / "orientation";
    put(orientation, "portrait-right\n");
    ASSERT_TRUE(r.start(Game::from_puzzle(gen::generate(gen::Level::Steady, 1)).to_text(),
                        {{"VELMAR_AUTO_ROTATE", "1"}, {"VELMAR_ORIENTATION_FILE", orientation.string()}}));
    EXPECT_TRUE(r.said("the device is portrait-right, so that is the way up")) << slurp(r.log);
    ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);
    const std::size_t before = updates(r.shown).size();
    ASSERT_TRUE(tb.play("touch", "sudoku-level-rm2")) << tb.error();
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return value_of(slurp(r.save), "pencil") == "yes"; }))
        << slurp(r.log);
    // Pencil drawn released, 250 ms after its press (a pass that comes later
    // draws a press and its release at once).
    EXPECT_TRUE(within(120s, [&] {
        const auto now = read_back(r.glass);
        return now && now->at(10, 1750) == 0 && now->at(850, 1750) == 255;
    })) << slurp(r.shown);
    const std::string saved = slurp(r.save);
    EXPECT_EQ(value_of(saved, "level"), "Tricky") << saved;
    EXPECT_EQ(value_of(saved, "seed"), "2") << saved;
    std::vector<Shown> shown = updates(r.shown);
    ASSERT_GT(shown.size(), before) << "Level and Pencil drew nothing: " << slurp(r.shown);
    EXPECT_TRUE(shown[before].full()) << "new givens: " << shown[before].line;
    for (std::size_t i = before + 1; i < shown.size(); ++i) EXPECT_TRUE(shown[i].rows()) << shown[i].line;
    auto pic = read_back(r.glass);
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->at(10, 1750), 0) << "Pencil active";
    EXPECT_EQ(pic->at(850, 1750), 255) << "Level released";
    if (have("tesseract")) {
        const std::string keys = ocr(r.keep("sudoku-level"), false, Region{0, 1742, 1404, 130});
        EXPECT_NE(keys.find("Tricky"), std::string::npos) << keys;
    }

    // The turn: drawn whole (Pencil's release may still be drawn before it,
    // when the machine is slow).
    const std::size_t turned = updates(r.shown).size();
    put(orientation, "landscape-buttons-down\n");
    ASSERT_TRUE(within(120s, [&] {
        return r.said("turned to landscape-buttons-down, a 1872x1404 surface with 120 px cells");
    })) << slurp(r.log);
    const auto whole_since_turn = [&] {
        const auto all = updates(r.shown);
        return std::any_of(all.begin() + static_cast<std::ptrdiff_t>(std::min(turned, all.size())), all.end(),
                           [](const Shown& u) { return u.line.find(" waveform 2 mode 1 ") != std::string::npos; });
    };
    EXPECT_TRUE(within(120s, whole_since_turn)) << slurp(r.shown);
    if (have("tesseract")) {
        // Landscape: the keys beside the grid, the level key among them;
        // the glass is the panel, so the picture is read turned upright.
        std::string text;
        EXPECT_TRUE(within(60s, [&] {
            text = ocr(r.keep("sudoku-turned"), false, std::nullopt, "-cw");
            return text.find("Tricky") != std::string::npos;
        })) << text;
    }
    ::kill(r.app.pid, SIGTERM);
    EXPECT_EQ(r.exit_status(10s), 0) << slurp(r.log);
}

// After a wake the first update is whole, and the tap that came with the
// wake (on New, which would make a new puzzle) does nothing. It is on the
// node before the wake's signal: one read inside the 800 ms after the wake
// is the app loop's to test pass by pass, as a loaded machine does not
// promise it here.
TEST(SudokuApp, AWakeDrawsWholeAndSwallowsTheNextTouches) {
    if (!have("/usr/bin/kill")) GTEST_SKIP() << "procps's kill sends the signals";
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    ASSERT_TRUE(r.start(Game::from_puzzle(gen::generate(gen::Level::Steady, 1)).to_text()));
    ASSERT_TRUE(procps_kill("USR1", r.app.pid));
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return slurp(r.panel) == "sleep\n"; })) << slurp(r.log);
    const std::size_t asleep = updates(r.shown).size();
    ASSERT_TRUE(tb.send("touch", "sudoku-new-rm2")) << tb.error();
    const std::size_t said_before_wake = slurp(r.log).size();
    ASSERT_TRUE(procps_kill("USR2", r.app.pid));
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return r.said("resumed game; full wake refresh"); }))
        << slurp(r.log);
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return updates(r.shown).size() > asleep; })) << slurp(r.log);
    EXPECT_TRUE(updates(r.shown)[asleep].full()) << updates(r.shown)[asleep].line;
    // The back control, tapped once the wake's inhibit is over, is taken
    // after the tap on New: the app leaves, and what it drew and saved
    // before shows that New made no new puzzle.
    ASSERT_TRUE(e2e::past_the_inhibit(r.log, said_before_wake)) << slurp(r.log);
    ASSERT_TRUE(tb.send("touch", "sudoku-back-rm2")) << tb.error();
    EXPECT_EQ(r.exit_status(60s), 0) << slurp(r.log);
    const std::vector<Shown> shown = updates(r.shown);
    for (std::size_t i = asleep + 1; i < shown.size(); ++i)
        EXPECT_FALSE(shown[i].full()) << "new givens after the wake: " << shown[i].line;
    EXPECT_EQ(value_of(slurp(r.save), "seed"), "1") << "the tap on New was swallowed: " << slurp(r.save);
}

// kill -9 at random moments of the recorded game: every restart resumes a
// readable puzzle.save that is one the game went through (each move is on
// the card as soon as it is made, so at most the move in hand is lost),
// never a truncated or mixed one.
TEST(SudokuApp, KilledAtRandomDuringARecordedGameRestartsFromAWholeSave) {
    std::vector<std::string> states;
    {
        Game g = Game::from_puzzle(gen::generate(gen::Level::Steady, 1));
        states.push_back(g.to_text());
        using velmar_sudoku::sudokugame::Control;
        using velmar_sudoku::sudokugame::Input;
        for (const Input& in : {Input::cell(0), Input::digit(4), Input::cell(10), Input::of_control(Control::Pencil),
                                Input::digit(5), Input::of_control(Control::Check)}) {
            g.handle(in);
            states.push_back(g.to_text());
        }
    }
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> moment(0, 5200);
    for (int round = 0; round < 3; ++round) {
        orvell_testbed::Testbed tb("remarkable2");
        NEED_TESTBED(tb);
        AppRun r;
        ASSERT_TRUE(r.start(states.front()));
        ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);
        ASSERT_TRUE(tb.play("touch", "sudoku-play-rm2")) << tb.error();
        const int ms = moment(random);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ::kill(r.app.pid, SIGKILL);
        ASSERT_TRUE(r.app.wait(5s));
        const std::string left = slurp(r.save);
        EXPECT_NE(std::find(states.begin(), states.end(), left), states.end())
            << "killed " << ms << " ms into the game, the card holds:\n"
            << left;
        ASSERT_TRUE(r.launch()) << "after a kill " << ms << " ms in";
        // launch() does not wait for the start: a slow build may not have
        // read the card yet.
        EXPECT_TRUE(within(orvell_testing::kGuard, [&] { return r.said("resuming the Steady puzzle on the card"); }))
            << slurp(r.log);
        EXPECT_EQ(slurp(r.log).find("will not load"), std::string::npos) << slurp(r.log);
        ::kill(r.app.pid, SIGTERM);
        EXPECT_EQ(r.exit_status(10s), 0) << slurp(r.log);
        EXPECT_EQ(slurp(r.save), left) << "the resumed puzzle is the one left on the card";
    }
}

// The back control: the puzzle written once more (here in the app's own
// words, over a file with a line of someone else's), "closing.", status 0.
TEST(SudokuApp, BackSavesAndLeavesWithZero) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    const std::string ours = Game::from_puzzle(gen::generate(gen::Level::Steady, 1)).to_text();
    ASSERT_TRUE(r.start("# kept by hand\n" + ours));
    ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);
    ASSERT_TRUE(tb.play("touch", "sudoku-back-rm2")) << tb.error();
    EXPECT_EQ(r.exit_status(10s), 0) << slurp(r.log);
    EXPECT_TRUE(r.said("closing.")) << slurp(r.log);
    EXPECT_FALSE(r.said("asked to stop.")) << slurp(r.log);
    EXPECT_EQ(slurp(r.save), ours);
}

// No panel: status 1 before anything is drawn. A sleep request with no
// panel file: the hand-over fails, status 1.
TEST(SudokuApp, AMissingPanelOrPanelFileEndsWithOne) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    {
        TempDir dir;
        Child app;
        ASSERT_TRUE(app.start(
            {VELMAR_SUDOKU},
            {{"ORVELL_DISPLAY_SOCKET", (dir.path / "none.sock").string()}, {"VELMAR_DATA_DIR", dir.path.string()}},
            dir.path / "app.log"));
        ASSERT_TRUE(app.wait(10s));
        ASSERT_TRUE(WIFEXITED(app.status));
        EXPECT_EQ(WEXITSTATUS(app.status), 1);
        EXPECT_NE(slurp(dir.path / "app.log").find("velmar-sudoku: cannot open "), std::string::npos)
            << slurp(dir.path / "app.log");
        EXPECT_FALSE(fs::exists(dir.path / "puzzle.save")) << "nothing is written on a failed start";
    }
    AppRun r;
    r.panel_file = false;
    ASSERT_TRUE(r.start(Game::from_puzzle(gen::generate(gen::Level::Steady, 1)).to_text()));
    ::kill(r.app.pid, SIGUSR1);
    EXPECT_EQ(r.exit_status(10s), 1) << slurp(r.log);
    EXPECT_TRUE(r.said("sleep handover failed: sleep handover needs VELMAR_PANEL_FILE")) << slurp(r.log);
    EXPECT_FALSE(r.said("closing.")) << slurp(r.log);
}

// A damaged puzzle.save: logged, set aside beside it, a new Steady puzzle
// written in its place by the last save.
TEST(SudokuApp, ADamagedSaveIsSetAsideAndANewPuzzleBegins) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    // A back label of blanks leaves the window's own.
    ASSERT_TRUE(r.start("version=1\nlevel=Hardest\n", {{"VELMAR_APP_BACK_LABEL", "   "}}));
    if (have("tesseract")) {
        const std::string header = ocr(r.keep("sudoku-new"), false, Region{100, 29, 540, 84});
        EXPECT_NE(header.find("My Apps"), std::string::npos) << header;
    }
    EXPECT_TRUE(r.said(r.save.string() + " will not load: the saved puzzle names no level this app has"))
        << slurp(r.log);
    EXPECT_TRUE(r.said("making a new puzzle rather than refusing to open")) << slurp(r.log);
    EXPECT_EQ(slurp(r.save.parent_path() / "save.invalid"), "version=1\nlevel=Hardest\n");
    ::kill(r.app.pid, SIGTERM);
    EXPECT_EQ(r.exit_status(10s), 0) << slurp(r.log);
    EXPECT_EQ(value_of(slurp(r.save), "level"), "Steady") << slurp(r.save);
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
