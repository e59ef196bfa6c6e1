// The C tools' whole-file writer: two processes writing one file at once
// leave one writer's whole bytes, and a failing call leaves the old file.
#include "whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

namespace fs = std::filesystem;
using orvell_testing::sh;
using orvell_testing::slurp;

// A directory is listed in no fixed order, so the comparisons below hold because they expect a
// single name. A leftover temporary file would add a second.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    return out;
}

TEST(WholeFile, TwoWritersAtOnceNeverTearTheFile) {
    orvell_testing::TempDir d;
    const fs::path p = d.path / "battery.deadline";
    // The texts differ in both byte and length, so a mix of the two, or part of either, equals
    // neither.
    const std::string texts[2] = {std::string(150000, 'a'), std::string(250000, 'b')};
    // Written before the fork, so the reader's first slurp already finds a whole file.
    ASSERT_EQ(whole_file_write(p.c_str(), texts[0].data(), texts[0].size(), 0644, nullptr), 0);
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t writers[2];
    for (int i = 0; i < 2; ++i) {
        writers[i] = ::fork();
        ASSERT_GE(writers[i], 0);
        // The pipe is a starting gate: read returns at end of file once every write end is closed.
        // Each child must close its own copy, or it would wait on itself.
        if (writers[i] == 0) {
            ::close(go[1]);
            char c;
            (void)::read(go[0], &c, 1);
            // _exit ends the child without running the parent's exit handlers or flushing its
            // copied stdio buffers.
            for (int n = 0; n < 150; ++n)
                if (whole_file_write(p.c_str(), texts[i].data(), texts[i].size(), 0644, nullptr) != 0) ::_exit(1);
            ::_exit(0);
        }
    }
    ::close(go[0]);
    ::close(go[1]);
    int running = 2;
    while (running > 0) {
        const std::string back = slurp(p);
        ASSERT_TRUE(back == texts[0] || back == texts[1]) << "a torn file of " << back.size() << " bytes";
        // WNOHANG keeps the reads going while the writers work. A reaped writer becomes -1, and
        // the w > 0 test matters because waitpid(-1) would wait for any child.
        for (pid_t& w : writers) {
            int status = 0;
            if (w > 0 && ::waitpid(w, &status, WNOHANG) == w) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
                w = -1;
                --running;
            }
        }
    }
    EXPECT_EQ(names_in(d.path), std::vector<std::string>{"battery.deadline"});
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(WholeFile, AFailedCallLeavesTheOldFile) {
    // The trial run shows whether strace may trace and inject here at all; true needs no fsync of
    // its own.
    if (!orvell_testing::have("strace") ||
        std::system("strace -f -qq -o /dev/null -e trace=fsync -e inject=fsync:error=EIO:when=1 true "
                    ">/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace cannot inject faults here";
    const std::string program = VELMAR_WHOLE_FILE_WRITE;
    // The captured stderr goes to a second directory, so that names_in(d.path) sees only what the
    // writer left.
    orvell_testing::TempDir d, out;
    const fs::path p = d.path / "low-battery";
    ASSERT_EQ(whole_file_write(p.c_str(), "old\n", 4, 0644, nullptr), 0);
    struct Fault {
        const char* call;
        const char* error;
        const char* said;
    } faults[] = {{"write", "ENOSPC", "No space left on device\n"},
                  {"fsync", "EIO", "Input/output error\n"},
                  {"rename", "EROFS", "Read-only file system\n"}};
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.call);
        const fs::path err = out.path / "said";
        // when=1 fails the first such call. strace's own output goes to /dev/null, as the
        // program's stderr is compared whole.
        const std::string cmd = "ASAN_OPTIONS=" + sh(orvell_testing::asan_options_under_tracer()) +
                                " strace -f -qq -o /dev/null -e trace=" + f.call + " -e inject=" + f.call +
                                ":error=" + f.error + ":when=1 " + sh(program) + " " + sh(p.string()) + " 'new' 2>" +
                                sh(err.string());
        const int status = std::system(cmd.c_str());
        // strace passes on the exit status of the program it ran, so 1 is the program reporting
        // the error.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_EQ(slurp(err), f.said);
        EXPECT_EQ(slurp(p), "old\n");
        EXPECT_EQ(names_in(d.path), std::vector<std::string>{"low-battery"});
    }
    // The same command with no fault must replace the file, which ties the failures above to the
    // injected errors.
    ASSERT_EQ(std::system((sh(program) + " " + sh(p.string()) + " 'new'").c_str()), 0);
    EXPECT_EQ(slurp(p), "new");
}

}  // namespace
