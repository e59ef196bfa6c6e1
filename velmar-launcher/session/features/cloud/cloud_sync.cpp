// The rclone jobs: a books sync (what is new fetched into the stage, moved
// into the library, then the account's folder listed and the rest pruned)
// and the notes upload, one at a time, started with an environment of
// their own at the lowest priority and watched from the session's loop,
// stopped before the card fills.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "features/cloud/cloud_folder.h"
#include "features/cloud/cloud_folder_parts.h"

namespace velmar_launcher::cloud {

namespace {

// The lowest CPU priority and the idle input/output class, so a sync never
// slows the pages; set from here as soon as the child runs (failures
// ignored: the sync works without them).
void lower_priority(pid_t pid) {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), 19);
    constexpr int who_process = 1, idle_class = 3, class_shift = 13;
    ::syscall(SYS_ioprio_set, who_process, pid, idle_class << class_shift);
}

}  // namespace

std::vector<std::string> rclone_environment(const fs::path& home) {
    std::vector<std::string> env;
    for (const char* name : {"PATH", "LANG", "LC_ALL", "LC_CTYPE", "TZ", "TMPDIR", "SSL_CERT_FILE", "SSL_CERT_DIR"}) {
        if (const char* value = ::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    // rclone keeps what it caches under its home: the cloud folder's own.
    env.push_back("HOME=" + home.string());
    env.push_back("GOMEMLIMIT=80MiB");
    env.push_back("GOGC=50");
    return env;
}

namespace {

// Bytes the file system holding path still has for ordinary users.
std::optional<std::uint64_t> free_bytes(const fs::path& path) {
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

constexpr const char* kCardFull =
    "The card is nearly full, so the cloud sync stopped. Free some space, then sync again.";
// rclone's exit status when --max-transfer was reached.
constexpr int kRcloneTransferLimit = 8;

// rclone's listing of an account's folder is read whole: up to 8 MiB
// (some 100,000 books); a longer one prunes nothing.
constexpr std::size_t kListingLimit = 8u << 20;

const Account* find_account(const std::vector<Account>& accounts, std::string_view name) {
    const auto it = std::ranges::find_if(accounts, [&](const Account& a) { return a.name == name; });
    return it == accounts.end() ? nullptr : &*it;
}

// Whether the folder (when it is there) is a link or holds one anywhere.
bool holds_a_link(const fs::path& folder) {
    std::error_code ec;
    const auto st = fs::symlink_status(folder, ec);
    if (ec || !fs::exists(st)) return false;
    if (fs::is_symlink(st) || !fs::is_directory(st)) return true;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_symlink(ec)) return true;
    return ec.value() != 0;
}

}  // namespace

std::vector<std::string> Cloud::rclone_arguments(bool notes, const std::string& source,
                                                 const std::string& destination) const {
    std::vector<std::string> a = {layout.rclone.string(),
                                  notes ? "copy" : "sync",
                                  "--config",
                                  layout.saved_conf.string(),
                                  "--transfers",
                                  "1",
                                  "--checkers",
                                  "2",
                                  "--buffer-size",
                                  "1M",
                                  "--multi-thread-streams",
                                  "0",
                                  "--bwlimit",
                                  "2M",
                                  "--timeout",
                                  "30s",
                                  "--contimeout",
                                  "15s",
                                  "--retries",
                                  "1",
                                  "--max-duration",
                                  "10m",
                                  "--stats",
                                  "0"};
    if (notes)
        a.insert(a.end(), {"--include", "*.md"});
    else
        a.insert(a.end(), {"--delete-after", "--exclude", "/Orvell notes/**"});
    a.insert(a.end(), {"--", source, destination});
    return a;
}

std::vector<std::string> Cloud::listing_arguments(const std::string& source) const {
    return {layout.rclone.string(),
            "lsf",
            "--config",
            layout.saved_conf.string(),
            "--checkers",
            "2",
            "--timeout",
            "30s",
            "--contimeout",
            "15s",
            "--retries",
            "1",
            "--stats",
            "0",
            "-R",
            "--csv",
            "--format",
            "p",
            "--exclude",
            "/Orvell notes/**",
            "--",
            source};
}

void Cloud::start_sync(bool carrier, bool allowed, bool notes) {
    if (running()) return;
    last_attempt = now();
    if (!allowed) return;  // the session says not now (sleep, hand-over)
    if (!has_rclone()) {
        status = layout.not_installed;
        return;
    }
    if (!carrier) {
        status = "Connect to Wi-Fi to sync your cloud folder.";
        return;
    }
    if (auto refused = check_folder(remote, folder)) {
        status = *refused;
        return;
    }
    if (std::none_of(accounts.begin(), accounts.end(), [&](const Account& a) { return a.name == remote; })) {
        status = "Import an account configuration first.";
        return;
    }
    auto reached = target();
    if (!reached) {
        status = reached.error();
        return;
    }
    const std::string& target = *reached;
    std::vector<std::string> argv;
    if (!notes) {
        auto library = prepare_library_folder(layout.books, layout.data, remote);
        if (!library) {
            status = library.error();
            return;
        }
        library_dir = *library;
        const fs::path stage = stage_folder(library_dir);
        std::error_code ec;
        fs::remove_all(stage, ec);
        // The stage is made here, so what rclone writes lands in a folder
        // of this run's own.
        if (::mkdir(stage.c_str(), 0700) != 0) {
            status = "Could not create the cloud books folder.";
            return;
        }
        const auto room = free_bytes(library_dir);
        if (!room || *room <= keep_free) {
            status = kCardFull;
            return;
        }
        // What is new or changed on the account goes to the stage; rclone
        // stops itself (removing the file it was writing) before the card
        // falls below its floor.
        argv = rclone_arguments(false, target, stage.string());
        argv[1] = "copy";
        std::erase(argv, std::string("--delete-after"));
        const auto dashes = std::find(argv.begin(), argv.end(), std::string("--"));
        argv.insert(dashes, {"--compare-dest", library_dir.string(), "--max-transfer",
                             std::to_string(*room - keep_free) + "B", "--cutoff-mode", "hard"});
    } else {
        std::error_code ec;
        if (fs::is_symlink(layout.notes, ec) || !fs::is_directory(layout.notes, ec)) {
            status = "Export your notes from My Library first.";
            return;
        }
        std::string dest = target;
        while (dest.ends_with("/")) dest.pop_back();
        if (const auto* account = find_account(accounts, remote); account && account->local) {
            // rclone's local folder writes through a link it finds there.
            const fs::path notes_there = fs::path(dest.substr(remote.size() + 1)) / "Orvell notes";
            if (holds_a_link(notes_there)) {
                status =
                    "The Orvell notes folder there holds a link, so nothing was uploaded. Remove the link, "
                    "then upload again.";
                return;
            }
        }
        argv = rclone_arguments(true, layout.notes.string(), dest + "/Orvell notes");
    }
    if (!launch(std::move(argv))) {
        status = layout.cannot_start;
        return;
    }
    notes_job = notes;
    pruning = false;
    link_in_library = false;
    status = notes ? "Uploading exported notes\u2026" : "Syncing cloud books\u2026";
}

std::expected<std::string, std::string> Cloud::target() const {
    const auto* account = find_account(accounts, remote);
    if (account && account->local) return local_target(layout.books, remote, folder);
    return remote + ":" + folder;
}

bool Cloud::launch(std::vector<std::string> argv, bool capture) {
    namespace child = orvell_platform_linux::child;
    child::Command plan;
    plan.argv = std::move(argv);
    plan.env = rclone_environment(layout.data);
    plan.out = capture ? child::Stream::Capture : child::Stream::Null;
    plan.output_limit = kListingLimit;
    plan.err = child::Stream::Null;
    auto started = child::start(plan);
    if (!started) return false;
    lower_priority(started->pid());
    job = std::move(*started);
    return true;
}

void Cloud::kill_job() {
    job->signal_group(SIGKILL);
    job->wait();
    job.reset();
    // A killed fetch leaves its last file half-written in the stage: the
    // stage goes whole. (The pruning run only removes files.)
    if (!notes_job && !pruning) {
        std::error_code ec;
        fs::remove_all(stage_folder(library_dir), ec);
    }
}

void Cloud::poll_sync(bool carrier, bool may_run) {
    auto t = now();
    next_poll = t + (running() ? std::chrono::seconds(1) : std::chrono::seconds(10));
    if (running()) {
        if (auto ended = job->pump()) {
            job.reset();
            const bool fetched = !notes_job && !pruning;
            std::error_code ec;
            bool promoted = false;
            if (fetched && ended->succeeded()) {
                const auto moved = promote_stage(stage_folder(library_dir), library_dir);
                link_in_library = !moved && moved.error().os_code == ELOOP;
                promoted = moved || link_in_library;
            }
            const auto listing =
                pruning && ended->succeeded() && !ended->out_truncated ? parse_listing(ended->out) : std::nullopt;
            const auto reached = promoted ? target() : std::expected<std::string, std::string>{};
            if (promoted && !reached) {
                status = reached.error();
            } else if (promoted) {
                // Every file is whole in the library now: the second run
                // only lists the account's folder, and what it no longer
                // holds is removed here.
                pruning = true;
                if (!launch(listing_arguments(*reached), true)) {
                    pruning = false;
                    status = layout.cannot_start;
                }
            } else if (listing) {
                prune_library(library_dir, *listing);
                status = link_in_library ? "Cloud-" + remote +
                                               " holds a link, so books under it were not synced. Remove the link, "
                                               "then sync again."
                                         : "Cloud books are up to date.";
            } else if (fetched && ended->status == kRcloneTransferLimit) {
                fs::remove_all(stage_folder(library_dir), ec);
                status = kCardFull;
            } else if (!ended->succeeded() || fetched || pruning) {
                if (fetched) fs::remove_all(stage_folder(library_dir), ec);
                status = "Sync did not finish. Check Wi-Fi, the folder and account access, then retry.";
            } else {
                status = notes_job ? "Exported notes uploaded to Orvell notes in your cloud folder."
                                   : "Cloud books are up to date.";
            }
        } else if (!notes_job) {
            // Someone else may fill the card while rclone writes.
            const auto room = free_bytes(library_dir);
            if (room && *room < keep_free) {
                kill_job();
                status = kCardFull;
            }
        }
    }
    if (!may_run || !has_rclone()) {
        stop_sync();
        online_seen = false;
        return;
    }
    if (!carrier) {
        online_seen = false;
        return;
    }
    bool was_seen = std::exchange(online_seen, true);
    if (running() || !enabled) return;
    bool due = !was_seen || !last_attempt || t - *last_attempt >= std::chrono::seconds(3600);
    if (due) start_sync(true, true, false);
}

void Cloud::stop_sync() {
    last_attempt = now();
    if (!running()) return;
    kill_job();
    status = "Cloud sync stopped. Downloaded books remain available.";
}

void Cloud::stop_sync_and_reset() {
    stop_sync();
    online_seen = false;
}

}  // namespace velmar_launcher::cloud
