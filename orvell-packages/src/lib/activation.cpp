/*
 * Replaces installed files with staged ones in an order that lets a failure be rolled back.
 * activate first settles the questions that need no change to installed files: a pending journal,
 * the build number, the destinations and the free space. It then passes one RollbackJournal to
 * write_rollback_journal, and only when that succeeds does install_staged touch installed files;
 * recover undoes a failed attempt. install_one checks path, size and digest again while it copies.
 * step_done reports progress to a process-wide hook, which does nothing until set_step_hook stores
 * one.
 */
#include "orvell_packages/activation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <limits>
#include <vector>

#include "fileops.h"
#include "orvell_packages/package.h"
#include "orvell_packages/paths.h"
#include "orvell_packages/recovery.h"
#include "orvell_platform/fd.h"
#include "orvell_platform/int128.h"
#include "orvell_formats/sha256.h"

namespace orvell_packages {
namespace fs = std::filesystem;
using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::fail_errno;
using orvell_platform::UniqueFd;

namespace {

std::atomic<void (*)(const char*)> g_step_hook{nullptr};

std::unexpected<Error> refuse(std::string message) { return fail(ErrorKind::InvalidData, std::move(message)); }

// Stops at the largest 64-bit value instead of wrapping, so a huge sum of sizes fails the
// free-space test rather than passing it as a small number. The test subtracts because a + b
// itself could wrap.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Builds the digits from the last to the first: 120 gives "0", then "20", then "120". Zero needs
// its own answer because the loop would leave the string empty.
std::string decimal(orvell_platform::u128 v) {
    if (v == 0) return "0";
    std::string out;
    while (v) {
        out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    }
    return out;
}

Result<std::string> now_nanoseconds() {
    struct timespec ts {};
    if (::clock_gettime(CLOCK_REALTIME, &ts) != 0) return fail_errno(errno);
    if (ts.tv_sec < 0) return fail(ErrorKind::InvalidData, "The system clock is set before 1970");
    // The seconds are widened before the multiplication, so the product is made in 128 bits. 5
    // seconds and 7 nanoseconds give "5000000007".
    return decimal(static_cast<orvell_platform::u128>(ts.tv_sec) * 1000000000u +
                   static_cast<orvell_platform::u128>(ts.tv_nsec));
}

// Flushes dir and each parent in turn, up to and including stop.
Status sync_chain(fs::path dir, const fs::path& stop) {
    // Both sides are compared in normal form, so a "." part in one of them does not make the walk
    // miss its end.
    const fs::path last = stop.lexically_normal();
    for (;;) {
        if (auto s = sync_directory(dir); !s) return s;
        if (dir.lexically_normal() == last || !dir.has_relative_path()) return {};
        const fs::path parent = dir.parent_path();
        if (parent == dir) return {};
        dir = parent;
    }
}

// One staged file to its destination through "orvell-new-<pid>".
Status install_one(const fs::path& root, const fs::path& staged, const PayloadFile& entry) {
    auto dest = safe_destination(root, entry.path);
    if (!dest) return std::unexpected(dest.error());
    const fs::path source = staged / "payload" / entry.path;
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) return fail_errno(errno);
    if (!S_ISREG(st.st_mode)) return refuse("Payload is not a regular file");
    const fs::path dir = dest->parent_path();
    if (auto made = fileops::make_parents(dir); !made) return made;
    const fs::path temp = dir / new_temp_name();

