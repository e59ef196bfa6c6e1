// The minesweeper end to end on a reMarkable 2: the real program on the
// device testbed, the test display owner as its panel, recorded fingers
// written from window points (testdata/devices/generate.py), the glass read
// back as PNG and read by tesseract, the saved board read after each move.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QTransform>

#include "game/game.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "velmar_ui/testing/app_e2e.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace e2e = velmar_ui::e2e;
using e2e::Child;
using e2e::grey_at;
using e2e::within;
using orvell_testing::slurp;
using orvell_testing::TempDir;

// Sparse text: the board's grid otherwise swallows the status line.
std::string ocr(const fs::path& png) { return e2e::ocr(png, {.psm = 11}); }

bool has_tesseract() { return e2e::have("tesseract"); }

// The saved board's cells, or none while it is not there or does not read.
std::optional<velmar_minesweeper::game::Game> saved(const fs::path& file) {
    auto g = velmar_minesweeper::game::Game::parse(slurp(file));
    if (!g) return std::nullopt;
    return *g;
}

// The test owner writes a white glass before the first frame: waits look
// for ink the app drew (the board's left edge at x 67).
struct AppRun {
    orvell_testbed::Testbed tb{"remarkable2"};
    orvell_testing::TempDir dir;
    fs::path socket = dir.path / "display.sock", glass = dir.path / "glass.png", ready = dir.path / "ready";
    fs::path data = dir.path / "data", log = dir.path / "app.log", panel_file = dir.path / "panel";
    Child owner, app;

    // The owner up, then the app over a saved board (none: a fresh one).
    bool start(const std::string& board, std::string& why) {
        if (!tb.ok()) return why = tb.error(), false;
        fs::create_directories(data);
        if (!board.empty()) std::ofstream(data / "minesweeper.save") << board;
        if (!owner.start({VELMAR_TEST_OWNER, "--socket", socket.string(), "--png", glass.string(), "--ready",
                          ready.string(), "--timeout", "90"},
                         {}, dir.path / "owner.log"))
            return why = "no owner", false;
        if (!within(orvell_testing::kGuard, [&] { return fs::exists(ready); }))
            return why = slurp(dir.path / "owner.log"), false;
        if (!app.start({VELMAR_MINESWEEPER},
                       {{"ORVELL_DISPLAY_SOCKET", socket.string()},
                        {"VELMAR_APP_BACK_LABEL", "My Apps"},
                        {"VELMAR_DATA_DIR", data.string()},
                        {"VELMAR_PANEL_FILE", panel_file.string()},
                        {"VELMAR_AUTO_ROTATE", "0"},
                        {"VELMAR_ORIENTATION_FILE", (dir.path / "orientation").string()}},
                       log))
            return why = "no app", false;
        return true;
    }
    fs::path save() const { return data / "minesweeper.save"; }
    // Sends an event file of testdata/devices/events and waits for the
    // saved board to be as `done` says.
    template <class F>
    bool touch(const std::string& events, F done) {
        if (!tb.send("touch", std::string(ORVELL_TESTDATA_DEVICES) + "/events/" + events + ".events")) return false;
        return within(60s, [&] {
            auto g = saved(save());
            return g && done(*g);
        });
    }
};

}  // namespace

namespace ms = velmar_minesweeper::game;

