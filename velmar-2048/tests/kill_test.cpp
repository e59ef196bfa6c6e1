// game.save survives a kill at any point of a save: the child is killed by
// strace at each write, fsync and rename in turn, and at random moments of a
// long game; every time the file on the card loads, whole, as the game after
// some move the child had played.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "tilesgame/tilesgame.h"

namespace {

using orvell_testing::sh;
using orvell_testing::TempDir;
using velmar_2048::Board;
using velmar_2048::tilesboard::Direction;

Board first_board() { return Board::make(0, 0xC0FFEEull); }

// The file's text before the first move and after each move that changed
// the board.
std::vector<std::string> texts_of(const std::string& moves) {
    Board b = first_board();
    std::vector<std::string> out{b.to_save_text()};
    for (const char c : moves) {
        const Direction d = c == 'U' ? Direction::Up : c == 'D' ? Direction::Down : c == 'L' ? Direction::Left
                                                                                           : Direction::Right;
        if (b.play(d)) out.push_back(b.to_save_text());
    }
    return out;
}

bool strace_works() {
    return orvell_testing::have("strace") &&
           orvell_testing::run("strace -qq -o /dev/null -e inject=write:signal=KILL:when=100 true").has_value();
}

// Whether the file reads as the app would read it at its next start.
bool loads(const std::string& path) {
    auto l = velmar_2048::load_game(path, [](std::string_view) {});
    return l.board.has_value();
}

TEST(TilesSaveKill, EveryWriteFsyncAndRenameOfASave) {
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace here";
    const std::string moves = "LURDLURD";
    const auto texts = texts_of(moves);
    ASSERT_GT(texts.size(), 4u);
    for (const char* call : {"write", "fsync", "rename"}) {
        std::set<std::string> seen;
        for (int when = 1;; ++when) {
            TempDir dir;
            const auto path = dir / "game.save";
            orvell_testing::put(path, texts.front());
            const std::string cmd = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
                                    "strace -qq -o /dev/null -e inject=" + std::string(call) +
                                    ":signal=KILL:when=" + std::to_string(when) + " " + sh(SAVE_CHILD) + " " +
                                    sh(path.string()) + " " + moves + "; echo $?";
            const auto status = orvell_testing::run(cmd);
            ASSERT_TRUE(status) << cmd;
            const std::string on_card = orvell_testing::slurp(path);
            ASSERT_TRUE(std::find(texts.begin(), texts.end(), on_card) != texts.end())
                << call << " #" << when << ": the file is no move's whole text:\n" << on_card;
            ASSERT_TRUE(loads(path.string())) << call << " #" << when;
            seen.insert(on_card);
            if (*status == "0\n") {
                EXPECT_EQ(on_card, texts.back()) << call;
                break;
            }
            ASSERT_EQ(*status, "137\n") << call << " #" << when;
            ASSERT_LT(when, 200) << call << " never stopped being killed";
        }
        EXPECT_GT(seen.size(), 2u) << call;
    }
}

TEST(TilesSaveKill, AtRandomMomentsOfALongGameTheFileLoads) {
    std::mt19937 random(20481);
    std::string moves;
    for (int i = 0; i < 3000; ++i) moves += "LURD"[random() % 4];
    const auto texts = texts_of(moves);
    const std::set<std::string> known(texts.begin(), texts.end());
    const auto spawn = [&](const std::filesystem::path& path) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(SAVE_CHILD, SAVE_CHILD, path.c_str(), moves.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    };
    // The kills fall over the child's whole run, measured once untouched
    // (a slow or instrumented build takes longer than the 30 ms here).
    unsigned span_us = 30000;
    {
        TempDir dir;
        orvell_testing::put(dir / "game.save", texts.front());
        const auto began = std::chrono::steady_clock::now();
        const pid_t pid = spawn(dir / "game.save");
        ASSERT_GE(pid, 0);
        ::waitpid(pid, nullptr, 0);
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
        span_us = std::max(span_us, static_cast<unsigned>(took.count()) * 5 / 4);
    }
    std::set<std::string> seen;
    for (int round = 0; round < 20; ++round) {
        TempDir dir;
        const auto path = dir / "game.save";
        orvell_testing::put(path, texts.front());
        const pid_t pid = spawn(path);
        ASSERT_GE(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(1000 + random() % span_us));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::string on_card = orvell_testing::slurp(path);
        ASSERT_TRUE(known.contains(on_card)) << "round " << round << ":\n" << on_card;
        ASSERT_TRUE(loads(path.string())) << "round " << round;
        EXPECT_FALSE(std::filesystem::exists(dir / "save.invalid")) << "round " << round;
        seen.insert(on_card);
    }
    // The kills fell in different places of the game.
    EXPECT_GT(seen.size(), 3u);
}

}  // namespace