    bool temp_made = false;
    auto fill = [&]() -> Status {
        // Not waited on: a pipe swapped in after the check above is refused
        // by its metadata, never read with the worker lock held.
        UniqueFd in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!in) return fail_errno(errno);
        struct stat now {};
        if (::fstat(in.get(), &now) != 0) return fail_errno(errno);
        if (!S_ISREG(now.st_mode)) return refuse("Payload is not a regular file");
        // Tested before the temporary exists, so a staged file of the wrong length costs no
        // writing.
        if (static_cast<std::uint64_t>(now.st_size) != entry.size) return refuse("Staged file changed size");
        // O_EXCL refuses a name that is already there. temp_made is set only after this open
        // succeeds, so the cleanup below never unlinks a file that this call did not create.
        UniqueFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, entry.mode));
        if (!out) return fail_errno(errno);
        temp_made = true;
        std::vector<char> buf(65536);
        orvell_formats::sha256::Hasher hasher;
        std::uint64_t count = 0;
        for (;;) {
            const ssize_t n = ::read(in.get(), buf.data(), buf.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail_errno(errno);
            }
            if (n == 0) break;
            count += static_cast<std::uint64_t>(n);
            // Stops a file that grows during the copy before its surplus is written: with a listed
            // size of 10, a read that brings the count to 12 ends here.
            if (count > entry.size) return refuse("Staged file grew");
            hasher.update(std::string_view(buf.data(), static_cast<std::size_t>(n)));
            // write may take fewer bytes than it was given, so the rest is offered again from
            // where it stopped.
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(out.get(), buf.data() + done, static_cast<std::size_t>(n - done));
                if (w < 0) {
                    if (errno == EINTR) continue;
                    return fail_errno(errno);
                }
                done += w;
            }
        }
        // The digest is of the bytes just written, not of an earlier reading, and it is compared
        // before the rename, so content that differs from the manifest never gets the destination
        // name. The count catches a file that ended early.
        if (count != entry.size || hasher.finish_hex() != entry.sha256) return refuse("Staged file checksum changed");
        // The data must reach the disk before the rename; otherwise a power cut could leave the
        // final name on an incomplete file.
        if (::fsync(out.get()) != 0) return fail_errno(errno);
        // release gives up ownership first, so the descriptor is closed once and an error from
        // close is still seen.
        if (::close(out.release()) != 0) return fail_errno(errno);
        step_done("temporary file");
        if (::rename(temp.c_str(), dest->c_str()) != 0) return fail_errno(errno);
        // The temporary name is gone after the rename, so a failing directory flush must not lead
        // to an unlink.
        temp_made = false;
        return sync_directory(dir);
    };
    if (auto filled = fill(); !filled) {
        if (temp_made) ::unlink(temp.c_str());
        return filled;
    }
    step_done("install file");
    // make_parents may have created several levels of directories, and each new name lives in its
    // parent, so the whole chain up to the root is flushed.
    return sync_up_to(dir, root);
}

}  // namespace

namespace testing {
void set_step_hook(void (*hook)(const char* step)) noexcept { g_step_hook.store(hook); }
}  // namespace testing

void step_done(const char* step) noexcept {
    // The hook is loaded once, so clearing it between the test and the call cannot lead to a call
    // through null.
    if (auto hook = g_step_hook.load()) hook(step);
}

// The byte order of the names comes from nlohmann::json, which keeps object members sorted, and
// dump without an indent writes no white space. A new file at bin/a becomes
// {"existed":false,"mode":420,"path":"bin/a"}.
std::string journal_text(const RollbackJournal& journal) {
    nlohmann::json records = nlohmann::json::array();
    for (const auto& r : journal.records)
        records.push_back(nlohmann::json{{"existed", r.existed}, {"mode", r.mode}, {"path", r.path}});
    return nlohmann::json{{"backup", journal.backup}, {"package", journal.package}, {"records", std::move(records)}}
        .dump();
}

Result<std::uint64_t> backup_bytes(const std::vector<JournalEntry>& records, const fs::path& root) {
    std::uint64_t total = 0;
    for (const auto& r : records) {
        // A path with no old file needs no backup, and stat on it would fail.
        if (!r.existed) continue;
        struct stat st {};
        if (::stat((root / r.path).c_str(), &st) != 0) return fail_errno(errno);
        total = saturating_add(total, static_cast<std::uint64_t>(st.st_size));
    }
    return total;
}

// The copies come before the journal, so a journal on the disk never names a backup that has yet
// to be made. Installed files are only read here.
Status write_rollback_journal(const fs::path& root, const fs::path& backup_dir, const RollbackJournal& journal) {
    const fs::path packages = root / "packages";
    auto write = [&]() -> Status {
        for (const auto& r : journal.records) {
            if (!r.existed) continue;
            const fs::path copy = backup_dir / r.path;
            if (auto made = fileops::make_parents(copy.parent_path()); !made) return made;
            if (auto copied = fileops::copy_synced(root / r.path, copy, r.mode); !copied) return copied;
            // For bin/tool this flushes bin in the backup directory, the backup directory, backups
            // and then packages, so the copy can be found again after a power cut.
            if (auto synced = sync_chain(copy.parent_path(), packages); !synced) return synced;
            step_done("backup copy");
        }
        if (auto w = write_atomic(packages / "pending.json", journal_text(journal), 0600); !w) return w;
        step_done("journal");
        return {};
    };
    auto written = write();
    if (written) return written;
    // The journal may have reached its name before the failure (the flush
    // of packages/ after the rename is the last step). While it names the
    // backups they are what recovery restores from: they go only once the
    // journal is durably gone, and otherwise the installation stays pending
    // for `recover`, which then finds every file it needs.
    const fs::path pending = packages / "pending.json";
    struct stat st {};
    if (::lstat(pending.c_str(), &st) == 0) {
        if (::unlink(pending.c_str()) != 0) return written;
        if (!sync_directory(packages)) return written;
    } else if (errno != ENOENT) {
        // Any other error leaves it unknown whether the journal exists, so the backups stay.
        return written;
    }
    (void)fileops::remove_tree(backup_dir);
    // The first error is the one reported; failures during the clean-up do not replace it.
    return written;
}

