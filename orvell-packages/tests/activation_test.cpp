/*
 * Drives activate, commit and recover against a temporary root and checks the files, modes,
 * journal and error texts they leave. Most tests build a signed package, stage it through the
 * fixture, activate it, and then either commit or roll back, comparing snapshots of the root from
 * before and after. Two areas use journals written by hand instead: damaged recovery input and the
 * pruning done by commit. The last test runs activation and recovery in child processes that kill
 * themselves after a chosen step.
 */
#include "orvell_packages/activation.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures.h"
#include "orvell_packages/package.h"
#include "orvell_packages/paths.h"
#include "orvell_packages/recovery.h"
#include "orvell_testing/files.h"
#include "orvell_testing/must.h"

namespace {

namespace op = orvell_packages;
namespace fs = std::filesystem;
using orvell_testing::put;
using orvell_testing::slurp;
using orvell_testing::spill;
using orvell_testing::TempDir;

// Reads the entry itself rather than a link's target, and gives 0 when it is missing. The mask
// keeps the setuid, setgid and sticky bits, so an unexpected one shows up.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// Turns a result into text so that a failed comparison prints the message. For a Result<bool>,
// "false" is a successful answer and not an error.
std::string error_of(const op::Status& s) { return s ? "ok" : s.error().message; }
std::string error_of(const op::Result<bool>& r) { return r ? (*r ? "true" : "false") : r.error().message; }

// Packages and keys lie in d beside the root, not inside it, so they never appear in a snapshot of
// the root.
class Activation : public testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the tests need not check for the
        // tools themselves.
        if (!fixtures::have_tools()) GTEST_SKIP() << "minisign, tar, bsdtar or sha256sum missing";
        key = fixtures::make_key(d / "keys", "primary");
        fs::create_directories(root);
    }

    // Checks and stages a build of app x as `check` does; its staged
    // directory and manifest.
    std::pair<fs::path, op::PackageManifest> stage(unsigned build, const std::vector<fixtures::File>& files,
                                                   const std::string& id = "x") {
        fixtures::Build b;
        b.manifest = fixtures::manifest(id, build, files);
        b.files = files;
        b.key = key;
        // The counter gives each package its own file name, even when one test builds the same app
        // and build number twice.
        const fs::path pkg = fixtures::make_package(d / ("pkg" + std::to_string(++n) + ".tar"), b);
        // The work directory shares its parent with the final one, so the rename below stays on
        // one filesystem.
        const fs::path work = root / "packages/staged/work";
        fs::create_directories(work.parent_path());
        const auto m =
            orvell_testing::must(op::read_package(pkg, work, "/usr/bin/minisign", {key.pub}), "the package reads");
        const fs::path staged = root / "packages/staged" / op::package_identity(m);
        // Staging the same build again gives the same identity, and a directory cannot be renamed
        // onto one that is not empty.
        fs::remove_all(staged);
        fs::rename(work, staged);
        return {staged, m};
    }

    std::string activate(const std::pair<fs::path, op::PackageManifest>& s) {
        return error_of(op::activate(root, s.first, s.second));
    }

    // Usable only while an installation is pending; after a commit or recovery the file is gone.
    nlohmann::json journal() const { return nlohmann::json::parse(slurp(root / "packages/pending.json")); }

    TempDir d;
    fs::path root = d / "root";
    fixtures::Key key;
    int n = 0;
};

