#include "orvell_platform/lifecycle.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "orvell_platform/files.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"

namespace op = orvell_platform;
namespace fs = std::filesystem;
using orvell_testing::ScopedEnv;
using orvell_testing::slurp;
using orvell_testing::spill;
using orvell_testing::TempDir;

namespace {

// A process number that /proc does not know: a child that has been reaped.
std::uint32_t dead_pid() {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return static_cast<std::uint32_t>(pid);
}

std::string my_pid() { return std::to_string(::getpid()); }

}  // namespace

TEST(LifecyclePaths, FallBackToStateAndRunDirectories) {
    ScopedEnv a("VELMAR_PANEL_FILE", nullptr), b("VELMAR_OPEN_FILE", ""), c("VELMAR_APP_READY_FILE", nullptr),
        d("VELMAR_POWER_INHIBIT_FILE", "/tmp/x/\xff");
    auto p = op::LifecyclePaths::from_env();
    EXPECT_FALSE(p.panel);
    ASSERT_TRUE(p.open);
    EXPECT_EQ(*p.open, fs::path());
    EXPECT_EQ(p.panel_file("/state"), fs::path("/state/panel"));
    EXPECT_EQ(p.open_file("/state"), fs::path());
    EXPECT_EQ(p.inhibit_file("/run"), fs::path("/tmp/x/\xff"));
    p.inhibit.reset();
    EXPECT_EQ(p.inhibit_file("/run"), fs::path("/run/velmar-nosuspend"));
}

