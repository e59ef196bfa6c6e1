// velmar-2048 end to end, as the session runs it: the real program on the
// reMarkable 2 testbed (and the Kobo Libra 2's for the front light), the
// test display owner as its panel, fingers recorded from window points by
// testdata/devices/generate.py through each device's mirroring, the glass
// read back as PNG (pixels, and words through tesseract), the supervisor's
// signals as procps's kill sends them, and game.save read back byte for
// byte against the board the same moves give here.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "velmar_ui/testing/app_e2e.h"
#include "game/tilesboard.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace e2e = velmar_ui::e2e;
using e2e::Child;
using e2e::Env;
using e2e::grey_at;
using e2e::have;
using e2e::procps_kill;
using e2e::within;
using orvell_testing::put;
using orvell_testing::slurp;
using orvell_testing::TempDir;
using velmar_2048::tilesboard::Board;
using velmar_2048::tilesboard::Direction;

std::string quote(const fs::path& p) { return orvell_testing::sh(p.string()); }

// Words on the glass (a region of it), through netpbm and tesseract.
std::string ocr(const fs::path& png, int left, int top, int width, int height) {
    return e2e::ocr(png, {.region = e2e::Region{left, top, width, height}});
}

// Strokes of window points written by generate.py: a tap is one point, a
// swipe two. generate.py takes points of a 1264-wide window and scales them
// to the panel's width, so the points are given to it scaled back.
bool write_strokes(const fs::path& out, const std::string& device, int panel_width,
                   const std::vector<std::vector<std::pair<int, int>>>& strokes, double gap = 1.5) {
    std::string cmd = "python3 " + quote(GENERATE_PY) + " --session-touches --gap " + std::to_string(gap) + " " +
                      device + " " + quote(out);
    const double k = 1264.0 / panel_width;
    for (const auto& s : strokes) {
        std::string arg;
        for (const auto& [x, y] : s) {
            if (!arg.empty()) arg += ";";
            char point[64];
            std::snprintf(point, sizeof point, "%.6f,%.6f", x * k, y * k);
            arg += point;
        }
        cmd += " '" + arg + "'";
    }
    return std::system(cmd.c_str()) == 0;
}

// The owner and the app in one folder; game.save in its data folder.
struct AppRun {
    TempDir dir;
    e2e::Owner owner;
    const fs::path& glass = owner.glass;
    const fs::path& updates_file = owner.out;
    fs::path log = dir.path / "app.log", data = dir.path / "data", save = data / "game.save";
    std::string size = "1404x1872";
    bool turned = false;  // the page starts turned: its rule is not where the portrait one is
    bool dark = false;    // Home's dark mode is on
    Child app;

    int grey(int x, int y) const { return grey_at(glass, x, y); }
    std::string said() const { return slurp(log); }
    bool says(const std::string& line, std::chrono::milliseconds limit = 60s) const {
        return within(limit, [&] { return said().find(line) != std::string::npos; });
    }
    ::testing::AssertionResult start(Env env = {}) {
        fs::create_directories(data);
        if (auto up = owner.start(dir.path, size); !up) return up;
        if (dark) {
            put(dir.path / "prefs/home.conf", "dark-mode=on\n");
            env.push_back({"VELMAR_PREFS_DIR", (dir.path / "prefs").string()});
        }
        env.push_back(owner.display());
        env.push_back({"VELMAR_DATA_DIR", data.string()});
        env.push_back({"VELMAR_APP_BACK_LABEL", "My Apps"});
        if (!app.start({VELMAR_2048}, env, log)) return ::testing::AssertionFailure() << "no app";
        if (!says("velmar-2048: open on a", 20s)) return ::testing::AssertionFailure() << said();
        // The first full update: paper in the corner, the header's rule.
        const int paper = dark ? 0 : 255;
        if (!within(60s, [&] { return grey(2, 2) == paper && (turned || grey(600, 222) != paper); }))
            return ::testing::AssertionFailure() << "no first frame: " << said();
        return ::testing::AssertionSuccess();
    }
    int exit_status(std::chrono::milliseconds limit) { return app.exit_status(limit); }
    // The owner's update lines ("update N: ... waveform W ..."), in order.
    std::vector<std::string> updates() const { return e2e::updates(updates_file); }
    std::optional<Board> saved() const {
        auto b = Board::from_save_text(slurp(save));
        if (!b) return std::nullopt;
        return *b;
    }
    fs::path keep(const std::string& name) const { return e2e::keep(glass, name, "VELMAR_2048_E2E_KEEP"); }
};

