// velmar-blocks end to end on a reMarkable 2: the real program on the device
// testbed, the test display owner as its panel, recorded touches written
// from window points (tests/touches.py), the glass read back as PNG; and the
// sleep hand-over as the session does it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include "game/blocksgame.h"
#include "layout/blockslayout.h"
#include "view/blockspaint.h"
#include "orvell_testbed/testbed.h"
#include "velmar_ui/testing/app_e2e.h"
#include "orvell_testing/files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace e2e = velmar_ui::e2e;
using e2e::Child;
using e2e::grey_at;
using e2e::within;
using orvell_testing::slurp;
using velmar_blocks::blocksgame::Game;

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string ocr(const fs::path& png, int x, int y, int w, int h) {
    return e2e::ocr(png, {.region = e2e::Region{x, y, w, h}, .psm = 6});
}

class BlocksOnRemarkable2 : public ::testing::Test {
protected:
    orvell_testing::TempDir dir;
    fs::path socket = dir / "display.sock", glass = dir / "glass.png", ready = dir / "ready";
    fs::path log = dir / "app.log", updates = dir / "updates", panel = dir / "panel", save = dir / "data" / "game.save";
    fs::path orientation = dir / "orientation";
    Child owner, app;

    void start_both(const std::string& word = "portrait-right") {
        orvell_testing::put(orientation, word + "\n");
        ASSERT_TRUE(owner.start({VELMAR_TEST_OWNER, "--socket", socket.string(), "--png", glass.string(), "--ready",
                                 ready.string(), "--timeout", "90"},
                                {}, dir / "owner.log", updates));
        ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return fs::exists(ready); })) << slurp(dir / "owner.log");
        ASSERT_TRUE(app.start({VELMAR_BLOCKS},
                              {{"ORVELL_DISPLAY_SOCKET", socket.string()},
                               {"VELMAR_DATA_DIR", (dir / "data").string()},
                               {"VELMAR_PANEL_FILE", panel.string()},
                               {"VELMAR_AUTO_ROTATE", "1"},
                               {"VELMAR_ORIENTATION_FILE", orientation.string()}},
                              log));
        ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
            return slurp(log).find(
                       "velmar-blocks: open on a 1404x1872 surface, 65 px cells, a drop is a 130 px swipe, "
                       "the field goes down two level over (374, 240, 656, 1306)") != std::string::npos;
        })) << slurp(log);
        ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return count(slurp(updates), "update ") >= 1; }));
    }
};

