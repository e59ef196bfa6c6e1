/*
 * Encodes an 8-bit grey image as a PNG and saves it in the card's screenshot folder under a name
 * built from the time and a tag. The encoder does not compress: pixels travel in stored deflate
 * blocks, with the checksums computed along the way. Saving first looks up whether the card is
 * mounted, then encodes, makes the folder and writes, stopping at the first step that fails. A
 * failure comes back as a value carrying a sentence to show, and success as the path written.
 */
#include "orvell_formats/png.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "orvell_platform/files.h"
#include "orvell_platform/storage.h"
#include "orvell_formats/mounts.h"

namespace orvell_formats::png {
namespace {

// Each entry is the CRC of one byte value, worked out bit by bit with the reflected polynomial, so
// crc32 can take a byte per lookup instead of eight shifts.
constexpr std::array<std::uint32_t, 256> make_crc_table() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}
constexpr auto kCrcTable = make_crc_table();

void put_be32(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

void put_le16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

}  // namespace

std::string NotSaved::text() const {
    // This kind builds its own text and ignores sentence; the other failures return sentence as it
    // was given.
    if (kind == Kind::NotMounted) {
        return std::string(orvell_platform::kCardRoot) +
               " is not mounted, so there is nowhere on the card for a screenshot and nothing was written";
    }
    return sentence;
}

// Start with crc 0. The inversion on entry undoes the one on exit, so passing an earlier result
// back in continues the sum over the next piece.
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc) {
    std::uint32_t c = crc ^ 0xFFFFFFFFu;
    for (unsigned char b : bytes) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Start with adler 1. The low half is the sum of the bytes and the high half the sum of those
// sums; as both come out below 65521, each fits its 16 bits, and the result can be passed back in
// to continue.
std::uint32_t adler32(std::span<const std::uint8_t> bytes, std::uint32_t adler) {
    constexpr std::uint32_t kMod = 65521;
    std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
    // 5552 bytes is the longest run whose sums cannot overflow 32 bits.
    while (!bytes.empty()) {
        std::size_t n = std::min<std::size_t>(bytes.size(), 5552);
        for (std::size_t i = 0; i < n; ++i) {
            a += bytes[i];
            b += a;
        }
        a %= kMod;
        b %= kMod;
        bytes = bytes.subspan(n);
    }
    return (b << 16) | a;
}

void chunk(std::string& out, std::string_view type, std::string_view data) {
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    // The CRC covers the type and the data but not the length, so its start is noted after the
    // length is written.
    std::size_t crc_from = out.size();
    out.append(type);
    out.append(data);
    put_be32(out, crc32(std::string_view(out).substr(crc_from)));
}

orvell_platform::Result<std::string> grey(std::span<const std::uint8_t> image, std::uint32_t width,
                                          std::uint32_t height) {
    using orvell_platform::ErrorKind;
    using orvell_platform::fail;
    if (width == 0 || height == 0) {
        return fail(ErrorKind::InvalidInput,
                    "a " + std::to_string(width) + " by " + std::to_string(height) + " PNG is not an image");
    }
    // Widened before multiplying, as two 32-bit sides can overflow 32 bits. The exact size match
    // here is what keeps every subspan below inside the image.
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (image.size() != pixels) {
        return fail(ErrorKind::InvalidInput, "the buffer holds " + std::to_string(image.size()) + " bytes and a " +
                                                 std::to_string(width) + " by " + std::to_string(height) +
                                                 " greymap is " + std::to_string(pixels));
    }

    std::string out("\x89PNG\r\n\x1a\n", 8);

    std::string ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    // Bit depth 8, colour type 0 for greyscale, then the standard compression and filter methods
    // and no interlacing.
    ihdr.append({'\x08', '\x00', '\x00', '\x00', '\x00'});
    chunk(out, "IHDR", ihdr);

    // The raw data is every row behind a filter byte 0; it goes out in
    // stored blocks of at most 65535 bytes, without building it in full.
    const std::uint64_t raw_len = std::uint64_t{height} * (std::uint64_t{width} + 1);
    std::string idat;
    // Each stored block costs five header bytes; the 16 covers the two-byte zlib header, the last
    // partial block's header and the four-byte checksum.
    idat.reserve(static_cast<std::size_t>(raw_len + raw_len / 65535 * 5 + 16));
    // The two bytes are a zlib header, valid because 0x7801 is a multiple of 31 (31 * 991).
    idat.push_back('\x78');
    idat.push_back('\x01');
    std::uint32_t adler = 1;
    std::uint64_t pos = 0;           // position in the raw data
    std::uint64_t row = 0, col = 0;  // col 0 is the filter byte
    static const std::uint8_t kFilter = 0;
    while (pos < raw_len) {
        const auto n = static_cast<std::uint16_t>(std::min<std::uint64_t>(raw_len - pos, 65535));
        // The low bit marks the last block, and the zero type bits say stored. The header fills a
        // whole byte because each block begins on a byte boundary.
        idat.push_back(pos + n == raw_len ? '\x01' : '\x00');
        put_le16(idat, n);
        // A stored block repeats its length inverted. ~ works on a promoted int, so the cast cuts
        // it back to 16 bits.
        put_le16(idat, static_cast<std::uint16_t>(~n));
        std::uint32_t left = n;
        while (left > 0) {
            if (col == 0) {
                idat.push_back('\0');
                // The Adler sum covers the uncompressed stream, which includes the filter bytes,
                // but not the block headers.
                adler = adler32({&kFilter, 1}, adler);
                col = 1;
                --left;
                continue;
            }
            // A row may straddle blocks, so row and col outlive the block loop. At width 65535 the
            // first block holds the filter byte and 65534 pixels; the second starts with col 65535
            // and takes 65535 - 65534 = 1 pixel to end the row.
            const std::uint64_t take = std::min<std::uint64_t>(left, width - (col - 1));
            auto bytes =
                image.subspan(static_cast<std::size_t>(row * width + (col - 1)), static_cast<std::size_t>(take));
            idat.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            adler = adler32(bytes, adler);
            col += take;
            left -= static_cast<std::uint32_t>(take);
            if (col == std::uint64_t{width} + 1) {
                col = 0;
                ++row;
            }
        }
        pos += n;
    }
    put_be32(idat, adler);
    chunk(out, "IDAT", idat);
    chunk(out, "IEND", {});
    return out;
}

// The result holds only a to z, 0 to 9 and inner dashes, so it cannot add a path separator to the
// file name. "Été 1!" becomes "-t-1-" and is trimmed to "t-1"; a text with nothing kept becomes
// "screen".
std::string tag(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 'A' && c <= 'Z') {
            out.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out.push_back(static_cast<char>(c));
        } else if (out.empty() || out.back() != '-') {
            // Every byte of a character that is not kept (all of a
            // multi-byte one) folds into one "-".
            out.push_back('-');
        }
    }
    std::size_t b = out.find_first_not_of('-');
    if (b == std::string::npos) return "screen";
    std::size_t e = out.find_last_not_of('-');
    return out.substr(b, e - b + 1);
}

