/*
 * Writes what the sleep faces and Home's row show of a book: a text record and a grey PGM picture.
 * Pictures pass through pgm, which checks the size against the pixels, and both kinds reach the
 * disk through atomically, which writes a temporary file and renames it. write and write_home make
 * their folders first, then handle the picture, then the record, and collect problems as
 * sentences, so an empty list means success. wanted and padded tell a caller which pictures have
 * to be made again, and plate centres a cover on a white page.
 */
#include "orvell_records/readerface.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "orvell_formats/grey_picture.h"

namespace orvell_records::readerface {
namespace {

namespace files = orvell_platform::files;

// Folders are made 0755: what 0777 gives under the usual umask, and never
// writable by every user of the device.
constexpr mode_t folder_mode = 0755;

// The answer is the problem, so nullopt means success, here and in make_parent and atomically. An
// empty path is a success too: a bare file name has no parent to make.
std::optional<std::string> make_folder(const std::filesystem::path& folder) {
    if (folder.empty()) return std::nullopt;
    if (auto r = files::make_dirs(folder, folder_mode); !r) {
        return "cannot make " + folder.string() + ": " + r.error().message;
    }
    return std::nullopt;
}

std::optional<std::string> make_parent(const std::filesystem::path& path) { return make_folder(path.parent_path()); }

// What the device would show wrongly if a stale picture stayed.
constexpr std::string_view stale_cover = "The sleeping device would show the last book's cover.";
constexpr std::string_view stale_thumb = "Home's row would show the last book's jacket.";

// Adds to problems and does not stop the caller, so the record is still written after a picture
// fails. The stale sentence is for Remove alone, where a picture left behind could belong to
// another book.
void apply(const Change& change, const std::filesystem::path& path, std::string_view stale,
           std::vector<std::string>& problems) {
    switch (change.kind) {
        case Change::Put: {
            auto bytes = pgm(change.width, change.height, change.pixels);
            if (!bytes)
                problems.push_back(bytes.error().text());
            else if (auto e = atomically(path, *bytes))
                problems.push_back(*e);
            break;
        }
        case Change::Remove:
            // A picture that is already gone is what Remove asks for, so ENOENT is no problem.
            // errno is copied before the message is built, because the string work may change it.
            if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
                int code = errno;
                problems.push_back("this book has no cover and " + path.string() + " could not be removed: " +
                                   orvell_platform::os_error_text(code) + ". " + std::string(stale));
            }
            break;
        case Change::Keep:
            break;
    }
}

bool is_file(const std::filesystem::path& p) {
    // Passing an error_code keeps a failed lookup from throwing; the answer is then false.
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

// The PGM header's tokens as read_pgm takes them, for the padded test,
// which wants the maxval written exactly as 255.
bool separator(unsigned char c) { return c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

std::optional<std::string_view> token(std::string_view data, std::size_t& at) {
    // Blank runs and comments can alternate before a token, hence the loop. On return, at stands
    // just past the token, ready for the next call: P5, a comment line, 10 20 and 255 come out as
    // P5, 10, 20 and 255. A comment with no newline, or the end of the data, gives nullopt.
    for (;;) {
        while (at < data.size() && separator(static_cast<unsigned char>(data[at]))) ++at;
        if (at < data.size() && data[at] == '#') {
            std::size_t nl = data.find('\n', at);
            if (nl == std::string_view::npos) return std::nullopt;
            at = nl + 1;
            continue;
        }
        break;
    }
    std::size_t start = at;
    while (at < data.size() && !separator(static_cast<unsigned char>(data[at]))) ++at;
    if (at == start) return std::nullopt;
    return data.substr(start, at - start);
}

}  // namespace

std::string flat(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        // Each of these would break a key=value line, by ending it, opening a comment or parting
        // it in the wrong place. They become spaces one for one, so A=B with a newline after it
        // ends as A B.
        if (c == '\n' || c == '\r' || c == '#' || c == '=') c = ' ';
    }
    return std::string(orvell_platform::text::trim(out));
}

orvell_platform::Result<std::string> pgm(std::uint32_t width, std::uint32_t height,
                                         const std::vector<std::uint8_t>& pixels) {
    // Zero has to be refused before the counts are compared: 0 by 5 needs 0 bytes, and an empty
    // pixel list would match that.
    if (width == 0 || height == 0) {
        return orvell_platform::fail(
            orvell_platform::ErrorKind::InvalidInput,
            "a cover of " + std::to_string(width) + " by " + std::to_string(height) + " is not a picture");
    }
    // Widened before multiplying: 70000 by 70000 is 4900000000, which would wrap in 32 bits and
    // give a wrong count to compare with.
    std::uint64_t need = static_cast<std::uint64_t>(width) * height;
    if (pixels.size() != need) {
        return orvell_platform::fail(orvell_platform::ErrorKind::InvalidInput,
                                     "the cover is " + std::to_string(width) + " by " + std::to_string(height) +
                                         ", which is " + std::to_string(need) + " bytes, and " +
                                         std::to_string(pixels.size()) + " arrived");
    }
    orvell_formats::face::Grey g{pixels, width, height};
    return g.pgm();
}

std::optional<std::string> atomically(const std::filesystem::path& path, std::string_view bytes) {
    if (auto e = make_parent(path)) return e;
    auto temp = path;
    // The temporary file is in the same folder, so the rename stays on one file system. The last
    // ending is swapped: abc.thumb.pgm goes through abc.thumb.new. abc.home and abc.read both go
    // through abc.new, so writes to such a pair must follow one another.
    temp.replace_extension("new");
    files::WriteStep step{};
    auto r = files::write_whole(path, bytes, {.temp_path = temp}, &step);
    if (r) return std::nullopt;
    // step says where write_whole stopped, and so which of the two paths the message has to name.
    if (step == files::WriteStep::Rename) return "cannot put " + path.string() + " in place: " + r.error().message;
    return "cannot write " + temp.string() + ": " + r.error().message;
}

std::vector<std::string> write_home(const std::filesystem::path& record, const std::filesystem::path& thumb,
                                    const Facts& facts, const Change& thumb_change) {
    std::vector<std::string> problems;
    // Both folders are made before either file is touched, so a failure here leaves the old
    // picture and record as they were.
    for (auto* p : {&record, &thumb}) {
        if (auto e = make_parent(*p)) return {*e};
    }
    // The picture goes first because recents::list finds a book by its record, and a new record
    // should not show up ahead of its jacket.
    apply(thumb_change, thumb, stale_thumb, problems);
    if (auto e = atomically(record, facts.render_as("# velmar-linux reader: one book of Home's row."))) {
        problems.push_back(*e);
    }
    return problems;
}

std::filesystem::path face_path(const std::filesystem::path& folder) { return face::face_path(folder); }

std::vector<std::string> write(const std::filesystem::path& face_folder, const std::filesystem::path& state_folder,
                               const Change& cover, const Facts& facts) {
    for (auto* folder : {&face_folder, &state_folder}) {
        if (auto e = make_folder(*folder)) return {*e};
    }
    std::vector<std::string> problems;
    apply(cover, face::cover_path(state_folder), stale_cover, problems);
    if (auto e =
            atomically(face_path(face_folder),
                       facts.render_as("# velmar-linux reader: the book the sleep and powered-off faces are for."))) {
        problems.push_back(*e);
    }
    return problems;
}

std::vector<std::string> write_thumb(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                                     const std::vector<std::uint8_t>& pixels) {
    if (auto e = make_parent(path)) return {*e};
    auto bytes = pgm(width, height, pixels);
    if (!bytes) return {bytes.error().text()};
    if (auto e = atomically(path, *bytes)) return {*e};
    return {};
}

bool padded(std::string_view bytes) {
    std::size_t at = 0;
    auto magic = token(bytes, at);
    auto w = token(bytes, at);
    auto h = token(bytes, at);
    auto maxval = token(bytes, at);
    if (!magic || !w || !h || !maxval || *magic != "P5" || *maxval != "255") return false;
    auto g = orvell_formats::face::read_pgm(bytes);
    // A picture of another size, or one that read_pgm refuses, gives false, so wanted does not ask
    // for it again.
    if (!g || g->width != thumb_width || g->height != thumb_height) return false;
    const auto white = [&](std::size_t x, std::size_t y) { return g->pixels[y * g->width + x] == 255; };
    bool sides = true;
    for (std::size_t y = 0; y < g->height && sides; ++y) sides = white(0, y) && white(g->width - 1, y);
    bool ends = true;
    for (std::size_t x = 0; x < g->width && ends; ++x) ends = white(x, 0) && white(x, g->height - 1);
    // Padded means that exactly one pair of opposite edges is white throughout, left and right or
    // top and bottom. A wholly white picture has both pairs and one with ink on both has neither,
    // and each of those gives false.
    return sides != ends;
}

Wanted wanted(const std::filesystem::path& state_folder, const std::filesystem::path& thumb, std::string_view digest,
              std::string_view recorded_digest) {
    Wanted w;
    // The cover on disk can stay when the recorded digest is this book's and the file is there.
    // Two empty digests would compare equal without naming a book, hence the test for empty.
    w.cover = !(digest == recorded_digest && !digest.empty() && is_file(face::cover_path(state_folder)));
    if (!is_file(thumb)) {
        w.thumb = true;
    } else if (auto bytes = files::read_whole(thumb)) {
        w.thumb = padded(*bytes);
    }
    return w;
}

orvell_platform::Result<std::vector<std::uint8_t>> plate(std::uint32_t plate_width, std::uint32_t plate_height,
                                                         std::uint32_t cover_width, std::uint32_t cover_height,
                                                         const std::vector<std::uint8_t>& pixels) {
    const std::uint64_t need = std::uint64_t(cover_width) * cover_height;
    if (pixels.size() != need) {
        return orvell_platform::fail(orvell_platform::ErrorKind::InvalidInput,
                                     "the cover is " + std::to_string(cover_width) + " by " +
                                         std::to_string(cover_height) + ", which is " + std::to_string(need) +
                                         " bytes, and " + std::to_string(pixels.size()) + " arrived");
    }
    // This must come before the subtractions below: they are unsigned, and a cover larger than the
    // plate would wrap to a huge margin.
    if (cover_width > plate_width || cover_height > plate_height) {
        return orvell_platform::fail(orvell_platform::ErrorKind::InvalidInput,
                                     "a " + std::to_string(cover_width) + " by " + std::to_string(cover_height) +
                                         " cover does not fit a " + std::to_string(plate_width) + " by " +
                                         std::to_string(plate_height) + " plate");
    }
    std::vector<std::uint8_t> out(std::size_t(plate_width) * plate_height, 255);
    // Halves round down, so an odd spare pixel goes to the right or the bottom: a cover 7 wide on
    // a plate 10 wide gets 1 white column on the left and 2 on the right.
    const std::size_t left = (plate_width - cover_width) / 2;
    const std::size_t top = (plate_height - cover_height) / 2;
    for (std::size_t r = 0; r < cover_height; ++r) {
        // Row r of the cover lands on plate row top + r. On a plate 10 wide with top 2 and left 1,
        // row 0 starts at 2 * 10 + 1 = 21.
        std::copy_n(pixels.begin() + std::ptrdiff_t(r * cover_width), cover_width,
                    out.begin() + std::ptrdiff_t((top + r) * plate_width + left));
    }
    return out;
}

}  // namespace orvell_records::readerface
