// The fit mode: any picture fitted onto one full white page of the panel,
// for the sleep screen.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "crengine/engine.h"
#include "modes/app.h"
#include "modes/picture_size.h"
#include "orvell_platform/error.h"
#include "orvell_platform/files.h"
#include "orvell_formats/coverfile.h"
#include "orvell_platform/layout.h"
#include "velmar_ui/services/face.h"

namespace velmar_reader::app {

using orvell_platform::ErrorKind;
using orvell_platform::fail;

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kPageW = orvell_platform::kLayoutWidth, kPageH = 1680;
// Checked against the file's size for both kinds of picture, and given to read_whole as its limit
// for a PGM.
constexpr std::uint64_t kLargestFile = 33554432;  // 32 MiB

// The name alone decides, in either case of letters, so a PGM under another extension goes to the
// engine.
bool is_pgm_name(const fs::path& p) {
    std::string ext = p.extension().string();
    // tolower is undefined for negative values, which a plain char can hold, hence the cast.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".pgm";
}

// Reads and scales a PGM here, without the engine, then centres it on a blank page.
orvell_platform::Result<orvell_formats::face::Grey> fitted_pgm(const fs::path& image) {
    auto bytes = orvell_platform::files::read_whole(image, kLargestFile);
    if (!bytes) return std::unexpected(bytes.error());
    auto picture = orvell_formats::face::read_pgm(*bytes);
    if (!picture) return std::unexpected(picture.error());
    const auto [w, h] = orvell_formats::face::fit(picture->width, picture->height, kPageW, kPageH);
    const orvell_formats::face::Grey scaled = orvell_formats::face::resample(*picture, w, h);
    orvell_formats::face::Grey page = orvell_formats::face::Grey::paper(kPageW, kPageH);
    // The scaled picture must not exceed the page, or these unsigned differences would wrap. A
    // scaled height of 1200 leaves 480 rows, 240 above and 240 below; an odd remainder puts the
    // extra pixel at the right or bottom.
    const std::uint32_t x0 = (kPageW - scaled.width) / 2, y0 = (kPageH - scaled.height) / 2;
    for (std::uint32_t y = 0; y < scaled.height; ++y) {
        // Rows are copied one at a time because the strides differ: scaled.width in the source,
        // kPageW in the page.
        std::copy_n(scaled.pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * scaled.width), scaled.width,
                    page.pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{y0 + y} * kPageW + x0));
    }
    return page;
}

orvell_platform::Result<orvell_formats::face::Grey> fitted_by_engine(const fs::path& image) {
    // The picture's own header is looked at first, so a small file that
    // unpacks to a huge picture is refused before anything is decoded.
    if (auto refusal = too_many_pixels(image)) return fail(ErrorKind::InvalidInput, *refusal);
    // The engine is given the page size and does the fitting itself, so no centring follows.
    auto raster = crengine::engine::Engine::fit_raster(image, kPageW, kPageH);
    if (!raster) return fail(ErrorKind::Other, raster.error().text());
    orvell_formats::face::Grey page;
    // The size is set from the constants and not from the raster, which must therefore hold kPageW
    // x kPageH bytes.
    page.width = kPageW;
    page.height = kPageH;
    page.pixels.assign(raster->begin(), raster->end());
    return page;
}

orvell_platform::Status fit(const Args& args) {
    if (args.size() != 2) return fail(ErrorKind::Other, "usage: velmar-reader --fit IMAGE OUT.pgm");
    const fs::path image = args[0], out = args[1];
    struct stat st {};
    if (::stat(image.c_str(), &st) != 0) return fail(ErrorKind::Other, orvell_platform::os_error_text(errno));
    // Tested before the path is chosen, because the engine path has no file size limit of its own.
    // A file of exactly 32 MiB still passes.
    if (static_cast<std::uint64_t>(st.st_size) > kLargestFile) return fail(ErrorKind::Other, "Image exceeds 32 MB");
    auto page = is_pgm_name(image) ? fitted_pgm(image) : fitted_by_engine(image);
    if (!page) return std::unexpected(page.error());
    // Written only once the page is complete, so a picture that cannot be read or decoded leaves
    // an existing output file untouched.
    if (auto w = orvell_platform::files::write_whole(out, page->pgm()); !w) return std::unexpected(w.error());
    return {};
}

}  // namespace

// Turns the outcome of fit into an exit status; wrong arguments take the same way out as a bad
// picture, one line on stderr and status 1.
int fit_image_cli(const Args& args) {
    if (auto done = fit(args); !done) {
        std::fprintf(stderr, "Could not fit image: %s\n", done.error().text().c_str());
        return 1;
    }
    return 0;
}

}  // namespace velmar_reader::app
