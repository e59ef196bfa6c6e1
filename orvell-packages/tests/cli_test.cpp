// The command line as the outside scripts run it: a process on a mocked
// device (its model string from the testbed), with real minisign, GNU tar
// and bsdtar packages, and stand-ins for systemctl on the search path.
#include "orvell_packages/entry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "fixtures.h"
#include "orvell_packages/activation.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"

namespace {

namespace op = orvell_packages;
namespace fs = std::filesystem;
using orvell_testing::put;
using orvell_testing::sh;
using orvell_testing::slurp;
using orvell_testing::spill;
using orvell_testing::TempDir;

// A status of -1 means that the shell started by run did not exit normally, so it matches neither
// a success (0) nor a reported failure (1).
struct Ran {
    int status = -1;
    std::string out, err;
};

// Each test gets its own temporary directory, keys and installation root. The tests use run to
// start the program as a separate process, so state passes from one command to the next only
// through files under root.
class Cli : public testing::Test {
protected:
    void SetUp() override {
        if (!fixtures::have_tools()) GTEST_SKIP() << "minisign, tar, bsdtar or sha256sum missing";
        if (!orvell_testing::have("umockdev-run")) GTEST_SKIP() << "umockdev-run is not installed";
        // Only the primary and reserve public keys are copied into root. The stranger's key pair
        // is just as valid but unknown there, so a package signed with it fails on trust and not
        // on a malformed signature.
        primary = fixtures::make_key(d / "keys", "primary");
        reserve = fixtures::make_key(d / "keys", "reserve");
        stranger = fixtures::make_key(d / "keys", "stranger");
        fixtures::make_root(root, primary, reserve);
        fs::create_directories(d / "stubs");
    }

    // Runs the program over root on a mocked device.
    // strace_options, when given, runs the program under strace -f with them.
    Ran run(const std::vector<std::string>& args, const std::string& device = "remarkable2",
            const std::string& strace_options = "") {
        // The stubs directory comes first on the search path, so a systemctl written there wins
        // over the system's own. strace stands after the device wrapper, so it traces the program
        // and not the wrapper, and its fsync counts hold only the program's calls.
        std::string cmd =
            "PATH=" + sh((d / "stubs").string()) + ":\"$PATH\" " + sh(std::string(ORVELL_TESTDATA) + "/devices/run") +
            " " + device + " -- " +
            (strace_options.empty() ? ""
                                    : "env ASAN_OPTIONS=" + sh(orvell_testing::asan_options_under_tracer()) +
                                          " strace -f -qq " + strace_options + " ") +
            sh(ORVELL_PACKAGES_AT_ROOT) + " " + sh(root.string());
        // Each argument is quoted on its own, so an empty one still reaches the program as an
        // argument. UsageDeviceAndIdentityChecks needs this to tell activate with an empty
        // identity from activate with none.
        for (const auto& a : args) cmd += " " + sh(a);
        cmd += " >" + sh((d / "stdout").string()) + " 2>" + sh((d / "stderr").string());
        const int st = std::system(cmd.c_str());
        Ran r;
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        r.out = slurp(d / "stdout");
        r.err = slurp(d / "stderr");
        return r;
    }

    // A failure: status 1, nothing on standard output, the message alone on
    // standard error.
    void expect_failure(const Ran& r, const std::string& message) {
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, message + "\n");
    }

    // Writes a systemctl that answers one exact question with the given status. Other arguments
    // exit with 99, which the program reports as an unclear state, so a changed query makes the
    // tests that expect 0 or 3 to be understood fail.
    void systemctl_exits(int status) {
        spill(d / "stubs/systemctl", "#!/bin/sh\n[ \"$*\" = \"is-active --quiet orvell.service\" ] || exit 99\nexit " +
                                         std::to_string(status) + "\n");
        fs::permissions(d / "stubs/systemctl", fs::perms(0755));
    }

