/*
 * Checks or installs a package on a detached thread, and reads the device's serial number into a
 * shared cell. An installation copies the package, checks the copy, compares its identity with the
 * verified name and hands it to a transient systemd unit. It then polls a result file, asking
 * systemd now and then whether the unit still runs. One token names the copy's folder and the
 * result file, and is also passed to the apply script.
 */
#include "machinery/jobs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "machinery/runner.h"
#include "machinery/system_root.h"
#include "orvell_packages/manifest.h"
#include "orvell_packages/package.h"
#include "orvell_platform/fd.h"
#include "orvell_platform/files.h"
#include "orvell_platform/text.h"

namespace velmar_launcher::machinery {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orvell_platform::Error;
using orvell_platform::Result;
using orvell_platform::UniqueFd;

namespace {

constexpr std::string_view kChanged = "The package changed after it was verified. Verify it again.";

// The process number separates processes and the nanoseconds separate runs within one, so two jobs
// get different folder and result names.
std::string token_now() {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return std::to_string(::getpid()) + "-" + std::to_string(ns);
}

// The failure of a finished run: its error, or its standard error when it
// exited with another status than 0.
PackageJobResult failure_of(const Result<HelperOutput>& run) {
    if (!run) return run.error().text();
    // A failed run that printed nothing gives an empty string, which still counts as a failure
    // because the optional holds a value. Callers must test the optional, not the text.
    if (!run->success) return std::string(orvell_platform::text::trim(run->standard_error));
    return std::nullopt;
}

// Copies the package into a folder only the session can reach, so what is
// installed is what was checked, whatever happens to the shared file.
Result<fs::path> private_copy(const fs::path& source, const fs::path& folder) {
    // mkdir fails when the name already exists, so the copy goes into a folder made by this call
    // with mode 0700.
    if (::mkdir(folder.c_str(), 0700) != 0) return orvell_platform::fail_errno(errno);
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in) return orvell_platform::fail_errno(errno);
    struct stat st {};
    // The type is checked on the open descriptor, not on the path, so it holds for the very file
    // that is read below.
    if (::fstat(in.get(), &st) != 0) return orvell_platform::fail_errno(errno);
    if (!S_ISREG(st.st_mode)) return orvell_platform::fail(Error::invalid_input("Not a package file"));
    const fs::path copy = folder / "package.orvell";
    UniqueFd out(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) return orvell_platform::fail_errno(errno);
    char buf[65536];
    while (true) {
        const ssize_t n = ::read(in.get(), buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return orvell_platform::fail_errno(errno);
        }
        if (auto w = orvell_platform::files::write_to(out.get(), std::string_view(buf, static_cast<std::size_t>(n)));
            !w)
            return std::unexpected(w.error());
    }
    // Write errors that the kernel reports late surface here, before the path is handed on as a
    // complete copy.
    if (::fsync(out.get()) != 0) return orvell_platform::fail_errno(errno);
    return copy;
}

// job.cancel is dereferenced unchecked, so it must be set for installations too, which come
// through here. This check is the one step that reads the flag: once it has passed, setting the
// flag no longer ends the job.
PackageJobResult verify(const PackageJob& job, const fs::path& file) {
    auto run =
        run_cancellable({{(job.root / "startup/package-worker").string(), "check", file.string()}}, 300s, *job.cancel);
    return failure_of(run);
}

PackageJobResult install(const PackageJob& job) {
    if (job.stage_name.starts_with("runtime-")) {
        if (job.stop_helpers) {
            if (auto stopped = job.stop_helpers(); !stopped) return stopped.error().text();
        }
    }
    const std::string token = token_now();
    const fs::path folder = job.root / "run" / ("package-" + token);
    // Removes the copy on every return from here on. The unit is given the path of this copy, so
    // the function stays in its polling loop while the unit works instead of returning once it has
    // started.
    struct Cleanup {
        fs::path folder;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    } cleanup{folder};
    auto copy = private_copy(job.package_file, folder);
    if (!copy) return copy.error().text();
    // The copy is checked in this job: signature and files, then that it is
    // the very package the page verified.
    if (auto failed = verify(job, *copy)) return failed;
    auto facts = orvell_packages::peek_manifest(*copy);
    if (!facts || orvell_packages::package_identity(*facts) != job.stage_name) return std::string(kChanged);

    auto args = apply_unit_arguments(job.root, *copy, token, job.profile);
    if (!args) return args.error().text();
    const fs::path result = job.root / "run" / ("package-result-" + token);
    (void)run_helper({{"systemctl", "reset-failed", "orvell-package-apply.service"}}, 5s);
    std::vector<std::string> argv = {"systemd-run"};
    argv.insert(argv.end(), args->begin(), args->end());
    if (auto failed = failure_of(run_helper({argv}, 15s))) return failed;

    std::this_thread::sleep_for(200ms);
    for (std::uint64_t cycle = 1;; ++cycle) {
        if (auto text = orvell_platform::files::read_whole(result, 1 << 16)) {
            if (orvell_platform::text::trim(*text) == "success") return std::nullopt;
            return std::string("Installation failed. Check Software update before trying again.");
        }
        // The result file is looked at about every 200 ms, but systemd only on every 25th cycle,
        // so roughly every 5 s.
        if (cycle % 25 == 0) {
            auto state =
                run_helper({{"systemctl", "show", "--property=ActiveState", "orvell-package-apply.service"}}, 5s);
            if (!state) return state.error().text();
            const std::string_view s = orvell_platform::text::trim(state->standard_output);
            // "deactivating" counts as running because systemd is in that state while an
            // ExecStopPost command runs. Any other answer, an empty one included, ends the job.
            if (s != "ActiveState=active" && s != "ActiveState=activating" && s != "ActiveState=deactivating")
                return std::string("Installation stopped. Restart the device if recovery is needed.");
        }
        std::this_thread::sleep_for(200ms);
    }
}

}  // namespace