#define NEED_TESTBED(tb)                                                                                     \
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << (tb).error(); \
    ASSERT_TRUE((tb).ok()) << (tb).error();                                                                  \
    if (!have("python3")) GTEST_SKIP() << "generate.py writes the touches"

// A game in progress: two pairs to merge on the left, known luck.
Board known_board() {
    Board b;
    b.cells = {2, 2, 0, 0, 4, 0, 4, 0, 0, 0, 0, 8, 0, 0, 0, 0};
    b.luck = 0x1234'5678'9ABC'DEF1ull;
    b.best = 100;
    return b;
}

// Window points on the reMarkable 2's 1404 x 1872 page: board 52..1352 x
// 335..1635 (325 px tiles), the cap along the bottom 130 px, the back
// control top left.
constexpr std::pair<int, int> kBack{300, 60};
constexpr std::pair<int, int> kNewGame{702, 1807};

TEST(TilesOnRm2, SwipesMoveTheBoardADiagonalIsATapAndTheGameIsThereAgainOnReopening) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    const Board start = known_board();
    put(r.save, start.to_save_text());
    ASSERT_TRUE(r.start());
    EXPECT_TRUE(r.says("velmar-2048: resuming the game on the card, 0 moves in, 0 and best 100")) << r.said();
    EXPECT_TRUE(r.says("velmar-2048: open on a 1404x1872 surface, 325 px tiles, a swipe is 325 px")) << r.said();
    // The first frame: the board's frame just outside the tiles, the 2 at
    // the top left in an ordinary (white) tile, the 8 too.
    EXPECT_EQ(r.grey(50, 600), 0);
    EXPECT_EQ(r.grey(52 + 10, 335 + 10), 255);
    if (have("tesseract") && have("pnmcut")) {
        const fs::path first = r.keep("rm2-start");
        const std::string header = ocr(first, 0, 0, 1404, 223), page = ocr(first, 0, 223, 1404, 1649);
        EXPECT_NE(header.find("2048"), std::string::npos) << header;
        EXPECT_NE(header.find("My Apps"), std::string::npos) << header;
        EXPECT_EQ(header.find("Light"), std::string::npos) << header;  // no front light on this device
        EXPECT_TRUE(std::regex_search(page, std::regex("Score 0(\\D|$)"))) << page;
        EXPECT_TRUE(std::regex_search(page, std::regex("Best 100(\\D|$)"))) << page;
        EXPECT_NE(page.find("New game"), std::string::npos) << page;
        EXPECT_NE(page.find("Swipe to move the tiles."), std::string::npos) << page;
    }
    // Past the start's touch inhibit: a swipe left along the top row, a
    // diagonal (as far across as along: a tap, nothing), a swipe up, then a
    // swipe that starts in the header band (a tap too).
    ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << r.said();
    const fs::path moves = r.dir.path / "moves.events";
    ASSERT_TRUE(write_strokes(
        moves, "remarkable2", 1404,
        {{{1200, 500}, {300, 500}}, {{351, 702}, {702, 1053}}, {{700, 1500}, {700, 600}}, {{700, 100}, {700, 1200}}}));
    ASSERT_TRUE(tb.play("touch", moves.string())) << tb.error();
    Board expected = start;
    ASSERT_TRUE(expected.play(Direction::Left));
    ASSERT_TRUE(expected.play(Direction::Up));
    ASSERT_TRUE(within(60s, [&] { return r.saved() && r.saved()->moves == 2; })) << r.said();
    EXPECT_EQ(*r.saved(), expected);
    if (have("tesseract") && have("pnmcut")) {
        std::string page;
        EXPECT_TRUE(within(60s, [&] {
            page = ocr(r.keep("rm2-after-swipes"), 0, 223, 1404, 1649);
            return std::regex_search(page, std::regex("Score " + std::to_string(expected.score) + "(\\D|$)")) &&
                   std::regex_search(page, std::regex("(^|\\D)2 moves\\."));
        })) << page;
    }
    // The back control leaves, saving. The app takes its input in order:
    // the header swipe was handled before the back, so the board saved at
    // the end shows that it moved nothing.
    const fs::path back = r.dir.path / "back.events";
    ASSERT_TRUE(write_strokes(back, "remarkable2", 1404, {{kBack}}));
    ASSERT_TRUE(tb.send("touch", back.string())) << tb.error();
    EXPECT_EQ(r.exit_status(60s), 0) << r.said();
    EXPECT_NE(r.said().find("velmar-2048: closing."), std::string::npos) << r.said();
    EXPECT_EQ(slurp(r.save), expected.to_save_text());

    // Reopened: the same board, score and moves.
    Child again;
    const fs::path log2 = r.dir.path / "again.log";
    ASSERT_TRUE(again.start({VELMAR_2048}, {r.owner.display(), {"VELMAR_DATA_DIR", r.data.string()}}, log2));
    ASSERT_TRUE(within(60s, [&] { return slurp(log2).find("open on a") != std::string::npos; })) << slurp(log2);
    EXPECT_NE(slurp(log2).find("resuming the game on the card, 2 moves in, " + std::to_string(expected.score) +
                               " and best 100"),
              std::string::npos)
        << slurp(log2);
    if (have("tesseract") && have("pnmcut")) {
        std::string page;
        const std::regex score("Score " + std::to_string(expected.score) + "(\\D|$)");
        EXPECT_TRUE(within(60s, [&] {
            page = ocr(r.glass, 0, 223, 1404, 1649);
            return std::regex_search(page, score) && std::regex_search(page, std::regex("(^|\\D)2 moves\\."));
        })) << page;
    }
    ::kill(again.pid, SIGTERM);
    ASSERT_TRUE(again.wait(10s));
    EXPECT_EQ(WEXITSTATUS(again.status), 0);
    EXPECT_EQ(slurp(r.save), expected.to_save_text());
}

