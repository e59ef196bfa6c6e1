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
#include "orvell_platform/text.h"

namespace orvell_records::relocation {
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
using orvell_platform::fail;
using orvell_platform::fail_errno;
using orvell_platform::Result;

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
    // The copy keeps its one fixed name, which the move's end clears after a
    // power cut (a whole book may be in it): a stale one is removed first and
    // the name made new, so nothing standing there is written through.
    options.temp_path = to.parent_path() / kCopyTemp;
    options.exclusive = true;
    if (::unlink(options.temp_path.c_str()) != 0 && errno != ENOENT) return fail_errno(errno);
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
        auto n = orvell_formats::detail::parse_u64(text.substr(start, i - start));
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

namespace {

constexpr const char* kSetAside = ".files-relocation.invalid";

// A journal whose files do not say one move: its own words are kept under
// the set-aside name (an older one there goes), and nothing else is
// touched. The records stay wherever the move had put them.
orvell_platform::Status set_aside(const fs::path& root) {
    const fs::path aside = root / kSetAside;
    if (exists_no_follow(aside)) {
        if (auto ok = remove_tree(aside); !ok) return ok;
    }
    if (::rename((root / kJournal).c_str(), aside.c_str()) != 0) return fail_errno(errno);
    step("journal set aside");
    return sync_path(root);
}

// A journal file that is missing or that is not what a journal holds (a
// link, a pipe, a file too large) makes the journal unreadable; any other
// failure is the card's, and recovery is tried again later.
bool unreadable_journal(const Error& e) { return e.kind == ErrorKind::NotFound || e.kind == ErrorKind::InvalidData; }

// A file or a folder stands there (not a link, which is no book).
bool holds_item(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

std::string name_of(const fs::path& path) {
    std::string name = path.filename().native();
    return name.empty() ? path.native() : name;
}

void add(std::string& note, const std::string& sentence) {
    if (note.find(sentence) != std::string::npos) return;
    if (!note.empty()) note += ' ';
    note += sentence;
}

std::string records_kept(const fs::path& book) {
    return "Some reading records of " + name_of(book) + " changed during its move; both versions are kept.";
}
std::string companion_kept(const fs::path& book) {
    return "The reading metadata folder of " + name_of(book) + " could not follow it and stays where it was.";
}
constexpr const char* kCollectionsKept = "The collections changed during the move and are left as they are.";

// What the journal says, read whole before anything is decided.
struct Journal {
    std::vector<std::string> paths;
    Identity identity;
};

// The journal's plan; none when its files do not make one (the journal is
// then set aside).
Result<std::optional<Journal>> read_journal(const fs::path& journal) {
    auto paths_bytes = read(journal / "paths");
    if (!paths_bytes) {
        if (unreadable_journal(paths_bytes.error())) return std::nullopt;
        return std::unexpected(paths_bytes.error());
    }
    auto paths = split_nul_list(*paths_bytes);
    if (!paths || paths->size() < 2 || paths->size() % 2 != 0) return std::nullopt;
    auto identity_bytes = read(journal / "identity");
    if (!identity_bytes) {
        if (unreadable_journal(identity_bytes.error())) return std::nullopt;
        return std::unexpected(identity_bytes.error());
    }
    auto identity = parse_identity(*identity_bytes);
    if (!identity) return std::nullopt;
    return Journal{std::move(*paths), *identity};
}

// Moves the sidecar folder after its book unless something stands in its
// way; whatever cannot follow stays where it is and is named in the note.
orvell_platform::Status move_companion(const fs::path& journal, const fs::path& old_book, const fs::path& new_book,
                                       std::string& note) {
    struct stat st {};
    if (::stat((journal / "companion").c_str(), &st) != 0) return {};
    auto companion_bytes = read(journal / "companion");
    if (!companion_bytes && !unreadable_journal(companion_bytes.error()))
        return std::unexpected(companion_bytes.error());
    auto companion = companion_bytes ? split_nul_list(*companion_bytes) : Result<std::vector<std::string>>();
    auto cid_bytes = read(journal / "companion-identity");
    if (!cid_bytes && !unreadable_journal(cid_bytes.error())) return std::unexpected(cid_bytes.error());
    const auto cid = cid_bytes ? parse_identity(*cid_bytes) : std::nullopt;
    // Only the two places beside the book are ever touched.
    if (!companion || companion->size() != 2 || !cid ||
        fs::path((*companion)[0]) != fs::path(old_book).replace_extension("sdr") ||
        fs::path((*companion)[1]) != fs::path(new_book).replace_extension("sdr")) {
        add(note, companion_kept(new_book));
        return {};
    }
    const fs::path old_sdr = (*companion)[0];
    const fs::path new_sdr = (*companion)[1];
    if (same_file(new_sdr, *cid, true)) return {};
    if (!same_file(old_sdr, *cid, true) || exists_no_follow(new_sdr) || !old_sdr.has_parent_path() ||
        !new_sdr.has_parent_path()) {
        add(note, companion_kept(new_book));
        return {};
    }
    if (::rename(old_sdr.c_str(), new_sdr.c_str()) != 0) return fail_errno(errno);
    step("companion moved");
    if (auto ok = sync_path(old_sdr.parent_path()); !ok) return ok;
    return sync_path(new_sdr.parent_path());
}

// Puts each record under its new name and removes the old one. A new name
// that already holds other bytes keeps them, an old record written since
// the journal was made stays, and a path outside the reading folder is
// never touched; the note says so.
orvell_platform::Status move_records(const fs::path& root, const fs::path& journal, const Journal& plan,
                                     std::string& note) {
    for (std::size_t i = 0; 2 + 2 * i < plan.paths.size(); ++i) {
        const fs::path a = plan.paths[2 + 2 * i];
        const fs::path b = plan.paths[3 + 2 * i];
        if (!same_dir(a.parent_path(), root) || !same_dir(b.parent_path(), root)) {
            add(note, records_kept(plan.paths[1]));
            continue;
        }
        const fs::path fresh = journal / (std::to_string(i) + ".new");
        auto wanted = read(fresh);
        if (!wanted) {
            if (!unreadable_journal(wanted.error())) return std::unexpected(wanted.error());
            add(note, records_kept(plan.paths[1]));
            continue;
        }
        bool placed_here = true;
        if (auto placed = place(fresh, b); !placed) {
            if (placed.error().os_code != EEXIST) return placed;
            auto there = read(b);
            if (!there && there.error().kind != ErrorKind::InvalidData) return std::unexpected(there.error());
            placed_here = there && *there == *wanted;
        }
        if (!placed_here) {
            // Someone wrote the new name meanwhile (the reader opening the
            // book at its new place): theirs stays, and so does the old one.
            add(note, records_kept(plan.paths[1]));
            continue;
        }
        step("record placed");
        if (auto ok = sync_path(root); !ok) return ok;
        auto old_content = read(a);
        if (!old_content) {
            if (old_content.error().kind == ErrorKind::NotFound) continue;
            if (old_content.error().kind != ErrorKind::InvalidData) return std::unexpected(old_content.error());
            add(note, records_kept(plan.paths[1]));
            continue;
        }
        auto snapshot = read(journal / (std::to_string(i) + ".old"));
        if (!snapshot && !unreadable_journal(snapshot.error())) return std::unexpected(snapshot.error());
        if (!snapshot || *old_content != *snapshot) {
            add(note, records_kept(plan.paths[1]));
            continue;
        }
        if (::unlink(a.c_str()) != 0) return fail_errno(errno);
        step("old record removed");
    }
    // A copy cut short by a power cut leaves its temporary behind.
    ::unlink((root / kCopyTemp).c_str());
    return {};
}

}  // namespace

Result<std::string> publish_collections(const fs::path& root) {
    const fs::path journal = root / kJournal;
    const fs::path fresh = journal / "collections.new";
    struct stat st {};
    if (::stat(fresh.c_str(), &st) != 0) return std::string();
    const fs::path tab = root / "collections.tab";
    if (::lstat(tab.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::string(kCollectionsKept);
        return fail_errno(errno);
    }
    if (!S_ISREG(st.st_mode)) return std::string(kCollectionsKept);
    auto now = read(tab);
    if (!now) {
        if (now.error().kind == ErrorKind::InvalidData) return std::string(kCollectionsKept);
        return std::unexpected(now.error());
    }
    auto wanted = read(fresh);
    if (!wanted) {
        if (unreadable_journal(wanted.error())) return std::string(kCollectionsKept);
        return std::unexpected(wanted.error());
    }
    if (*now == *wanted) return std::string();
    auto before = read(journal / "collections.old");
    if (!before && !unreadable_journal(before.error())) return std::unexpected(before.error());
    if (!before || *now != *before) {
        // Changed by someone else since the journal was written (the
        // session's shelves): their change stays, and the move's own lines
        // are rewritten in it.
        auto paths_bytes = read(journal / "paths");
        if (!paths_bytes) return std::unexpected(paths_bytes.error());
        auto paths = split_nul_list(*paths_bytes);
        if (!paths || paths->size() < 2 || !orvell_platform::text::is_valid_utf8(*now)) {
            return std::string(kCollectionsKept);
        }
        const fs::path source = (*paths)[0], destination = (*paths)[1];
        struct stat moved {};
        const bool folder = ::lstat(destination.c_str(), &moved) == 0 && S_ISDIR(moved.st_mode);
        auto merged = rewrite_collections(*now, source, destination, folder);
        if (!merged) return std::string(kCollectionsKept);
        if (*merged == *now) return std::string();
        orvell_platform::files::WriteOptions options;
        options.mode = st.st_mode & 0777;
        options.temp_path = root / "collections.publish";
        if (auto ok = orvell_platform::files::write_whole(tab, *merged, options); !ok)
            return std::unexpected(ok.error());
        step("publish: list merged");
        return std::string();
    }
    // The second name lives beside the list it replaces, where the rename
    // over it is one step in one folder.
    const fs::path publish = root / "collections.publish";
    if (auto placed = place(fresh, publish); !placed) {
        if (placed.error().os_code != EEXIST) return std::unexpected(placed.error());
        auto there = read(publish);
        if (!there) return std::unexpected(there.error());
        if (*there != *wanted) {
            // A stale second name from another writer: this move's list
            // takes its place.
            if (::unlink(publish.c_str()) != 0) return fail_errno(errno);
            if (auto again = place(fresh, publish); !again) return std::unexpected(again.error());
        }
    }
    step("publish: second name made");
    if (::rename(publish.c_str(), tab.c_str()) != 0) return fail_errno(errno);
    step("publish: list replaced");
    if (auto ok = sync_path(root); !ok) return std::unexpected(ok.error());
    return std::string();
}

Result<Recovered> recover(const fs::path& root) {
    const fs::path journal = root / kJournal;
    struct stat st {};
    if (::lstat(journal.c_str(), &st) != 0) return Recovered{};
    Recovered out;
    auto read_plan = S_ISDIR(st.st_mode) ? read_journal(journal) : Result<std::optional<Journal>>(std::nullopt);
    if (!read_plan) return std::unexpected(read_plan.error());
    if (!*read_plan) {
        if (auto ok = set_aside(root); !ok) return std::unexpected(ok.error());
        out.note = "A book move's journal could not be read, so it was set aside as " + std::string(kSetAside) +
                   " and the reading records are left as they were.";
        return out;
    }
    const Journal& plan = **read_plan;
    const fs::path old_book = plan.paths[0];
    const fs::path new_book = plan.paths[1];
    const bool at_new = same_file(new_book, plan.identity, false);
    if (!at_new) {
        const bool at_old = same_file(old_book, plan.identity, false);
        const bool old_there = holds_item(old_book), new_there = holds_item(new_book);
        // The book itself never left, or (replaced while it was moved) what
        // stands at the two places decides where its records belong: with
        // the one book there is, and with the old place when there are two.
        if (at_old || !new_there || old_there) {
            if (auto ok = discard_journal(root); !ok) return std::unexpected(ok.error());
            if (at_old) return out;
            const std::string name = name_of(old_book);
            if (old_there && new_there)
                out.note = name +
                           " changed while it was being moved: both copies are kept, and its reading "
                           "records stay with the one in its old place.";
            else if (old_there)
                out.note = name +
                           " changed while it was being moved, so it stays in its old place with its "
                           "reading records.";
            else
                out.note = name + " is at neither place after its move; its reading records are kept.";
            return out;
        }
        out.note = name_of(new_book) + " changed while it was being moved; its reading records went with it.";
    }

    if (auto ok = move_companion(journal, old_book, new_book, out.note); !ok) return std::unexpected(ok.error());
    if (auto ok = move_records(root, journal, plan, out.note); !ok) return std::unexpected(ok.error());
    auto published = publish_collections(root);
    if (!published) return std::unexpected(published.error());
    if (!published->empty()) add(out.note, *published);
    if (auto ok = sync_path(root); !ok) return std::unexpected(ok.error());
    if (auto ok = discard_journal(root); !ok) return std::unexpected(ok.error());
    return out;
}

}  // namespace orvell_records::relocation