// A fresh start shows its words; the first tap places the mines away from
// it and floods; a hold flags the one mine beside a "1"; a tap on that "1"
// clears its other neighbours; "New game" asked and confirmed gives a
// fresh board; "Large" confirmed turns the window to landscape.
TEST(MinesweeperEndToEnd, FirstTapHoldChordNewGameAndLarge) {
    AppRun r;
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << r.tb.error();
    // Seed 5, Small, nothing placed: the board the first tap makes is known.
    const ms::Game fresh = ms::Game::make(0, 5);
    std::string why;
    ASSERT_TRUE(r.start(fresh.to_save_text(), why)) << why;
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return grey_at(r.glass, 67, 1000) == 0; })) << slurp(r.log);
    ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);
    if (has_tesseract()) {
        const std::string words = ocr(r.glass);
        EXPECT_NE(words.find("Tap a square to begin"), std::string::npos) << words;
        EXPECT_TRUE(std::regex_search(words, std::regex("(^|\\D)10 mines left"))) << words;
        EXPECT_TRUE(std::regex_search(words, std::regex("(^|\\D)00:00(\\D|$)"))) << words;
    }

    // The first tap on the middle cell: saved at once, as the rules place
    // and flood from it.
    ms::Game want = fresh;
    ASSERT_TRUE(want.tap(40));
    ASSERT_TRUE(r.touch("minesweeper-first-tap-rm2", [&](const ms::Game& g) { return g.placed; })) << slurp(r.log);
    EXPECT_EQ(saved(r.save())->cells, want.cells);
    // Seed 5's board: column 0 of row 1 is the one mine beside the "1" at
    // column 1 of row 0, whose other closed neighbour is column 0 of row 0.
    ASSERT_TRUE(want.cells[9].mine && !want.cells[0].mine && !want.cells[0].revealed);
    ASSERT_EQ(want.adjacent_mines(1), 1u);
    ASSERT_TRUE(want.toggle_flag(9));
    // The recording's finger is held 800 ms (600 make a hold): the app times
    // it by the node's stamps, so it is a hold however late a busy machine
    // lets the app read the press. Here as late as can be: the app is
    // stopped while the finger is down and reads the press beside its lift.
    ::kill(r.app.pid, SIGSTOP);
    const bool held = r.tb.send("touch", std::string(ORVELL_TESTDATA_DEVICES) + "/events/minesweeper-hold-rm2.events");
    ::kill(r.app.pid, SIGCONT);
    ASSERT_TRUE(held) << r.tb.error();
    ASSERT_TRUE(within(60s, [&] {
        auto g = saved(r.save());
        return g && g->cells[9].flagged;
    })) << slurp(r.log);
    EXPECT_EQ(saved(r.save())->cells, want.cells);
    ASSERT_TRUE(want.tap(1));
    ASSERT_TRUE(want.cells[0].revealed);
    ASSERT_TRUE(r.touch("minesweeper-chord-rm2", [&](const ms::Game& g) { return g.cells[0].revealed; }))
        << slurp(r.log);
    EXPECT_EQ(saved(r.save())->cells, want.cells);
    // The glass shows the flag: the cover of that cell is ink.
    EXPECT_TRUE(within(orvell_testing::kGuard, [&] { return grey_at(r.glass, 67 + 10, 541 + 10) == 0; }));

    // "New game", confirmed: a fresh Small board is saved.
    ASSERT_TRUE(r.touch("minesweeper-new-game-rm2", [&](const ms::Game& g) { return !g.placed; })) << slurp(r.log);
    EXPECT_EQ(saved(r.save())->level, 0);
    EXPECT_NE(saved(r.save())->seed, 5u);

    // "Large", confirmed: the board is Large and the window turns to
    // landscape (the glass, turned back, reads the Large board's count).
    ASSERT_TRUE(r.touch("minesweeper-large-rm2", [&](const ms::Game& g) { return g.level == 2; })) << slurp(r.log);
    if (has_tesseract()) {
        bool read = false;
        std::string words;
        // tesseract over a whole turned page takes seconds on a loaded
        // machine, and the glass may still show the board before the turn.
        within(60s, [&] {
            for (int turn : {90, 270}) {
                QImage shot(QString::fromStdString(r.glass.string()));
                if (shot.isNull()) continue;
                const fs::path turned = r.dir.path / "turned.png";
                shot.transformed(QTransform().rotate(turn)).save(QString::fromStdString(turned.string()));
                words = ocr(turned);
                if (std::regex_search(words, std::regex("(^|\\D)99 mines left"))) return read = true;
            }
            return false;
        });
        EXPECT_TRUE(read) << words;
    }
    QImage shot(QString::fromStdString(r.glass.string()));
    EXPECT_EQ(shot.width(), 1404);  // the panel's own size; the picture on it is turned

    ::kill(r.app.pid, SIGTERM);
    ASSERT_TRUE(r.app.wait(10s)) << slurp(r.log);
    ASSERT_TRUE(WIFEXITED(r.app.status));
    EXPECT_EQ(WEXITSTATUS(r.app.status), 0) << slurp(r.log);
    EXPECT_EQ(saved(r.save())->level, 2);
}