// Walks one app through its whole life: install build 12, commit it, refuse it a second time,
// upgrade to 13 and roll that back.
TEST_F(Activation, FirstInstallThenUpgradeThenRollBack) {
    const auto v12 = fixtures::app_files("x", "twelve");
    const auto s12 = stage(12, v12);
    ASSERT_EQ(activate(s12), "ok");
    for (const auto& f : v12) {
        EXPECT_EQ(slurp(root / f.path), f.bytes);
        // The installed mode is expected without write permission for group and others: 0664 would
        // become 0644, while 0644 stays as it is.
        EXPECT_EQ(mode_of(root / f.path), static_cast<unsigned>(f.mode) & ~0022u);
    }
    // The installed record is the manifest's own text, byte for byte.
    EXPECT_EQ(slurp(root / "packages/installed/app-x.json"), s12.second.text);
    EXPECT_EQ(mode_of(root / "packages/installed/app-x.json"), 0644u);
    EXPECT_EQ(mode_of(root / "packages/pending.json"), 0600u);
    const std::string text = slurp(root / "packages/pending.json");
    EXPECT_NE(text.back(), '\n');
    const auto j = journal();
    EXPECT_EQ(j["package"], op::package_identity(s12.second));
    EXPECT_TRUE(j["backup"].get<std::string>().starts_with(op::package_identity(s12.second) + "-"));
    // None of the files existed, so each record carries 420, which is 0644, and the installed
    // record comes last. The comparison relies on the JSON library writing object keys in sorted
    // order.
    EXPECT_EQ(
        j["records"].dump(),
        "[{\"existed\":false,\"mode\":420,\"path\":\"apps/x/bin/app\"},{\"existed\":false,\"mode\":420,\"path\":"
        "\"apps/x/share/data.txt\"},{\"existed\":false,\"mode\":420,\"path\":\"packages/installed/app-x.json\"}]");
    // The backup directory is made even though there was nothing to save in it.
    EXPECT_TRUE(fs::is_empty(root / "packages/backups" / j["backup"].get<std::string>()));
    // A pending journal blocks the next activation until it is committed or recovered.
    EXPECT_EQ(activate(s12), "An earlier installation needs recovery");

    ASSERT_EQ(error_of(op::commit(root)), "ok");
    // Commit moves the journal without rewriting it, so the text read earlier must match exactly.
    EXPECT_EQ(slurp(root / "packages/previous.json"), text);
    EXPECT_FALSE(fs::exists(s12.first));
    EXPECT_EQ(error_of(op::commit(root)), "No such file or directory (os error 2)");

    const auto again = stage(12, v12);
    // An equal build number is refused, not only a lower one.
    EXPECT_EQ(activate(again), "This build is already installed or older");

    // Build 13 replaces one file and adds one; the old mode comes back.
    fs::permissions(root / "apps/x/share/data.txt", fs::perms(0640));
    const auto before = fixtures::snapshot(root);
    auto v13 = fixtures::app_files("x", "thirteen");
    v13.push_back({"apps/x/share/new.txt", "new", 420});
    const auto s13 = stage(13, v13);
    ASSERT_EQ(activate(s13), "ok");
    EXPECT_EQ(slurp(root / "apps/x/share/new.txt"), "new");
    const auto records = journal()["records"];
    // 416 is 0640, the mode set by hand above, so the journal records what was on disk and not
    // what the manifest of build 12 said.
    EXPECT_EQ(records[1].dump(), "{\"existed\":true,\"mode\":416,\"path\":\"apps/x/share/data.txt\"}");
    // The backup repeats the paths relative to the root, which is how recover finds each saved
    // file.
    const fs::path backup = root / "packages/backups" / journal()["backup"].get<std::string>();
    EXPECT_EQ(slurp(backup / "apps/x/share/data.txt"), v12[1].bytes);
    EXPECT_EQ(slurp(backup / "packages/installed/app-x.json"), s12.second.text);

    EXPECT_EQ(error_of(op::recover(root)), "true");
    EXPECT_EQ(fixtures::snapshot(root), before);
    EXPECT_FALSE(fs::exists(root / "packages/pending.json"));
    // Recovery deletes neither the backup nor the staged build; only the journal goes.
    EXPECT_TRUE(fs::exists(backup));
    EXPECT_TRUE(fs::exists(s13.first));
    // With the journal gone, a further recovery has nothing to do and still succeeds.
    EXPECT_EQ(error_of(op::recover(root)), "false");
}