    // Builds a package signed with the primary key. The archive is named after id and build, for
    // example x-2.tar, with its unpacked parts beside it in x-2.tar.work. Asking for the same id
    // and build again replaces both.
    fs::path package(const std::string& id, unsigned build, const std::vector<fixtures::File>& files,
                     fixtures::Archiver archiver = fixtures::Archiver::GnuUstar, const std::string& kind = "app") {
        fixtures::Build b;
        b.manifest = fixtures::manifest(id, build, files, kind);
        b.files = files;
        b.key = primary;
        b.archiver = archiver;
        return fixtures::make_package(d / (id + "-" + std::to_string(build) + ".tar"), b);
    }

    // d must stay declared before root: members are initialised in declaration order, and root
    // takes its path from d.
    TempDir d;
    fs::path root = d / "root";
    fixtures::Key primary, reserve, stranger;
};

// Takes one app through the whole cycle four times, as builds 2 to 5. After the first round, each
// build is installed over the one the previous archiver made.
TEST_F(Cli, CheckActivateCommitWithEveryArchiver) {
    unsigned build = 1;
    for (auto archiver : {fixtures::Archiver::GnuUstar, fixtures::Archiver::GnuPax, fixtures::Archiver::GnuGnu,
                          fixtures::Archiver::Bsdtar}) {
        ++build;
        auto files = fixtures::app_files("reader-x", "build " + std::to_string(build));
        // In the archive this path is "payload/" (8 bytes) plus 143 bytes, 151 in all. That
        // exceeds the 100-byte name field of a tar header, so each format has to use its own way
        // of storing long names, and the reader must understand it. The mode 420 is 0644 in
        // decimal.
        files.push_back({"apps/reader-x/" + std::string(120, 'p') + "/long.txt", "long path", 420});
        const fs::path pkg = package("reader-x", build, files, archiver);
        Ran checked = run({"check", pkg.string()});
        ASSERT_EQ(checked.status, 0) << checked.err;
        EXPECT_EQ(checked.err, "");
        // The identity's digest, as sha256sum sees the manifest's bytes.
        auto digest =
            orvell_testing::run("sha256sum " + sh((d / (pkg.filename().string() + ".work/manifest.json")).string()));
        ASSERT_TRUE(digest);
        // The identity joins kind, id, build and the first 16 hex digits of the manifest's
        // SHA-256, so two manifests for the same build are staged under different names.
        const std::string identity = "app-reader-x-" + std::to_string(build) + "-" + digest->substr(0, 16);
        // The bytes member is the sum of the payload sizes, without manifest or signature. For
        // build 2 that is 23 for the script, 3016 for the data file and 9 for "long path", 3048 in
        // all. The comparison is on exact text, so member order counts too.
        EXPECT_EQ(checked.out, "{\"build\":" + std::to_string(build) +
                                   ",\"bytes\":" + std::to_string(files[0].bytes.size() + files[1].bytes.size() + 9) +
                                   ",\"category\":\"Tools\",\"description\":\"A package made by the tests\",\"id\":"
                                   "\"reader-x\",\"kind\":\"app\",\"name\":\"Test reader-x\",\"staged\":\"" +
                                   identity + "\",\"version\":\"1.0." + std::to_string(build) + "\"}\n");
        EXPECT_TRUE(fs::is_directory(root / "packages/staged" / identity));
        EXPECT_EQ(fs::status(root / "packages/worker.lock").permissions() & fs::perms::all, fs::perms(0600));

        Ran activated = run({"activate", identity});
        ASSERT_EQ(activated.status, 0) << activated.err;
        // activate prints the same object as check but without the staged member. The expected
        // text is made by cutting from the comma before "staged" to the comma before "version".
        const std::string summary = checked.out.substr(0, checked.out.find(",\"staged\"")) +
                                    checked.out.substr(checked.out.find(",\"version\""));
        EXPECT_EQ(activated.out, summary);
        for (const auto& f : files) EXPECT_EQ(slurp(root / f.path), f.bytes);

        Ran committed = run({"commit"});
        EXPECT_EQ(committed.status, 0) << committed.err;
        EXPECT_EQ(committed.out, "");
        // The staged copy is gone after commit. Until then it stays, which lets other tests
        // activate the same identity again after a recovery.
        EXPECT_FALSE(fs::exists(root / "packages/staged" / identity));
    }
    // With nothing pending, the two commands differ: recover succeeds and prints false, while
    // commit fails because there is no journal to finish.
    Ran nothing = run({"recover"});
    EXPECT_EQ(nothing.status, 0);
    EXPECT_EQ(nothing.out, "false\n");
    expect_failure(run({"commit"}), "No such file or directory (os error 2)");
}

