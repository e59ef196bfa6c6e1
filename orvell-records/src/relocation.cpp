#include "orvell_records/relocation.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "relocation_step.h"
#include "orvell_formats/decimal_text.h"

#include "orvell_platform/fd.h"
#include "orvell_platform/files.h"

namespace velmar_ui::relocation {
namespace {
std::atomic<bool> fat{false};
std::atomic<void (*)(const char*)> hook{nullptr};
}  // namespace

void step_reached(const char* name) {
    if (auto h = hook.load()) h(name);
}

namespace {

namespace fs = std::filesystem;
using orvell_platform::Error;
using orvell_platform::ErrorKind;
using orvell_platform::Result;
using orvell_platform::fail;
using orvell_platform::fail_errno;

constexpr const char* kJournal = ".files-relocation";
constexpr const char* kPreparing = ".files-relocation-preparing";
// Where a copied record is written before it is renamed into place.
constexpr const char* kCopyTemp = ".files-relocation-copy";


void step(const char* name) { step_reached(name); }

std::unexpected<Error> other(const char* text) { return fail(ErrorKind::Other, text); }

bool weak_identity(const fs::path& path) {
    if (fat.load()) return true;
    struct statfs fs_info {};
    const fs::path where = path.has_parent_path() ? path.parent_path() : path;
    if (::statfs(where.c_str(), &fs_info) != 0) return false;
    // FAT and exFAT number inodes afresh at every mount.
    return fs_info.f_type == MSDOS_SUPER_MAGIC || fs_info.f_type == static_cast<decltype(fs_info.f_type)>(0x2011BAB0);
}

// Whether path (not following a final link) is the recorded file.
bool same_file(const fs::path& path, const Identity& id, bool directory) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
    if (st.st_dev == id.dev && st.st_ino == id.ino) return true;
    return weak_identity(path) && (directory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
}

bool exists_no_follow(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

Result<std::string> read(const fs::path& path) { return orvell_platform::files::read_whole(path); }

bool links_refused(int e) { return e == EPERM || e == EOPNOTSUPP || e == ENOSYS || e == EMLINK; }

// Makes `to` (which must not exist yet) hold the content of `from`: a hard
// link, or where the file system has none a copy written beside `to`,
// flushed and renamed into place. EEXIST when `to` exists.
orvell_platform::Status place(const fs::path& from, const fs::path& to) {
    if (!fat.load()) {
        if (::link(from.c_str(), to.c_str()) == 0) return {};
        if (!links_refused(errno)) return fail_errno(errno);
    }
    if (exists_no_follow(to)) return fail_errno(EEXIST);
    auto data = read(from);
    if (!data) return std::unexpected(data.error());
    struct stat st {};
    ::stat(from.c_str(), &st);
    orvell_platform::files::WriteOptions options;
    options.mode = st.st_mode & 07777 ? st.st_mode & 0777 : 0644;
    options.temp_path = to.parent_path() / kCopyTemp;
    if (auto ok = orvell_platform::files::write_whole(to, *data, options); !ok) return ok;
    return {};
}

bool same_dir(const fs::path& a, const fs::path& b) {
    auto norm = [](const fs::path& p) {
        fs::path n = p.lexically_normal();
        if (n.has_relative_path() && n.filename().empty()) n = n.parent_path();
        return n;
    };
    return norm(a) == norm(b);
}

orvell_platform::Status remove_tree(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) return fail_errno(ec.value());
    return {};
}

}  // namespace

bool is_same_file(const fs::path& path, const Identity& id) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
    return st.st_dev == id.dev && st.st_ino == id.ino;
}

Result<std::vector<std::string>> split_nul_list(std::string_view bytes) {
    if (bytes.empty() || bytes.back() != '\0') return other("Incomplete book-move journal");
    bytes.remove_suffix(1);
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nul = bytes.find('\0', start);
        out.emplace_back(bytes.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
        if (nul == std::string_view::npos) break;
        start = nul + 1;
    }
    return out;
}

std::optional<Identity> parse_identity(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::vector<std::uint64_t> numbers;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && space(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !space(text[i])) ++i;
        if (start == i) break;
        auto n = detail::parse_u64(text.substr(start, i - start));
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    if (numbers.size() != 2) return std::nullopt;
    return Identity{numbers[0], numbers[1]};
}

void testing::simulate_fat(bool on) noexcept { fat.store(on); }
void testing::set_step_hook(void (*h)(const char*)) noexcept { hook.store(h); }
void testing::mark_step(const char* name) noexcept { step_reached(name); }

Status sync_path(const fs::path& path) {
    orvell_platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return fail_errno(errno);
    // A file system that cannot flush a folder at all says EINVAL; its
    // renames are as durable as it gets, and recovery must still finish.
    if (::fsync(fd.get()) != 0 && errno != EINVAL) return fail_errno(errno);
    if (::close(fd.release()) != 0) return fail_errno(errno);
    return {};
}

Status discard_journal(const fs::path& root) {
    const fs::path journal = root / kJournal;
    const fs::path preparing = root / kPreparing;
    if (exists_no_follow(preparing)) {
        if (auto ok = remove_tree(preparing); !ok) return ok;
        step("discard: stale preparing removed");
    }
    if (::rename(journal.c_str(), preparing.c_str()) != 0) return fail_errno(errno);
    step("discard: journal uncommitted");
    if (auto ok = sync_path(root); !ok) return ok;
    if (auto ok = remove_tree(preparing); !ok) return ok;
    step("discard: journal removed");
    return sync_path(root);
}

