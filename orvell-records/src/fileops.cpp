/*
 * Renames and deletes single entries of a folder, refusing an entry that no longer matches what
 * the caller saw. A caller takes a Stamp with stamp(), keeps it, and hands it back to rename() or
 * delete_path(), which stamp the entry again and answer Changed or Gone when it differs. rename()
 * runs check_rename() first, which can also be called alone to test a name without touching the
 * disk. Failures come back as error values, which rename_message() and delete_message() put into
 * words.
 */
#include "orvell_records/fileops.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "orvell_platform/error.h"
#include "orvell_platform/text.h"
#include "orvell_formats/words.h"

namespace orvell_records::fileops {
namespace {

namespace fs = std::filesystem;
using Kind = RenameError::Kind;

// Fractions of a second are dropped, and a time at or before the epoch becomes 0, since a negative
// count would turn into a huge unsigned one.
std::uint64_t whole_seconds(const struct stat& st) {
    return st.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(st.st_mtim.tv_sec) : 0;
}

// A folder's own st_size is left out as 0, so two stamps of a folder differ only by its
// modification time.
Stamp stamp_of(const struct stat& st) {
    return {S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size), whole_seconds(st)};
}

RenameError rename_error(Kind kind) { return RenameError{kind, 0, {}}; }
RenameError rename_io(int code) { return RenameError{Kind::Io, 0, orvell_platform::os_error_text(code)}; }

bool forbidden(char32_t c) {
    switch (c) {
        case U'"':
        case U'*':
        case U'/':
        case U':':
        case U'<':
        case U'>':
        case U'?':
        case U'\\':
        case U'|':
            return true;
        default:
            return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
    }
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Whether another entry of the folder (not `current`) has wanted's name in
// lower case.
std::expected<bool, int> clashes(const fs::path& folder, std::string_view current, std::string_view wanted) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::unexpected(errno);
    const std::string want = orvell_formats::words::lower(wanted);
    bool clash = false;
    errno = 0;
    while (struct dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        // Passing over the entry being renamed lets its name change in letter case alone:
        // "Book.epub" to "book.epub" is no clash with itself.
        if (name == "." || name == ".." || name == current) continue;
        // A name that is not valid UTF-8 does not count as a clash here; renameat2() in rename()
        // still refuses one that is byte for byte the same.
        if (!orvell_platform::text::is_valid_utf8(name)) continue;
        if (orvell_formats::words::lower(name) == want) {
            clash = true;
            break;
        }
    }
    ::closedir(dir);
    return clash;
}

}  // namespace

// lstat() stamps a link itself and not its target. Any failure gives nullopt, which the callers in
// here report as Gone.
std::optional<Stamp> stamp(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return stamp_of(st);
}

// The Empty test comes first because front() and back() need at least one byte; it also makes a
// name of blanks alone Empty and not TrailingDotOrSpace. decode_utf8() moves i past each character
// it reads, so the loop has no step of its own.
std::expected<void, RenameError> check_name(std::string_view name) {
    if (orvell_platform::text::trim(name).empty()) return std::unexpected(rename_error(Kind::Empty));
    if (name.front() == '.') return std::unexpected(rename_error(Kind::LeadingDot));
    for (std::size_t i = 0; i < name.size();) {
        const char32_t c = orvell_platform::text::decode_utf8(name, i);
        if (forbidden(c)) return std::unexpected(RenameError{Kind::BadCharacter, c, {}});
    }
    if (name.back() == '.' || name.back() == ' ') return std::unexpected(rename_error(Kind::TrailingDotOrSpace));
    return {};
}

// The order decides which error is told: a missing or changed entry comes before a bad name, and
// the folder is read for a clash last. Nothing is altered on disk.
std::expected<void, RenameError> check_rename(const fs::path& folder, std::string_view current, std::string_view wanted,
                                              const Stamp& expected) {
    auto now = stamp(folder / current);
    if (!now) return std::unexpected(rename_error(Kind::Gone));
    if (*now != expected) return std::unexpected(rename_error(Kind::Changed));
    if (auto ok = check_name(wanted); !ok) return ok;
    if (wanted == current) return {};
    auto clash = clashes(folder, current, wanted);
    if (!clash) return std::unexpected(rename_io(clash.error()));
    if (*clash) return std::unexpected(rename_error(Kind::Exists));
    return {};
}