TEST_F(Cli, KeysAndSignatures) {
    const auto files = fixtures::app_files("x", "a");
    fixtures::Build b;
    b.manifest = fixtures::manifest("x", 5, files);
    b.files = files;
    b.key = reserve;
    // The root holds both public keys, so a signature by either one is enough for check. The
    // verify call further down gets just the primary key and refuses this same archive.
    Ran by_reserve = run({"check", fixtures::make_package(d / "reserve.tar", b).string()});
    EXPECT_EQ(by_reserve.status, 0) << by_reserve.err;
    b.key = stranger;
    expect_failure(run({"check", fixtures::make_package(d / "stranger.tar", b).string()}),
                   "Package signature is not trusted");
    // The reserve key alone, through verify's single key.
    expect_failure(
        run({"verify", (d / "reserve.tar").string(), (d / "v1").string(), "/usr/bin/minisign", primary.pub.string()}),
        "Package signature is not trusted");
    // A refused verify must not leave the destination directory that it was told to create.
    EXPECT_FALSE(fs::exists(d / "v1"));
    // A staged signature that no longer matches its manifest.
    const std::string identity =
        by_reserve.out.substr(by_reserve.out.find("\"staged\":\"") + 10,
                              by_reserve.out.find("\",\"version") - by_reserve.out.find("\"staged\":\"") - 10);
    // b.manifest did not change between the two packages, so this signature covers the same text
    // and differs only in the key that made it. activate has to check the signature again and
    // cannot rely on the earlier check.
    spill(root / "packages/staged" / identity / "manifest.minisig", slurp(d / "stranger.tar.work/manifest.minisig"));
    expect_failure(run({"activate", identity}), "Staged signature is not trusted");
    // The refusal comes before the journal is written, so there is nothing to recover.
    EXPECT_FALSE(fs::exists(root / "packages/pending.json"));
}

// The verifier checks a private copy of the staged manifest, and the same
// bytes are installed: a manifest swapped in after the check (here by the
// verifier itself, as late as can be) changes nothing.
TEST_F(Cli, ActivateInstallsTheBytesItVerified) {
    const auto files = fixtures::app_files("x", "signed");
    Ran checked = run({"check", package("x", 7, files).string()});
    ASSERT_EQ(checked.status, 0) << checked.err;
    const auto at = checked.out.find("\"staged\":\"") + 10;
    const std::string identity = checked.out.substr(at, checked.out.find('"', at) - at);
    const fs::path staged = root / "packages/staged" / identity;
    const std::string signed_text = slurp(staged / "manifest.json");
    // The other manifest has the same id, build and paths but different digests and sizes, so it
    // is well formed and would be noticed only through its content.
    auto other = fixtures::app_files("x", "swapped");
    spill(d / "swapped.json", fixtures::manifest("x", 7, other));
    spill(root / "bin/minisign", "#!/bin/sh\n/usr/bin/minisign \"$@\"; st=$?\ncp " + sh((d / "swapped.json").string()) +
                                     " " + sh((staged / "manifest.json").string()) + "\nexit $st\n");
    fs::permissions(root / "bin/minisign", fs::perms(0755));
    Ran activated = run({"activate", identity});
    ASSERT_EQ(activated.status, 0) << activated.err;
    // The installed record is the signed manifest byte for byte. Had activation read the staged
    // file again, the record would hold the swapped text.
    EXPECT_EQ(slurp(root / "packages/installed/app-x.json"), signed_text);
    EXPECT_EQ(slurp(root / files[0].path), files[0].bytes);
    // No private copy is left behind.
    for (const auto& e : fs::directory_iterator(root / "packages"))
        EXPECT_FALSE(e.path().filename().string().starts_with("verify-")) << e.path();
}