TEST_F(BlocksOnRemarkable2, RecordedTouchesMoveTurnAndDropThePieceWhereTheGameSays) {
    orvell_testbed::Testbed tb("remarkable2");
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();
    // Seed 1 deals a Z first, then a T; the game on the card is resumed
    // paused.
    orvell_testing::put(save, Game::make(1, 0).to_text());
    start_both();
    ASSERT_NE(slurp(log).find("resuming the game on the card"), std::string::npos) << slurp(log);
    EXPECT_NE(slurp(log).find("velmar-blocks: the device is portrait-right, so that is the way up"), std::string::npos);

    ASSERT_TRUE(e2e::past_the_inhibit(log)) << slurp(log);
    // Each touch read before the next is sent (and before the sleep's
    // signal, which comes beside the touches, not after them); the same
    // touch again waits out the double click the two would make.
    std::string last_touch;
    const auto touch = [&](const char* name) {
        if (last_touch == name) e2e::past_a_double_click();
        last_touch = name;
        ASSERT_TRUE(tb.send("touch", std::string(VELMAR_BLOCKS_EVENTS) + "/" + name + ".events")) << tb.error();
        ASSERT_TRUE(tb.wait_read("touch", 60s)) << tb.error();
    };
    touch("blocks-resume-rm2");
    touch("blocks-left-rm2");
    touch("blocks-left-rm2");
    touch("blocks-right-rm2");
    touch("blocks-turn-right-rm2");
    touch("blocks-swipe-rm2");
    // A stroke down too short for a drop is a tap on the field: a turn.
    touch("blocks-short-swipe-rm2");

    // The Z, one column left and turned once, dropped to the floor.
    velmar_blocks::blocksboard::Board expected;
    auto z = velmar_blocks::blocksgame::spawn(velmar_blocks::blocksboard::Kind::Z);
    z.col -= 1;
    z = *expected.turned(z, true);
    expected.lock(expected.dropped(z));

    // The sleep hand-over: paused and saved before "sleep".
    ::kill(app.pid, SIGUSR1);
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return slurp(panel) == "sleep\n"; })) << slurp(log);
    auto slept = Game::from_text(slurp(save));
    ASSERT_TRUE(slept) << slept.error() << "\n" << slurp(save);
    EXPECT_NE(slurp(save).find("\npaused=yes\n"), std::string::npos) << slurp(save);
    EXPECT_EQ(slept->field, expected) << slept->field.to_text();
    EXPECT_EQ(slept->locks, 1u);
    EXPECT_EQ(slept->piece.kind, velmar_blocks::blocksboard::Kind::T);
    EXPECT_EQ(slept->piece.turn, 1);

    const std::size_t before_wake = count(slurp(updates), "update ");
    ::kill(app.pid, SIGUSR2);
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
        return slurp(log).find("velmar-blocks: resumed paused game; full wake refresh") != std::string::npos;
    })) << slurp(log);
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return count(slurp(updates), "update ") > before_wake; }));
    {
        // The first update after the wake is the whole surface, waveform 2.
        const std::string u = slurp(updates);
        std::smatch m;
        const std::string after = u.substr(u.find("update " + std::to_string(before_wake + 1) + ":"));
        ASSERT_TRUE(std::regex_search(after, m, std::regex(R"(^update \d+: 0,0 1404x1872 waveform 2 mode 1)"))) << u;
    }

    // The device turned: the field laid out again for the landscape surface
    // and drawn whole; then back upright.
    const auto turn_to = [&](const char* word, const std::string& line) {
        const std::size_t before = count(slurp(updates), "update ");
        orvell_testing::put(orientation, std::string(word) + "\n");
        ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return slurp(log).find(line) != std::string::npos; }))
            << slurp(log);
        ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return count(slurp(updates), "update ") > before; }));
        const std::string u = slurp(updates);
        const std::string next = u.substr(u.find("update " + std::to_string(before + 1) + ":"));
        EXPECT_TRUE(std::regex_search(next, std::regex(R"(^update \d+: 0,0 1404x1872 waveform 2 mode 1)"))) << u;
    };
    turn_to("landscape-buttons-down",
            "velmar-blocks: turned to landscape-buttons-down, a 1872x1404 surface with 42 px cells");
    turn_to("portrait-right", "velmar-blocks: turned to portrait-right, a 1404x1872 surface with 65 px cells");

    ::kill(app.pid, SIGTERM);
    ASSERT_TRUE(app.wait(15s)) << slurp(log);
    ASSERT_TRUE(WIFEXITED(app.status)) << slurp(log);
    EXPECT_EQ(WEXITSTATUS(app.status), 0) << slurp(log);
    const std::string said = slurp(log);
    EXPECT_NE(said.find("velmar-blocks: asked to stop.\n"), std::string::npos) << said;
    EXPECT_NE(said.find("velmar-blocks: closing.\n"), std::string::npos) << said;
    ::kill(owner.pid, SIGTERM);
    ASSERT_TRUE(owner.wait(10s));

    // The glass shows the game on the card: each of the 200 squares ink
    // exactly where the field and the falling piece are.
    auto last = Game::from_text(slurp(save));
    ASSERT_TRUE(last) << last.error();
    const std::string field = velmar_blocks::blockspaint::field_text(*last);
    const QImage image(QString::fromStdString(glass.string()));
    ASSERT_FALSE(image.isNull());
    std::string on_glass;
    for (int i = 0; i < 200; ++i) {
        // A square's middle: ink when filled, paper when not.
        const int x = 377 + 65 * (i % 10) + 32, y = 243 + 65 * (i / 10) + 32;
        on_glass += grey_at(image, x, y) < 128 ? '#' : '.';
    }
    EXPECT_EQ(on_glass, field);
    EXPECT_EQ(field.substr(180), expected.to_text().substr(180));
    // The field's frame, 3 px outside it.
    EXPECT_LT(grey_at(image, 375, 900), 128);
    EXPECT_GT(grey_at(image, 380, 900), 128);

    if (std::system("command -v tesseract >/dev/null 2>&1") != 0) GTEST_SKIP() << "tesseract reads the glass";
    const auto l = *velmar_blocks::blockslayout::layout(1404, 1872);
    const std::string score = ocr(glass, l.score_line.x, l.score_line.y, l.score_line.w, l.score_line.h);
    EXPECT_NE(score.find("Score"), std::string::npos) << score;
    const std::string status = ocr(glass, l.status.x, l.status.y, l.status.w, l.status.h);
    EXPECT_NE(status.find("Paused."), std::string::npos) << status;
    EXPECT_NE(status.find("Resume"), std::string::npos) << status;
}

TEST_F(BlocksOnRemarkable2, AnOrientationFileOfNoKnownWordIsSaidOnceAndTheGameOpensUpright) {
    orvell_testbed::Testbed tb("remarkable2");
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();
    start_both("sideways");
    ::kill(app.pid, SIGTERM);
    ASSERT_TRUE(app.wait(15s)) << slurp(log);
    ASSERT_TRUE(WIFEXITED(app.status));
    EXPECT_EQ(WEXITSTATUS(app.status), 0);
    const std::string said = slurp(log);
    EXPECT_EQ(count(said, "velmar-blocks: the orientation file says "), 1u) << said;
    EXPECT_NE(said.find("sideways"), std::string::npos) << said;
    // No game on the card: a new one, saved on the way out.
    EXPECT_TRUE(Game::from_text(slurp(save)).has_value()) << said;
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
