/*
 * Settles an installation whose journal stands at packages/pending.json, in one of two ways.
 * commit renames the journal to previous.json and then clears away older backups and the staged
 * package, while recover puts back or deletes each recorded destination and unlinks the journal
 * last. Names read from the journal are checked before they become part of a path. An error that
 * stops recover before that unlink leaves the journal standing, so the whole rollback can be run
 * again.
 */
#include "orvell_packages/recovery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <system_error>

#include "fileops.h"
#include "orvell_packages/activation.h"
#include "orvell_packages/paths.h"

namespace orvell_packages {
namespace fs = std::filesystem;
using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::fail_errno;

namespace {

// Marks journal or backup content that cannot be used; failed system calls go through fail_errno
// and keep their error number instead.
std::unexpected<Error> refuse(std::string message) { return fail(ErrorKind::InvalidData, std::move(message)); }

// "orvell-new-" or "orvell-restore-" and a process number: what a killed
// activation or recovery leaves in a destination's directory.
bool is_leftover_temporary(const std::string& name) {
    // The rest of the name must be digits and not empty: "orvell-new-4121" matches, while
    // "orvell-new-" and "orvell-new-41a" do not.
    for (std::string_view prefix : {"orvell-new-", "orvell-restore-"}) {
        if (!name.starts_with(prefix) || name.size() == prefix.size()) continue;
        bool digits = true;
        for (std::size_t i = prefix.size(); i < name.size(); ++i) digits = digits && name[i] >= '0' && name[i] <= '9';
        if (digits) return true;
    }
    return false;
}

// Removes the temporaries that an interrupted run left in dir. The worker
// lock keeps every other package operation out, so none of them is live.
bool sweep_leftovers(const fs::path& dir) {
    std::error_code ec;
    bool removed = false;
    // A directory that cannot be opened or read further sets ec and ends the loop, so sweeping
    // never turns into an error for the caller.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        struct stat st {};
        if (!is_leftover_temporary(name) || ::lstat(it->path().c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        if (::unlink(it->path().c_str()) == 0) removed = true;
    }
    return removed;
}

// Uses lstat, so a link that points to a directory does not count as one.
bool is_plain_directory(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "verify-" and the six characters mkdtemp puts in: the scratch folder of
// a signature check that was killed.
bool is_verify_scratch(const std::string& name) {
    constexpr std::string_view prefix = "verify-";
    // The length is tested exactly: "verify-a1B2c3" has 7 + 6 = 13 characters and can match, a
    // longer or shorter name cannot.
    if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// What killed runs leave in packages/ itself: the journal's temporary and
// signature-check scratch folders. The worker lock keeps every other
// package operation out, so none of them is in use.
void sweep_packages(const fs::path& packages) {
    std::error_code ec;
    for (fs::directory_iterator it(packages, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        // Name and kind must agree: a directory with a temporary's name and a plain file with a
        // scratch folder's name are both left alone.
        if (is_leftover_temporary(name) && !S_ISDIR(st.st_mode)) {
            (void)::unlink(it->path().c_str());
        } else if (is_verify_scratch(name) && S_ISDIR(st.st_mode)) {
            (void)fileops::remove_tree(it->path());
        }
    }
}

}  // namespace

Status commit(const fs::path& root) {
    const fs::path packages = root / "packages";
    auto text = fileops::read_bounded(packages / "pending.json", 64u << 20);
    if (!text) return std::unexpected(text.error());
    // With exceptions turned off, bad JSON comes back as a discarded value, which is tested next.
    const nlohmann::json journal = nlohmann::json::parse(*text, nullptr, false);
    if (journal.is_discarded()) return refuse("Invalid commit journal");
    // Gives a member only when it is a string in identity form, because both callers join it to a
    // directory whose contents are then deleted.
    auto text_member = [&](const char* name) -> std::optional<std::string> {
        if (!journal.is_object()) return std::nullopt;
        auto it = journal.find(name);
        if (it == journal.end() || !it->is_string() || !is_valid_identity(it->get_ref<const std::string&>()))
            return std::nullopt;
        return it->get<std::string>();
    };
    const auto backup = text_member("backup");
    // Tested before the rename, so a journal without a usable backup name stays pending and the
    // pruning below knows which backup to keep.
    if (!backup) return refuse("Invalid commit backup");
    // The rename replaces an earlier previous.json in one step; from then on recover finds no
    // pending journal to roll back.
    if (::rename((packages / "pending.json").c_str(), (packages / "previous.json").c_str()) != 0)
        return fail_errno(errno);
    // The rename is flushed before anything is deleted, so that a power loss cannot bring the
    // pending journal back after the cleaning has begun.
    if (auto synced = sync_directory(packages); !synced) return synced;

    // From here the commit has taken effect; cleaning is best effort.
    std::error_code ec;
    for (fs::directory_iterator it(packages / "backups", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Keeps the backup of this commit, entries whose names are not identities, and files or
        // links.
        if (!is_valid_identity(name) || name == *backup || !is_plain_directory(it->path())) continue;
        (void)fileops::remove_tree(it->path());
    }
    // A missing or malformed package name only skips this removal; the commit still succeeds.
    if (const auto package = text_member("package")) (void)fileops::remove_tree(packages / "staged" / *package);
    return {};
}

// True means a journal was rolled back, false that none was there. A repeated run is harmless to
// finished records: saved files are copied rather than moved, and a file already deleted is
// accepted.
Result<bool> recover(const fs::path& root) {
    const fs::path packages = root / "packages";
    sweep_packages(packages);
    auto text = fileops::read_bounded(packages / "pending.json", 64u << 20);
    if (!text) {
        if (text.error().os_code == ENOENT) return false;
        return std::unexpected(text.error());
    }
    const nlohmann::json journal = nlohmann::json::parse(*text, nullptr, false);
    if (journal.is_discarded()) return refuse("Invalid rollback journal");
    // A journal that is not an object yields end(), and the tests below run in an order that never
    // dereferences it.
    const auto backup = journal.is_object() ? journal.find("backup") : journal.end();
    if (!journal.is_object() || backup == journal.end() || !backup->is_string() ||
        !is_valid_identity(backup->get_ref<const std::string&>()))
        return refuse("Invalid rollback identity");
    const auto records = journal.find("records");
    if (records == journal.end() || !records->is_array()) return refuse("Invalid rollback entries");
    const fs::path backup_dir = packages / "backups" / backup->get<std::string>();

    std::set<fs::path> touched;
    // Records are checked one by one as they are reached, so a bad record stops the run with the
    // earlier ones already applied and the journal still in place.
    for (const auto& record : *records) {
        const auto path = record.is_object() ? record.find("path") : record.end();
        if (!record.is_object() || path == record.end() || !path->is_string()) return refuse("Invalid rollback path");
        const std::string relative = path->get<std::string>();
        auto dest = safe_destination(root, relative);
        if (!dest) return std::unexpected(dest.error());
        const fs::path dir = dest->parent_path();

        const auto existed = record.find("existed");
        // Only a JSON true selects the restore; any other value, or none, takes the branch that
        // deletes the destination.
        if (existed != record.end() && existed->is_boolean() && existed->get<bool>()) {
            const fs::path saved = backup_dir / relative;
            struct stat st {};
            // The saved copy is examined before the destination is touched, so a lost backup
            // leaves the current file as it is.
            if (::lstat(saved.c_str(), &st) != 0) return fail_errno(errno);
            if (!S_ISREG(st.st_mode)) return refuse("Rollback file is missing");
            if (auto made = fileops::make_parents(dir); !made) return std::unexpected(made.error());
            // Mode bits above 0777 are dropped; a mode that is missing or not an unsigned integer
            // leaves 0644. The journal holds decimal numbers, so 416 gives 0640.
            mode_t mode = 0644;
            const auto m = record.find("mode");
            if (m != record.end() && m->is_number_unsigned())
                mode = static_cast<mode_t>(m->get<std::uint64_t>() & 0777);
            // The temporary sits beside the destination, which keeps the rename on one filesystem
            // and lets it swap in the whole file at once.
            const fs::path temp = dir / restore_temp_name();
            if (auto copied = fileops::copy_synced(saved, temp, mode); !copied) return std::unexpected(copied.error());
            if (::rename(temp.c_str(), dest->c_str()) != 0) return fail_errno(errno);
            step_done("restore file");
        } else {
            if (::unlink(dest->c_str()) != 0) {
                // ENOENT is fine: the activation may have stopped before placing this file, or an
                // earlier recovery has already removed it.
                if (errno != ENOENT) return fail_errno(errno);
            } else {
                step_done("remove file");
            }
        }
        // The directory may never have been created when the record is for a new file; then there
        // is nothing to sweep or flush.
        if (is_plain_directory(dir)) {
            // The sweep comes after the rename above, since this run's own temporary would match
            // the pattern too. Each directory is swept once but flushed for every record.
            if (touched.insert(dir).second) sweep_leftovers(dir);
            if (auto synced = sync_up_to(dir, root); !synced) return std::unexpected(synced.error());
        }
    }

    // Removed only after every record is applied and flushed, so a kill at an earlier point leaves
    // the journal for the next run to start over.
    if (::unlink((packages / "pending.json").c_str()) != 0) return fail_errno(errno);
    step_done("journal removed");
    if (auto synced = sync_directory(packages); !synced) return std::unexpected(synced.error());
    return true;
}

}  // namespace orvell_packages