// A runtime package writes straight under the root, here bin/orvell and sync.conf, so activate
// asks systemctl about the session first. Exit status 0 means it is running and 3 means it is not;
// the other statuses tried here give no answer and are refused as well.
TEST_F(Cli, RuntimeWaitsForTheSessionToStop) {
    const std::vector<fixtures::File> files = {{"bin/orvell", "runtime", 493}, {"sync.conf", "a=b\n", 420}};
    Ran checked = run({"check", package("orvell", 3, files, fixtures::Archiver::Bsdtar, "runtime").string()});
    ASSERT_EQ(checked.status, 0) << checked.err;
    const auto at = checked.out.find("\"staged\":\"") + 10;
    const std::string identity = checked.out.substr(at, checked.out.find('"', at) - at);
    EXPECT_TRUE(identity.starts_with("runtime-orvell-3-"));

    systemctl_exits(0);
    expect_failure(run({"activate", identity}), "Stop the Orvell session before applying a runtime update");
    // systemctl's own failures (no bus, unknown state) say nothing about
    // the session.
    for (int status : {1, 4, 99}) {
        systemctl_exits(status);
        expect_failure(run({"activate", identity}), "Cannot tell whether the Orvell session is running");
    }
    EXPECT_FALSE(fs::exists(root / "packages/pending.json"));
    // The same identity is used after four refusals, so a refused activation must leave the staged
    // copy usable.
    systemctl_exits(3);
    Ran activated = run({"activate", identity});
    EXPECT_EQ(activated.status, 0) << activated.err;
    EXPECT_EQ(slurp(root / "sync.conf"), "a=b\n");
    EXPECT_TRUE(fs::exists(root / "packages/installed/runtime-orvell.json"));
}