// The sleep hand-over as the session does it: the clock, running, is folded
// into the board saved before "sleep"; the wake logs its line and the finger
// that came with it does nothing; the time asleep is not play time, and a
// stop that comes while asleep ends the app with the board as it slept. (The
// finger is on the node before the wake's signal: one read inside the 800 ms
// after the wake is the app loop's to test pass by pass. The clock is held
// against the test's own: a loaded machine stretches both.)
TEST(MinesweeperEndToEnd, SleepSavesTheClockAndTheWakeIgnoresOlderTouches) {
    for (const bool stop_asleep : {false, true}) {
        SCOPED_TRACE(stop_asleep ? "stopped asleep" : "woken");
        AppRun r;
        if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << r.tb.error();
        ms::Game playing = ms::Game::make(0, 5);
        ASSERT_TRUE(playing.tap(40));
        playing.time = 61;
        std::string why;
        const auto began = std::chrono::steady_clock::now();
        ASSERT_TRUE(r.start(playing.to_save_text(), why)) << why;
        ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return grey_at(r.glass, 67, 1000) == 0; })) << slurp(r.log);
        std::this_thread::sleep_for(2200ms);
        ::kill(r.app.pid, SIGUSR1);
        ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return slurp(r.panel_file) == "sleep\n"; })) << slurp(r.log);
        const auto seconds_since = [](std::chrono::steady_clock::time_point t) {
            return static_cast<std::uint64_t>(
                std::chrono::ceil<std::chrono::seconds>(std::chrono::steady_clock::now() - t).count());
        };
        const std::uint64_t slept_at = saved(r.save())->time;
        EXPECT_GE(slept_at, 63u);
        EXPECT_LE(slept_at, 61u + seconds_since(began)) << "more play time than the test's own clock saw";
        std::this_thread::sleep_for(5s);
        if (stop_asleep) {
            ::kill(r.app.pid, SIGTERM);
            ASSERT_TRUE(r.app.wait(10s)) << slurp(r.log);
            EXPECT_EQ(WEXITSTATUS(r.app.status), 0) << slurp(r.log);
            EXPECT_EQ(saved(r.save())->time, slept_at);
            continue;
        }
        // A hold on the mine beside the "1", come with the wake.
        ASSERT_TRUE(r.tb.send("touch", std::string(ORVELL_TESTDATA_DEVICES) + "/events/minesweeper-hold-rm2.events"));
        const auto woken = std::chrono::steady_clock::now();
        const std::size_t said_before_wake = slurp(r.log).size();
        ::kill(r.app.pid, SIGUSR2);
        ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
            return slurp(r.log).find("minesweeper: resumed game; full wake refresh") != std::string::npos;
        })) << slurp(r.log);
        // The hold read whole, and the wake's inhibit over.
        ASSERT_TRUE(r.tb.wait_read("touch", 60s)) << r.tb.error();
        ASSERT_TRUE(e2e::past_the_inhibit(r.log, said_before_wake)) << slurp(r.log);
        ::kill(r.app.pid, SIGTERM);
        ASSERT_TRUE(r.app.wait(10s)) << slurp(r.log);
        EXPECT_EQ(WEXITSTATUS(r.app.status), 0) << slurp(r.log);
        const auto last = saved(r.save());
        ASSERT_TRUE(last);
        EXPECT_FALSE(last->cells[9].flagged);
        EXPECT_GE(last->time, slept_at);
        // At most the time awake by the test's clock: the 5 s asleep are not counted.
        EXPECT_LE(last->time, slept_at + seconds_since(woken));
    }
}