// The record goes in last, so a new record means that every payload file is already in place. On
// failure the files written so far remain, and the caller has to roll them back.
Status install_staged(const fs::path& root, const fs::path& staged, const PackageManifest& manifest,
                      const fs::path& installed_record) {
    for (const auto& entry : manifest.files)
        if (auto done = install_one(root, staged, entry); !done) return done;
    if (auto w = write_atomic(installed_record, manifest.text, 0644); !w) return w;
    step_done("installed record");
    return {};
}

Status activate(const fs::path& root, const fs::path& staged, const PackageManifest& manifest) {
    const fs::path packages = root / "packages";
    if (auto made = fileops::make_parents(packages); !made) return made;
    struct stat st {};
    // One journal describes one activation. Overwriting it would lose the way back to the files
    // that the earlier activation replaced.
    if (::stat((packages / "pending.json").c_str(), &st) == 0) return refuse("An earlier installation needs recovery");

    auto nanos = now_nanoseconds();
    if (!nanos) return std::unexpected(nanos.error());
    const std::string identity = package_identity(manifest);
    RollbackJournal journal;
    journal.backup = identity + "-" + *nanos;
    journal.package = identity;
    const fs::path backup_dir = packages / "backups" / journal.backup;
    if (::lstat(backup_dir.c_str(), &st) == 0) return refuse("This build already has a rollback record");

    const std::string record_path = "packages/installed/" + manifest.kind + "-" + manifest.id + ".json";
    auto record = safe_destination(root, record_path);
    if (!record) return std::unexpected(record.error());

    // Only a missing record means that no build is installed: a record that
    // cannot be read for any other reason must not let an older build in.
    auto installed = fileops::read_bounded(*record, kManifestLimit);
    if (installed) {
        auto old = parse_manifest(*installed);
        if (!old) return std::unexpected(old.error());
        // With build 7 installed, 7 and 6 are refused and 8 goes on.
        if (old->build >= manifest.build) return refuse("This build is already installed or older");
    } else if (installed.error().os_code != ENOENT) {
        return std::unexpected(installed.error());
    }

    std::vector<std::string> paths;
    for (const auto& f : manifest.files) paths.push_back(f.path);
    // The record is journaled like a payload file, so a rollback also brings back the old record
    // or removes a first one.
    paths.push_back(record_path);
    for (const auto& path : paths) {
        auto dest = safe_destination(root, path);
        if (!dest) return std::unexpected(dest.error());
        JournalEntry entry;
        entry.path = path;
        // ENOENT keeps existed false, which tells recovery to remove the path. Other errors stop
        // here, because an old file that could not be examined must not be journaled as absent.
        if (::stat(dest->c_str(), &st) != 0) {
            if (errno != ENOENT) return fail_errno(errno);
        } else if (!S_ISREG(st.st_mode)) {
            return refuse("A destination is not a regular file");
        } else {
            entry.existed = true;
            // The mask drops the file type and keeps the permission bits: 0100755 becomes 0755,
            // stored as 493.
            entry.mode = st.st_mode & 0777;
        }
        journal.records.push_back(std::move(entry));
    }

    auto backup_size = backup_bytes(journal.records, root);
    if (!backup_size) return std::unexpected(backup_size.error());
    std::uint64_t payload = 0;
    for (const auto& f : manifest.files) payload = saturating_add(payload, f.size);
    // The backups and the new files exist together, so both count. Old files of 3000000 bytes and
    // a payload of 5000000 need 24777216 with the reserve.
    const std::uint64_t needed = saturating_add(saturating_add(*backup_size, payload), kStorageReserve);
    if (auto room = ensure_free_space(root, needed); !room) return room;

    if (auto made = fileops::make_parents(backup_dir); !made) return made;
    step_done("backup directory");
    if (auto journaled = write_rollback_journal(root, backup_dir, journal); !journaled) return journaled;

    auto installed_now = install_staged(root, staged, manifest, *record);
    if (installed_now) return {};
    // After a successful rollback the caller gets the installation's error. If the rollback fails,
    // its error is returned instead, since the installation is then still not restored.
    auto rolled_back = recover(root);
    if (!rolled_back) return std::unexpected(rolled_back.error());
    return installed_now;
}

}  // namespace orvell_packages
