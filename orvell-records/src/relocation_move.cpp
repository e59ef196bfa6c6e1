// The mover's half of the book-move journal: everything is checked and
// written under the staging name, flushed and committed by one rename
// before the book itself moves.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "orvell_platform/fd.h"
#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "relocation_step.h"
#include "orvell_records/relocation.h"
#include "orvell_formats/sha256.h"

namespace orvell_records::relocation {
namespace {

namespace fs = std::filesystem;
using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::fail_errno;

constexpr const char* kJournal = ".files-relocation";
// A folder under this name is not yet a plan: recover looks for the journal name alone, and the
// rename in write_journal turns this name into that one. Both strings must stay equal to those in
// relocation.cpp.
constexpr const char* kPreparing = ".files-relocation-preparing";
// The suffixes of the records kept for one book, each stored as the path's digest, a dot and the
// kind. "home" is the one whose content names the path and so has to be rewritten.
constexpr std::array<const char*, 5> kKinds = {"pos", "type", "notes", "read", "home"};
// Folders count as well as files, the moved item included: 10000 entries pass and the next one is
// refused.
constexpr std::size_t kMaxItems = 10000;
constexpr std::size_t kMaxDepth = 64;

std::unexpected<orvell_platform::Error> other(const char* text) { return fail(ErrorKind::Other, text); }

// A path's components with empty ones (repeated or trailing separators)
// left out, so "a/b/" and "a//b" are "a/b".
std::vector<fs::path> components(const fs::path& p) {
    // Iterating "a/b/" yields "a", "b" and an empty part, which is dropped. The root "/" is a part
    // of its own, so "/a" and "a" stay different; "." and ".." are kept as written.
    std::vector<fs::path> out;
    for (const auto& c : p) {
        if (!c.empty()) out.push_back(c);
    }
    return out;
}

// Compares the text of the paths without asking the file system, so two names for one file through
// a link or ".." count as different.
bool same_path(const fs::path& a, const fs::path& b) { return components(a) == components(b); }

// The rest of inner below outer, component by component; none when inner
// is not below (or is) outer.
std::optional<fs::path> below(const fs::path& inner, const fs::path& outer) {
    const auto in = components(inner);
    const auto out = components(outer);
    // Equal lengths can at best be the same path, and callers test for that separately with
    // same_path.
    if (in.size() <= out.size()) return std::nullopt;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Whole components are compared, not characters: "/b/sea/x" is not below "/b/s", while
        // "/b/s/x" is and gives "x".
        if (in[i] != out[i]) return std::nullopt;
    }
    fs::path rest;
    for (std::size_t i = out.size(); i < in.size(); ++i) rest /= in[i];
    return rest;
}

bool is_epub(const fs::path& p) {
    std::string ext = p.extension().string();
    // The extension includes its dot, so ".epub" has five characters; ".EPUB" passes after the
    // ASCII lowering below.
    if (ext.size() != 5) return false;
    for (auto& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == ".epub";
}

Result<std::string> read(const fs::path& p) { return orvell_platform::files::read_whole(p); }

Status remove_tree(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
    if (ec) return fail_errno(ec.value());
    return {};
}

}  // namespace

// The collections text with every line naming the source (or, for a
// folder, an absolute path inside it) pointing at the destination; each
// line keeps its own ending.
Result<std::string> rewrite_collections(std::string_view text, const fs::path& source, const fs::path& destination,
                                        bool source_is_folder) {
    // Used twice: for the list journalled before the move, and by publish_collections to merge the
    // move into a list that changed since. Unmatched lines are copied byte for byte, so a result
    // equal to the input means nothing referred to the source.
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The line feed belongs to its line; a last line without one runs to the end of the text
        // and gains none.
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(start, end - start);
        start = end;
        std::size_t cut = line.size();
        while (cut > 0 && (line[cut - 1] == '\n' || line[cut - 1] == '\r')) --cut;
        // "/b/a.epub\r\n" splits into a path of nine characters and an ending of two, so the
        // carriage return is neither compared nor lost.
        const std::string_view content = line.substr(0, cut);
        const std::string_view ending = line.substr(cut);
        std::optional<std::string> replacement;
        if (!content.empty() && same_path(fs::path(content), source)) {
            replacement = destination.native();
        } else if (source_is_folder && content.starts_with('/')) {
            // With source /b/s and destination /b/t, the line /b/s/x.epub becomes /b/t/x.epub. A
            // relative line can match just through same_path above.
            if (auto rest = below(fs::path(content), source)) replacement = (destination / *rest).native();
        }
        if (!replacement) {
            out += line;
            continue;
        }
        // A line break inside a name would split one entry into two. The check runs on replaced
        // lines alone, so an unstorable name does no harm when the list never mentions the source.
        if (!orvell_platform::text::is_valid_utf8(*replacement) ||
            replacement->find_first_of("\r\n") != std::string::npos) {
            return other("That name cannot be stored in collections");
        }
        out += *replacement;
        out += ending;
    }
    return out;
}