std::expected<void, RenameError> rename(const fs::path& folder, std::string_view current, std::string_view wanted,
                                        const Stamp& expected) {
    if (auto ok = check_rename(folder, current, wanted, expected); !ok) return ok;
    if (wanted == current) return {};
    const fs::path from = folder / current;
    const fs::path to = folder / wanted;
    // The folder may have changed since the check, so RENAME_NOREPLACE has the kernel refuse with
    // EEXIST, in one step, rather than overwrite what took the name.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    // Kept at once, as the lstat() calls below can overwrite errno.
    const int e = errno;
    if (e == EEXIST) {
        // A card that ignores letter case finds the item itself under a
        // name that differs only in case; that rename is the user's.
        struct stat a {
        }, b{};
        if (::lstat(from.c_str(), &a) == 0 && ::lstat(to.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
            a.st_ino == b.st_ino) {
            // Plain rename() here, because the flag would refuse the item's own name again.
            if (::rename(from.c_str(), to.c_str()) == 0) return {};
            return std::unexpected(errno == ENOENT ? rename_error(Kind::Gone) : rename_io(errno));
        }
        return std::unexpected(rename_error(Kind::Exists));
    }
    if (e == ENOENT) return std::unexpected(rename_error(Kind::Gone));
    return std::unexpected(rename_io(e));
}

std::expected<void, DeleteError> delete_path(const fs::path& path, const Stamp& expected) {
    using D = DeleteError::Kind;
    // A mismatch stops the delete before anything is removed. A folder must also be empty, as
    // rmdir() takes no contents with it.
    auto now = stamp(path);
    if (!now) return std::unexpected(DeleteError{D::Gone, {}});
    if (*now != expected) return std::unexpected(DeleteError{D::Changed, {}});
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::unexpected(DeleteError{D::Gone, {}});
    // The entry itself decides: a link to a folder is unlinked, never
    // taken for the folder it names.
    const int rc = S_ISDIR(st.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
    if (rc == 0) return {};
    const int e = errno;
    // POSIX lets rmdir() report a folder with contents by either code.
    if (e == EEXIST || e == ENOTEMPTY) return std::unexpected(DeleteError{D::NotEmpty, {}});
    if (e == ENOENT) return std::unexpected(DeleteError{D::Gone, {}});
    return std::unexpected(DeleteError{D::Io, orvell_platform::os_error_text(e)});
}

std::string rename_message(const RenameError& error) {
    switch (error.kind) {
        case Kind::Changed:
            return "That file changed since the list was drawn. Nothing was renamed.";
        case Kind::Gone:
            return "That file is no longer there.";
        case Kind::Empty:
            return "A name cannot be empty.";
        case Kind::LeadingDot:
            return "A name starting with a dot would hide the file from this list.";
        case Kind::BadCharacter: {
            // A control character would not show in the sentence, so it is described and not
            // quoted; another one, such as a colon, is appended as it is.
            if (is_control(error.character)) return "A name cannot contain control characters.";
            std::string out = "The card cannot store a name containing ";
            orvell_platform::text::append_utf8(out, error.character);
            return out;
        }
        case Kind::TrailingDotOrSpace:
            return "A name cannot end with a dot or a space.";
        case Kind::Exists:
            return "There is already something here with that name.";
        case Kind::Io:
            return "Could not rename it: " + error.text;
    }
    return {};
}

std::string delete_message(const DeleteError& error) {
    switch (error.kind) {
        case DeleteError::Kind::Changed:
            return "That file changed since the list was drawn. Nothing was deleted.";
        case DeleteError::Kind::Gone:
            return "That file is no longer there.";
        case DeleteError::Kind::NotEmpty:
            return "That folder still has things in it.";
        case DeleteError::Kind::Io:
            return "Could not delete it: " + error.text;
    }
    return {};
}

std::string debug_text(const DeleteError& error) {
    switch (error.kind) {
        case DeleteError::Kind::Changed:
            return "Changed";
        case DeleteError::Kind::Gone:
            return "Gone";
        case DeleteError::Kind::NotEmpty:
            return "NotEmpty";
        case DeleteError::Kind::Io:
            return "Io(" + error.text + ")";
    }
    return {};
}

}  // namespace orvell_records::fileops
