// The timer's file survives a kill at any point of a save: a child that
// saves after each press is killed by strace at each write, fsync and
// rename in turn, and at random moments; every time the file reads, whole,
// as the timer after some press, never a truncated one.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvell_testing/files.h"
#include "game/timer.h"
#include "velmar_ui/testing/kill_harness.h"

namespace {

using namespace velmar_pomodoro::timer;
namespace kill = velmar_ui::e2e::kill;

Now step_now(int k) { return Now{.wall = 100000 + k, .boot = 1000 + k, .offset = 0, .boot_id = "id\n"}; }

// The file's text before the first press and after each one.
std::vector<std::string> texts(int n) {
    Timer t = Timer::make(step_now(0));
    std::vector<std::string> out{t.to_json()};
    for (int k = 1; k <= n; ++k) {
        t.toggle(step_now(k));
        out.push_back(t.to_json());
    }
    return out;
}

// The child presses `presses` times; the file reads back as a timer.
kill::Save timer(int presses) {
    return {.name = "timer.json",
            .texts = texts(presses),
            .child = [presses](const std::filesystem::path& save) -> std::vector<std::string> {
                return {SAVE_CHILD, save.string(), std::to_string(presses)};
            },
            .check =
                [](const std::filesystem::path& save, const std::string& where) {
                    EXPECT_TRUE(Timer::from_json(orvell_testing::slurp(save), step_now(0)).has_value()) << where;
                },
            .most_calls = 100};
}

TEST(PomodoroSaveKill, EveryWriteFsyncAndRenameOfASave) {
    if (!kill::strace_works()) GTEST_SKIP() << "strace cannot trace here";
    kill::at_every_call(timer(6));
}

TEST(PomodoroSaveKill, AtRandomMoments) {
    kill::at_random_moments(timer(20000), {.rounds = 12,
                                           .from = std::chrono::microseconds(2000),
                                           .to = std::chrono::microseconds(60000),
                                           .more_than = 2});
}

}  // namespace