// "New game" starts over at once, keeping the best score, saves, and shows
// the cap pressed for a moment; SIGTERM then leaves with the game saved.
TEST(TilesOnRm2, NewGameStartsOverKeepingTheBestAndTermLeavesWithZero) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    Board start = known_board();
    start.score = 40;
    start.moves = 9;
    put(r.save, start.to_save_text());
    const fs::path tap = r.dir.path / "new-game.events";
    ASSERT_TRUE(write_strokes(tap, "remarkable2", 1404, {{kNewGame}}));
    ASSERT_TRUE(r.start());
    // (The start's 800 ms, when a tap does nothing, is the app loop's, and
    // its test drives it pass by pass: here a tap cannot be made to arrive
    // inside it on a loaded machine.)
    ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << r.said();
    EXPECT_EQ(slurp(r.save), start.to_save_text());
    EXPECT_EQ(r.grey(20, 1760), 255);
    const std::size_t before = r.updates().size();
    ASSERT_TRUE(tb.send("touch", tap.string())) << tb.error();
    // The cap turns over for 250 ms, then back: a full update for the new
    // game, a fast one when the highlight goes (the turned cap is on the
    // glass between the two, too briefly to be looked at on a loaded
    // machine; the updates say it).
    EXPECT_TRUE(within(60s, [&] { return r.updates().size() >= before + 2; })) << r.said();
    EXPECT_TRUE(within(60s, [&] { return r.grey(20, 1760) == 255; })) << r.said();
    {
        const auto u = r.updates();
        ASSERT_EQ(u.size(), before + 2) << slurp(r.updates_file);
        EXPECT_NE(u[before].find("waveform 2 mode 1"), std::string::npos) << u[before];
        EXPECT_NE(u[before + 1].find("waveform 257"), std::string::npos) << u[before + 1];
    }
    ASSERT_TRUE(within(60s, [&] { return r.saved() && r.saved()->moves == 0; })) << r.said();
    const Board fresh = *r.saved();
    EXPECT_EQ(fresh.score, 0u);
    EXPECT_EQ(fresh.best, 100u);
    EXPECT_EQ(fresh.empty_cells().size(), 14u);
    if (have("tesseract") && have("pnmcut")) {
        const std::string page = ocr(r.keep("rm2-new-game"), 0, 223, 1404, 1649);
        EXPECT_NE(page.find("Score 0"), std::string::npos) << page;
        EXPECT_NE(page.find("Swipe to move the tiles."), std::string::npos) << page;
    }
    ASSERT_TRUE(procps_kill("TERM", r.app.pid));
    EXPECT_EQ(r.exit_status(60s), 0) << r.said();
    const std::string said = r.said();
    const auto stop = said.find("velmar-2048: asked to stop."), closing = said.find("velmar-2048: closing.");
    EXPECT_NE(stop, std::string::npos) << said;
    EXPECT_NE(closing, std::string::npos) << said;
    EXPECT_LT(stop, closing) << said;
    EXPECT_EQ(*r.saved(), fresh);
}