// Only a missing record means nothing is installed; a record that cannot
// be read keeps an older build out.
TEST_F(Activation, DowngradeGuardFailsClosed) {
    const auto s = stage(12, fixtures::app_files("x", "a"));
    // A directory in the record's place makes reading fail with something other than "not found",
    // which must not pass for "nothing installed".
    fs::create_directories(root / "packages/installed/app-x.json");
    EXPECT_EQ(activate(s), "Is a directory (os error 21)");
    EXPECT_FALSE(fs::exists(root / "packages/pending.json"));
    fs::remove(root / "packages/installed/app-x.json");

    // A record written for another device.
    std::string other = s.second.text;
    // The name searched for is 12 characters long and its replacement is too, so only the device
    // changes in an otherwise valid record.
    other.replace(other.find("remarkable-1"), 12, "remarkable-9");
    put(root / "packages/installed/app-x.json", other);
    EXPECT_EQ(activate(s), "This package is not compatible with this device");
    EXPECT_FALSE(fs::exists(root / "packages/pending.json"));
}

// Two bad destinations are tried, a directory where a file belongs and a link among the parent
// directories. Both must be refused while there is still no journal and no backup.
TEST_F(Activation, RefusesBeforeAnyBackup) {
    const auto s = stage(12, fixtures::app_files("x", "a"));
    fs::create_directories(root / "apps/x/share/data.txt");
    EXPECT_EQ(activate(s), "A destination is not a regular file");
    fs::remove_all(root / "apps/x/share");
    fs::create_directories(d / "elsewhere");
    fs::create_directory_symlink(d / "elsewhere", root / "apps/x/share");
    EXPECT_EQ(activate(s), "Installation path contains a link");
    EXPECT_FALSE(fs::exists(root / "packages/pending.json"));
    EXPECT_TRUE(!fs::exists(root / "packages/backups") || fs::is_empty(root / "packages/backups"));
    // Nothing was written through the link into the directory it points to.
    EXPECT_TRUE(fs::is_empty(d / "elsewhere"));
}

// The altered file is the second of the build, so the first may already be in place when the fault
// is found, and the snapshot shows whether it was put back.
TEST_F(Activation, AStagedFileEditedAfterTheCheckIsRolledBack) {
    const auto v12 = fixtures::app_files("x", "twelve");
    ASSERT_EQ(activate(stage(12, v12)), "ok");
    ASSERT_EQ(error_of(op::commit(root)), "ok");
    const auto before = fixtures::snapshot(root);
    auto v13 = fixtures::app_files("x", "thirteen");
    for (auto [change, message] : std::vector<std::pair<int, std::string>>{{0, "Staged file checksum changed"},
                                                                           {1, "Staged file changed size"},
                                                                           {2, "Payload is not a regular file"}}) {
        // Each round removes its staged directory at the end and stages afresh, so one change
        // never carries over into the next.
        const auto s = stage(13, v13);
        const fs::path second = s.first / "payload/apps/x/share/data.txt";
        if (change == 0) {
            std::string bytes = slurp(second);
            // Flipping one bit keeps the size the same, which leaves only the checksum to notice
            // it.
            bytes[10] ^= 1;
            spill(second, bytes);
        } else if (change == 1) {
            spill(second, "short");
        } else {
            fs::remove(second);
            // The link leads to a genuine payload file, so the refusal has to come from the kind
            // of entry and not from a missing target.
            fs::create_symlink(s.first / "payload/apps/x/bin/app", second);
        }
        EXPECT_EQ(activate(s), message);
        EXPECT_EQ(fixtures::snapshot(root), before) << message;
        EXPECT_FALSE(fs::exists(root / "packages/pending.json"));
        // The temporary's name holds the process number, and activate ran in this same process, so
        // this is the exact name it would have used.
        EXPECT_FALSE(fs::exists(root / "apps/x/bin" / op::new_temp_name()));
        fs::remove_all(s.first);
    }
}

