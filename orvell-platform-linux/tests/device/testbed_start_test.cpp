// How the testbeds start. umockdev's helper thread reads the environment as
// it starts, while the process that made it (umockdev-run, or a test's own
// Testbed) sets UMOCKDEV_DIR: a variable new to the environment grows the
// array of variables, which may move under that reader, and now and then
// umockdev-run ended with a segmentation fault before the program ran. The
// environment is watched from inside each process (environ_watch.c): no
// variable may be added to it while umockdev's thread runs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

namespace fs = std::filesystem;
using orvell_testing::sh;

TEST(TestbedStart, TheEnvironmentDoesNotGrowWhileUmockdevsThreadRuns) {
    if (!orvell_testing::have("umockdev-run")) GTEST_SKIP() << "umockdev is not installed";
    const fs::path devices = fs::path(ORVELL_TESTDATA) / "devices";
    // testbed-drive's input, which nothing here writes.
    orvell_testing::TempDir fifo;
    const fs::path control = fifo.path / "control";
    ASSERT_EQ(::mkfifo(control.c_str(), 0600), 0);
    struct Case {
        const char* what;
        const char* process;  // the name the watch is kept in
        std::string command;
        bool grows;
    };
    const Case cases[] = {
        // umockdev-run by itself grows it: what the watch sees.
        {"umockdev-run alone", "umockdev-run",
         "env -u UMOCKDEV_DIR umockdev-run -d " + sh((devices / "remarkable2/device.umockdev").string()) +
             " -i /dev/input/event2=" + sh((devices / "remarkable2/event2.ioctl").string()) + " -- true",
         true},
        {"a program on a testbed", "umockdev-run",
         "env -u UMOCKDEV_DIR " + sh((devices / "run").string()) + " remarkable2 -- true", false},
        // umockdev's preload comes before a sanitizer's runtime; the
        // sanitizer is told that this is fine.
        {"a testbed in the test's own process", "testbed-drive",
         "env -u UMOCKDEV_DIR ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 " +
             sh(TESTBED_DRIVE) + " remarkable2 " + sh(control.string()) + " -- true",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        orvell_testing::TempDir dir;
        const fs::path said = dir.path / "environ";
        const auto out = orvell_testing::run("ORVELL_ENVIRON_WATCH=" + sh(said.string()) + " ORVELL_ENVIRON_WATCH_IN=" +
                                             sh(c.process) + " LD_PRELOAD=" + sh(ENVIRON_WATCH) + " " + c.command +
                                             " 2>&1");
        ASSERT_TRUE(out) << "the command failed";
        // "set VARIABLE HOW THREADS", a line each; THREADS are those the
        // process has started.
        bool dir_set = false;
        std::vector<std::string> grew_beside_a_thread;
        std::istringstream lines(orvell_testing::slurp(said));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string set, variable, how;
            int threads = 0;
            fields >> set >> variable >> how >> threads;
            if (variable == "UMOCKDEV_DIR") dir_set = true;
            if (how == "grew" && threads > 0) grew_beside_a_thread.push_back(variable);
        }
        ASSERT_TRUE(dir_set) << "the watch did not see umockdev set UMOCKDEV_DIR";
        if (c.grows)
            EXPECT_EQ(grew_beside_a_thread, std::vector<std::string>{"UMOCKDEV_DIR"})
                << "umockdev-run alone no longer grows it: this test no longer sees the fault";
        else
            EXPECT_EQ(grew_beside_a_thread, std::vector<std::string>{});
    }
}

// A umockdev-run that dies of a fault says where: the run script preloads
// the testbeds' crash report into it (not into the program), which writes
// the faulting thread's frames and gdb's reading of every thread into the
// test's output and keeps the core in a folder of its own. The fault is
// forced: the program sends umockdev-run, its parent, a SIGSEGV.
TEST(TestbedStart, ACrashedUmockdevRunWritesItsStacksAndKeepsItsCore) {
    if (!orvell_testing::have("umockdev-run")) GTEST_SKIP() << "umockdev is not installed";
    const char* fanout = std::getenv("ORVELL_TESTBED_FANOUT");
    if (!fanout || !*fanout) GTEST_SKIP() << "ORVELL_TESTBED_FANOUT does not name the testbeds' libraries";
    // The run script leaves the report out where umockdev-run or the shell
    // it starts is of another word size (the devices' build under qemu).
    const auto word_size = [](const fs::path& file) {
        const std::string head = orvell_testing::slurp(file).substr(0, 5);
        return head.size() == 5 ? head[4] : '\0';
    };
    const auto umockdev_run = orvell_testing::run("command -v umockdev-run");
    const fs::path report = fs::path(fanout).parent_path() / "liborvell_testbed_crash.so";
    if (!umockdev_run || word_size(umockdev_run->substr(0, umockdev_run->find('\n'))) != word_size(report) ||
        word_size("/bin/sh") != word_size(report))
        GTEST_SKIP() << "umockdev-run or its shell is of another word size than the crash report, which is then "
                        "left out";
    const fs::path devices = fs::path(ORVELL_TESTDATA) / "devices";
    orvell_testing::TempDir dir;
    const fs::path cores = dir.path / "cores", err = dir.path / "err", preload = dir.path / "preload";
    const auto out =
        orvell_testing::run("ORVELL_TESTBED_CORES=" + sh(cores.string()) + " " + sh((devices / "run").string()) +
                            " remarkable2 -- /bin/sh -c 'printf %s \"${LD_PRELOAD-}\" > " + sh(preload.string()) +
                            "; kill -SEGV $PPID' >/dev/null 2>" + sh(err.string()) + "; echo $?");
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, "139\n") << orvell_testing::slurp(err);
    const std::string said = orvell_testing::slurp(err);
    EXPECT_NE(said.find(") died of signal 11 (a bad address); the faulting thread's frames:\n"), std::string::npos)
        << said;
    if (orvell_testing::have("gdb")) {
        EXPECT_NE(said.find("testbed: every thread of umockdev-run, as gdb reads them:\n"), std::string::npos) << said;
        EXPECT_NE(said.find("\nThread 1 "), std::string::npos) << said;
    }
    // The program's own preload list holds umockdev's and not the report.
    const std::string program_preload = orvell_testing::slurp(preload);
    EXPECT_NE(program_preload.find("libumockdev-preload"), std::string::npos) << program_preload;
    EXPECT_EQ(program_preload.find("orvell_testbed_crash"), std::string::npos) << program_preload;

    const std::string pattern = orvell_testing::slurp("/proc/sys/kernel/core_pattern");
    if (pattern.starts_with("|")) {
        EXPECT_NE(said.find("its core goes to the system's core handler"), std::string::npos) << said;
        return;
    }
    const auto kept = said.find("testbed: its core is kept in ");
    ASSERT_NE(kept, std::string::npos) << said;
    const std::string folder = said.substr(kept + 29, said.find('\n', kept) - kept - 29);
    EXPECT_TRUE(folder.starts_with((cores / "umockdev-run.").string())) << folder;
    bool core = false;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        core = core || (e.path().filename().string().find("core") != std::string::npos && fs::file_size(e.path()) > 0);
    EXPECT_TRUE(core) << "no core in " << folder;
}

}  // namespace
