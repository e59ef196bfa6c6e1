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

#include "blocksgame/blocksgame.h"
#include "blockslayout/blockslayout.h"
#include "blockspaint/blockspaint.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orvell_testing::slurp;
using velmar_blocks::blocksgame::Game;

template <class F>
bool within(std::chrono::milliseconds limit, F done) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

struct Child {
    pid_t pid = -1;
    int status = -1;

    bool start(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
               const fs::path& err, const fs::path& out = "/dev/null") {
        pid = ::fork();
        if (pid < 0) return false;
        if (pid == 0) {
            for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
            (void)std::freopen(err.c_str(), "w", stderr);
            (void)std::freopen(out.c_str(), "w", stdout);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        return true;
    }
    bool wait(std::chrono::milliseconds limit) {
        return within(limit, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    }
    ~Child() {
        if (pid > 0 && status == -1) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    }
};

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The words tesseract reads in a rectangle of the glass.
std::string ocr(const fs::path& png, int x, int y, int w, int h, const fs::path& out) {
    QImage image(QString::fromStdString(png.string()));
    if (image.isNull()) return {};
    image.copy(x, y, w, h).save(QString::fromStdString(out.string() + ".png"));
    const std::string cmd = "OMP_THREAD_LIMIT=1 tesseract '" + out.string() + ".png' '" + out.string() +
                            "' --psm 6 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    return slurp(out.string() + ".txt");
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
        ASSERT_TRUE(within(10s, [&] { return fs::exists(ready); })) << slurp(dir / "owner.log");
        ASSERT_TRUE(app.start({VELMAR_BLOCKS},
                              {{"ORVELL_DISPLAY_SOCKET", socket.string()},
                               {"VELMAR_DATA_DIR", (dir / "data").string()},
                               {"VELMAR_PANEL_FILE", panel.string()},
                               {"VELMAR_AUTO_ROTATE", "1"},
                               {"VELMAR_ORIENTATION_FILE", orientation.string()}},
                              log));
        ASSERT_TRUE(within(20s, [&] {
            return slurp(log).find("velmar-blocks: open on a 1404x1872 surface, 65 px cells, a drop is a 130 px swipe, "
                                   "the field goes down two level over (374, 240, 656, 1306)") != std::string::npos;
        })) << slurp(log);
        ASSERT_TRUE(within(5s, [&] { return count(slurp(updates), "update ") >= 1; }));
    }
};

// Grey of a pixel of the glass; -1 when it cannot be read.
int grey_at(const QImage& image, int x, int y) { return image.isNull() ? -1 : qGray(image.pixel(x, y)); }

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

    std::this_thread::sleep_for(900ms);  // past the start's touch inhibit
    const auto touch = [&](const char* name) {
        ASSERT_TRUE(tb.send("touch", std::string(VELMAR_BLOCKS_EVENTS) + "/" + name + ".events")) << tb.error();
        std::this_thread::sleep_for(350ms);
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
    ASSERT_TRUE(within(10s, [&] { return slurp(panel) == "sleep\n"; })) << slurp(log);
    auto slept = Game::from_text(slurp(save));
    ASSERT_TRUE(slept) << slept.error() << "\n" << slurp(save);
    EXPECT_NE(slurp(save).find("\npaused=yes\n"), std::string::npos) << slurp(save);
    EXPECT_EQ(slept->field, expected) << slept->field.to_text();
    EXPECT_EQ(slept->locks, 1u);
    EXPECT_EQ(slept->piece.kind, velmar_blocks::blocksboard::Kind::T);
    EXPECT_EQ(slept->piece.turn, 1);

    const std::size_t before_wake = count(slurp(updates), "update ");
    ::kill(app.pid, SIGUSR2);
    ASSERT_TRUE(within(10s, [&] {
        return slurp(log).find("velmar-blocks: resumed paused game; full wake refresh") != std::string::npos;
    })) << slurp(log);
    ASSERT_TRUE(within(10s, [&] { return count(slurp(updates), "update ") > before_wake; }));
    {
        // The first update after the wake is the whole surface, waveform 2.
        const std::string u = slurp(updates);
        std::smatch m;
        const std::string after = u.substr(u.find("update " + std::to_string(before_wake + 1) + ":"));
        ASSERT_TRUE(std::regex_search(after, m, std::regex(R"(^update \d+: 0,0 1404x1872 waveform 2 mode 1)")))
            << u;
    }

    // The device turned: the field laid out again for the landscape surface
    // and drawn whole; then back upright.
    const auto turn_to = [&](const char* word, const std::string& line) {
        const std::size_t before = count(slurp(updates), "update ");
        orvell_testing::put(orientation, std::string(word) + "\n");
        ASSERT_TRUE(within(10s, [&] { return slurp(log).find(line) != std::string::npos; })) << slurp(log);
        ASSERT_TRUE(within(10s, [&] { return count(slurp(updates), "update ") > before; }));
        const std::string u = slurp(updates);
        const std::string next = u.substr(u.find("update " + std::to_string(before + 1) + ":"));
        EXPECT_TRUE(std::regex_search(next, std::regex(R"(^update \d+: 0,0 1404x1872 waveform 2 mode 1)"))) << u;
    };
    turn_to("landscape-buttons-down", "velmar-blocks: turned to landscape-buttons-down, a 1872x1404 surface with 42 px cells");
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
    const std::string score = ocr(glass, l.score_line.x, l.score_line.y, l.score_line.w, l.score_line.h, dir / "score");
    EXPECT_NE(score.find("Score"), std::string::npos) << score;
    const std::string status = ocr(glass, l.status.x, l.status.y, l.status.w, l.status.h, dir / "status");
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