// The stamp is UTC: second 0 with the tag "Home" gives 19700101-000000-home.png. Two calls with
// the same second and tag give the same name.
std::string file_name(std::int64_t seconds, std::string_view tag_text) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return std::string(stamp) + "-" + tag(tag_text) + ".png";
}

std::variant<std::filesystem::path, NotSaved> save(std::span<const std::uint8_t> image, std::uint32_t width,
                                                   std::uint32_t height, std::string_view tag_text) {
    auto table = orvell_platform::files::read_whole("/proc/mounts", 1 << 22);
    // A mount table that cannot be read counts as empty, so the card is then reported as not
    // mounted.
    const bool mounted =
        mounts::is_mounted(table ? std::string_view(*table) : std::string_view{}, orvell_platform::kCardRoot);
    const std::time_t now = std::time(nullptr);
    // std::time reports failure as -1, which becomes second 0 here.
    const std::int64_t seconds = now < 0 ? 0 : static_cast<std::int64_t>(now);
    return save_in(std::filesystem::path(orvell_platform::kCardRoot) / "screenshots", mounted, image, width, height,
                   seconds, tag_text);
}

std::variant<std::filesystem::path, NotSaved> save_in(const std::filesystem::path& folder, bool card_mounted,
                                                      std::span<const std::uint8_t> image, std::uint32_t width,
                                                      std::uint32_t height, std::int64_t seconds,
                                                      std::string_view tag_text) {
    // Checked before anything touches the disk, because making the folder under an unmounted mount
    // point would put it on the file system beneath.
    if (!card_mounted) return NotSaved::not_mounted();
    // Encoding comes before the folder is made, so an image of the wrong size leaves no empty
    // folder behind.
    auto bytes = grey(image, width, height);
    if (!bytes) return NotSaved::failed(bytes.error().message);
    if (auto made = orvell_platform::files::make_dirs(folder, 0755); !made) {
        return NotSaved::failed("cannot make " + folder.string() + ": " + made.error().message);
    }
    std::filesystem::path path = folder / file_name(seconds, tag_text);
    if (auto written = orvell_platform::files::write_whole(path, *bytes); !written) {
        return NotSaved::failed("cannot write " + path.string() + ": " + written.error().message);
    }
    return path;
}

}  // namespace orvell_formats::png
