// The library folder a books sync fills ("Cloud-{name}" in the Books
// folder): made and marked on first use, the stage rclone downloads into,
// the finished files moved into the library and what the account no longer
// holds pruned, never through a link; and the folder a local account may
// sync, held to the Books folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <dirent.h>
#include <string>
#include <unordered_set>
#include <vector>

#include "features/cloud/cloud_folder.h"
#include "features/cloud/cloud_folder_parts.h"
#include "orvell_platform/fd.h"
#include "orvell_platform/files.h"

namespace velmar_launcher::cloud {

fs::path stage_folder(const fs::path& library) {
    return library.parent_path() / ("." + library.filename().string() + ".incoming");
}

namespace {

// Folders deeper than this in a stage or a library are left alone: each
// level holds a descriptor open while the walk is below it.
constexpr int kMaxDepth = 64;

orvell_platform::UniqueFd open_folder_at(int at, const char* name) {
    return orvell_platform::UniqueFd(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The names in an open folder (not "." and ".."), read through a
// descriptor of its own so that the caller's stays where it is.
std::vector<std::string> names_in(int folder) {
    std::vector<std::string> names;
    const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return names;
    DIR* d = ::fdopendir(copy);
    if (!d) {
        ::close(copy);
        return names;
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
    ::closedir(d);
    return names;
}

// Moves the stage folder from's files into the library folder to, each
// step relative to the two folders' descriptors: a link in the library is
// never followed (openat refuses it), and a file moved onto a link's name
// replaces the link, not what it points at.
void promote_into(int from, int to, int depth, orvell_platform::Status& result, bool& under_link) {
    for (const std::string& name : names_in(from)) {
        struct stat st {};
        if (::fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode)) {
            if (::renameat(from, name.c_str(), to, name.c_str()) != 0 && result)
                result = orvell_platform::fail_errno(errno);
            continue;
        }
        // rclone writes plain files and folders; anything else is not a book.
        if (!S_ISDIR(st.st_mode) || depth >= kMaxDepth) continue;
        const auto inner_from = open_folder_at(from, name.c_str());
        if (!inner_from) continue;
        if (::mkdirat(to, name.c_str(), 0777) != 0 && errno != EEXIST) {
            if (result) result = orvell_platform::fail_errno(errno);
            continue;
        }
        const auto inner_to = open_folder_at(to, name.c_str());
        if (!inner_to) {
            // A link (or a file) where the folder belongs: what the stage
            // holds for it is dropped.
            if (errno == ELOOP || errno == ENOTDIR) under_link = true;
            if (result) result = orvell_platform::fail_errno(errno);
            continue;
        }
        promote_into(inner_from.get(), inner_to.get(), depth + 1, result, under_link);
    }
}

}  // namespace

orvell_platform::Status promote_stage(const fs::path& stage, const fs::path& library) {
    orvell_platform::Status result;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(stage, ec))) return result;  // nothing was new
    const auto from = open_folder_at(AT_FDCWD, stage.c_str());
    const auto to = open_folder_at(AT_FDCWD, library.c_str());
    bool under_link = false;
    if (!from || !to)
        result = orvell_platform::fail_errno(errno);
    else
        promote_into(from.get(), to.get(), 0, result, under_link);
    fs::remove_all(stage, ec);
    if (under_link) return orvell_platform::fail_errno(ELOOP);
    return result;
}

std::optional<std::vector<std::string>> parse_listing(std::string_view csv) {
    // One field a record, as Go's CSV writer writes it: plain up to the line
    // feed, or in double quotes with a quote doubled inside.
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < csv.size();) {
        std::string field;
        if (csv[i] == '"') {
            for (++i;; ++i) {
                if (i >= csv.size()) return std::nullopt;
                if (csv[i] != '"') {
                    field += csv[i];
                    continue;
                }
                if (i + 1 < csv.size() && csv[i + 1] == '"') {
                    field += '"';
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            if (i < csv.size() && csv[i] == '\r') ++i;
            if (i < csv.size() && csv[i] != '\n') return std::nullopt;
        } else {
            const std::size_t nl = csv.find('\n', i);
            field = std::string(csv.substr(i, nl == std::string_view::npos ? std::string_view::npos : nl - i));
            if (field.ends_with('\r')) field.pop_back();
            if (field.find('"') != std::string::npos) return std::nullopt;
            i = nl == std::string_view::npos ? csv.size() : nl;
        }
        if (i < csv.size()) ++i;  // the line feed
        if (field.empty() || field.starts_with('/')) return std::nullopt;
        paths.push_back(std::move(field));
    }
    return paths;
}

namespace {

void prune_folder(int folder, const std::string& at, int depth, const std::unordered_set<std::string>& kept,
                  orvell_platform::Status& result) {
    for (const std::string& name : names_in(folder)) {
        const std::string path = at + name;
        // The exported notes' folder is the notes upload's, not the mirror's.
        if (at.empty() && name == "Orvell notes") continue;
        struct stat st {};
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode)) {
            if (!kept.contains(path) && ::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT && result)
                result = orvell_platform::fail_errno(errno);
            continue;
        }
        if (!S_ISDIR(st.st_mode) || depth >= kMaxDepth) continue;
        const auto inner = open_folder_at(folder, name.c_str());
        if (!inner) continue;
        prune_folder(inner.get(), path + "/", depth + 1, kept, result);
        // A folder the account no longer holds goes once it is empty (one
        // that still holds something of the user's stays).
        if (!kept.contains(path + "/")) ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    }
}

}  // namespace