TEST_F(Cli, LockHeldByAnotherProcess) {
    // No command has run yet, so the directory has to be made here for flock to create its lock
    // file in.
    fs::create_directories(root / "packages");
    const fs::path lock = root / "packages/worker.lock";
    // flock starts its command only once it holds the lock, so the appearance of this file proves
    // that the lock is taken.
    const fs::path ready = d / "ready";
    const pid_t pid = ::fork();
    // The child leads its own process group because the sleep inherits the locked descriptor.
    // Killing flock alone would leave the sleep holding the lock; the kill on -pid further down
    // reaches both.
    if (pid == 0) {
        ::setpgid(0, 0);
        ::execlp("flock", "flock", lock.c_str(), "-c", ("touch " + sh(ready.string()) + "; exec sleep 120").c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Bounded: the lock is taken at once or the test fails.
    ASSERT_TRUE(orvell_testing::within(
        orvell_testing::kGuard, [&] { return fs::exists(ready); }, std::chrono::milliseconds(10)));
    const fs::path pkg = package("x", 2, fixtures::app_files("x", "a"));
    expect_failure(run({"check", pkg.string()}), "Another package operation is running");
    // The lock is taken before any staging starts, so a refused check does not even create the
    // staged directory.
    EXPECT_FALSE(fs::exists(root / "packages/staged"));
    expect_failure(run({"recover"}), "Another package operation is running");
    // verify takes no lock.
    EXPECT_EQ(run({"verify", pkg.string(), (d / "v").string(), "/usr/bin/minisign", primary.pub.string()}).status, 0);
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // The lock file is still there, but the lock went with the processes that held it. A leftover
    // file alone must not block later commands.
    EXPECT_EQ(run({"check", pkg.string()}).status, 0);
}

TEST_F(Cli, UsageDeviceAndIdentityChecks) {
    const std::string usage =
        "usage: orvell-packages check FILE | activate ID | commit | recover | verify FILE EMPTY-DIRECTORY VERIFIER "
        "PUBLIC-KEY";
    // A malformed verify is refused before anything is created under root. The empty command line
    // below gets the same message but leaves worker.lock behind, as the lock is taken before those
    // arguments are looked at.
    expect_failure(run({"verify", "a", "b"}), usage);
    EXPECT_FALSE(fs::exists(root / "packages"));
    expect_failure(run({}), usage);
    EXPECT_TRUE(fs::exists(root / "packages/worker.lock"));
    // One case each for a missing file, an extra argument, a missing identity and an unknown verb.
    for (auto args : std::vector<std::vector<std::string>>{{"check"}, {"commit", "x"}, {"activate"}, {"frob"}})
        expect_failure(run(args), usage);

    const fs::path pkg = package("x", 2, fixtures::app_files("x", "a"));
    for (std::string device : {"kobo-libra2", "paper-pure", "unsupported-board"})
        expect_failure(run({"check", pkg.string()}, device),
                       "Package worker does not match this device and architecture");
    // The fixture manifest names the platform remarkable-1, and the program accepts it here as
    // well as on the remarkable2 that run uses by default.
    EXPECT_EQ(run({"check", pkg.string()}, "remarkable1").status, 0);
    // verify has no device check; the manifest's own check refuses.
    expect_failure(
        run({"verify", pkg.string(), (d / "v").string(), "/usr/bin/minisign", primary.pub.string()}, "kobo-libra2"),
        "This device does not use private-tree packages");
    EXPECT_FALSE(fs::exists(d / "v"));
    fs::create_directories(d / "exists");
    // verify creates its destination itself, so a directory that already exists is refused even
    // when empty, and nothing is written into it.
    expect_failure(run({"verify", pkg.string(), (d / "exists").string(), "/usr/bin/minisign", primary.pub.string()}),
                   "File exists (os error 17)");
    EXPECT_TRUE(fs::is_empty(d / "exists"));

    // The uppercase letter fails the check of the identity's form. The empty string and a
    // well-formed identity that was never staged get past that check and fail at the signature
    // step, hence the other message.
    expect_failure(run({"activate", "App-x"}), "Invalid package identity");
    expect_failure(run({"activate", ""}), "Staged signature is not trusted");
    expect_failure(run({"activate", "app-x-2-0000000000000000"}), "Staged signature is not trusted");
}

TEST_F(Cli, CheckClearsWorkingDirectoriesOfDeadChecks) {
    // Only check- followed by digits alone, and only as a directory, is swept. check- has no
    // digits, check-12a has a letter, Check-5 has the wrong case, and check-77 below is a plain
    // file, so those four stay.
    for (std::string name : {"check-123", "check-", "check-12a", "Check-5"})
        fs::create_directories(root / "packages/staged" / name);
    put(root / "packages/staged/check-123/payload/x", "half");
    put(root / "packages/staged/check-77", "a file");
    const fs::path pkg = package("x", 2, fixtures::app_files("x", "a"));
    ASSERT_EQ(run({"check", pkg.string()}).status, 0);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(root / "packages/staged")) left.insert(e.path().filename());
    EXPECT_EQ(left.count("check-123"), 0u);
    for (std::string kept : {"check-", "check-12a", "Check-5", "check-77"}) EXPECT_EQ(left.count(kept), 1u) << kept;
    // The same package again replaces its staged copy.
    const std::string identity = *std::find_if(left.begin(), left.end(), [](auto& n) { return n.starts_with("app-"); });
    // The junk file marks the first staged copy. Its absence after the second check shows that the
    // directory was replaced and not merged into.
    put(root / "packages/staged" / identity / "junk", "x");
    ASSERT_EQ(run({"check", pkg.string()}).status, 0);
    EXPECT_FALSE(fs::exists(root / "packages/staged" / identity / "junk"));
    // A failed check leaves no working directory.
    auto names = [&] {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(root / "packages/staged")) out.insert(e.path().filename());
        return out;
    };
    const auto staged_before = names();
    // 1024 zero bytes are two empty 512-byte blocks, which is the end marker of a tar archive. The
    // reader therefore sees a valid archive with no members and gets as far as looking for the
    // manifest.
    spill(d / "junk.tar", std::string(1024, '\0'));
    expect_failure(run({"check", (d / "junk.tar").string()}), "Missing manifest");
    EXPECT_EQ(names(), staged_before);
}