// The back control saves and leaves with 0; when that save fails it leaves
// with 1. A save that fails during play says so in the message line, and
// the clock's refreshes do not wipe it.
TEST(MinesweeperEndToEnd, BackSavesAndAFailedSaveStaysInTheMessageLine) {
    for (const bool card_ok : {true, false}) {
        SCOPED_TRACE(card_ok ? "saving" : "failing to save");
        AppRun r;
        if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << r.tb.error();
        std::string why;
        ASSERT_TRUE(r.start(ms::Game::make(0, 5).to_save_text(), why)) << why;
        ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return grey_at(r.glass, 67, 1000) == 0; })) << slurp(r.log);
        ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);
        if (!card_ok) {
            // The folder of the saved board is gone and a file stands in its place.
            fs::rename(r.data, r.dir.path / "data.gone");
            std::ofstream(r.data) << "not a folder";
        }
        ASSERT_TRUE(
            r.tb.send("touch", std::string(ORVELL_TESTDATA_DEVICES) + "/events/minesweeper-first-tap-rm2.events"));
        if (card_ok) {
            ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return saved(r.save()) && saved(r.save())->placed; }))
                << slurp(r.log);
        } else {
            ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
                return slurp(r.log).find("Minesweeper: save failed: ") != std::string::npos;
            })) << slurp(r.log);
            // The clock runs: once it has refreshed twice the line still says so.
            if (has_tesseract()) {
                std::string words;
                EXPECT_TRUE(within(60s, [&] {
                    words = ocr(r.glass);
                    return std::regex_search(words, std::regex("(^|\\D)00:(0[2-9]|[1-5][0-9])(\\D|$)"));
                })) << words;
                EXPECT_NE(words.find("Could not save this game"), std::string::npos) << words;
            }
        }
        ASSERT_TRUE(r.tb.send("touch", std::string(ORVELL_TESTDATA_DEVICES) + "/events/minesweeper-back-rm2.events"));
        ASSERT_TRUE(r.app.wait(10s)) << slurp(r.log);
        ASSERT_TRUE(WIFEXITED(r.app.status));
        EXPECT_EQ(WEXITSTATUS(r.app.status), card_ok ? 0 : 1) << slurp(r.log);
        if (!card_ok) {
            EXPECT_NE(slurp(r.log).find("Minesweeper: save: "), std::string::npos) << slurp(r.log);
        }
    }
}

// A saved board that does not read (bytes that are not text, a bad count)
// is set aside whole as save.invalid and a new Small board starts; one that
// cannot be read at all stops the app with 1 before it takes the panel.
TEST(MinesweeperEndToEnd, ABadBoardIsSetAsideAndAnUnreadableOneStops) {
    const std::pair<std::string, std::string> bad[] = {
        {std::string("minesweeper 1\n\xff\xfe\n"), "saved board invalid: not UTF-8"},
        {"minesweeper 1\n0 5 0 0\n7\n", "saved board invalid: cell count"}};
    for (const auto& [board, note] : bad) {
        SCOPED_TRACE(note);
        AppRun r;
        if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << r.tb.error();
        std::string why;
        ASSERT_TRUE(r.start(board, why)) << why;
        // The new board on the glass: its left edge in ink.
        ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return grey_at(r.glass, 67, 1000) == 0; })) << slurp(r.log);
        EXPECT_NE(slurp(r.log).find("Minesweeper: " + note + "\n"), std::string::npos) << slurp(r.log);
        EXPECT_EQ(slurp(r.data / "save.invalid"), board);
        ::kill(r.app.pid, SIGTERM);
        ASSERT_TRUE(r.app.wait(10s)) << slurp(r.log);
        EXPECT_EQ(WEXITSTATUS(r.app.status), 0) << slurp(r.log);
        const auto fresh = saved(r.save());
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->level, 0);
        EXPECT_FALSE(fresh->placed);
        EXPECT_EQ(slurp(r.data / "save.invalid"), board);
    }
    AppRun r;
    fs::create_directories(r.save());  // a folder where the board should be
    std::string why;
    ASSERT_TRUE(r.start("", why)) << why;
    ASSERT_TRUE(r.app.wait(20s)) << slurp(r.log);
    ASSERT_TRUE(WIFEXITED(r.app.status));
    EXPECT_EQ(WEXITSTATUS(r.app.status), 1) << slurp(r.log);
    EXPECT_NE(slurp(r.log).find("Minesweeper: read saved board: "), std::string::npos) << slurp(r.log);
    EXPECT_TRUE(fs::is_directory(r.save()));
}

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
