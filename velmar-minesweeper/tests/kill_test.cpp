// The saved board survives a kill at any point: the child playing the
// recorded presses is killed by strace at each write, fsync and rename in
// turn, and by SIGKILL at random moments; every time the file on the card
// is the board after some press, whole, and a restart resumes it without
// setting anything aside.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>
#include <thread>

#include "lib/save.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "replay.h"

namespace {

namespace fs = std::filesystem;
using orvell_testing::sh;
using orvell_testing::TempDir;

// The file's text after each press that changed the board, from the fresh
// board on.
std::vector<std::string> texts_by_press() {
    velmar_minesweeper::App app(minesweeper_replay::start(), "unused", velmar_minesweeper::App::Clock::now());
    std::vector<std::string> out{app.game.to_save_text()};
    for (std::size_t i = 0; i < minesweeper_replay::presses().size(); ++i)
        if (minesweeper_replay::play(app, i)) out.push_back(app.game.to_save_text());
    return out;
}

bool strace_works() {
    return orvell_testing::have("strace") &&
           orvell_testing::run("strace -qq -o /dev/null -e inject=write:signal=KILL:when=100 true").has_value();
}

// What is on the card is one press's whole board, and a restart resumes it.
void expect_resumable(const fs::path& path, const std::vector<std::string>& texts, const std::string& where) {
    const std::string on_card = orvell_testing::slurp(path);
    ASSERT_TRUE(std::find(texts.begin(), texts.end(), on_card) != texts.end())
        << where << ": the file is no press's whole board:\n" << on_card;
    auto start = velmar_minesweeper::load_board(path, 1);
    ASSERT_TRUE(start) << where;
    EXPECT_TRUE(start->resumed) << where;
    EXPECT_FALSE(start->note) << where << ": " << *start->note;
    EXPECT_FALSE(fs::exists(path.parent_path() / "save.invalid")) << where;
}

}  // namespace

TEST(MinesweeperSaveKill, EveryWriteFsyncAndRenameOfASave) {
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace here";
    const auto texts = texts_by_press();
    ASSERT_EQ(texts.size(), minesweeper_replay::presses().size() + 1);
    for (const char* call : {"write", "fsync", "rename"}) {
        std::set<std::string> seen;
        for (int when = 1;; ++when) {
            TempDir dir;
            const auto path = dir / "minesweeper.save";
            orvell_testing::put(path, texts.front());
            const std::string cmd = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
                                    "strace -qq -o /dev/null -e inject=" + std::string(call) +
                                    ":signal=KILL:when=" + std::to_string(when) + " " + sh(SAVE_CHILD) + " " +
                                    sh(path.string()) + "; echo $?";
            const auto status = orvell_testing::run(cmd);
            ASSERT_TRUE(status) << cmd;
            expect_resumable(path, texts, std::string(call) + " #" + std::to_string(when));
            seen.insert(orvell_testing::slurp(path));
            if (*status == "0\n") {
                EXPECT_EQ(orvell_testing::slurp(path), texts.back()) << call;
                break;
            }
            ASSERT_EQ(*status, "137\n") << call << " #" << when;
            ASSERT_LT(when, 200) << call << " never stopped being killed";
        }
        EXPECT_GT(seen.size(), 2u) << call;
    }
}

TEST(MinesweeperSaveKill, AtRandomMoments) {
    const auto texts = texts_by_press();
    std::mt19937 random(20261218);
    for (int round = 0; round < 20; ++round) {
        TempDir dir;
        const auto path = dir / "minesweeper.save";
        orvell_testing::put(path, texts.front());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::execl(SAVE_CHILD, SAVE_CHILD, path.c_str(), "3", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 45000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        expect_resumable(path, texts, "round " + std::to_string(round));
    }
}