// A SIGKILL after every step of an activation run as a process, then
// `recover` as a process: every byte and mode as before.
TEST_F(Cli, RecoverAfterAKilledActivation) {
    auto v1 = fixtures::app_files("x", "one");
    Ran first = run({"check", package("x", 1, v1).string()});
    ASSERT_EQ(first.status, 0);
    const auto id_of = [](const std::string& out) {
        const auto at = out.find("\"staged\":\"") + 10;
        return out.substr(at, out.find('"', at) - at);
    };
    ASSERT_EQ(run({"activate", id_of(first.out)}).status, 0);
    ASSERT_EQ(run({"commit"}).status, 0);
    // The snapshot leaves out packages/, so staged copies, backups and the lock file may change
    // without affecting the comparison.
    const auto before = fixtures::snapshot(root);
    Ran second = run({"check", package("x", 2, fixtures::app_files("x", "two")).string()});
    ASSERT_EQ(second.status, 0);
    // The program killed from outside half-way: a stand-in verifier cannot
    // reach into activation, so the library's own step hook does it in a
    // forked child with the entry's real code path.
    const std::string identity = id_of(second.out);
    // The zero byte is added as a separate character because one inside the literal would end the
    // string there. The child does not run under the device wrapper, so it gets its model from
    // this file.
    spill(d / "model", std::string("reMarkable 2.0") + '\0');
    // Steps: the backup directory, three backup copies, the journal, two
    // files, the installed record.
    for (int step = 1; step <= 8; ++step) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The hook has no captures, so the counter must be static for it to reach. Hook and
            // counter are set after the fork and so exist only in this child; the test process is
            // never counted or killed.
            static int left;
            left = step;
            op::testing::set_step_hook([](const char*) {
                if (--left == 0) ::kill(::getpid(), SIGKILL);
            });
            op::Entry entry;
            entry.root = root;
            entry.model_file = d / "model";
            ::close(1);
            ::open("/dev/null", O_WRONLY);
            ::_exit(op::main({"activate", identity}, entry));
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // This also guards the step count: if activation had fewer steps than this round asks for,
        // the child would exit normally and the assertion would fail.
        ASSERT_TRUE(WIFSIGNALED(status)) << "step " << step;
        Ran recovered = run({"recover"});
        EXPECT_EQ(recovered.status, 0) << recovered.err;
        // After step 4 there are backups but no journal, so nothing was replaced and recover
        // prints false. From step 5 on the journal stands and recover undoes the upgrade.
        EXPECT_EQ(recovered.out, step >= 5 ? "true\n" : "false\n") << step;
        EXPECT_EQ(fixtures::snapshot(root), before) << "step " << step;
    }
}

// Probes whether strace may trace here and accepts the inject option. The command true makes no
// fsync call of its own, so the probe passes when strace itself works.
bool strace_injects() {
    return std::system(
               "strace -f -qq -o /dev/null -e trace=fsync -e inject=fsync:error=EIO:when=1 true "
               ">/dev/null 2>&1") == 0;
}