TEST(LifecyclePaths, AcknowledgeReadyWritesSixBytesOnlyWhenHandlersAreUp) {
    TempDir d;
    op::LifecyclePaths none;
    EXPECT_TRUE(none.acknowledge_ready(false));

    op::LifecyclePaths p;
    p.ready = d.path / "ready";
    auto r = p.acknowledge_ready(false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Lifecycle signal handlers are not ready");
    EXPECT_FALSE(fs::exists(*p.ready));

    ASSERT_TRUE(p.acknowledge_ready(true));
    EXPECT_EQ(slurp(*p.ready), "ready\n");

    p.ready = d.path / "missing" / "ready";
    EXPECT_FALSE(p.acknowledge_ready(true));
}

TEST(RuntimePaths, RunAndSyncDirectories) {
    {
        ScopedEnv a("VELMAR_RUN_DIR", nullptr), b("VELMAR_SYNC_RUN_DIR", nullptr);
        auto r = op::RuntimePaths::from_env();
        fs::path base = fs::is_directory("/run") ? "/run" : "/var/run";
        EXPECT_EQ(r.run_dir, base);
        EXPECT_EQ(r.sync_run_dir, base / "velmar-sync");
    }
    {
        // An empty run directory is kept, so the default marker is the
        // relative "velmar-nosuspend"; an empty sync directory is not.
        ScopedEnv a("VELMAR_RUN_DIR", ""), b("VELMAR_SYNC_RUN_DIR", ""), c("VELMAR_POWER_INHIBIT_FILE", nullptr);
        auto r = op::RuntimePaths::from_env();
        EXPECT_EQ(r.run_dir, fs::path());
        EXPECT_NE(r.sync_run_dir, fs::path("velmar-sync"));
        EXPECT_EQ(r.sync_run_dir.filename(), "velmar-sync");
        EXPECT_EQ(op::Inhibitor::from_env().path(), fs::path("velmar-nosuspend"));
    }
    {
        ScopedEnv a("VELMAR_RUN_DIR", "/tmp/run"), b("VELMAR_SYNC_RUN_DIR", "/tmp/sync");
        auto r = op::RuntimePaths::from_env();
        EXPECT_EQ(r.run_dir, fs::path("/tmp/run"));
        EXPECT_EQ(r.sync_run_dir, fs::path("/tmp/sync"));
    }
}

TEST(InhibitorHolder, ReadsTheFirstWordAsAnUnsignedNumber) {
    TempDir d;
    auto f = d.path / "m";
    struct Case {
        std::string content;
        std::optional<std::uint32_t> want;
    } cases[] = {
        {"+42\n", 42},           {"17 transparent-idle\n", 17}, {"  9\n", 9},
        {"-1\n", std::nullopt},  {"abc", std::nullopt},         {"", std::nullopt},
        {"+\n", std::nullopt},   {"4294967296", std::nullopt},  {"4294967295", 4294967295u},
        {"12abc", std::nullopt}, {"\xff 12", std::nullopt},
    };
    for (const auto& c : cases) {
        spill(f, c.content);
        EXPECT_EQ(op::Inhibitor::holder(f), c.want) << c.content;
        if (!c.want) {
            EXPECT_FALSE(op::Inhibitor::is_stale(f)) << c.content;
        }
    }
    EXPECT_EQ(op::Inhibitor::holder(d.path / "missing"), std::nullopt);
    spill(f, std::to_string(dead_pid()) + "\n");
    EXPECT_TRUE(op::Inhibitor::is_stale(f));
    spill(f, my_pid() + "\n");
    EXPECT_FALSE(op::Inhibitor::is_stale(f));
}

TEST(Inhibitor, TakesOnceReleasesOwnMarkerOnly) {
    TempDir d;
    auto f = d.path / "velmar-nosuspend";
    {
        op::Inhibitor in(f);
        ASSERT_EQ(in.take(), true);
        EXPECT_EQ(slurp(f), my_pid() + "\n");
        struct stat st {};
        ASSERT_EQ(::stat(f.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0022, 0u) << "nobody else may rewrite the marker";
        spill(f, "garbage-that-would-be-overwritten");
        ASSERT_EQ(in.take(), true);  // already taken: the file is not written again
        EXPECT_EQ(slurp(f), "garbage-that-would-be-overwritten");
        spill(f, my_pid() + "\n");
        ASSERT_TRUE(in.release());
        EXPECT_FALSE(fs::exists(f));
    }
    {
        op::Inhibitor in(f, true);
        ASSERT_EQ(in.take(), true);
        EXPECT_EQ(slurp(f), my_pid() + " transparent-idle\n");
        spill(f, "1\n");  // another process took it over
        ASSERT_TRUE(in.release());
        EXPECT_EQ(slurp(f), "1\n");
    }
    // The destructor leaves another holder's marker alone too.
    EXPECT_EQ(slurp(f), "1\n");
}

TEST(Inhibitor, LiveHolderGarbageAndStaleMarkers) {
    TempDir d;
    auto f = d.path / "m";
    op::Inhibitor in(f);
    spill(f, "1\n");  // init is always alive
    EXPECT_EQ(in.take(), false);
    EXPECT_EQ(slurp(f), "1\n");
    spill(f, "garbage\n");  // never stale: stays refused until someone removes it
    EXPECT_EQ(in.take(), false);
    spill(f, std::to_string(dead_pid()) + "\n");
    EXPECT_EQ(in.take(), true);
    EXPECT_EQ(slurp(f), my_pid() + "\n");
}

TEST(Inhibitor, FileSystemFailureIsAnError) {
    op::Inhibitor in("/nonexistent-dir/velmar-nosuspend");
    auto r = in.take();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, op::ErrorKind::NotFound);
}

TEST(Inhibitor, ClearStaleRemovesOnlyTheNamedProcess) {
    TempDir d;
    auto f = d.path / "m";
    spill(f, "42\n");
    EXPECT_EQ(op::Inhibitor::clear_stale(f, 41), false);
    EXPECT_TRUE(fs::exists(f));
    EXPECT_EQ(op::Inhibitor::clear_stale(f, 42), true);
    EXPECT_FALSE(fs::exists(f));
    EXPECT_EQ(op::Inhibitor::clear_stale(f, 42), false);
}
