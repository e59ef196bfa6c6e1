// velmar-fiveletters end to end on a reMarkable 2 testbed: the real program,
// the test display owner as its panel, and touches written by the testbeds'
// generator from window points on the keys the shared keyboard lays out.
// A guess is typed and entered on the on-screen keyboard, the glass is read
// back (tesseract for the words, pixels for the marks), the sleep hand-over
// runs as the session does it, and a restart replays the saved guess.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include "game/fivegame.h"
#include "orvell_testbed/testbed.h"
#include "velmar_ui/testing/app_e2e.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "velmar_ui/services/keyboard.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace e2e = velmar_ui::e2e;
using e2e::Child;
using e2e::grey_at;
using e2e::shot;
using e2e::within;
using orvell_testing::slurp;

constexpr int kW = 1404, kH = 1872;

// Dark pixels inside a box of the glass.
int ink_in(const QImage& image, int x, int y, int w, int h) {
    int n = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) n += grey_at(image, i, j) < 128;
    return n;
}

std::string ocr(const fs::path& png, int x, int y, int w, int h, int psm = 6) {
    return e2e::ocr(png, {.region = e2e::Region{x, y, w, h}, .psm = psm});
}

// The centre of the touch box of the key that types `text`.
std::pair<double, double> key(const std::string& text) {
    const auto caps = velmar_ui::keyboard::Keyboard::on_surface("Enter", kW, kH).caps();
    for (const auto& c : caps)
        if (c.text == text) return {c.touch.x + c.touch.width / 2.0, c.touch.y + c.touch.height / 2.0};
    ADD_FAILURE() << "no key " << text;
    return {0, 0};
}

// An event file of taps at window points, one every `gap` seconds, written
// by the testbeds' generator (which lays points out on the session's
// 1264-wide window: they are handed over in its units).
fs::path taps(const fs::path& dir, const std::string& name, const std::vector<std::pair<double, double>>& points,
              double gap = 0.5) {
    const fs::path out = dir / (name + ".events");
    std::string cmd = "python3 " + orvell_testing::sh(std::string(ORVELL_TESTDATA_DEVICES) + "/generate.py") +
                      " --session-touches --gap " + std::to_string(gap) + " remarkable2 " +
                      orvell_testing::sh(out.string());
    for (auto [x, y] : points) {
        const double s = 1264.0 / kW;
        cmd += " " + std::to_string(x * s) + "," + std::to_string(y * s);
    }
    EXPECT_TRUE(orvell_testing::run(cmd)) << cmd;
    return out;
}

struct AppRun {
    orvell_testing::TempDir dir;
    fs::path socket = dir / "display.sock", glass = dir / "glass.png", ready = dir / "ready";
    fs::path data = dir / "data", panel = dir / "panel";
    Child owner;

    bool start_owner() {
        fs::create_directories(data);
        if (!owner.start({VELMAR_TEST_OWNER, "--socket", socket.string(), "--png", glass.string(), "--ready",
                          ready.string(), "--timeout", "90"},
                         {}, dir / "owner.log"))
            return false;
        return within(orvell_testing::kGuard, [&] { return fs::exists(ready); });
    }
    // `more` goes on top of the app's variables, in its environment only.
    bool start(Child& app, const fs::path& log, const velmar_ui::e2e::Env& more = {}) {
        velmar_ui::e2e::Env env{{"ORVELL_DISPLAY_SOCKET", socket.string()},
                                {"VELMAR_APP_DIR", VELMAR_FIVELETTERS_APP_DIR},
                                {"VELMAR_DATA_DIR", data.string()},
                                {"VELMAR_PANEL_FILE", panel.string()},
                                {"VELMAR_APP_BACK_LABEL", "My Apps"}};
        env.insert(env.end(), more.begin(), more.end());
        return app.start({VELMAR_FIVELETTERS}, env, log);
    }
};

std::int64_t today() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
               .count() /
           86400;
}

// Board geometry at 1404 x 1872: 156-pixel cells from (312, 394).
constexpr int kCell = 156, kBoardX = 312, kBoardY = 394;

