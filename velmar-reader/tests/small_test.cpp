// The reader's small pure services: thumbnail arguments, chapters of a
// page, resident reuse and the process's memory figures and priority.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chapter/chapter.h"
#include "helpers.h"
#include "modes/app.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"
#include "resident/resident.h"
#include "thumbargs/thumbargs.h"

namespace {

using orvell_testing::TempDir;

TEST(ThumbArgs, BoundsAndRefusals) {
    using velmar_reader::thumbargs::bounds;
    using P = std::pair<std::uint32_t, std::uint32_t>;
    EXPECT_EQ(bounds({"b", "o"}), P(256, 339));
    EXPECT_EQ(bounds({"b", "o", "2048", "2048"}), P(2048, 2048));
    EXPECT_EQ(bounds({"b", "o", "+1", "1"}), P(1, 1));
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"b", "o", "0", "100"}, "Cover dimensions must be between 1 and 2048 pixels"},
        {{"b", "o", "2049", "10"}, "Cover dimensions must be between 1 and 2048 pixels"},
        {{"b", "o", "-5", "10"}, "Invalid cover width"},
        {{"b", "o", "+", "10"}, "Invalid cover width"},
        {{"b", "o", "", "10"}, "Invalid cover width"},
        {{"b", "o", "10", "ten"}, "Invalid cover height"},
        {{"b", "o", "4294967296", "1"}, "Invalid cover width"},
        {{"b", "o", "10"}, "Expected BOOK OUT.pgm [WIDTH HEIGHT]"},
        {{"b"}, "Expected BOOK OUT.pgm [WIDTH HEIGHT]"},
    };
    for (const Case& c : cases) {
        auto got = bounds(c.args);
        ASSERT_FALSE(got) << c.error;
        EXPECT_EQ(got.error().text(), c.error);
    }
}

TEST(Chapters, LocateAPage) {
    using velmar_reader::chapter::Entry;
    using velmar_reader::chapter::locate;
    using velmar_reader::chapter::Located;
    const std::vector<Entry> three = {{"A", 1}, {"B", 5}, {"C", 5}};
    EXPECT_EQ(locate(three, 7, 12), (Located{"C", 3, 8}));
    EXPECT_EQ(locate(three, 4, 12), (Located{"A", 4, 4}));
    const std::vector<Entry> late = {{"Later", 3}, {"Unplaced", 0}, {"End", 10}};
    EXPECT_EQ(locate(late, 2, 12), (Located{}));
    EXPECT_EQ(locate(late, 5, 12), (Located{"Later", 3, 7}));
    EXPECT_EQ(locate({}, 1, 1), (Located{}));
}

TEST(Resident, ReusesOnlyTheSameUnchangedFile) {
    using velmar_reader::resident::reusable;
    using velmar_reader::resident::stamp_of;
    TempDir d;
    const auto book = d.file("books/a.epub", "one");
    const auto stamp = stamp_of(book);
    ASSERT_TRUE(stamp);
    EXPECT_TRUE(reusable(book, stamp, book));
    EXPECT_TRUE(reusable(book, stamp, d.path.string() + "/books//./a.epub"));
    EXPECT_FALSE(reusable(book, std::nullopt, book));
    std::filesystem::create_directory_symlink(d / "books", d / "link");
    EXPECT_FALSE(reusable(book, stamp, d / "link/a.epub")) << "another path text is another request";
    EXPECT_FALSE(reusable(book, stamp, d / "books/../books/a.epub"));

    struct timespec times[2] = {{0, UTIME_OMIT}, {1234567, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, book.c_str(), times, 0), 0);
    EXPECT_FALSE(reusable(book, stamp, book)) << "touched, same size";

    const auto now = stamp_of(book);
    d.file("books/b.epub", "two");
    std::filesystem::rename(d / "books/b.epub", book);
    EXPECT_FALSE(reusable(book, now, book)) << "replaced by another file";
    std::filesystem::remove(book);
    EXPECT_FALSE(reusable(book, now, book)) << "deleted";
}

