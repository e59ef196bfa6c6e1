// The saved hand survives a kill at any point: the child that plays as the
// app's loop does is killed by strace at each write, fsync and rename of its
// saves in turn, and with SIGKILL at random moments; every time the file on
// the card reads, whole, as the hand after some step the child had played,
// and never as a rejected file.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "lib/savehand.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "replay.h"

namespace {

using orvell_testing::sh;
using orvell_testing::TempDir;
using velmar_solitaire::game::Game;

constexpr int kFirst = 0, kLast = 40;

// The file's text before the steps and after each step that changed it.
std::vector<std::string> texts_by_step() {
    velmar_solitaire::Play play(Game::deal(1, 1, 0));
    std::vector<std::string> out{play.game.to_save()};
    for (int i = kFirst; i < kLast; ++i) {
        const auto a = solitaire_replay::step(i);
        if (play.act({&a, 1}).changed) out.push_back(play.game.to_save());
    }
    return out;
}

bool strace_works() {
    return orvell_testing::have("strace") &&
           orvell_testing::run("strace -qq -o /dev/null -e inject=write:signal=KILL:when=100 true").has_value();
}

void expect_one_of(const std::vector<std::string>& texts, const std::filesystem::path& path, const std::string& what) {
    const std::string on_card = orvell_testing::slurp(path);
    ASSERT_TRUE(std::find(texts.begin(), texts.end(), on_card) != texts.end())
        << what << ": the file is no step's whole text:\n" << on_card;
    ASSERT_TRUE(Game::from_save(on_card).has_value()) << what;
    EXPECT_FALSE(std::filesystem::exists(velmar_solitaire::aside_path_of(path))) << what;
}

}  // namespace

TEST(SolitaireSaveKill, EveryWriteFsyncAndRenameOfASave) {
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace here";
    const auto texts = texts_by_step();
    for (const char* call : {"write", "fsync", "rename"}) {
        std::set<std::string> seen;
        for (int when = 1;; ++when) {
            TempDir dir;
            const auto path = dir / "solitaire.save";
            orvell_testing::put(path, texts.front());
            const std::string cmd = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
                                    "strace -qq -o /dev/null -e inject=" + std::string(call) +
                                    ":signal=KILL:when=" + std::to_string(when) + " " + sh(SAVE_CHILD) + " " +
                                    sh(path.string()) + " " + std::to_string(kFirst) + " " + std::to_string(kLast) +
                                    "; echo $?";
            const auto status = orvell_testing::run(cmd);
            ASSERT_TRUE(status) << cmd;
            expect_one_of(texts, path, std::string(call) + " #" + std::to_string(when));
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

TEST(SolitaireSaveKill, AtRandomMoments) {
    const auto texts = texts_by_step();
    std::mt19937 random(20261218);
    std::set<std::string> seen;
    for (int round = 0; round < 25; ++round) {
        TempDir dir;
        const auto path = dir / "solitaire.save";
        orvell_testing::put(path, texts.front());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::execl(SAVE_CHILD, SAVE_CHILD, path.c_str(), "0", std::to_string(kLast).c_str(), "5000", nullptr);
            ::_exit(127);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 250000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        expect_one_of(texts, path, "round " + std::to_string(round));
        seen.insert(orvell_testing::slurp(path));
        // The next start reads the hand the kill left.
        auto reopened = velmar_solitaire::open_hand(path, 9, [](std::string_view) {});
        ASSERT_TRUE(reopened);
        EXPECT_TRUE(reopened->resumed);
    }
    // The kills fell at different steps (however slow the machine).
    EXPECT_GT(seen.size(), 1u);
}
