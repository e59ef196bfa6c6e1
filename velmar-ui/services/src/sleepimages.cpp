/*
 * Supplies the building blocks for sleep pictures: recognising source and prepared files, naming
 * them by hash, reading and writing the small records, and ordering paths for rotation. Two
 * different hashes are in play. identity depends on the path alone and is what the last-shown
 * record holds, while file_stamp also covers size and modification time, so it changes when a
 * picture is edited. Failures are reported as empty or false results, or as a separate kind where
 * callers must tell them from absence.
 */
#include "velmar_ui/services/sleepimages.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "orvell_platform/fd.h"
#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "orvell_formats/sha256.h"

namespace velmar_ui::sleepimages {
namespace {

using orvell_platform::UniqueFd;

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Accepts upper and lower case digits, but a later comparison with a computed hash is by exact
// text.
bool is_hex64(std::string_view s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!is_hex(c)) return false;
    return true;
}

// The extension as file names are read here: the part after the last ".",
// none when there is no "." or the only one starts the name.
std::optional<std::string_view> extension_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

std::string_view stem_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::optional<std::string> read_id(const std::filesystem::path& record) {
    UniqueFd fd(::open(record.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    // One byte more than a valid id, so a longer file is noticed without reading it all: 64 digits
    // plus a newline fill 65 bytes and are rejected by is_hex64.
    char buf[65];
    std::size_t got = 0;
    while (got < sizeof buf) {
        const ssize_t n = ::read(fd.get(), buf + got, sizeof buf - got);
        // A signal may interrupt the read before any data arrives; the loop then tries again
        // instead of failing.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    std::string_view content(buf, got);
    if (!is_hex64(content)) return std::nullopt;
    return std::string(content);
}

// Goes by the extension alone, in any ASCII case, so "A.JPG" counts while ".png" has no extension
// and does not.
bool is_picture_name(std::string_view file_name) {
    auto ext = extension_of(file_name);
    if (!ext) return false;
    const std::string e = ascii_lower(*ext);
    return e == "png" || e == "jpg" || e == "jpeg" || e == "pgm";
}

std::string identity(const std::filesystem::path& picture) { return orvell_formats::sha256::hex(picture.native()); }

// Finds the picture whose path hashes to the record by hashing the candidates in the folder, since
// the path cannot be got back from the hash. Without a valid record the folder is not opened and
// the default result is returned.
LastShown last_shown(const std::filesystem::path& pictures, const std::filesystem::path& working) {
    auto record = read_id(working / kLastRecord);
    if (!record) return {};
    DIR* dir = ::opendir(pictures.c_str());
    if (!dir) return {LastShown::Kind::Unreadable, {}};
    LastShown out;
    for (;;) {
        // readdir returns null both at the end and on error, and only errno tells them apart, so
        // it must be cleared before each call.
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) {
            if (errno != 0) out = {LastShown::Kind::Unreadable, {}};
            break;
        }
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::filesystem::path path = pictures / name;
        struct stat st {};
        // lstat does not follow links, so a symbolic link fails the regular-file test and is
        // passed over.
        if (::lstat(path.c_str(), &st) != 0) {
            out = {LastShown::Kind::Unreadable, {}};
            break;
        }
        if (!S_ISREG(st.st_mode) || !is_picture_name(name)) continue;
        // The scan goes on after a match, so a later listing error still turns the result into
        // Unreadable.
        if (identity(path) == *record) out = {LastShown::Kind::Found, path};
    }
    ::closedir(dir);
    return out;
}

// Checks the name only: 64 hex digits and a lower-case "pgm". Whether the content is whole is left
// to is_complete_pgm.
bool is_prepared(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    auto ext = extension_of(name);
    return ext && *ext == "pgm" && is_hex64(stem_of(name));
}

// The exact size is compared first, which rejects a file cut short, and then the fixed 17-byte
// header. The pixels themselves are not examined.
bool is_complete_pgm(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) != kPreparedBytes) return false;
    char head[17];
    std::size_t got = 0;
    while (got < sizeof head) {
        const ssize_t n = ::read(fd.get(), head + got, sizeof head - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return std::string_view(head, sizeof head) == kPreparedHeader;
}

// Nothing is returned for a file that cannot be examined, is over kLargestPicture or is dated
// before 1970, since a negative time would wrap when made unsigned.
std::optional<std::string> file_stamp(const std::filesystem::path& picture) {
    struct stat st {};
    if (::stat(picture.c_str(), &st) != 0) return std::nullopt;
    if (static_cast<std::uint64_t>(st.st_size) > kLargestPicture) return std::nullopt;
    if (st.st_mtim.tv_sec < 0) return std::nullopt;
    // Seconds and nanoseconds are joined into one number: 5 s and 20 ns become 5000000020.
    const std::uint64_t nanos =
        static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
    const std::string text = "v2:" + orvell_platform::text::lossy_utf8(picture.native()) + ":" +
                             std::to_string(st.st_size) + ":" + std::to_string(nanos);
    return orvell_formats::sha256::hex(text);
}

// Sorts paths as a ring that starts just after the pivot. With a, b, c and pivot b the order is c,
// a, b, so the pivot itself comes last and is chosen only when nothing else is left.
std::weak_ordering compare_paths(const std::filesystem::path& a, const std::filesystem::path& b,
                                 const std::optional<std::filesystem::path>& pivot) {
    auto order = [](const std::filesystem::path& x, const std::filesystem::path& y) {
        const int c = x.compare(y);
        return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
    };
    if (pivot) {
        const bool a_after = a.compare(*pivot) > 0, b_after = b.compare(*pivot) > 0;
        if (a_after != b_after) return a_after ? std::weak_ordering::less : std::weak_ordering::greater;
    }
    return order(a, b);
}

orvell_platform::Status write_new(const std::filesystem::path& path, std::string_view bytes) {
    // "last" becomes "last.new", "x.pgm" "x.new".
    std::filesystem::path temp = path;
    temp.replace_extension("new");
    // A temporary of this write's own, synced before the rename (a power cut
    // cannot leave an empty record in place of the old one), and the folder
    // after it.
    orvell_platform::files::WriteOptions options;
    options.temp_path = temp;
    return orvell_platform::files::write_whole(path, bytes, options);
}

}  // namespace velmar_ui::sleepimages