// The sleep as the session does it: SIGUSR1 saves the game and gives the
// panel up ("sleep" in the panel file); SIGUSR2 brings it back with a full
// update, and the swipes that came with the wake are dropped while ones
// after it play.
TEST(TilesOnRm2, SleepSavesAndAfterTheWakeTouchesWaitTheirTurn) {
    if (!have("/usr/bin/kill")) GTEST_SKIP() << "procps's kill sends the signals";
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    const fs::path panel = r.dir.path / "panel";
    // Both sets of swipes written before the start, so that nothing stands
    // between a moment and its swipes.
    const fs::path soon = r.dir.path / "soon.events", later = r.dir.path / "later.events";
    ASSERT_TRUE(write_strokes(soon, "remarkable2", 1404, {{{1200, 900}, {300, 900}}, {{300, 900}, {1200, 900}}}, 0.2));
    ASSERT_TRUE(write_strokes(later, "remarkable2", 1404, {{{1200, 900}, {300, 900}}, {{300, 900}, {1200, 900}}}, 0.3));
    ASSERT_TRUE(r.start({{"VELMAR_PANEL_FILE", panel.string()}}));
    ASSERT_FALSE(fs::exists(r.save));  // a new game, not saved yet
    ASSERT_TRUE(procps_kill("USR1", r.app.pid));
    ASSERT_TRUE(within(60s, [&] { return slurp(panel) == "sleep\n"; })) << r.said();
    ASSERT_TRUE(r.saved()) << r.said();
    const Board asleep = *r.saved();
    EXPECT_EQ(asleep.moves, 0u);
    // The fingers that come with the wake, all four directions, are on the
    // node before the wake's signal: the wake lets none of them play. (That
    // a swipe read within the 800 ms after the wake is dropped too is the
    // app loop's, and its test drives it pass by pass: a loaded machine
    // does not promise this one is read inside them.)
    ASSERT_TRUE(tb.send("touch", soon.string())) << tb.error();
    const std::size_t before = r.updates().size(), said_before = r.said().size();
    ASSERT_TRUE(procps_kill("USR2", r.app.pid));
    ASSERT_TRUE(r.says("velmar-2048: resumed board; full wake refresh")) << r.said();
    ASSERT_TRUE(within(60s, [&] { return r.updates().size() > before; }));
    EXPECT_NE(r.updates()[before].find("0,0 1404x1872 waveform 2 mode 1"), std::string::npos) << r.updates()[before];
    ASSERT_TRUE(e2e::past_the_inhibit(r.log, said_before)) << r.said();
    EXPECT_EQ(*r.saved(), asleep);
    // Later: the swipes play (a fresh board moves at least one way of two).
    ASSERT_TRUE(tb.send("touch", later.string())) << tb.error();
    EXPECT_TRUE(within(60s, [&] { return r.saved() && r.saved()->moves >= 1; })) << r.said();
    ASSERT_TRUE(procps_kill("TERM", r.app.pid));
    EXPECT_EQ(r.exit_status(60s), 0) << r.said();
}

// Start-up and hand-over failures end with status 1 and one line.
TEST(TilesOnRm2, FailuresEndWithOne) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    {
        // No display owner where the socket should be.
        TempDir dir;
        Child app;
        ASSERT_TRUE(app.start(
            {VELMAR_2048},
            {{"ORVELL_DISPLAY_SOCKET", (dir.path / "none.sock").string()}, {"VELMAR_DATA_DIR", dir.path.string()}},
            dir.path / "log"));
        ASSERT_TRUE(app.wait(20s));
        EXPECT_EQ(WEXITSTATUS(app.status), 1) << slurp(dir.path / "log");
        EXPECT_NE(slurp(dir.path / "log").find("velmar-2048: cannot open /dev/fb0: "), std::string::npos)
            << slurp(dir.path / "log");
        EXPECT_FALSE(fs::exists(dir.path / "game.save"));
    }
    {
        // A sleep without the panel file.
        AppRun r;
        ASSERT_TRUE(r.start());
        ::kill(r.app.pid, SIGUSR1);
        EXPECT_EQ(r.exit_status(60s), 1) << r.said();
        EXPECT_NE(r.said().find("velmar-2048: sleep handover failed: sleep handover needs VELMAR_PANEL_FILE"),
                  std::string::npos)
            << r.said();
        EXPECT_EQ(r.said().find("closing."), std::string::npos) << r.said();
    }
}