TEST_F(Activation, RecoveryOfDamagedJournals) {
    const fs::path pending = root / "packages/pending.json";
    fs::create_directories(root / "packages");
    // Each case holds the journal text, the error from commit and the error from recover. A "?"
    // marks a journal with a valid backup name, which commit would accept and rename away before
    // recover could be tried.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"{", "Invalid commit journal", "Invalid rollback journal"},
        {"[1]", "Invalid commit backup", "Invalid rollback identity"},
        {"{\"backup\": \"A\"}", "Invalid commit backup", "Invalid rollback identity"},
        {"{\"backup\": \"b-1\"}", "?", "Invalid rollback entries"},
        {"{\"backup\": \"b-1\", \"records\": [{\"existed\": false}]}", "?", "Invalid rollback path"},
        {"{\"backup\": \"b-1\", \"records\": [{\"path\": \"../x\"}]}", "?", "Unsafe installation path"},
    };
    for (const auto& [text, commit_error, recover_error] : cases) {
        spill(pending, text);
        if (commit_error != "?") {
            EXPECT_EQ(error_of(op::commit(root)), commit_error) << text;
        }
        EXPECT_EQ(error_of(op::recover(root)), recover_error) << text;
        // A refused journal must stay pending, whichever of the two calls refused it.
        EXPECT_TRUE(fs::exists(pending));
    }

    // A missing mode restores 0644; a lost backup stops at its record with
    // the earlier ones done; a directory in its place is "missing".
    put(root / "packages/backups/b-1/a/one", "one");
    put(root / "packages/backups/b-1/a/three", "three");
    put(root / "a/two", "new");
    // The modes are decimal: 384 is 0600 and 493 is 0755. The second record has no backup because
    // its file is to be deleted.
    spill(
        pending,
        "{\"backup\":\"b-1\",\"records\":[{\"existed\":true,\"path\":\"a/one\"},{\"existed\":false,\"path\":\"a/two\"},"
        "{\"existed\":true,\"mode\":384,\"path\":\"a/lost\"},{\"existed\":true,\"mode\":493,\"path\":\"a/three\"}]}");
    EXPECT_EQ(error_of(op::recover(root)), "No such file or directory (os error 2)");
    EXPECT_EQ(slurp(root / "a/one"), "one");
    EXPECT_EQ(mode_of(root / "a/one"), 0644u);
    EXPECT_FALSE(fs::exists(root / "a/two"));
    // This record follows the lost one, so the run stopped before reaching it.
    EXPECT_FALSE(fs::exists(root / "a/three"));
    // Now lstat succeeds on the saved path but finds a directory, which gives the other error.
    fs::create_directories(root / "packages/backups/b-1/a/lost");
    EXPECT_EQ(error_of(op::recover(root)), "Rollback file is missing");
    fs::remove(root / "packages/backups/b-1/a/lost");
    put(root / "packages/backups/b-1/a/lost", "lost");
    // The same journal now runs to its end, repeating the restore of a/one and accepting that
    // a/two is already gone.
    EXPECT_EQ(error_of(op::recover(root)), "true");
    EXPECT_EQ(mode_of(root / "a/lost"), 0600u);
    EXPECT_EQ(mode_of(root / "a/three"), 0755u);
    EXPECT_EQ(slurp(root / "a/three"), "three");
}