TEST(FiveLettersEndToEnd, AGuessTypedOnTheKeyboardIsMarkedSavedAndSurvivesSleepAndARestart) {
    if (!orvell_testing::have("tesseract") || !orvell_testing::have("pnmcut"))
        GTEST_SKIP() << "tesseract and netpbm read the glass";
    orvell_testbed::Testbed tb("remarkable2");
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();
    AppRun r;
    ASSERT_TRUE(r.start_owner()) << slurp(r.dir / "owner.log");
    const fs::path log = r.dir / "app.log";
    Child app;
    ASSERT_TRUE(r.start(app, log));
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
        return slurp(log).find("open on a 1404x1872 surface, 156 px slots, the board starts at 1352") !=
               std::string::npos;
    })) << slurp(log);
    // The first full update is on the glass: the header's hairline.
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
        const QImage g = shot(r.glass);
        return !g.isNull() && grey_at(g, 100, 222) < 255;
    }));

    // The first frame: the title and the legend.
    EXPECT_NE(ocr(r.glass, 0, 110, kW, 113).find("Five letters"), std::string::npos);
    const std::string legend = ocr(r.glass, 52, 243, 760, 130);
    EXPECT_NE(legend.find("Filled: right place. Outline: elsewhere."), std::string::npos) << legend;
    EXPECT_NE(legend.find("Plain: not in the word."), std::string::npos) << legend;

    // Past the start's touch inhibit: a guess on the on-screen keyboard.
    ASSERT_TRUE(e2e::past_the_inhibit(log)) << slurp(log);
    const std::string guess = "crane";
    std::vector<std::pair<double, double>> letters;
    for (char c : guess) letters.push_back(key(std::string(1, c)));
    ASSERT_TRUE(tb.send("touch", taps(r.dir.path, "letters", letters).string())) << tb.error();
    std::string row;
    ASSERT_TRUE(within(orvell_testing::kGuard,
                       [&] {
                           // Each tile inside its frame, one letter at a time.
                           row.clear();
                           for (int c = 0; c < 5; ++c)
                               row += ocr(r.glass, kBoardX + c * kCell + 14, kBoardY + 14, kCell - 28, kCell - 28, 10);
                           row.erase(std::remove_if(row.begin(), row.end(), [](char c) { return !std::isalpha(c); }),
                                     row.end());
                           return row == "CRANE";
                       }))
        << row << "\n"
        << slurp(log);
    EXPECT_FALSE(fs::exists(r.data / "game.save")) << "typing writes nothing";

    ASSERT_TRUE(tb.send("touch", taps(r.dir.path, "enter", {key("Enter")}).string())) << tb.error();
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
        return slurp(r.data / "game.save").find("guesses=crane\n") != std::string::npos;
    })) << slurp(log);

    // The marks on the glass, against the day's word.
    const std::string list = slurp(fs::path(VELMAR_FIVELETTERS_APP_DIR) / "words.txt");
    const auto words = *velmar_fiveletters::fivewords::WordList::parse(list);
    const auto marks = velmar_fiveletters::fivegame::score(words.for_day(today()), guess);
    // Right place: ink inside a thin paper frame. Elsewhere: a 7-pixel ink
    // frame. Plain: a 2-pixel one.
    using velmar_fiveletters::fivegame::Mark;
    const auto marks_shown = [&](const QImage& g, std::string* why) {
        if (g.isNull()) return false;
        for (int c = 0; c < 5; ++c) {
            const int x = kBoardX + c * kCell, y = kBoardY;
            const int frame = grey_at(g, x + 1, y + 40), inner = grey_at(g, x + 5, y + 40),
                      fill = grey_at(g, x + 10, y + 10);
            const bool ok = marks[c] == Mark::RightPlace  ? frame == 255 && fill == 0
                            : marks[c] == Mark::Elsewhere ? frame == 0 && inner == 0 && fill == 255
                                                          : frame == 0 && inner == 255 && fill == 255;
            if (!ok) {
                if (why)
                    *why = "tile " + std::to_string(c) + " mark " + std::to_string(int(marks[c])) + ": " +
                           std::to_string(frame) + " " + std::to_string(inner) + " " + std::to_string(fill);
                return false;
            }
        }
        return true;
    };
    std::string why;
    EXPECT_TRUE(within(orvell_testing::kGuard, [&] { return marks_shown(shot(r.glass), nullptr); }) ||
                (marks_shown(shot(r.glass), &why), false))
        << why;

    // Practice drops the day's board for a new word; Today brings the day's
    // round back from the card, its guess marked as before.
    const auto row0_empty = [&] {
        return ink_in(shot(r.glass), kBoardX + 20, kBoardY + 20, kCell - 40, kCell - 40) == 0;
    };
    ASSERT_TRUE(tb.send("touch", taps(r.dir.path, "practice", {{832 + 130, 243 + 65}}).string())) << tb.error();
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
        return slurp(log).find("velmar-fiveletters: a practice round on a word nobody chose") != std::string::npos &&
               row0_empty();
    })) << slurp(log);
    ASSERT_TRUE(tb.send("touch", taps(r.dir.path, "today", {{1092 + 130, 243 + 65}}).string())) << tb.error();
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
        return slurp(log).find("velmar-fiveletters: back to the word for day " + std::to_string(today()) + "\n") !=
                   std::string::npos &&
               marks_shown(shot(r.glass), nullptr);
    })) << slurp(log);

    // The sleep hand-over as the session does it: saved, "sleep" in the
    // panel file; the wake's line, and the touch that came with the wake is
    // dropped. (It is on the node before the wake's signal: one read inside
    // the 800 ms after the wake is the app loop's to test pass by pass, as a
    // loaded machine does not promise it here.)
    const fs::path early = taps(r.dir.path, "early", {key("q")}), later = taps(r.dir.path, "later", {key("s")});
    fs::remove(r.data / "game.save");
    ::kill(app.pid, SIGUSR1);
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return slurp(r.panel) == "sleep\n"; })) << slurp(log);
    EXPECT_NE(slurp(r.data / "game.save").find("guesses=crane\n"), std::string::npos);
    ASSERT_TRUE(tb.send("touch", early.string())) << tb.error();
    const std::size_t said_before = slurp(log).size();
    ::kill(app.pid, SIGUSR2);
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
        return slurp(log).find("velmar-fiveletters: resumed game; full wake refresh") != std::string::npos;
    })) << slurp(log);
    ASSERT_TRUE(e2e::past_the_inhibit(log, said_before)) << slurp(log);
    const int next_x = kBoardX, next_y = kBoardY + kCell;
    EXPECT_EQ(ink_in(shot(r.glass), next_x + 20, next_y + 20, kCell - 40, kCell - 40), 0) << "an early touch landed";
    ASSERT_TRUE(tb.send("touch", later.string())) << tb.error();
    EXPECT_TRUE(within(orvell_testing::kGuard,
                       [&] { return ink_in(shot(r.glass), next_x + 20, next_y + 20, kCell - 40, kCell - 40) > 0; }));

    // Back leaves, saving.
    ASSERT_TRUE(tb.send("touch", taps(r.dir.path, "back", {{300, 60}}).string())) << tb.error();
    ASSERT_TRUE(app.wait(15s)) << slurp(log);
    ASSERT_TRUE(WIFEXITED(app.status));
    EXPECT_EQ(WEXITSTATUS(app.status), 0) << slurp(log);
    EXPECT_NE(slurp(log).find("velmar-fiveletters: closing."), std::string::npos) << slurp(log);

    // Started again, the day's guess comes back from the card; SIGTERM ends it.
    const fs::path log2 = r.dir / "app2.log";
    Child again;
    ASSERT_TRUE(r.start(again, log2));
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return slurp(log2).find("open on a") != std::string::npos; }))
        << slurp(log2);
    EXPECT_NE(slurp(log2).find(", 1 of 6 guesses played"), std::string::npos) << slurp(log2);
    ::kill(again.pid, SIGTERM);
    ASSERT_TRUE(again.wait(10s)) << slurp(log2);
    EXPECT_EQ(WEXITSTATUS(again.status), 0);
    const std::string said = slurp(log2);
    EXPECT_LT(said.find("velmar-fiveletters: asked to stop."), said.find("velmar-fiveletters: closing.")) << said;
}

