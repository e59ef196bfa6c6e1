// The saved game survives a kill at any point: the child is killed by
// strace at each write, fsync and rename of its saves in turn, and by
// kill -9 at random moments; every time the file on the card reads, whole,
// as the game at the last lock (or the resume before it), and it resumes
// paused with the same pieces to come. Never a truncated file in place.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <thread>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "replay.h"

namespace {

using orvell_testing::sh;
using orvell_testing::TempDir;

constexpr int kSteps = 9;

// The card's text before the child starts, then after each step it saves.
std::vector<std::string> texts_by_step() {
    TempDir scratch;
    const auto path = scratch / "game.save";
    // A game saved paused, as a sleep leaves it.
    auto first = velmar_blocks::blocksgame::Game::make(1, 0);
    first.paused = true;
    orvell_testing::put(path, first.to_text());
    std::vector<std::string> out{orvell_testing::slurp(path)};
    auto opened = velmar_blocks::open_game(path, 1, [](std::string_view) {});
    velmar_blocks::Play play(std::move(opened.game), blocks_replay::screen(), path, [](std::string_view) {},
                             blocks_replay::still_clocks());
    play.started();
    for (int i = 0; i < kSteps; ++i) {
        blocks_replay::step(play, i);
        const std::string now = orvell_testing::slurp(path);
        if (now != out.back()) out.push_back(now);
    }
    return out;
}

bool strace_works() {
    return orvell_testing::have("strace") &&
           orvell_testing::run("strace -qq -o /dev/null -e inject=write:signal=KILL:when=100 true").has_value();
}

// What the card holds after a kill: one of the whole texts, and a game that
// resumes paused with the pieces that text promised.
void expect_whole(const std::vector<std::string>& texts, const std::filesystem::path& path, const std::string& what) {
    const std::string on_card = orvell_testing::slurp(path);
    ASSERT_TRUE(std::find(texts.begin(), texts.end(), on_card) != texts.end())
        << what << ": the file is no step's whole text:\n" << on_card;
    const auto resumed = velmar_blocks::open_game(path, 99, [](std::string_view) {});
    ASSERT_TRUE(resumed.resumed) << what;
    EXPECT_TRUE(resumed.game.paused) << what;
    const auto saved = velmar_blocks::blocksgame::Game::from_text(on_card);
    ASSERT_TRUE(saved);
    EXPECT_EQ(resumed.game.luck, saved->luck);
    EXPECT_EQ(resumed.game.bag, saved->bag);
    EXPECT_EQ(resumed.game.next, saved->next);
    EXPECT_EQ(resumed.game.locks, saved->locks);
}

}  // namespace

TEST(BlocksSaveKill, EveryWriteFsyncAndRenameOfASave) {
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace here";
    const auto texts = texts_by_step();
    ASSERT_EQ(texts.size(), static_cast<std::size_t>(kSteps + 1));  // the resume and each lock were saved
    for (const char* call : {"write", "fsync", "rename"}) {
        std::set<std::string> seen;
        for (int when = 1;; ++when) {
            TempDir dir;
            const auto path = dir / "game.save";
            orvell_testing::put(path, texts.front());
            const std::string cmd = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
                                    "strace -qq -o /dev/null -e inject=" + std::string(call) +
                                    ":signal=KILL:when=" + std::to_string(when) + " " + sh(SAVE_CHILD) + " " +
                                    sh(path.string()) + " 0 " + std::to_string(kSteps) + " 0; echo $?";
            const auto status = orvell_testing::run(cmd);
            ASSERT_TRUE(status) << cmd;
            expect_whole(texts, path, std::string(call) + " #" + std::to_string(when));
            seen.insert(orvell_testing::slurp(path));
            if (*status == "0\n") {
                EXPECT_EQ(orvell_testing::slurp(path), texts.back()) << call;
                break;
            }
            ASSERT_EQ(*status, "137\n") << call << " #" << when;
            ASSERT_LT(when, 400) << call << " never stopped being killed";
        }
        EXPECT_GT(seen.size(), 2u) << call;
    }
}

TEST(BlocksSaveKill, KillNineAtRandomMoments) {
    const auto texts = texts_by_step();
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> after_us(0, 40000);
    for (int round = 0; round < 12; ++round) {
        TempDir dir;
        const auto path = dir / "game.save";
        orvell_testing::put(path, texts.front());
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::execl(SAVE_CHILD, SAVE_CHILD, path.c_str(), "0", std::to_string(kSteps).c_str(), "3", nullptr);
            ::_exit(127);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(after_us(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        expect_whole(texts, path, "kill -9 in round " + std::to_string(round));
    }
}