orvell_platform::Status prune_library(const fs::path& library, const std::vector<std::string>& listing) {
    const std::unordered_set<std::string> kept(listing.begin(), listing.end());
    const auto top = open_folder_at(AT_FDCWD, library.c_str());
    if (!top) return orvell_platform::fail_errno(errno);
    orvell_platform::Status result;
    prune_folder(top.get(), "", 0, kept, result);
    return result;
}

constexpr const char* kLocalOutside =
    "A local folder account can only sync a folder inside the Books folder. Choose one there.";

std::expected<std::string, std::string> local_target(const fs::path& books, std::string_view name,
                                                     std::string_view folder) {
    std::error_code ec;
    const fs::path real_books = fs::canonical(books, ec);
    if (ec) return std::unexpected(std::string("The books folder is unavailable."));
    if (!relative_folder(folder)) return std::unexpected(std::string(kLocalOutside));
    const fs::path real = fs::canonical(real_books / fs::path(std::string(folder)), ec);
    if (ec || !fs::is_directory(real, ec)) return std::unexpected(std::string(kLocalOutside));
    // Inside the Books folder once every link on the way is resolved, in
    // no hidden folder, and not the account's own library folder, which
    // would be mirrored into itself.
    const fs::path inside = real.lexically_relative(real_books);
    const std::string rel = inside.generic_string();
    if (rel.empty() || rel == "." || rel.starts_with("..") || !relative_folder(rel))
        return std::unexpected(std::string(kLocalOutside));
    if (*inside.begin() == fs::path("Cloud-" + std::string(name))) return std::unexpected(std::string(kLocalOutside));
    return std::string(name) + ":" + real.string();
}

std::expected<fs::path, std::string> prepare_library_folder(const fs::path& books, const fs::path& data,
                                                            std::string_view name) {
    if (!valid_account_name(name)) return std::unexpected(std::string("Choose an account first."));
    if (!orvell_platform::files::make_dirs(books, 0777))
        return std::unexpected(std::string("The books folder is unavailable."));
    std::error_code ec;
    if (fs::is_symlink(books, ec)) return std::unexpected(std::string("The books folder must not be a symbolic link."));
    fs::path real = fs::canonical(books, ec);
    if (ec) return std::unexpected(std::string("The books folder is unavailable."));
    fs::path folder = real / ("Cloud-" + std::string(name));
    fs::path marker = data / ("owned-" + std::string(name));
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        if (::mkdir(folder.c_str(), 0777) != 0)
            return std::unexpected(std::string("Could not create the cloud books folder."));
        if (!write_private(marker, folder.string()))
            return std::unexpected(std::string("Could not record the cloud folder."));
        return folder;
    }
    fs::path resolved = fs::canonical(folder, ec);
    if (ec) return std::unexpected(std::string("The cloud folder is unavailable."));
    auto mark = orvell_platform::files::read_whole(marker, 1u << 16);
    if (resolved != folder || !fs::is_directory(resolved, ec) || !mark || *mark != folder.string())
        return std::unexpected(
            std::string("That library folder already exists. Rename it before setting up this account."));
    return folder;
}

void remove_old_stages(const fs::path& books) {
    // Told by name from the listing, without a path made for every book of
    // a large card; only a stage's own entry is looked at.
    std::vector<fs::path> stages;
    if (DIR* d = ::opendir(books.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string_view name = e->d_name;
            if (name.starts_with(".Cloud-") && name.ends_with(".incoming")) stages.push_back(books / name);
        }
        ::closedir(d);
    }
    for (const auto& stage : stages) {
        struct stat st {};
        if (::lstat(stage.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
        std::error_code gone;
        fs::remove_all(stage, gone);
    }
}

}  // namespace velmar_launcher::cloud
