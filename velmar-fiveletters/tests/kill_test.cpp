// The saved game survives a kill at any point of a save: the child is
// killed by strace at each write, fsync and rename in turn, and by SIGKILL
// at random moments; every time the file reads whole as the text after one
// of the accepted guesses, and starting again replays every guess it holds.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "savegame.h"

namespace {

using orvell_testing::sh;
using orvell_testing::TempDir;
using velmar_fiveletters::fivegame::parse_save;

constexpr long kFirstDay = 100, kLastDay = 104;
constexpr const char* kGuesses[] = {"crane", "slate", "pious", "dwarf", "bumpy", "ghost"};

const velmar_fiveletters::fivewords::WordList& words() {
    static const auto list = *velmar_fiveletters::fivewords::WordList::parse(orvell_testing::slurp(FIVELETTERS_WORDS));
    return list;
}

// The file's text after each accepted guess, as the child saves them, from
// the file saved on the day before kFirstDay.
std::vector<std::string> texts_by_guess(const std::filesystem::path& start) {
    TempDir dir;
    const auto path = dir / "game.save";
    std::filesystem::copy_file(start, path);
    std::vector<std::string> out{orvell_testing::slurp(path)};
    const auto quiet = [](std::string_view) {};
    for (long day = kFirstDay; day < kLastDay; ++day) {
        auto game = velmar_fiveletters::load_game(words(), path, day, quiet);
        for (const char* guess : kGuesses) {
            game.typed = guess;
            if (game.enter(words())) {
                velmar_fiveletters::save_game(path, game, quiet);
                out.push_back(orvell_testing::slurp(path));
            }
        }
    }
    return out;
}

// A save file of the day before, with a streak behind it.
std::filesystem::path first_save(const TempDir& dir) {
    auto game = velmar_fiveletters::fivegame::Game::today(words(), kFirstDay - 1, {});
    game.typed = std::string(game.answer);
    EXPECT_TRUE(game.enter(words()));
    const auto path = dir / "start.save";
    velmar_fiveletters::save_game(path, game, [](std::string_view) {});
    return path;
}

// What a restart makes of the file: every guess it holds replayed.
void replays_whole(const std::string& on_card, const std::string& where) {
    const auto saved = parse_save(on_card);
    ASSERT_TRUE(saved) << where << ": " << saved.error();
    TempDir dir;
    const auto path = dir.file("game.save", on_card);
    std::vector<std::string> said;
    const auto game = velmar_fiveletters::load_game(words(), path, saved->day, [&](std::string_view l) {
        said.emplace_back(l);
    });
    EXPECT_EQ(game.guesses, saved->guesses) << where;
    EXPECT_EQ(game.record, saved->record) << where;
    EXPECT_FALSE(std::filesystem::exists(dir / "save.invalid")) << where;
}

bool strace_works() {
    return orvell_testing::have("strace") &&
           orvell_testing::run("strace -qq -o /dev/null -e inject=write:signal=KILL:when=100 true").has_value();
}

std::string child(const std::filesystem::path& save) {
    return sh(SAVE_CHILD) + " " + sh(FIVELETTERS_WORDS) + " " + sh(save.string()) + " " + std::to_string(kFirstDay) +
           " " + std::to_string(kLastDay);
}

}  // namespace

TEST(FiveLettersSaveKill, EveryWriteFsyncAndRenameOfASave) {
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace here";
    TempDir base;
    const auto start = first_save(base);
    const auto texts = texts_by_guess(start);
    ASSERT_GT(texts.size(), 8u);
    for (const char* call : {"write", "fsync", "rename"}) {
        std::set<std::string> seen;
        for (int when = 1;; ++when) {
            TempDir dir;
            const auto path = dir / "game.save";
            std::filesystem::copy_file(start, path);
            const std::string cmd = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
                                    "strace -qq -o /dev/null -e inject=" + std::string(call) +
                                    ":signal=KILL:when=" + std::to_string(when) + " " + child(path) + "; echo $?";
            const auto status = orvell_testing::run(cmd);
            ASSERT_TRUE(status) << cmd;
            const std::string on_card = orvell_testing::slurp(path);
            const std::string where = std::string(call) + " #" + std::to_string(when);
            ASSERT_TRUE(std::find(texts.begin(), texts.end(), on_card) != texts.end())
                << where << ": the file is no guess's whole text:\n" << on_card;
            replays_whole(on_card, where);
            seen.insert(on_card);
            if (*status == "0\n") {
                EXPECT_EQ(on_card, texts.back()) << call;
                break;
            }
            ASSERT_EQ(*status, "137\n") << where;
            ASSERT_LT(when, 400) << call << " never stopped being killed";
        }
        EXPECT_GT(seen.size(), 2u) << call;
    }
}

TEST(FiveLettersSaveKill, AKillAtRandomMomentsLeavesAReadableFile) {
    TempDir base;
    const auto start = first_save(base);
    const auto texts = texts_by_guess(start);
    std::mt19937 random(20805);
    const auto spawn = [](const std::filesystem::path& path) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/bin/sh", "sh", "-c", ("exec " + child(path)).c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    };
    // The child runs some 20 ms here, longer on a slow or instrumented
    // build: one run untouched measures it, and the kills fall all over it.
    long span_us = 25000;
    {
        TempDir dir;
        std::filesystem::copy_file(start, dir / "game.save");
        const auto began = std::chrono::steady_clock::now();
        const pid_t pid = spawn(dir / "game.save");
        ASSERT_GE(pid, 0);
        ::waitpid(pid, nullptr, 0);
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
        span_us = std::max(span_us, static_cast<long>(took.count()) * 5 / 4);
    }
    std::uniform_int_distribution<long> micros(0, span_us);
    std::set<std::string> seen;
    for (int round = 0; round < 40; ++round) {
        TempDir dir;
        const auto path = dir / "game.save";
        std::filesystem::copy_file(start, path);
        const pid_t pid = spawn(path);
        ASSERT_GE(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(micros(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::string on_card = orvell_testing::slurp(path);
        const std::string where = "round " + std::to_string(round);
        ASSERT_TRUE(std::find(texts.begin(), texts.end(), on_card) != texts.end()) << where << ":\n" << on_card;
        replays_whole(on_card, where);
        seen.insert(on_card);
    }
    EXPECT_GT(seen.size(), 2u) << "the kills all fell at one point";
}