// With auto-rotation on, the orientation file turns the board: the layout
// of the turned surface laid out and drawn whole, and the run goes on.
TEST(FiveLettersEndToEnd, TheOrientationFileTurnsTheBoard) {
    orvell_testbed::Testbed tb("remarkable2");
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();
    AppRun r;
    ASSERT_TRUE(r.start_owner()) << slurp(r.dir / "owner.log");
    const fs::path orientation = r.dir / "orientation", log = r.dir / "app.log";
    orvell_testing::spill(orientation, "portrait-right\n");
    Child app;
    // In the app's environment alone: this process has the owner's and the
    // testbed's threads.
    ASSERT_TRUE(r.start(app, log, {{"VELMAR_AUTO_ROTATE", "1"}, {"VELMAR_ORIENTATION_FILE", orientation.string()}}));
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
        return slurp(log).find("open on a 1404x1872 surface") != std::string::npos;
    })) << slurp(log);
    EXPECT_NE(slurp(log).find("velmar-fiveletters: the device is portrait-right, so that is the way up"),
              std::string::npos)
        << slurp(log);
    orvell_testing::spill(orientation, "landscape-buttons-down\n");
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
        return slurp(log).find(
                   "velmar-fiveletters: turned to landscape-buttons-down, a 1872x1404 surface with 103 "
                   "px slots") != std::string::npos;
    })) << slurp(log);
    // The legend read off the turned glass whole, in the message box beside
    // the board (1113, 243), 707 wide.
    if (e2e::have("tesseract") && e2e::have("pnmflip")) {
        std::string legend;
        const auto whole = [&] {
            // Both turns read, one of them upright; the words joined by
            // single blanks whatever the lines were.
            std::string read;
            for (const char* turn : {"-r90", "-r270"})
                read += e2e::ocr(r.glass, {.region = e2e::Region{1113, 243, 707, 180}, .psm = 6, .turn = turn}) + " ";
            std::istringstream in(read);
            legend.clear();
            for (std::string word; in >> word;) legend += (legend.empty() ? "" : " ") + word;
            return legend.find("Filled: right place. Outline: elsewhere. Plain: not in the word.") != std::string::npos;
        };
        EXPECT_TRUE(within(orvell_testing::kGuard, whole)) << legend;
        EXPECT_EQ(legend.find("\u2026"), std::string::npos) << legend;
    }
    ::kill(app.pid, SIGTERM);
    ASSERT_TRUE(app.wait(10s)) << slurp(log);
    EXPECT_EQ(WEXITSTATUS(app.status), 0) << slurp(log);
}