Status publish_collections(const fs::path& root) {
    const fs::path journal = root / kJournal;
    const fs::path fresh = journal / "collections.new";
    struct stat st {};
    if (::stat(fresh.c_str(), &st) != 0) return {};
    const fs::path tab = root / "collections.tab";
    if (::lstat(tab.c_str(), &st) != 0) return fail_errno(errno);
    if (!S_ISREG(st.st_mode)) return other("Collections changed during the move");
    auto now = read(tab);
    if (!now) return std::unexpected(now.error());
    auto wanted = read(fresh);
    if (!wanted) return std::unexpected(wanted.error());
    if (*now == *wanted) return {};
    auto before = read(journal / "collections.old");
    if (!before) return std::unexpected(before.error());
    if (*now != *before) return other("Collections changed during the move. Both versions are kept for recovery");
    // The second name lives beside the list it replaces, where the rename
    // over it is one step in one folder.
    const fs::path publish = root / "collections.publish";
    if (auto placed = place(fresh, publish); !placed) {
        if (placed.error().os_code != EEXIST) return placed;
        auto there = read(publish);
        if (!there) return std::unexpected(there.error());
        if (*there != *wanted) return placed;
    }
    step("publish: second name made");
    if (::rename(publish.c_str(), tab.c_str()) != 0) return fail_errno(errno);
    step("publish: list replaced");
    return sync_path(root);
}

Status recover(const fs::path& root) {
    const fs::path journal = root / kJournal;
    struct stat st {};
    if (::stat(journal.c_str(), &st) != 0) return {};

    auto paths_bytes = read(journal / "paths");
    if (!paths_bytes) return std::unexpected(paths_bytes.error());
    auto paths = split_nul_list(*paths_bytes);
    if (!paths) return std::unexpected(paths.error());
    if (paths->size() < 2 || paths->size() % 2 != 0) return other("Invalid book-move journal");
    auto identity_text = read(journal / "identity");
    if (!identity_text) return std::unexpected(identity_text.error());
    auto identity = parse_identity(*identity_text);
    if (!identity) return other("Invalid move identity");

    const fs::path old_book = (*paths)[0];
    const fs::path new_book = (*paths)[1];
    const bool at_new = same_file(new_book, *identity, false);
    if (!at_new) {
        if (same_file(old_book, *identity, false)) return discard_journal(root);
        return other("The moved book changed. Reading records are kept for recovery");
    }

    if (::stat((journal / "companion").c_str(), &st) == 0) {
        auto companion_bytes = read(journal / "companion");
        if (!companion_bytes) return std::unexpected(companion_bytes.error());
        auto companion = split_nul_list(*companion_bytes);
        if (!companion) return std::unexpected(companion.error());
        if (companion->size() != 2 || fs::path((*companion)[0]) != fs::path(old_book).replace_extension("sdr") ||
            fs::path((*companion)[1]) != fs::path(new_book).replace_extension("sdr")) {
            return other("Invalid book companion path");
        }
        auto cid_text = read(journal / "companion-identity");
        if (!cid_text) return std::unexpected(cid_text.error());
        auto cid = parse_identity(*cid_text);
        if (!cid) return other("Invalid companion identity");
        const fs::path old_sdr = (*companion)[0];
        const fs::path new_sdr = (*companion)[1];
        if (!same_file(new_sdr, *cid, true)) {
            if (!same_file(old_sdr, *cid, true) || exists_no_follow(new_sdr)) {
                return other("Book metadata changed. It is kept for recovery");
            }
            if (!old_sdr.has_parent_path() || !new_sdr.has_parent_path()) return other("Invalid companion parent");
            if (::rename(old_sdr.c_str(), new_sdr.c_str()) != 0) return fail_errno(errno);
            step("companion moved");
            if (auto ok = sync_path(old_sdr.parent_path()); !ok) return ok;
            if (auto ok = sync_path(new_sdr.parent_path()); !ok) return ok;
        }
    }

    for (std::size_t i = 0; 2 + 2 * i < paths->size(); ++i) {
        const fs::path a = (*paths)[2 + 2 * i];
        const fs::path b = (*paths)[3 + 2 * i];
        if (!same_dir(a.parent_path(), root) || !same_dir(b.parent_path(), root)) {
            return other("Invalid reading-record destination");
        }
        const fs::path fresh = journal / (std::to_string(i) + ".new");
        if (auto placed = place(fresh, b); !placed) {
            if (placed.error().os_code != EEXIST) return placed;
            auto there = read(b);
            if (!there) return std::unexpected(there.error());
            auto wanted = read(fresh);
            if (!wanted) return std::unexpected(wanted.error());
            if (*there != *wanted) return other("The destination reading record changed");
        }
        step("record placed");
        if (auto ok = sync_path(root); !ok) return ok;
        auto old_content = read(a);
        if (!old_content) {
            if (old_content.error().kind == ErrorKind::NotFound) continue;
            return std::unexpected(old_content.error());
        }
        auto snapshot = read(journal / (std::to_string(i) + ".old"));
        if (!snapshot) return std::unexpected(snapshot.error());
        if (*old_content != *snapshot) return other("The original reading record changed");
        if (::unlink(a.c_str()) != 0) return fail_errno(errno);
        step("old record removed");
    }

    // A copy cut short by a power cut leaves its temporary behind.
    ::unlink((root / kCopyTemp).c_str());

    if (auto ok = publish_collections(root); !ok) return ok;
    if (auto ok = sync_path(root); !ok) return ok;
    return discard_journal(root);
}

}  // namespace velmar_ui::relocation
