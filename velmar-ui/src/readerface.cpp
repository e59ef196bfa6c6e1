/*
 * Puts one book's record and cover on disk for Home's row. write_home makes both parent folders,
 * then deals with the thumb, then writes the record; pgm() encodes the cover and atomically()
 * replaces a file through a temporary one. Failures travel as sentences, and write_home gathers
 * them for its caller.
 */
#include "velmar_ui/readerface.h"

#include <unistd.h>

#include <cerrno>

#include "orvell_platform/files.h"
#include "orvell_platform/text.h"

namespace velmar_ui::readerface {
namespace {

namespace files = orvell_platform::files;

// Folders are made 0755: what 0777 gives under the usual umask, and never
// writable by every user of the device.
constexpr mode_t folder_mode = 0755;

std::optional<std::string> make_parent(const std::filesystem::path& path) {
    auto parent = path.parent_path();
    if (parent.empty()) return std::nullopt;
    if (auto r = files::make_dirs(parent, folder_mode); !r) {
        return "cannot make " + parent.string() + ": " + r.error().message;
    }
    return std::nullopt;
}

}  // namespace

// Each replaced character becomes one space, then the ends are trimmed: "A=B" with a newline after
// it gives "A B".
std::string flat(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        if (c == '\n' || c == '\r' || c == '#' || c == '=') c = ' ';
    }
    return std::string(orvell_platform::text::trim(out));
}

std::expected<std::string, std::string> pgm(std::uint32_t width, std::uint32_t height,
                                             const std::vector<std::uint8_t>& pixels) {
    if (width == 0 || height == 0) {
        return std::unexpected("a cover of " + std::to_string(width) + " by " + std::to_string(height) +
                               " is not a picture");
    }
    // Widened so that large sizes do not wrap. The count must match exactly, since Grey::pgm()
    // writes every pixel byte it holds after a header that states only width and height.
    std::uint64_t need = static_cast<std::uint64_t>(width) * height;
    if (pixels.size() != need) {
        return std::unexpected("the cover is " + std::to_string(width) + " by " + std::to_string(height) +
                               ", which is " + std::to_string(need) + " bytes, and " +
                               std::to_string(pixels.size()) + " arrived");
    }
    face::Grey g{pixels, width, height};
    return g.pgm();
}

std::optional<std::string> atomically(const std::filesystem::path& path, std::string_view bytes) {
    // The temporary file sits beside the target with its extension swapped, cover.pgm through
    // cover.new. Two targets that differ only in extension share it, so they must not be written
    // at the same time.
    auto temp = path;
    temp.replace_extension("new");
    files::WriteStep step{};
    auto r = files::write_whole(path, bytes, {.temp_path = temp}, &step);
    if (r) return std::nullopt;
    if (step == files::WriteStep::Rename) return "cannot put " + path.string() + " in place: " + r.error().message;
    return "cannot write " + temp.string() + ": " + r.error().message;
}

std::vector<std::string> write_home(const std::filesystem::path& record, const std::filesystem::path& thumb,
                                    const Facts& facts, const Change& thumb_change) {
    std::vector<std::string> problems;
    for (auto* p : {&record, &thumb}) {
        // If either folder cannot be made, neither file is touched and this is the only problem
        // returned.
        if (auto e = make_parent(*p)) return {*e};
    }
    switch (thumb_change.kind) {
    case Change::Put: {
        auto bytes = pgm(thumb_change.width, thumb_change.height, thumb_change.pixels);
        if (!bytes) problems.push_back(bytes.error());
        else if (auto e = atomically(thumb, *bytes)) problems.push_back(*e);
        break;
    }
    case Change::Remove:
        if (::unlink(thumb.c_str()) != 0 && errno != ENOENT) {
            // Saved first, since building the message may change errno.
            int code = errno;
            problems.push_back("this book has no cover and " + thumb.string() +
                               " could not be removed: " + orvell_platform::os_error_text(code) +
                               ". Home's row would show the last book's jacket.");
        }
        break;
    case Change::Keep: break;
    }
    // Written even when the thumb failed, so the result can hold two problems.
    if (auto e = atomically(record, facts.render_as("# velmar-linux reader: one book of Home's row."))) {
        problems.push_back(*e);
    }
    return problems;
}

}  // namespace velmar_ui::readerface