// An EIO on each fsync of an upgrade in turn (backups, the journal, the
// flush of packages/ once the journal has its name, the installed files):
// whatever failed, `recover` brings back every old byte and mode and leaves
// no journal, so the session opens apps again (it refuses while anything
// stands at pending.json), and the same build installs afterwards.
TEST_F(Cli, AFailedFlushAtAnyStepLeavesARecoverableInstallation) {
    if (!orvell_testing::have("strace") || !strace_injects()) GTEST_SKIP() << "strace cannot inject faults here";
    auto v1 = fixtures::app_files("x", "one");
    // Only the old build has this file, so recovery is also tested on a path that the new manifest
    // does not mention.
    v1.push_back({"apps/x/share/old-only.txt", "kept", 420});
    const auto id_of = [](const std::string& out) {
        const auto at = out.find("\"staged\":\"") + 10;
        return out.substr(at, out.find('"', at) - at);
    };
    Ran first = run({"check", package("x", 1, v1).string()});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(run({"activate", id_of(first.out)}).status, 0);
    ASSERT_EQ(run({"commit"}).status, 0);
    // The mode now differs from the 0755 in the manifest. Recovery must bring back the mode found
    // on disk, and a restore from the manifest's value would fail the snapshot comparison.
    fs::permissions(root / "apps/x/bin/app", fs::perms(0700));
    const auto before = fixtures::snapshot(root);
    const auto v2 = fixtures::app_files("x", "two");
    Ran second = run({"check", package("x", 2, v2).string()});
    ASSERT_EQ(second.status, 0) << second.err;
    const std::string identity = id_of(second.out);
    const fs::path pending = root / "packages/pending.json";

    // How many flushes an undisturbed upgrade makes, then that upgrade undone.
    const fs::path trace = d / "fsync.trace";
    Ran clean = run({"activate", identity}, "remarkable2", "-o " + sh(trace.string()) + " -e trace=fsync");
    ASSERT_EQ(clean.status, 0) << clean.err;
    std::size_t flushes = 0;
    // Each hit is one call: at moves one past the hit before the next search. A call that strace
    // prints in two parts has the text "fsync(" only in the first, so it is not counted twice.
    for (std::size_t at = 0; (at = slurp(trace).find("fsync(", at)) != std::string::npos; ++at) ++flushes;
    // Without a lower bound an empty trace would give zero rounds, and the loop below would pass
    // without testing anything.
    ASSERT_GE(flushes, 8u);
    ASSERT_EQ(run({"recover"}).out, "true\n");
    ASSERT_EQ(fixtures::snapshot(root), before);

    int failed = 0;
    for (std::size_t n = 1; n <= flushes; ++n) {
        // strace counts matching calls from 1, and when=n makes only the nth one fail. The flushes
        // before and after it are real.
        const std::string inject = "-o /dev/null -e trace=fsync -e inject=fsync:error=EIO:when=" + std::to_string(n);
        Ran faulted = run({"activate", identity}, "remarkable2", inject);
        // A failed flush need not fail the whole activation, so status 0 is allowed here. When the
        // program does report failure, it must be the injected error. What recover prints is not
        // checked, as it depends on whether the journal was already in place.
        if (faulted.status != 0) {
            ++failed;
            EXPECT_EQ(faulted.status, 1) << n;
            EXPECT_EQ(faulted.err, "Input/output error (os error 5)\n") << n;
        }
        Ran recovered = run({"recover"});
        EXPECT_EQ(recovered.status, 0) << "fsync " << n << ": " << recovered.err;
        EXPECT_EQ(fixtures::snapshot(root), before) << "fsync " << n;
        // lstat does not follow links, so even a dangling symbolic link at pending.json would
        // count as something standing there.
        struct stat st {};
        EXPECT_NE(::lstat(pending.c_str(), &st), 0) << "fsync " << n;
        // The backups the journal named were there for that recovery; the
        // next activation's commit prunes them.
        fs::remove_all(root / "packages/backups");
    }
    // Keeps the loop meaningful: if activation ignored its flush errors, the rounds above could
    // pass on successful upgrades alone.
    EXPECT_GE(failed, 6);

    Ran installed = run({"activate", identity});
    ASSERT_EQ(installed.status, 0) << installed.err;
    for (const auto& f : v2) EXPECT_EQ(slurp(root / f.path), f.bytes);
    EXPECT_EQ(run({"commit"}).status, 0);
}