TEST_F(Activation, CommitPrunesOnlyOtherBackupsWithIdentityNames) {
    fs::create_directories(root / "packages/backups/keep-1");
    // Only old-1 and old-2 may go: the capital letter and the dot keep the other two from being
    // identities. The plain-5 entry below has a valid name but is a file, so it stays as well.
    for (std::string name : {"old-1", "old-2", "Old-3", "old.4"})
        fs::create_directories(root / "packages/backups" / name);
    put(root / "packages/backups/plain-5", "file");
    fs::create_directories(root / "packages/staged/app-x-1-ab");
    fs::create_directories(root / "packages/staged/other");
    // No records are given, as commit reads only the backup and package names.
    spill(root / "packages/pending.json", "{\"backup\":\"keep-1\",\"package\":\"app-x-1-ab\"}");
    ASSERT_EQ(error_of(op::commit(root)), "ok");
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(root / "packages/backups")) left.insert(e.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"keep-1", "Old-3", "old.4", "plain-5"}));
    EXPECT_FALSE(fs::exists(root / "packages/staged/app-x-1-ab"));

    // Joined to packages/staged, this name would lead back to packages/staged itself and take
    // every staged build with it. It must be ignored while the commit still succeeds.
    spill(root / "packages/pending.json", "{\"backup\":\"keep-1\",\"package\":\"../staged\"}");
    ASSERT_EQ(error_of(op::commit(root)), "ok");
    EXPECT_TRUE(fs::exists(root / "packages/staged/other"));
}

// A global, because the hook is a plain function pointer and cannot carry a counter of its own.
int g_steps_left = 0;
void kill_at_step(const char*) {
    // SIGKILL cannot be caught, so no destructor or cleanup runs. With the counter at 3, the third
    // step reported is the last thing the child does.
    if (--g_steps_left == 0) ::kill(::getpid(), SIGKILL);
}

// Runs fn in a child killed after the n-th change on disk; true when the
// child finished first.
bool killed_after(int n, const std::function<bool()>& fn) {
    // The hook and its counter are set only in the child, so the parent's own calls to the library
    // are never cut short.
    const pid_t pid = ::fork();
    if (pid == 0) {
        g_steps_left = n;
        op::testing::set_step_hook(&kill_at_step);
        ::_exit(fn() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        return false;
    }
    // A child that ends by itself must also have succeeded. If it did not, the failure is recorded
    // here and true is still returned, which lets the callers' loops end.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return true;
}

// A kill after every step of an upgrade, and then after every step of the
// recovery that follows, still ends with every byte and mode as before.
TEST_F(Activation, SurvivesAKillAfterEveryStep) {
    auto v12 = fixtures::app_files("x", "twelve");
    v12.push_back({"apps/x/share/old-only.txt", "kept", 420});
    ASSERT_EQ(activate(stage(12, v12)), "ok");
    ASSERT_EQ(error_of(op::commit(root)), "ok");
    // Differs from the mode the package gave, so a recovery that used the manifest's mode would
    // fail the comparison.
    fs::permissions(root / "apps/x/bin/app", fs::perms(0700));
    const auto before = fixtures::snapshot(root);

    auto v13 = fixtures::app_files("x", "thirteen");
    // Adds a file of 100000 bytes in directories that do not exist yet, so kills can also fall
    // around their creation.
    v13.push_back({"apps/x/lib/new/deep.so", std::string(100000, 'n'), 493});
    const auto s13 = stage(13, v13);
    int kills = 0;
    // The kill point moves one step further each round. The loop ends with the first round whose
    // activation finishes, and that uncommitted installation is rolled back too.
    for (int step = 1;; ++step) {
        const bool finished = killed_after(step, [&] { return bool(op::activate(root, s13.first, s13.second)); });
        if (finished) {
            EXPECT_EQ(slurp(root / "apps/x/lib/new/deep.so"), v13[2].bytes);
        }
        // Kill the recovery too, at each of its steps in turn, and run it
        // again until it finishes.
        for (int rstep = 1; !killed_after(rstep, [&] { return bool(op::recover(root)); }); ++rstep) {
        }
        // The last child completed the recovery, so no journal may be left for this call to find.
        EXPECT_EQ(error_of(op::recover(root)), "false");
        EXPECT_EQ(fixtures::snapshot(root), before) << "killed after step " << step;
        if (finished) break;
        ++kills;
        // Clears the backups of this round; the staged build stays, since the next round activates
        // it again.
        fs::remove_all(root / "packages/backups");
    }
    // Guards against a hook that never fires: the first activation would then finish at once and
    // the loop would prove nothing about kills.
    EXPECT_GE(kills, 6);
}

}  // namespace