// With auto-rotation on, the orientation file is read before the page is
// laid out, and a change of it turns the page while the game goes on.
TEST(TilesOnRm2, TheOrientationFileTurnsThePage) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    const fs::path orientation = r.dir.path / "orientation";
    put(orientation, "landscape-buttons-down\n");
    put(r.save, known_board().to_save_text());
    r.turned = true;
    ASSERT_TRUE(r.start({{"VELMAR_AUTO_ROTATE", "1"}, {"VELMAR_ORIENTATION_FILE", orientation.string()}}));
    const std::string said = r.said();
    const auto way_up = said.find("velmar-2048: the device is landscape-buttons-down, so that is the way up");
    const auto resumed = said.find("velmar-2048: resuming the game on the card");
    ASSERT_NE(way_up, std::string::npos) << said;
    EXPECT_LT(way_up, resumed) << said;
    EXPECT_NE(said.find("open on a 1872x1404 surface, 271 px tiles, a swipe is 271 px"), std::string::npos) << said;
    r.keep("rm2-landscape");
    put(orientation, "portrait-right\n");
    EXPECT_TRUE(r.says("velmar-2048: turned to portrait-right, a 1404x1872 surface with 325 px tiles")) << r.said();
    // A word that names no orientation is said once, and the page stays.
    put(orientation, "sideways\n");
    EXPECT_TRUE(r.says("velmar-2048: the orientation file says")) << r.said();
    ASSERT_TRUE(procps_kill("TERM", r.app.pid));
    EXPECT_EQ(r.exit_status(60s), 0) << r.said();
    EXPECT_EQ(slurp(r.save), known_board().to_save_text());
}

// The program killed at random moments of a game: every restart loads the
// file (nothing set aside) as a game at least as far as the last one seen.
TEST(TilesOnRm2, KilledWhilePlayingTheNextStartLoadsTheGame) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    put(r.save, known_board().to_save_text());
    ASSERT_TRUE(r.start());
    std::mt19937 random(82);
    std::uint32_t moves = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << r.said();
        std::vector<std::vector<std::pair<int, int>>> strokes;
        for (int i = 0; i < 8; ++i)
            strokes.push_back(i % 2 ? std::vector<std::pair<int, int>>{{1200, 900}, {300, 900}}
                                    : std::vector<std::pair<int, int>>{{700, 1500}, {700, 500}});
        const fs::path f = r.dir.path / ("round" + std::to_string(round) + ".events");
        ASSERT_TRUE(write_strokes(f, "remarkable2", 1404, strokes, 0.12));
        ASSERT_TRUE(tb.send("touch", f.string())) << tb.error();
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + random() % 800));
        ::kill(r.app.pid, SIGKILL);
        ASSERT_TRUE(r.app.wait(10s));
        r.app.status = -1;
        const auto on_card = r.saved();
        ASSERT_TRUE(on_card) << slurp(r.save);
        EXPECT_GE(on_card->moves, moves);
        moves = on_card->moves;
        ASSERT_TRUE(r.app.start({VELMAR_2048}, {r.owner.display(), {"VELMAR_DATA_DIR", r.data.string()}}, r.log));
        ASSERT_TRUE(r.says("velmar-2048: resuming the game on the card, " + std::to_string(moves) + " moves in", 20s))
            << r.said();
        ASSERT_TRUE(r.says("velmar-2048: open on a", 20s)) << r.said();
        EXPECT_FALSE(fs::exists(r.data / "save.invalid"));
    }
    EXPECT_GT(moves, 0u);
    ::kill(r.app.pid, SIGTERM);
    EXPECT_EQ(r.exit_status(60s), 0) << r.said();
}

// Home's dark mode turns the page: black paper, white frame and ink, the
// ordinary tiles black with white digits.
TEST(TilesOnRm2, DarkModeFromHomeTurnsThePage) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    r.dark = true;
    put(r.save, known_board().to_save_text());
    ASSERT_TRUE(r.start());
    EXPECT_EQ(r.grey(50, 600), 255);            // the board's frame
    EXPECT_EQ(r.grey(52 + 10, 335 + 10), 0);    // inside the 2's tile
    EXPECT_EQ(r.grey(52 + 1, 335 + 100), 255);  // its border
    if (have("tesseract") && have("pnmcut")) {
        // Read inverted, as black on white.
        const fs::path png = r.keep("rm2-dark");
        const std::string cmd =
            "pngtopnm " + quote(png) + " | pnminvert | pnmtopng > " + quote(png.string() + ".inv.png");
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const std::string page = ocr(png.string() + ".inv.png", 0, 223, 1404, 1649);
        EXPECT_TRUE(std::regex_search(page, std::regex("Best 100(\\D|$)"))) << page;
        EXPECT_NE(page.find("New game"), std::string::npos) << page;
    }
    ASSERT_TRUE(procps_kill("TERM", r.app.pid));
    EXPECT_EQ(r.exit_status(60s), 0) << r.said();
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
