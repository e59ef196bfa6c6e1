#include "orvell_packages/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orvell_testing/files.h"

namespace {

namespace op = orvell_packages;
namespace fs = std::filesystem;
using orvell_testing::put;
using orvell_testing::slurp;
using orvell_testing::TempDir;

std::string error_of(const op::Status& s) { return s ? "ok" : s.error().message; }

TEST(Paths, SafeDestinationRefusesLinksAndClimbing) {
    TempDir d;
    auto fresh = op::safe_destination(d.path, "apps/x/bin/app");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(*fresh, d.path / "apps/x/bin/app");

    fs::create_directories(d / "elsewhere");
    fs::create_directories(d / "apps");
    fs::create_directory_symlink(d / "elsewhere", d / "apps/x");
    EXPECT_EQ(op::safe_destination(d.path, "apps/x/bin/app").error().message, "Installation path contains a link");
    // The link as the last part counts too: a rename would replace the link,
    // but a stat through it would describe its target.
    fs::create_symlink(d / "elsewhere", d / "apps/y");
    EXPECT_EQ(op::safe_destination(d.path, "apps/y").error().message, "Installation path contains a link");
    EXPECT_EQ(op::safe_destination(d.path, "apps/x/../y").error().message, "Unsafe installation path");
    EXPECT_EQ(op::safe_destination(d.path, "/etc/passwd").error().message, "Unsafe installation path");

    // A file in the middle: the next part cannot be asked about.
    put(d / "plain", "x");
    auto through_file = op::safe_destination(d.path, "plain/a");
    ASSERT_FALSE(through_file);
    EXPECT_EQ(through_file.error().os_code, ENOTDIR);
}

TEST(Paths, WriteAtomicReplacesWholeAndOverLeftovers) {
    TempDir d;
    const fs::path target = d / "packages/installed/app-x.json";
    ASSERT_EQ(error_of(op::write_atomic(target, "first", 0644)), "ok");
    EXPECT_EQ(slurp(target), "first");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // A temporary left by an earlier run of the same process number.
    put(target.parent_path() / op::new_temp_name(), "stale");
    ASSERT_EQ(error_of(op::write_atomic(target, "second", 0600)), "ok");
    EXPECT_EQ(slurp(target), "second");
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(target.parent_path() / op::new_temp_name()));

    EXPECT_EQ(error_of(op::write_atomic("bare", "x", 0644)), "Missing parent");
    // A directory in the target's place: the old one stays, no temporary.
    fs::create_directories(d / "dir/target");
    EXPECT_NE(error_of(op::write_atomic(d / "dir/target", "x", 0644)), "ok");
    EXPECT_TRUE(fs::is_directory(d / "dir/target"));
    EXPECT_FALSE(fs::exists(d / "dir" / op::new_temp_name()));
}

TEST(Paths, SyncUpToStopsAtTheRoot) {
    TempDir d;
    fs::create_directories(d / "root/a/b");
    fs::create_directories(d / "outside");
    EXPECT_EQ(error_of(op::sync_up_to(d / "root/a/b", d / "root")), "ok");
    EXPECT_EQ(error_of(op::sync_up_to(d / "root", d / "root")), "ok");
    EXPECT_EQ(error_of(op::sync_up_to(d / "root/a/b/", d / "root/")), "ok");
    EXPECT_EQ(error_of(op::sync_up_to(d / "outside", d / "root")), "Installation escaped its root");
    EXPECT_NE(error_of(op::sync_up_to(d / "root/missing", d / "root")), "ok");
}

}  // namespace
