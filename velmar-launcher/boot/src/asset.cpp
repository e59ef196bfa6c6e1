/*
 * Reads a file of at most 64 MiB whole, parses it as a PGM and returns the grey picture only when
 * its size is exactly the panel's; each failure comes back as an error whose text carries the
 * path.
 */
#include "asset.h"

#include "orvell_platform/files.h"

namespace boot_chooser {

using orvell_platform::Error;
using orvell_platform::fail;

orvell_platform::Result<orvell_formats::face::Grey> decode_asset(std::string_view bytes, const std::string& path,
                                                                 std::uint32_t width, std::uint32_t height) {
    auto grey = orvell_formats::face::read_pgm(bytes);
    if (!grey) return fail(Error::invalid_data("cannot read " + path + ": " + grey.error().text()));
    // Nothing is scaled or cropped, so a turned picture of 1872x1404 is refused on a 1404x1872
    // panel.
    if (grey->width != width || grey->height != height)
        return fail(Error::invalid_data(path + " is " + std::to_string(grey->width) + "x" +
                                        std::to_string(grey->height) + " and this panel is " + std::to_string(width) +
                                        "x" + std::to_string(height)));
    return grey;
}

orvell_platform::Result<orvell_formats::face::Grey> read_asset(const std::filesystem::path& path, std::uint32_t width,
                                                               std::uint32_t height) {
    // A picture of any sane panel is a few megabytes; the limit keeps a
    // wrong file from taking the boot's memory.
    auto bytes = orvell_platform::files::read_whole(path, std::size_t{64} << 20);
    // The kind of the read error is kept, so a caller can still branch on it while the text gains
    // the path.
    if (!bytes) return fail(Error(bytes.error().kind, path.string() + " could not be read: " + bytes.error().text()));
    return decode_asset(*bytes, path.string(), width, height);
}

}  // namespace boot_chooser
