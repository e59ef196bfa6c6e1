// Fonts on the card: finding them, naming them, and the manifest that
// spares a later start from opening unchanged files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "fonts/fonts.h"
#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"
#include "orvell_platform/number.h"
#include "orvell_platform/text.h"

namespace velmar_reader::fonts {

using orvell_platform::ErrorKind;
using orvell_platform::fail;

namespace fs = std::filesystem;

namespace {

// The whole file, within the card font bound. The file is opened without
// following a link and must be a regular file, so a link swapped in after
// the walk, or a fifo named like a font, cannot stall or mislead the start.
orvell_platform::Result<std::string> read_card_font(const fs::path& path) {
    // O_NOFOLLOW makes the open fail when the last component is a link. O_NONBLOCK matters for a
    // fifo, whose open for reading would otherwise wait for a writer.
    orvell_platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) return fail(ErrorKind::Other, orvell_platform::os_error_text(errno));
    struct stat st {};
    // The descriptor is examined rather than the path, so the type and size belong to the very
    // file that is read below, even if the name now points elsewhere.
    if (::fstat(fd.get(), &st) != 0) return fail(ErrorKind::Other, orvell_platform::os_error_text(errno));
    if (!S_ISREG(st.st_mode)) return fail(ErrorKind::Other, "it is not a regular file");
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // Tested before the buffer is sized, so a huge file costs no memory.
    if (size > kLargestCardFont) {
        return fail(ErrorKind::Other, "it is " + std::to_string(size) + " bytes, more than the " +
                                          std::to_string(kLargestCardFont) + " a font file is read up to");
    }
    std::string out;
    out.resize(static_cast<std::size_t>(size));
    std::size_t have = 0;
    // One read may return fewer bytes than asked, so the loop goes on until the buffer is full. A
    // signal that interrupts a read only repeats it.
    while (have < out.size()) {
        const ssize_t n = ::read(fd.get(), out.data() + have, out.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(ErrorKind::Other, orvell_platform::os_error_text(errno));
        }
        // The file became shorter after fstat. The resize after the loop then drops the unfilled
        // tail, so no zero bytes pass for font data. Bytes added after fstat are not read.
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    out.resize(have);
    return out;
}

}  // namespace

std::vector<std::pair<fs::path, std::uint64_t>> walk_card(const fs::path& card) {
    std::vector<std::pair<fs::path, std::uint64_t>> out;
    // Folders still to visit are kept on this stack instead of in recursive calls, so deep nesting
    // does not use up the call stack.
    std::vector<fs::path> stack{card};
    while (!stack.empty()) {
        const fs::path dir = std::move(stack.back());
        stack.pop_back();
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        // A folder that cannot be opened is left out without a warning, and the walk goes on with
        // the others.
        if (ec) continue;
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            std::error_code st_ec;
            // symlink_status describes the link itself. Links are then skipped, so a link to a
            // parent folder cannot make the walk run in a circle.
            const fs::file_status st = it->symlink_status(st_ec);
            if (st_ec || st.type() == fs::file_type::none || st.type() == fs::file_type::unknown) continue;
            if (fs::is_symlink(st)) continue;
            // Tested before the file name, so a folder named like a font file is walked and not
            // listed.
            if (fs::is_directory(st)) {
                stack.push_back(it->path());
                continue;
            }
            if (!is_card_font_file(it->path().filename().string())) continue;
            struct stat meta {};
            // A file whose size cannot be read is still listed, with size 0, and scan_card decides
            // what to do with it.
            const std::uint64_t size =
                ::lstat(it->path().c_str(), &meta) == 0 ? static_cast<std::uint64_t>(meta.st_size) : 0;
            out.emplace_back(it->path(), size);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Covers tab and line feed, which separate the manifest's fields and lines. The test is made on
// decoded characters because bytes 0x80 to 0x9F also occur inside ordinary letters: "É" is C3 89,
// yet decodes to U+00C9 and passes.
bool has_control(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = orvell_platform::text::decode_utf8(text, i);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    }
    return false;
}

// All or nothing: one malformed line gives an empty list, and scan_card then opens every font as
// if there were no manifest. A line is a path, a size and any family names, parted by tabs:
// "/card/a.ttf", "1200", "Serif" gives one record with one name.
std::vector<Record> read_manifest(std::string_view text) {
    std::vector<Record> out;
    const std::string header = std::string(kManifestHeader) + "\n";
    // The first line must match in full, newline included, so a manifest with any other header is
    // ignored.
    if (!text.starts_with(header)) return {};
    for (std::size_t pos = header.size(); pos < text.size();) {
        const std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) return {};  // every line ends in a newline
        const std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        std::vector<std::string_view> fields;
        for (std::string_view rest = line;;) {
            const std::size_t next = rest.find('\t');
            // Empty fields are kept, so a stray tab at the end of a line gives an empty name,
            // which is refused below.
            fields.push_back(rest.substr(0, next));
            if (next == std::string_view::npos) break;
            rest.remove_prefix(next + 1);
        }
        // Path and size are enough; a record without names stands for a file that gave no family.
        if (fields.size() < 2) return {};
        const std::string_view path = fields[0], size_text = fields[1];
        if (!path.starts_with('/') || has_control(path)) return {};
        if (!out.empty() && !(out.back().path < path)) return {};
        if (size_text.empty() || size_text.find_first_not_of("0123456789") != std::string_view::npos) return {};
        const auto size = orvell_platform::number::parse_unsigned<std::uint64_t>(size_text);
        if (!size) return {};
        Record r{std::string(path), *size, {}};
        for (std::size_t i = 2; i < fields.size(); ++i) {
            if (fields[i].empty() || has_control(fields[i])) return {};
            r.names.emplace_back(fields[i]);
        }
        out.push_back(std::move(r));
    }
    return out;
}

// The new manifest is built from the files found in this walk, so records of deleted files drop
// out of it. The old one only serves to avoid opening files.
CardScan scan_card(const fs::path& card, std::string_view manifest) {
    const std::vector<Record> records = read_manifest(manifest);
    CardScan scan;
    scan.manifest = std::string(kManifestHeader) + "\n";
    for (const auto& [path, size] : walk_card(card)) {
        const std::string key = orvell_platform::text::lossy_utf8(path.string());
        std::vector<std::string> names;
        // A file counts as unchanged when both path and size agree; a different size has it opened
        // again. No time or content is compared.
        const auto known = std::find_if(records.begin(), records.end(),
                                        [&](const Record& r) { return r.path == key && r.size == size; });
        if (known != records.end()) {
            names = known->names;
            ++scan.remembered;
        } else {
            ++scan.opened;
            auto bytes = read_card_font(path);
            if (!bytes) {
                // A file that fails only adds a warning. Its names stay empty, so it adds no
                // family and no folder, and the scan goes on.
                scan.warnings.push_back(key + ": " + bytes.error().text());
            } else if (auto found = families_in(*bytes); !found) {
                scan.warnings.push_back(key + ": " + found.error().text());
            } else {
                names = std::move(*found);
            }
        }
        // A path the manifest cannot hold on one line is read again at the
        // next start rather than written.
        if (!has_control(key)) {
            scan.manifest += key + "\t" + std::to_string(size);
            for (const std::string& n : names) scan.manifest += "\t" + n;
            scan.manifest += "\n";
        }
        // Files sharing a family name are counted together: a regular and a bold file that both
        // name "Serif" give one entry with files at 2.
        for (const std::string& n : names) {
            auto f = std::find_if(scan.families.begin(), scan.families.end(),
                                  [&](const CardFamily& c) { return c.name == n; });
            if (f != scan.families.end())
                ++f->files;
            else
                scan.families.push_back({n, 1});
        }
        // Only folders with at least one file that gave a name are listed, each once however many
        // fonts it holds.
        if (!names.empty() && path.has_parent_path()) {
            const fs::path parent = path.parent_path();
            if (std::find(scan.dirs.begin(), scan.dirs.end(), parent) == scan.dirs.end()) scan.dirs.push_back(parent);
        }
    }
    std::stable_sort(scan.families.begin(), scan.families.end(),
                     [](const CardFamily& a, const CardFamily& b) { return a.name < b.name; });
    std::sort(scan.dirs.begin(), scan.dirs.end());
    return scan;
}

}  // namespace velmar_reader::fonts