namespace {

// The Home record with its "path=" and "digest=" lines naming the new
// path; bare line feeds throughout.
Result<std::string> rewrite_home(std::string_view old, const fs::path& new_path, std::string_view new_digest) {
    if (!orvell_platform::text::is_valid_utf8(old)) return other("A reading record cannot be read");
    const std::string& path = new_path.native();
    if (!orvell_platform::text::is_valid_utf8(path) || path.find_first_of("\r\n") != std::string::npos) {
        return other("That name cannot be stored in reading history");
    }
    std::string out;
    std::size_t start = 0;
    while (start < old.size()) {
        std::size_t end = old.find('\n', start);
        std::string_view line = old.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? old.size() : end + 1;
        // A carriage return is dropped only in front of a line feed. The last line always ends up
        // with a line feed: "path=/b/a.epub\r\nx=1" moved to /b/c.epub becomes
        // "path=/b/c.epub\nx=1\n".
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        // Lines are replaced where they stand; a record lacking one of the two lines does not gain
        // it.
        if (line.starts_with("path=")) {
            out += "path=" + path + "\n";
        } else if (line.starts_with("digest=")) {
            out += "digest=" + std::string(new_digest) + "\n";
        } else {
            out += line;
            out += '\n';
        }
    }
    return out;
}

// Sees the entry itself, so a dangling link counts as there; exists_followed below would call it
// absent.
bool exists_no_follow(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

bool exists_followed(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

Status write_companion(const MoveContext& m) {
    struct stat st {};
    // Returning without writing is a valid outcome: move_companion does nothing when the journal
    // holds no companion file.
    if (::stat(m.source.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !is_epub(m.source)) return {};
    // /b/a.epub gives /b/a.sdr. move_companion derives both names again from the book paths and
    // refuses any others, so the rule must be the same in both places.
    const fs::path old_sdr = fs::path(m.source).replace_extension("sdr");
    const fs::path new_sdr = fs::path(m.destination).replace_extension("sdr");
    // Equal when just the extension's case changes: a.epub and a.EPUB share a.sdr, which then need
    // not move.
    if (same_path(old_sdr, new_sdr) || !exists_followed(old_sdr)) return {};
    if (exists_followed(new_sdr)) return other("Reading metadata already exists for that name");
    // The recorded identity lets a repeated recovery see that the folder already stands at its new
    // name.
    auto id = companion_identity(old_sdr);
    if (!id) return std::unexpected(id.error());
    if (auto ok = write_new_file(m.staging / "companion", nul_list({old_sdr, new_sdr})); !ok) return ok;
    step_reached("journal: companion");
    if (auto ok = write_new_file(m.staging / "companion-identity", identity_text(*id)); !ok) return ok;
    step_reached("journal: companion identity");
    return {};
}

Status write_collections(const MoveContext& m) {
    const fs::path tab = m.root / "collections.tab";
    struct stat st {};
    if (::lstat(tab.c_str(), &st) != 0) {
        // No list means no collections.new in the journal, which publish_collections takes as
        // nothing to publish.
        if (errno == ENOENT) return {};
        return fail_errno(errno);
    }
    if (!S_ISREG(st.st_mode)) return other("Collections is not a regular file");
    auto old = read(tab);
    if (!old) return std::unexpected(old.error());
    if (!orvell_platform::text::is_valid_utf8(*old)) return other("Collections cannot be read");
    const bool folder = ::stat(m.source.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    auto fresh = rewrite_collections(*old, m.source, m.destination, folder);
    if (!fresh) return std::unexpected(fresh.error());
    if (*fresh == *old) return {};
    // The list as it was is kept so that publish_collections can tell whether someone changed it
    // since, and then merge instead of replacing it.
    if (auto ok = write_new_file(m.staging / "collections.old", *old); !ok) return ok;
    step_reached("journal: collections old");
    if (auto ok = write_new_file(m.staging / "collections.new", *fresh); !ok) return ok;
    step_reached("journal: collections new");
    return {};
}

}  // namespace

// A path cannot contain a NUL, so it separates names unambiguously. The one after the last name
// matters too: split_nul_list treats a list without it as incomplete.
std::string nul_list(const std::vector<fs::path>& paths) {
    std::string out;
    for (const auto& p : paths) {
        out += p.native();
        out += '\0';
    }
    return out;
}

// Device then inode in decimal with a space between, such as "2049 77"; parse_identity accepts
// exactly two numbers.
std::string identity_text(const Identity& id) { return std::to_string(id.dev) + " " + std::to_string(id.ino); }

Result<Identity> companion_identity(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return fail_errno(errno);
    if (S_ISLNK(st.st_mode)) return other("Symbolic links cannot be moved with reading records");
    return Identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

Status write_new_file(const fs::path& path, std::string_view bytes) {
    // O_EXCL makes an existing name, even a link, an error instead of something to write through.
    orvell_platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd) return fail_errno(errno);
    if (auto ok = orvell_platform::files::write_to(fd.get(), bytes); !ok) return ok;
    // The content must be on disk before the journal is committed, or a power cut could leave a
    // committed plan with empty files.
    if (::fsync(fd.get()) != 0) return fail_errno(errno);
    // Closed by hand so that a late write error is reported; release keeps the destructor from
    // closing the descriptor again.
    if (::close(fd.release()) != 0) return fail_errno(errno);
    return {};
}

// Walks depth first and appends every non-folder to out. The counter is shared by the whole
// recursion, while depth belongs to one branch and starts at 0 for the moved item.
Status collect_files(const fs::path& path, std::size_t depth, std::vector<fs::path>& out, std::size_t& counter) {
    ++counter;
    if (depth > kMaxDepth || counter > kMaxItems) return other("That folder is too large to move safely");
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return fail_errno(errno);
    if (S_ISLNK(st.st_mode)) return other("Symbolic links cannot be moved with reading records");
    if (!S_ISDIR(st.st_mode)) {
        out.push_back(path);
        return {};
    }
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return fail_errno(errno);
    // Names are gathered first so that the folder is closed before descending; otherwise each
    // level would hold a descriptor open.
    std::vector<std::string> names;
    errno = 0;
    while (struct dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
        // readdir returns null both at the end and on failure, and errno alone tells them apart,
        // so whatever the loop body left in it is cleared.
        errno = 0;
    }
    // Saved before closedir can overwrite it.
    const int e = errno;
    ::closedir(dir);
    if (e != 0) return fail_errno(e);
    for (const auto& name : names) {
        if (auto ok = collect_files(path / name, depth + 1, out, counter); !ok) return ok;
    }
    return {};
}

Status write_journal(const MoveContext& m) {
    if (auto ok = write_companion(m); !ok) return ok;
    if (auto ok = write_collections(m); !ok) return ok;

    std::vector<fs::path> items;
    std::size_t counter = 0;
    if (auto ok = collect_files(m.source, 0, items, counter); !ok) return ok;

    // Recovery relies on this layout: source, destination, then one old and new name per record.
    // Pair i sits at 2 + 2i and 3 + 2i and belongs to the files i.old and i.new. A book with "pos"
    // and "home" records gives six entries, numbered 0 and 1.
    std::vector<fs::path> list{m.source, m.destination};
    std::size_t number = 0;
    for (const auto& item : items) {
        fs::path moved = m.destination;
        if (!same_path(item, m.source)) {
            auto rest = below(item, m.source);
            if (!rest) return other("Invalid book path");
            // For a folder /b/s moved to /b/t, the file /b/s/x/y.epub gets /b/t/x/y.epub; a single
            // file takes the destination itself.
            moved = m.destination / *rest;
        }
        // The digest is of the path's text, not the book's bytes, which is why a move has to
        // rename records at all.
        const std::string old_digest = orvell_formats::sha256::hex(item.native());
        const std::string new_digest = orvell_formats::sha256::hex(moved.native());
        for (const char* kind : kKinds) {
            const fs::path old_record = m.root / (old_digest + "." + kind);
            const fs::path new_record = m.root / (new_digest + "." + kind);
            // Checked before the old record is looked at, so a leftover of any kind at the new
            // name refuses the move even if this book has no record of that kind. Otherwise it
            // would attach itself to the moved book.
            if (exists_no_follow(new_record)) {
                return other("Reading records already exist for that name. Choose another name");
            }
            struct stat st {};
            if (::lstat(old_record.c_str(), &st) != 0) {
                if (errno == ENOENT) continue;
                return fail_errno(errno);
            }
            if (!S_ISREG(st.st_mode)) return other("A reading record is not a regular file");
            auto bytes = read(old_record);
            if (!bytes) return std::unexpected(bytes.error());
            std::string fresh = *bytes;
            if (std::string_view(kind) == "home") {
                auto home = rewrite_home(*bytes, moved, new_digest);
                if (!home) return std::unexpected(home.error());
                fresh = std::move(*home);
            }
            // Numbers are used up by records that exist, not by kinds, which keeps them in step
            // with the pairs in the list.
            const std::string n = std::to_string(number++);
            // The old bytes are the test at recovery: a record that no longer equals them was
            // written since, and is kept.
            if (auto ok = write_new_file(m.staging / (n + ".old"), *bytes); !ok) return ok;
            step_reached("journal: record old");
            if (auto ok = write_new_file(m.staging / (n + ".new"), fresh); !ok) return ok;
            step_reached("journal: record new");
            list.push_back(old_record);
            list.push_back(new_record);
        }
    }
    if (auto ok = write_new_file(m.staging / "paths", nul_list(list)); !ok) return ok;
    step_reached("journal: paths");
    if (auto ok = write_new_file(m.staging / "identity", identity_text(m.identity)); !ok) return ok;
    step_reached("journal: identity");

    // Each file was flushed as it was written; this flushes the folder's entries, so the rename
    // below cannot commit a journal whose names are missing after a power cut.
    if (auto ok = sync_path(m.staging); !ok) return ok;
    if (::rename(m.staging.c_str(), (m.root / kJournal).c_str()) != 0) return fail_errno(errno);
    step_reached("journal: committed");
    // The commit must itself be on disk before the caller moves the book, or a power cut could
    // leave a moved book with no plan for its records.
    return sync_path(m.root);
}

Status prepare_move(const fs::path& root, const fs::path& source, const fs::path& destination) {
    // An earlier move is finished or dropped first: its journal holds the name this one needs, and
    // a rename cannot replace a folder that is not empty.
    if (auto ok = recover(root); !ok) return std::unexpected(ok.error());
    // Success here leaves no journal, as there is nothing to carry over.
    if (same_path(source, destination)) return {};
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) return fail_errno(errno);
    // On a card that ignores letter case the new name of a rename that
    // changes only the case finds the book itself, which is no clash.
    struct stat there {};
    if (::lstat(destination.c_str(), &there) == 0 && (there.st_dev != st.st_dev || there.st_ino != st.st_ino)) {
        return other("Something with that name is already there");
    }
    if (S_ISLNK(st.st_mode)) return other("Symbolic links cannot be moved with reading records");

    // The identity is taken before the move; recover looks for it at both places to tell whether
    // the book has left.
    MoveContext m{source, destination, root, root / kPreparing,
                  Identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}};
    // A stale staging folder (or anything put there) is removed as the
    // entry it is: a link under that name goes, never what it names.
    if (exists_no_follow(m.staging)) {
        if (auto ok = remove_tree(m.staging); !ok) return ok;
    }
    if (::mkdir(m.staging.c_str(), 0777) != 0) return fail_errno(errno);
    step_reached("journal: staging made");
    if (auto ok = write_journal(m); !ok) {
        // Once the rename has happened the staging name is gone, so a failed last flush leaves the
        // committed journal alone; the next recover finds the book at its old place and discards
        // it. A failure to clean up is ignored in favour of the first error.
        if (exists_no_follow(m.staging)) (void)remove_tree(m.staging);
        return ok;
    }
    // The book still stands at its source here. Moving it is the caller's step, and recover then
    // brings the records after it.
    return {};
}

}  // namespace orvell_records::relocation
