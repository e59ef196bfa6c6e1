// The program's entry: the mode table, the unknown-argument line and its
// status; the modes themselves have their own tests.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "engine_world.h"
#include "helpers.h"
#include "modes/app.h"
#include "orvell_testing/process.h"

namespace {

using reader_test::run_reader;

TEST(Entry, UnknownFirstArgumentsAreRefusedWholeAndExactly) {
    for (const std::string arg : {"/books/a book.epub", "--THUMB", "--thumb=a", " --words", "-h", ""}) {
        const auto r = run_reader({arg, "more"});
        EXPECT_EQ(r.status, 1) << arg;
        EXPECT_EQ(r.lines().front(), "velmar-reader: " + velmar_reader::app::unknown_argument(arg).substr(
                                                             0, velmar_reader::app::unknown_argument(arg).find('\n')))
            << arg;
        EXPECT_TRUE(r.out.empty());
    }
    const auto r = run_reader({"book\t\"x\".epub"});
    EXPECT_EQ(
        r.lines(),
        (std::vector<std::string>{
            R"(velmar-reader: "book\t\"x\".epub" is not an argument this reader takes. The book to open arrives in VELMAR_OPEN; the available modes include)",
            "  velmar-reader --preview BOOK POSITION OUT.png", "  velmar-reader --thumb BOOK OUT.pgm [WIDTH HEIGHT]",
            "  velmar-reader --words BOOK DIR", "  velmar-reader --fit IMAGE OUT.pgm",
            "  velmar-reader --relayout BOOK [TURNS] [--two] [--image PAGE DIR] [--tap]"}));
}

TEST(Entry, NoArgumentsReachTheReadingMode) {
    const auto r = run_reader({}, {{"VELMAR_OPEN", std::nullopt}, {"VELMAR_APP_READY_FILE", std::nullopt}});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(r.any_line([](const std::string& l) { return l.starts_with("velmar-reader: no VELMAR_OPEN"); }))
        << r.err;
}

TEST(Entry, ThePreviewWordReachesThePreviewMode) {
    const auto r = run_reader({"--preview", "no-such-book.epub", "1", "o.png"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.logged("velmar-reader: no-such-book.epub is not a file, so there is nothing to render.")) << r.err;
}

// A reader started as a launcher outside this system starts it (a plain
// fork and exec, no death signal asked for) goes with its parent: here a
// relayout measurement of a thousand turns, whose parent dies once the
// reader has said its first line.
TEST(Entry, AReaderEndsWithItsParent) {
    if (!reader_test::EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    reader_test::EngineWorld w;
    // The reader comes back to this process when its parent dies, to be
    // waited for here.
    // qemu's user mode passes on only the prctl options it knows.
    const int reaper = ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    if (reaper != 0 && errno == EINVAL && orvell_testing::emulator())
        GTEST_SKIP() << "the emulator " << *orvell_testing::emulator() << " keeps this test from becoming a subreaper";
    ASSERT_EQ(reaper, 0) << std::strerror(errno);
    std::vector<std::string> envs;
    const auto extra = w.env();
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        if (!extra.contains(kv.substr(0, kv.find('=')))) envs.push_back(kv);
    }
    for (const auto& [k, v] : extra)
        if (v) envs.push_back(k + "=" + *v);
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = VELMAR_READER_PROGRAM, mode = "--relayout",
                book = (reader_test::books() / "small.epub").string(), turns = "1000";
    char* argv[] = {program.data(), mode.data(), book.data(), turns.data(), nullptr};
    int pids[2], said[2];
    ASSERT_EQ(::pipe(pids), 0);
    ASSERT_EQ(::pipe(said), 0);
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        // The launcher: every signal at its default, as a launcher's child
        // has it, and the reader's standard error read up to its first line.
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGPIPE, SIG_DFL);
        const pid_t reader = ::fork();
        if (reader == 0) {
            ::dup2(said[1], 2);
            ::close(said[0]);
            ::execve(argv[0], argv, envp.data());
            ::_exit(127);
        }
        ::close(said[1]);
        (void)!::write(pids[1], &reader, sizeof reader);
        char c = 0;
        while (::read(said[0], &c, 1) == 1 && c != '\n') {
        }
        ::_exit(0);
    }
    ::close(said[1]);
    ::close(said[0]);
    pid_t reader = -1;
    ASSERT_EQ(::read(pids[0], &reader, sizeof reader), ssize_t(sizeof reader));
    int status = 0;
    ASSERT_EQ(::waitpid(parent, &status, 0), parent);
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    ::close(pids[0]);
    ::close(pids[1]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the reader ran on to its end (status " << status << ")";
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

}  // namespace
