// The set-time job's steps against stand-ins of /bin/date and
// /usr/sbin/hwclock bound over the real paths in a private mount namespace
// of a forked child: the product runs its own fixed paths, and this
// machine's clock is never touched. The stand-ins record their arguments
// and answer as a behaviour file says.
#include "modules/clock_jobs.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

namespace fs = std::filesystem;
namespace clock = velmar_ui::clock;
namespace jobs = velmar_launcher::modules::clock_jobs;
using namespace std::chrono_literals;

constexpr int kNoNamespace = 77;

// A stand-in that appends its arguments (one a line, then "--") to
// name.args and then does what name.how says: "ok", "fail" (a complaint
// and status 1) or "hang".
std::string standin(const fs::path& dir, const std::string& name) {
    const std::string d = dir.string();
    return "#!/bin/sh\n"
           "# clock stand-in\n"
           "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
           d + "/" + name +
           ".args'; done\n"
           "echo -- >> '" +
           d + "/" + name +
           ".args'\n"
           "how=$(cat '" +
           d + "/" + name +
           ".how' 2>/dev/null)\n"
           "case \"$how\" in\n"
           "  fail) echo '" +
           name +
           ": settimeofday: Operation not permitted' >&2; exit 1 ;;\n"
           "  hang) exec sleep 60 ;;\n"
           "esac\n"
           "exit 0\n";
}

