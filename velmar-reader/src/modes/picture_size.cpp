/*
 * Reads a picture's width and height from its first bytes and uses them to refuse one that is too
 * large before it is decoded. PNG and JPEG go to the cover reader, while GIF and BMP are read
 * here.
 */
#include "modes/picture_size.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "orvell_platform/fd.h"
#include "orvell_formats/coverfile.h"

namespace velmar_reader::app {

namespace {

std::uint32_t le16(std::string_view b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

// Sign-extends the value, since a BMP height may be negative.
std::int64_t le32s(std::string_view b, std::size_t at) {
    const std::uint32_t v = le16(b, at) | (le16(b, at + 2) << 16);
    return static_cast<std::int32_t>(v);
}

}  // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> picture_size(std::string_view head) {
    if (auto png_or_jpeg = orvell_formats::coverfile::dimensions(head)) return png_or_jpeg;
    // Ten bytes cover the six-byte signature and both 16-bit sizes.
    if (head.size() >= 10 && (head.starts_with("GIF87a") || head.starts_with("GIF89a"))) {
        return std::pair{le16(head, 6), le16(head, 8)};
    }
    if (head.size() >= 26 && head.starts_with("BM")) {
        // A negative height marks rows stored top down: -10 means 10 rows.
        const std::int64_t w = le32s(head, 18), h = le32s(head, 22);
        if (w <= 0 || h == 0) return std::nullopt;
        return std::pair{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(std::llabs(h))};
    }
    return std::nullopt;
}

std::optional<std::string> too_many_pixels(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from waiting on a named pipe.
    orvell_platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return std::nullopt;  // the decoder says why it cannot read it
    // A JPEG may carry its size after large metadata blocks.
    std::string head(256 * 1024, '\0');
    std::size_t have = 0;
    // A read may return less than asked, so it repeats until the buffer is full, the file ends or
    // an error occurs.
    while (have < head.size()) {
        const ssize_t n = ::read(fd.get(), head.data() + have, head.size() - have);
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
    }
    head.resize(have);
    const auto size = picture_size(head);
    if (!size) return std::nullopt;
    return orvell_formats::coverfile::too_large(size->first, size->second);
}

}  // namespace velmar_reader::app