// What kills leave in packages/ (the journal's temporary, a signature
// check's scratch folder) goes with the next `recover`, journal or none;
// a pipe at a staged manifest or at the journal is refused at once, with
// the worker lock given back.
TEST_F(Cli, LeftoversAreSweptAndPipesAreNeverWaitedOn) {
    const fs::path packages = root / "packages";
    // The sweep goes by the form of the name. orvell-new- needs a process number after it, and
    // verify-kept has four characters after the dash where the swept folder has six, so the last
    // two entries here must survive.
    put(packages / "orvell-new-4242", "half a journal");
    put(packages / "verify-Ab12Zq/manifest.json", "{}");
    put(packages / "verify-kept/manifest.json", "{}");
    put(packages / "orvell-new-", "not a process number");
    Ran recovered = run({"recover"});
    EXPECT_EQ(recovered.status, 0) << recovered.err;
    EXPECT_EQ(recovered.out, "false\n");
    EXPECT_FALSE(fs::exists(packages / "orvell-new-4242"));
    EXPECT_FALSE(fs::exists(packages / "verify-Ab12Zq"));
    EXPECT_TRUE(fs::exists(packages / "verify-kept/manifest.json"));
    EXPECT_TRUE(fs::exists(packages / "orvell-new-"));

    Ran checked = run({"check", package("x", 1, fixtures::app_files("x", "one")).string()});
    ASSERT_EQ(checked.status, 0) << checked.err;
    const auto at = checked.out.find("\"staged\":\"") + 10;
    const std::string identity = checked.out.substr(at, checked.out.find('"', at) - at);
    const fs::path manifest = packages / "staged" / identity / "manifest.json";
    const std::string manifest_text = slurp(manifest);
    fs::remove(manifest);
    // Opening a pipe for plain reading waits until a writer appears, and none ever does here. The
    // program has to notice the file type without blocking, or this run would hang.
    ASSERT_EQ(::mkfifo(manifest.c_str(), 0600), 0);
    expect_failure(run({"activate", identity}), "Staged signature is not trusted");
    fs::remove(manifest);
    // The signature and the digest in the identity cover the exact bytes, so the saved text has to
    // go back unchanged for the last activation to work.
    spill(manifest, manifest_text);

    // activate refuses because something stands at the journal's path, whatever it is. recover and
    // commit need the journal's content, so they report the file type instead.
    ASSERT_EQ(::mkfifo((packages / "pending.json").c_str(), 0600), 0);
    expect_failure(run({"activate", identity}), "An earlier installation needs recovery");
    expect_failure(run({"recover"}), "Not a regular file");
    expect_failure(run({"commit"}), "Not a regular file");
    fs::remove(packages / "pending.json");

    // The lock was given back each time: the same build now installs.
    Ran activated = run({"activate", identity});
    EXPECT_EQ(activated.status, 0) << activated.err;
    EXPECT_EQ(slurp(root / "apps/x/bin/app"), fixtures::app_files("x", "one")[0].bytes);
}

// Needs no packages or mocked device, so it stands outside the Cli fixture. PATH names a directory
// that was never created, so systemctl cannot be found, and that error is passed on instead of the
// unclear-state message.
TEST(Entry, SystemctlThatCannotStartIsTheFailure) {
    TempDir d;
    orvell_testing::ScopedEnv path("PATH", (d.path / "empty").c_str());
    EXPECT_EQ(op::session_is_stopped(op::systemctl_session_status()).error().message,
              "No such file or directory (os error 2)");
    EXPECT_EQ(op::session_is_stopped(op::ServiceStatus{false, 9}).error().message,
              "Cannot tell whether the Orvell session is running");
    EXPECT_TRUE(op::session_is_stopped(op::ServiceStatus{true, 3}));
}

}  // namespace
