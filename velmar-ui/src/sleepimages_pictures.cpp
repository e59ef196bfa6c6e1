/*
 * Finds the sleep picture chosen in a folder: selected() reads an identifier from the work
 * folder's "current" file through read_id() and returns it with the path of the matching .pgm, or
 * nothing if a step fails.
 */
#include "velmar_ui/sleepimages_pictures.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "orvell_platform/fd.h"
#include "orvell_platform/text.h"

namespace velmar_ui::sleepimages {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view work_name = ".orvell-sleep";

// symlink_status looks at the path itself instead of following it; on an error the answer is
// false.
bool is_link(const fs::path& p) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(p, ec));
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::optional<std::string> read_id(const fs::path& path) {
    orvell_platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    // One byte more than an identifier, so a line end or anything longer
    // shows as a wrong length.
    char buf[65];
    std::size_t got = 0;
    while (got < sizeof buf) {
        // read() may return fewer bytes than asked or be interrupted, so it repeats until the
        // buffer is full or the file ends.
        ssize_t n = ::read(fd.get(), buf + got, sizeof buf - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    std::string_view text(buf, got);
    // Hex digits alone also keep '/' and '.' out of the file name selected() builds.
    if (text.size() != 64 || !std::all_of(text.begin(), text.end(), is_hex)) return std::nullopt;
    return std::string(text);
}

std::optional<Selected> selected(const fs::path& folder) {
    const fs::path work = folder / work_name;
    if (is_link(folder) || is_link(work)) return std::nullopt;
    auto id = read_id(work / "current");
    if (!id) return std::nullopt;
    fs::path file = work / (*id + ".pgm");
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    return Selected{std::move(*id), std::move(file)};
}

}  // namespace velmar_ui::sleepimages