bool bind(const fs::path& file, const fs::path& onto) {
    return ::mount(file.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// Runs fn in a forked child whose /bin/date and /usr/sbin/hwclock are the
// stand-ins. The child refuses to run fn unless both paths are proved to be
// the stand-ins. Skips the test where mount namespaces cannot be had.
void with_standins(const fs::path& dir, const std::function<int()>& fn) {
    orvell_testing::put(dir / "date", standin(dir, "date"));
    orvell_testing::put(dir / "hwclock", standin(dir, "hwclock"));
    fs::permissions(dir / "date", fs::perms::owner_all);
    fs::permissions(dir / "hwclock", fs::perms::owner_all);
    const auto run = orvell_testing::in_child([&]() -> int {
        if (::unshare(CLONE_NEWNS) != 0) return kNoNamespace;
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kNoNamespace;
        if (!bind(dir / "date", clock::date_program.data()) || !bind(dir / "hwclock", clock::hwclock_program.data()))
            return kNoNamespace;
        for (const auto program : {clock::date_program, clock::hwclock_program}) {
            if (orvell_testing::slurp(fs::path(program)).find("# clock stand-in") == std::string::npos) {
                std::fprintf(stderr, "%s is not the stand-in; nothing was run\n", program.data());
                return 99;
            }
        }
        return fn();
    });
    if (run.status == kNoNamespace) GTEST_SKIP() << "no private mount namespace here (needs root)";
    EXPECT_EQ(run.status, 0) << run.err;
}

// In the child: a failed check says what and ends with status 1.
#define CHILD_CHECK(cond)                                                           \
    do {                                                                            \
        if (!(cond)) {                                                              \
            std::fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
            return 1;                                                               \
        }                                                                           \
    } while (0)

// Polls until a step finishes (real children take real time).
bool finish_one(jobs::Slot& slot, clock::Page& page) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
        if (jobs::poll(slot, page)) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

std::string args(const fs::path& dir, const std::string& name) { return orvell_testing::slurp(dir / (name + ".args")); }

TEST(ClockJobs, ADateThatWorksIsFollowedInTheSamePollByTheClockChip) {
    orvell_testing::TempDir dir;
    with_standins(dir.path, [&] {
        clock::Page page;
        jobs::Slot slot;
        jobs::start(slot, page, "2026-03-29 01:30:00");
        CHILD_CHECK(slot.running());
        CHILD_CHECK(slot.step == "2026-03-29 01:30:00");
        CHILD_CHECK(std::holds_alternative<clock::DateStep>(page.pending));
        // Asked again while date runs: dropped, not queued.
        jobs::start(slot, page, "1999-01-01 00:00:00");
        jobs::start(slot, page, std::nullopt);
        CHILD_CHECK(finish_one(slot, page));
        CHILD_CHECK(args(dir.path, "date") == "-u\n-s\n2026-03-29 01:30:00\n--\n");
        // The poll that took date's end started hwclock.
        CHILD_CHECK(slot.running());
        CHILD_CHECK(!slot.step);
        CHILD_CHECK(std::holds_alternative<clock::HwclockStep>(page.pending));
        CHILD_CHECK(finish_one(slot, page));
        CHILD_CHECK(!slot.running());
        CHILD_CHECK(args(dir.path, "hwclock") == "-w\n-u\n-f\n/dev/rtc0\n--\n");
        CHILD_CHECK(page.status == "The time is set.");
        CHILD_CHECK(!jobs::poll(slot, page));  // idle
        return 0;
    });
}

TEST(ClockJobs, FailuresAreSaidByTheClockModel) {
    struct Case {
        std::string what;
        std::string date_how, hwclock_how;
        std::string status;
        bool hwclock_ran;
    };
    const Case cases[] = {
        {"date refused", "fail", "ok", "Date: settimeofday: Operation not permitted.", false},
        {"the clock chip refused", "ok", "fail",
         "The time is set, but it will not be kept when this device is switched off. Hwclock: settimeofday: "
         "Operation not permitted.",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        orvell_testing::TempDir dir;
        orvell_testing::put(dir / "date.how", c.date_how);
        orvell_testing::put(dir / "hwclock.how", c.hwclock_how);
        with_standins(dir.path, [&] {
            clock::Page page;
            jobs::Slot slot;
            jobs::start(slot, page, "2026-01-01 00:00:00");
            CHILD_CHECK(finish_one(slot, page));
            if (slot.running()) CHILD_CHECK(finish_one(slot, page));
            CHILD_CHECK(!slot.running());
            if (page.status != c.status) std::fprintf(stderr, "status: %s\n", page.status.c_str());
            CHILD_CHECK(page.status == c.status);
            CHILD_CHECK(fs::exists(dir / "hwclock.args") == c.hwclock_ran);
            return 0;
        });
    }
}

TEST(ClockJobs, AToolThatHangsIsKilledAtTenSeconds) {
    orvell_testing::TempDir dir;
    orvell_testing::put(dir / "date.how", "hang");
    with_standins(dir.path, [&] {
        clock::Page page;
        jobs::Slot slot;
        auto now = std::chrono::steady_clock::time_point(1h);
        slot.now = [&] { return now; };
        jobs::start(slot, page, "2026-01-01 00:00:00");
        CHILD_CHECK(slot.running());
        const pid_t pid = slot.child->pid();
        std::this_thread::sleep_for(50ms);
        now += 9999ms;
        CHILD_CHECK(!jobs::poll(slot, page));
        CHILD_CHECK(slot.running());
        now += 1ms;
        CHILD_CHECK(jobs::poll(slot, page));
        CHILD_CHECK(!slot.running());
        CHILD_CHECK(::kill(pid, 0) != 0);  // killed and reaped
        CHILD_CHECK(page.status == "The clock operation timed out. Please try again.");
        CHILD_CHECK(!fs::exists(dir / "hwclock.args"));
        return 0;
    });
}

TEST(ClockJobs, AToolThatCannotStartFinishesAtOnce) {
    orvell_testing::TempDir dir;
    with_standins(dir.path, [&] {
        // Not executable: the start itself fails.
        orvell_testing::put(dir.path / "plain", "not a program");
        fs::permissions(dir.path / "plain", fs::perms::owner_read);
        CHILD_CHECK(bind(dir.path / "plain", clock::date_program.data()));
        clock::Page page;
        jobs::Slot slot;
        jobs::start(slot, page, "2026-01-01 00:00:00");
        CHILD_CHECK(!slot.running());
        CHILD_CHECK(std::holds_alternative<std::monostate>(page.pending));
        if (page.status.find("Cannot start /bin/date") == std::string::npos)
            std::fprintf(stderr, "status: %s\n", page.status.c_str());
        CHILD_CHECK(page.status.find("Cannot start /bin/date") != std::string::npos);
        CHILD_CHECK(!jobs::poll(slot, page));
        return 0;
    });
}

}  // namespace
