// The saved puzzle survives a kill at any point of a save: the child is
// killed by strace at each write, fsync and rename in turn, and every time
// the file on the card reads, whole, as the game after some move the child
// had played, never one past the input being saved and never truncated.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "lib/puzzlefile.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "replay.h"

namespace {

using orvell_testing::sh;
using orvell_testing::TempDir;

constexpr int kFirst = 1, kLast = 7;

// The file's text after each input the child plays, in order, from the
// state saved before kFirst; inputs that change nothing on the card (a
// selection) add no entry.
std::vector<std::string> texts_by_input() {
    auto g = sudoku_replay::start();
    for (int i = 0; i < kFirst; ++i) {
        for (const auto& input : sudoku_replay::move(g, i)) g.handle(input);
    }
    std::vector<std::string> out{g.to_text()};
    for (int i = kFirst; i < kLast; ++i) {
        for (const auto& input : sudoku_replay::move(g, i)) {
            g.handle(input);
            if (g.to_text() != out.back()) out.push_back(g.to_text());
        }
    }
    return out;
}

bool strace_works() {
    return orvell_testing::have("strace") &&
           orvell_testing::run("strace -qq -o /dev/null -e inject=write:signal=KILL:when=100 true").has_value();
}

}  // namespace

TEST(SudokuSaveKill, EveryWriteFsyncAndRenameOfASave) {
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace here";
    const auto texts = texts_by_input();
    for (const char* call : {"write", "fsync", "rename"}) {
        std::set<std::string> seen;
        for (int when = 1;; ++when) {
            TempDir dir;
            const auto path = dir / "puzzle.save";
            orvell_testing::put(path, texts.front());
            // LeakSanitizer's check at exit stops the process's threads by
            // tracing them, which a traced child cannot: the sanitizer
            // build's child leaves it out.
            const std::string cmd = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
                                    "strace -qq -o /dev/null -e inject=" + std::string(call) +
                                    ":signal=KILL:when=" + std::to_string(when) + " " + sh(SAVE_CHILD) + " " +
                                    sh(path.string()) + " " + std::to_string(kFirst) + " " + std::to_string(kLast) +
                                    "; echo $?";
            const auto status = orvell_testing::run(cmd);
            ASSERT_TRUE(status) << cmd;
            const std::string on_card = orvell_testing::slurp(path);
            ASSERT_TRUE(std::find(texts.begin(), texts.end(), on_card) != texts.end())
                << call << " #" << when << ": the file is no input's whole text:\n" << on_card;
            ASSERT_TRUE(velmar_sudoku::sudokugame::Game::from_text(on_card).has_value());
            seen.insert(on_card);
            if (*status == "0\n") {
                // Past the last such call: the child finished and saved all.
                EXPECT_EQ(on_card, texts.back()) << call;
                break;
            }
            ASSERT_EQ(*status, "137\n") << call << " #" << when;
            ASSERT_LT(when, 200) << call << " never stopped being killed";
        }
        // Kills came at saves of different moves, so several states were seen.
        EXPECT_GT(seen.size(), 2u) << call;
    }
}
