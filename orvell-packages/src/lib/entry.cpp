/*
 * Turns an argument list into one package operation and its exit status, 0 or 1. verify goes
 * straight to read_package with the caller's own key, without device test or lock; anything else
 * passes the device test, takes the worker lock and reaches run_verb. check leaves a verified
 * package in packages/staged under its identity and prints that name. activate takes the name,
 * verifies the signature again and hands the parsed manifest to the installation.
 */
#include "orvell_packages/entry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "child.h"
#include "fileops.h"
#include "orvell_packages/activation.h"
#include "orvell_packages/package.h"
#include "orvell_packages/recovery.h"
#include "orvell_platform/fd.h"
#include "orvell_platform/profile.h"

namespace orvell_packages {
namespace fs = std::filesystem;
using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::fail_errno;
using orvell_platform::UniqueFd;

namespace {

constexpr const char* kUsage =
    "usage: orvell-packages check FILE | activate ID | commit | recover | verify FILE EMPTY-DIRECTORY VERIFIER "
    "PUBLIC-KEY";

// systemctl is-active's status for a unit that is not active.
constexpr int kServiceNotRunning = 3;

std::unexpected<Error> refuse(std::string message) { return fail(ErrorKind::Other, std::move(message)); }

// An empty text prints nothing, which is how commit succeeds silently.
void print_out(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

int failed(const Error& error) {
    std::fprintf(stderr, "%s\n", error.message.c_str());
    return 1;
}

// The lock lives as long as the returned descriptor, so the caller must keep it. O_CLOEXEC keeps
// it out of started programs, where an inherited copy could hold the lock after this process ends.
// The presence of the file means nothing; only the flock counts.
Result<UniqueFd> take_worker_lock(const fs::path& root) {
    const fs::path packages = root / "packages";
    if (auto made = fileops::make_parents(packages); !made) return std::unexpected(made.error());
    UniqueFd fd(::open((packages / "worker.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (!fd) return fail_errno(errno);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return refuse("Another package operation is running");
        return fail_errno(errno);
    }
    return fd;
}

// Accepts "check-4711" but not "check-" or "check-4a", so the clean-up passes over directories
// that hold staged packages.
bool is_check_directory_name(const std::string& name) {
    if (!name.starts_with("check-") || name.size() == 6) return false;
    for (std::size_t i = 6; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

// Extracts under a working name and renames only after read_package succeeds, so a package that
// fails its checks never appears under an identity. The worker lock must be held: it is what makes
// a check directory found here a leftover and not another run's work.
Result<std::string> run_check(const Entry& entry, const std::string& file) {
    if (auto device = check_worker_device(entry.model_file); !device) return std::unexpected(device.error());
    const fs::path staged = entry.root / "packages" / "staged";
    if (auto made = fileops::make_parents(staged); !made) return std::unexpected(made.error());

    // Working directories of checks that died on the way.
    std::error_code ec;
    fs::directory_iterator it(staged, ec);
    if (ec) return fail_errno(ec.value());
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            ec.clear();
            continue;
        }
        if (!is_check_directory_name(it->path().filename().string())) continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) return fail_errno(errno);
        if (!S_ISDIR(st.st_mode)) continue;
        if (auto removed = fileops::remove_tree(it->path()); !removed) return std::unexpected(removed.error());
    }

    // read_package wants a directory that does not exist yet. A leftover with the same process
    // number was removed by the loop above.
    const fs::path work = staged / ("check-" + std::to_string(::getpid()));
    auto manifest = read_package(file, work, entry.root / "bin" / "minisign", trusted_keys(entry.root));
    if (!manifest) return std::unexpected(manifest.error());
    const std::string identity = package_identity(*manifest);
    const fs::path target = staged / identity;
    // rename cannot replace a directory that has content, so an earlier staged copy of the same
    // package goes first.
    if (auto removed = fileops::remove_tree(target); !removed) return std::unexpected(removed.error());
    if (::rename(work.c_str(), target.c_str()) != 0) return fail_errno(errno);
    return summary_line(*manifest, identity);
}

Result<std::string> run_activate(const Entry& entry, const std::string& id) {
    if (auto device = check_worker_device(entry.model_file); !device) return std::unexpected(device.error());
    // The identity becomes part of a path. Without "/" and "." among its characters it cannot lead
    // out of packages/staged.
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return refuse("Invalid package identity");
    const fs::path packages = entry.root / "packages";
    const fs::path staged = packages / "staged" / id;

    // The manifest is read once: the bytes the verifier accepts are the
    // bytes parsed and installed, whatever happens to the staged file
    // meanwhile.
    auto text = fileops::read_bounded(staged / "manifest.json", kManifestLimit);
    auto signature = fileops::read_bounded(staged / "manifest.minisig", kSignatureLimit);
    bool trusted = false;
    // A manifest or signature that cannot be read leaves trusted false and ends in the same
    // refusal as a bad signature.
    if (text && signature && signature->size() <= kSignatureLimit) {
        auto verdict = signature_bytes_are_trusted(entry.root / "bin" / "minisign", *text, *signature,
                                                   trusted_keys(entry.root), packages);
        if (!verdict) return std::unexpected(verdict.error());
        trusted = *verdict;
    }
    if (!trusted) return refuse("Staged signature is not trusted");

    auto manifest = parse_manifest(*text);
    if (!manifest) return std::unexpected(manifest.error());
    // The directory name is only a claim. The identity is made from the manifest's bytes, so
    // another validly signed manifest placed in this directory is refused too.
    if (package_identity(*manifest) != id) return refuse("Staged identity changed");
    // Only a runtime package asks for the service state; an app can be activated while the session
    // runs.
    if (manifest->kind == "runtime") {
        if (auto stopped = session_is_stopped(entry.session_status()); !stopped)
            return std::unexpected(stopped.error());
    }
    if (auto done = activate(entry.root, staged, *manifest); !done) return std::unexpected(done.error());
    return summary_line(*manifest);
}

// The number of arguments must match exactly, so "commit" with an extra word gets the usage
// message. The returned string is printed as it is, so each verb supplies its own line feed.
Result<std::string> run_verb(const std::vector<std::string>& args, const Entry& entry) {
    const std::size_t n = args.size();
    if (n == 2 && args[0] == "check") return run_check(entry, args[1]);
    if (n == 2 && args[0] == "activate") return run_activate(entry, args[1]);
    if (n == 1 && args[0] == "commit") {
        if (auto device = check_worker_device(entry.model_file); !device) return std::unexpected(device.error());
        if (auto done = commit(entry.root); !done) return std::unexpected(done.error());
        return std::string();
    }
    if (n == 1 && args[0] == "recover") {
        if (auto device = check_worker_device(entry.model_file); !device) return std::unexpected(device.error());
        auto rolled_back = recover(entry.root);
        if (!rolled_back) return std::unexpected(rolled_back.error());
        return std::string(*rolled_back ? "true\n" : "false\n");
    }
    return refuse(kUsage);
}

}  // namespace

Result<ServiceStatus> systemctl_session_status() {
    auto ran = child::run({"systemctl", "is-active", "--quiet", "orvell.service"}, child::Streams::Inherit);
    if (!ran) return std::unexpected(ran.error());
    return ServiceStatus{ran->exited, ran->status};
}

// exited is tested along with the number because a signal's number is stored in the same field:
// {true, 3} passes, while {false, 3}, a death by signal 3, is refused like {true, 4}.
Status session_is_stopped(const Result<ServiceStatus>& answer) {
    if (!answer) return std::unexpected(answer.error());
    if (answer->exited && answer->status == 0)
        return refuse("Stop the Orvell session before applying a runtime update");
    if (answer->exited && answer->status == kServiceNotRunning) return {};
    // systemctl also fails when it cannot reach the service manager; that
    // says nothing about the session, so the update waits.
    return refuse("Cannot tell whether the Orvell session is running");
}

// An unreadable model file is an error of its own, and a model without a profile is refused like
// one for another platform.
Status check_worker_device(const fs::path& model_file) {
    auto model = fileops::read_bounded(model_file, 4096);
    if (!model) return std::unexpected(model.error());
    const orvell_platform::DeviceProfile* profile = orvell_platform::profile_for_model(*model);
    // The worker is built for one platform's devices alone.
    if (!profile || profile->package_platform != std::string_view("remarkable-1"))
        return refuse("Package worker does not match this device and architecture");
    return {};
}

// The order matters, since the verifier tries the keys in turn: the reserve key is used only when
// the primary one does not accept the signature.
std::vector<fs::path> trusted_keys(const fs::path& root) {
    return {root / "package-keys" / "primary.pub", root / "package-keys" / "reserve.pub"};
}

int main(const std::vector<std::string>& args, const Entry& entry) {
    if (!args.empty() && args[0] == "verify") {
        if (args.size() != 5) return failed(Error::other(kUsage));
        auto manifest = read_package(args[1], args[2], args[3], {fs::path(args[4])});
        if (!manifest) return failed(manifest.error());
        print_out(summary_line(*manifest));
        return 0;
    }
    // Comes before the lock because taking the lock creates packages/ and the lock file, which
    // should not appear on a device that is refused.
    if (auto device = check_worker_device(entry.model_file); !device) return failed(device.error());
    // Held until the process ends; the file stays.
    auto lock = take_worker_lock(entry.root);
    if (!lock) return failed(lock.error());
    auto out = run_verb(args, entry);
    if (!out) return failed(out.error());
    print_out(*out);
    return 0;
}

}  // namespace orvell_packages