// Without a word list, or with one out of order, the program says so in
// two lines and ends with status 1 before it touches the panel.
TEST(FiveLettersEndToEnd, NoOrABadWordListEndsWithItsTwoLines) {
    orvell_testing::TempDir dir;
    const fs::path bad = dir / "bad";
    fs::create_directories(bad);
    orvell_testing::spill(bad / "words.txt", "crane\nabbey\n");
    struct Case {
        fs::path app_dir;
        std::string first, second;
    };
    const Case cases[] = {
        {dir / "none", (dir / "none/words.txt").string() + ": No such file or directory",
         "this app image was built without a word list"},
        {bad, (bad / "words.txt").string() + " is not a word list: ",
         "it is derived from WordNet by tools/wordnet-five-letters.py when the image is built. Rebuild the app image."},
    };
    for (const Case& c : cases) {
        const fs::path log = dir / "log";
        Child app;
        ASSERT_TRUE(app.start({VELMAR_FIVELETTERS},
                              {{"VELMAR_APP_DIR", c.app_dir.string()}, {"VELMAR_FB", "/nonexistent"}}, log));
        ASSERT_TRUE(app.wait(10s));
        ASSERT_TRUE(WIFEXITED(app.status));
        EXPECT_EQ(WEXITSTATUS(app.status), 1);
        const auto lines = orvell_testing::unstamped(slurp(log));
        ASSERT_EQ(lines.size(), 2u) << slurp(log);
        EXPECT_NE(lines[0].find(c.first), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find(c.second), std::string::npos) << lines[1];
    }
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
