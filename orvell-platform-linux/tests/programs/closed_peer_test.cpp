// Every program the session starts, and the helpers its programs start,
// through the runner as the session starts them (every signal at its
// default, standard output and error the session's own), at a moment when
// the reader of that output has gone: the journal restarted, the pipe the
// program was writing to closed. Each is made to say something and end, and
// each must end with its own status; none may be ended by SIGPIPE. The
// same start with standard error read shows that each one does write there.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "built_programs.h"
#include "orvell_platform_linux/child.h"

namespace {

namespace child = orvell_platform_linux::child;

struct Row {
    std::vector<std::string> args;
    // Changes to the test's environment ("NAME" alone removes it).
    std::vector<std::string> env;
    int status;
    // Words of what it says on standard error.
    std::string says;
};

// An app with no panel to open says so and ends with 1.
const Row kApp{{}, {"ORVELL_DISPLAY_SOCKET", "VELMAR_FB=/nonexistent/fb0"}, 1, "panel would not open"};

// How each program is made to write a line and end.
const std::map<std::string, Row> kRows = {
    {"velmar-files", kApp},
    {"velmar-notes", kApp},
    {"velmar-chess", kApp},
    {"velmar-solitaire", kApp},
    {"velmar-stats", kApp},
    {"velmar-blocks", kApp},
    {"velmar-sudoku", kApp},
    {"velmar-minesweeper", kApp},
    // Its word list comes before the panel.
    {"velmar-fiveletters", {{}, kApp.env, 1, "cannot read ./words.txt"}},
    {"velmar-2048", kApp},
    {"velmar-calculator", kApp},
    {"velmar-pomodoro", kApp},
    {"velmar-dozuvurez", kApp},
    {"velmar-reader", {{"--no-such-mode"}, {}, 1, "is not an argument this reader takes"}},
    // The session's picture mode, with no session to ask.
    {"slate-session", {{"--shot"}, {}, 1, "slate-session: --shot: "}},
    {"slate-opds", {{}, {}, 2, "use: slate-opds"}},
    {"touch-trace", {{"--seconds", "many"}, {}, 1, "--seconds wants a whole number of seconds"}},
    {"panel-bridge", {{}, {}, 2, "usage: panel-bridge"}},
    {"velmar-ravidura", {{"--no-such-option"}, {}, 1, "is not an option this daemon takes"}},
    {"crengine-doc", {{}, {}, 2, "usage: crengine-doc"}},
};

child::Command plan_of(const std::string& path, const Row& row) {
    child::Command plan{.argv = {path}, .env = child::environment_with(row.env)};
    plan.argv.insert(plan.argv.end(), row.args.begin(), row.args.end());
    plan.time_limit = std::chrono::seconds(60);
    return plan;
}

// The plan started with its standard output and error on a pipe whose
// reading end is already closed, as the runner hands a child the
// session's own (Stream::Inherit).
orvell_platform::Result<child::Outcome> run_against_a_closed_pipe(child::Command plan) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return orvell_platform::fail_errno(errno);
    ::close(ends[0]);
    std::fflush(stdout);
    std::fflush(stderr);
    const int out = ::dup(STDOUT_FILENO), err = ::dup(STDERR_FILENO);
    ::dup2(ends[1], STDOUT_FILENO);
    ::dup2(ends[1], STDERR_FILENO);
    plan.out = child::Stream::Inherit;
    plan.err = child::Stream::Inherit;
    auto started = child::start(plan);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::close(out);
    ::close(err);
    ::close(ends[1]);
    if (!started) return orvell_platform::fail(started.error());
    return started->wait();
}

}  // namespace

// The trap is real: a program that does not ignore SIGPIPE is ended by it.
TEST(ClosedPeer, AProgramThatDoesNotIgnoreItIsEndedBySigpipe) {
    auto ended = run_against_a_closed_pipe({.argv = {"/bin/sh", "-c", "echo a line >&2; exit 3"}});
    ASSERT_TRUE(ended) << ended.error().text();
    EXPECT_EQ(ended->signal, SIGPIPE) << ended->describe();
}

TEST(ClosedPeer, EveryProgramTheSessionStartsEndsWithItsOwnStatus) {
    ASSERT_GT(std::size(kBuiltPrograms), 0u);
    for (const auto& [name, path] : kBuiltPrograms) {
        SCOPED_TRACE(name);
        const auto row = kRows.find(name);
        ASSERT_NE(row, kRows.end()) << "no row says how to make " << name << " write and end";
        // Read: it does say something, and ends so.
        auto read = child::run(plan_of(path, row->second));
        ASSERT_TRUE(read) << read.error().text();
        EXPECT_EQ(read->status, row->second.status) << read->describe() << "\n" << read->err;
        EXPECT_NE(read->err.find(row->second.says), std::string::npos) << read->err;
        // Its reader gone: the same end.
        auto ended = run_against_a_closed_pipe(plan_of(path, row->second));
        ASSERT_TRUE(ended) << ended.error().text();
        EXPECT_EQ(ended->signal, 0) << ended->describe();
        EXPECT_EQ(ended->status, row->second.status) << ended->describe();
    }
}