Result<std::vector<std::string>> apply_unit_arguments(const fs::path& root, const fs::path& package_file,
                                                      std::string_view token,
                                                      const orvell_platform::DeviceProfile* profile) {
    // The unit name has to match the "orvell-package-apply.service" that install resets and
    // queries.
    std::vector<std::string> args = {"--unit=orvell-package-apply", "--property=Type=oneshot",
                                     "--property=TimeoutStartSec=600", "--property=TimeoutStopSec=120"};
    if (profile && profile->quirks.finish_in_apply_unit) {
        // systemd splits a command line at blanks, reads quotes and
        // backslashes and expands "%" specifiers in it.
        const std::string finish = (root / "startup/package-finish.sh").string();
        // The bytes are taken as unsigned so that UTF-8 letters pass: "é" is 0xC3 0xA9, and as a
        // signed char 0xC3 would be -61, below the blank, and be refused.
        for (unsigned char c : finish)
            if (c <= ' ' || c == '"' || c == '\'' || c == '\\' || c == '%' || c == 0x7F)
                return orvell_platform::fail(Error::invalid_input("Invalid installation path."));
        args.push_back("--property=ExecStopPost=/bin/sh " + finish);
    }
    args.push_back("/bin/sh");
    args.push_back((root / "startup/package-apply.sh").string());
    args.push_back(package_file.string());
    args.push_back(std::string(token));
    return args;
}

PackageJobResult run_package_job(const PackageJob& job) {
    return job.install ? install(job) : verify(job, job.package_file);
}

Receiver<PackageJobResult> start_package_job(PackageJob job) {
    auto [tx, rx] = channel<PackageJobResult>();
    // The thread owns the job, so the caller's copy may go away; the cancel flag is shared and
    // stays settable from outside.
    std::thread([tx = std::move(tx), job = std::move(job)]() mutable { tx.send(run_package_job(job)); }).detach();
    // A structured binding is not moved implicitly on return, hence the explicit move.
    return std::move(rx);
}

void SerialCell::set(std::string serial) {
    std::lock_guard lock(mutex_);
    if (!serial_) serial_ = std::move(serial);
}

std::optional<std::string> SerialCell::get() const {
    std::lock_guard lock(mutex_);
    return serial_;
}

// "RM100-12" has 8 bytes and passes; "RM1234" is too short, and "RM12345-" fails on its last byte.
// The length test comes first, so back() never meets an empty text.
bool valid_serial(std::string_view s) {
    if (s.size() < 8 || s.size() > 64 || !s.starts_with("RM")) return false;
    for (char c : s.substr(2))
        if (!((c >= '0' && c <= '9') || c == '-')) return false;
    return s.back() >= '0' && s.back() <= '9';
}

// A failed start, a timeout, a bad exit status or an invalid answer leaves the cell as it was, and
// nothing is tried again here.
void run_serial_job(SerialCell& cell) {
    auto run = run_helper({{system_path("/usr/bin/csl").string(), "serialnumbers", "device"}}, 2s);
    if (!run || !run->success) return;
    const std::string_view serial = orvell_platform::text::trim(run->standard_output);
    if (valid_serial(serial)) cell.set(std::string(serial));
}

// The thread holds its own share of the cell, which therefore outlives a caller that drops it.
void start_serial_job(std::shared_ptr<SerialCell> cell) {
    std::thread([cell = std::move(cell)] { run_serial_job(*cell); }).detach();
}

}  // namespace velmar_launcher::machinery