TEST(ProcessFigures, StatusKb) {
    using velmar_reader::app::status_kb_in;
    const std::string status = "Name:\treader\nVmHWM:\t  2048 kB\r\nVmRSS:\t+1500 kB\nVmSwap:\t-1 kB\nVmLck:\t+ kB\n";
    EXPECT_EQ(status_kb_in(status, "VmHWM:"), 2048u);
    EXPECT_EQ(status_kb_in(status, "VmRSS:"), 1500u);
    EXPECT_EQ(status_kb_in(status, "VmSwap"), 0u);
    EXPECT_EQ(status_kb_in(status, "VmLck:"), 0u);
    EXPECT_EQ(status_kb_in(status, "VmPTE:"), 0u);
    EXPECT_EQ(status_kb_in("VmRSS:\t99999999999999999999999 kB\n", "VmRSS:"), 0u);
    EXPECT_GT(velmar_reader::app::status_kb("VmRSS:"), 0u);
    EXPECT_GT(velmar_reader::app::memory_available_kb(), 0u);
}

// Each thread's nice value as /proc shows it (the stat line's 19th field,
// counted after the name in parentheses, which may hold spaces).
std::map<std::string, int> nice_of_threads() {
    std::map<std::string, int> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        const std::string stat = orvell_testing::slurp(e.path() / "stat");
        // A thread that ended while the list was read.
        const auto close = stat.rfind(')');
        if (close == std::string::npos || close + 2 > stat.size()) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        for (int i = 3; i <= 19 && fields >> field; ++i) {
        }
        out[e.path().filename().string()] = std::stoi(field);
    }
    return out;
}

// The priority is every thread's, those the toolkit and the book started
// included: a parked start lowers them all, and the tap raises them all
// again (on Linux a priority is a thread's, and setting the process's id
// sets only the caller's).
TEST(ProcessFigures, ReniceSetsEveryThread) {
    const auto run = orvell_testing::in_child([] {
        // Back to 0 only where this process may raise its priority: root of
        // the machine, not of a user namespace (the emulator's runner gives
        // the devices' build one), or a nice limit that allows it. A thread
        // of its own asks the kernel, then ends.
        bool may_raise = false;
        long probe = 0;
        std::thread([&] {
            probe = ::syscall(SYS_gettid);
            const auto self = static_cast<id_t>(probe);
            may_raise = ::setpriority(PRIO_PROCESS, self, 19) == 0 && ::setpriority(PRIO_PROCESS, self, 0) == 0;
        }).join();
        // Joined, it can still be listed a moment (longer under qemu).
        if (!orvell_testing::within(orvell_testing::kGuard, [&] {
                return !std::filesystem::exists("/proc/self/task/" + std::to_string(probe));
            })) {
            std::fprintf(stderr, "the probe thread %ld was still listed\n", probe);
            return 1;
        }
        // The threads there before the test's: an emulator keeps one of its own.
        const std::size_t before = nice_of_threads().size();
        std::atomic<bool> done{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < 3; ++i)
            threads.emplace_back([&] {
                while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            });
        int faults = 0;
        std::vector<int> steps = {19};
        if (may_raise) steps.push_back(0);
        for (const int nice : steps) {
            velmar_reader::app::renice(nice);
            const auto seen = nice_of_threads();
            if (seen.size() != before + threads.size()) {
                std::fprintf(stderr, "%zu threads seen, %zu there and %zu started\n", seen.size(), before,
                             threads.size());
                ++faults;
            }
            for (const auto& [tid, value] : seen)
                if (value != nice) {
                    std::fprintf(stderr, "after renice(%d), thread %s is at nice %d\n", nice, tid.c_str(), value);
                    ++faults;
                }
        }
        done = true;
        for (auto& t : threads) t.join();
        return faults == 0 ? 0 : 1;
    });
    EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace
