/*
 * Holds 8-bit grey pictures, reads and writes them as binary PGM, converts them to RGB565 and
 * scales them by area averaging. Scaling works out beforehand which source pixels each output
 * sample covers, once per axis, then averages along rows and after that down columns. Pixels are
 * stored row by row without padding, and the code counts on width times height of them being
 * present. Reading checks the header and the amount of data before any pixels are copied.
 */
#include "orvell_formats/grey_picture.h"

#include <algorithm>
#include <cmath>

#include "orvell_formats/decimal_text.h"

#include "orvell_platform/text.h"

namespace orvell_formats::face {
namespace {

namespace text = orvell_platform::text;

constexpr std::string_view header_ends = "the header ends before it says what it is";

std::unexpected<orvell_platform::Error> bad_header(std::string_view sentence) {
    return orvell_platform::fail(orvell_platform::ErrorKind::InvalidData, std::string(sentence));
}

// Separators of the PGM header; a vertical tab is not one.
bool is_separator(unsigned char c) { return c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// Splits the header into words, skipping separators and "#" comments in front of each. After a
// call, at rests on the byte that ended the word; pgm_header needs that to find the first pixel.
struct Tokens {
    std::string_view data;
    std::size_t at = 0;

    orvell_platform::Result<std::string_view> next() {
        for (;;) {
            while (at < data.size() && is_separator(static_cast<unsigned char>(data[at]))) ++at;
            if (at < data.size() && data[at] == '#') {
                std::size_t nl = data.find('\n', at);
                // A comment that never ends leaves no room for the next word, so the header counts
                // as cut off.
                if (nl == std::string_view::npos) return bad_header(header_ends);
                at = nl + 1;
                continue;
            }
            break;
        }
        std::size_t start = at;
        while (at < data.size() && !is_separator(static_cast<unsigned char>(data[at]))) ++at;
        std::string_view token = data.substr(start, at - start);
        if (token.empty()) return bad_header(header_ends);
        if (!text::is_valid_utf8(token)) return bad_header("the header is not ASCII");
        return token;
    }
};

// One output sample's footprint over the source line: the source range
// [start, end) and, when it spans more than one pixel, the overlap weights.
struct Span {
    std::size_t start = 0;
    std::size_t end = 0;
    std::vector<double> weights;
    double total = 0;
};

// The footprints of every output sample of a line of n source pixels
// scaled to m samples; computed once per pass, not per row.
std::vector<Span> spans(std::uint32_t n, std::uint32_t m) {
    std::vector<Span> out(m);
    const double scale = double(n) / double(m);
    for (std::uint32_t x = 0; x < m; ++x) {
        const double x0 = x * scale;
        const double x1 = (x + 1) * scale;
        Span& s = out[x];
        // The bounds keep every range non-empty and inside the line even if x * scale is rounded
        // slightly off.
        s.start = std::min<std::size_t>(static_cast<std::size_t>(std::floor(x0)), n - 1);
        s.end = std::min<std::size_t>(std::max<std::size_t>(static_cast<std::size_t>(std::ceil(x1)), s.start + 1), n);
        // A single pixel needs no average, so weights stays empty and total zero. Readers of a
        // Span must test for this before they index weights.
        if (s.end - s.start == 1) continue;
        for (std::size_t k = s.start; k < s.end; ++k) {
            const double overlap = std::max(0.0, std::min(x1, double(k + 1)) - std::max(x0, double(k)));
            s.weights.push_back(overlap);
            s.total += overlap;
        }
    }
    return out;
}

// One sample of a line whose pixels lie stride apart.
template <class T>
float sample(const Span& s, const T* line, std::size_t stride) {
    // Covers the single-pixel span, which has no weights, and prevents a division by a zero total.
    if (s.end - s.start == 1 || s.total <= 0) return static_cast<float>(line[s.start * stride]);
    double sum = 0;
    for (std::size_t k = s.start; k < s.end; ++k) sum += s.weights[k - s.start] * double(line[k * stride]);
    return static_cast<float>(sum / s.total);
}

}  // namespace

Grey Grey::paper(std::uint32_t width, std::uint32_t height) {
    Grey g;
    g.width = width;
    g.height = height;
    // 255 is white in this format. The cast comes before the product, which would otherwise be
    // computed in 32 bits.
    g.pixels.assign(static_cast<std::size_t>(width) * height, 255);
    return g;
}

std::string Grey::pgm() const {
    // Exactly one newline follows the maxval and the pixels come right behind it, which is the
    // layout pgm_header expects.
    std::string out = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    out.append(reinterpret_cast<const char*>(pixels.data()), pixels.size());
    return out;
}

std::vector<std::uint16_t> Grey::rgb565() const {
    std::vector<std::uint16_t> out(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const unsigned g = pixels[i];
        // Keeps the top 5, 6 and 5 bits for red, green and blue. Grey 200 gives 25, 50 and 25,
        // packed as 0xCE59; 255 gives 0xFFFF.
        out[i] = static_cast<std::uint16_t>(((g >> 3) << 11) | ((g >> 2) << 5) | (g >> 3));
    }
    return out;
}

Grey resample(const Grey& source, std::uint32_t width, std::uint32_t height) {
    // The callback never asks to stop, so the result holds a value and can be dereferenced.
    return *resample(source, width, height, [] { return false; });
}

// An empty optional means only that give_up returned true. A zero target size gives an empty
// picture, and a source without pixels gives white paper of the requested size.
std::optional<Grey> resample(const Grey& source, std::uint32_t width, std::uint32_t height,
                             const std::function<bool()>& give_up) {
    if (width == 0 || height == 0) return Grey{};
    if (source.width == 0 || source.height == 0) return Grey::paper(width, height);
    const std::size_t sw = source.width;
    // Rows first, then columns straight into the bytes. A row of width
    // samples is made when the first output row needs it, and only the
    // rows one output row reads are kept: a cover fitted to the face is
    // otherwise four bytes a sample over all the source's rows at once.
    const std::vector<Span> xs = spans(source.width, width);
    const std::vector<Span> ys = spans(source.height, height);
    // The number of rows to hold is the tallest vertical footprint, and at least one.
    std::size_t kept = 1;
    for (const Span& s : ys) kept = std::max(kept, s.end - s.start);
    std::vector<float> across(std::size_t(width) * kept);
    // Rows share the buffer in a ring. One footprint is a run of at most kept rows, so no two of
    // them fall on the same slot. Scaling 5 rows to 2 keeps 3: for the second output row, rows 3
    // and 4 overwrite slots 0 and 1 while row 2, needed again, stays in slot 2.
    const auto across_row = [&](std::size_t y) { return across.data() + (y % kept) * width; };
    std::size_t made = 0;  // source rows [0, made) have been through the row pass
    Grey g;
    g.width = width;
    g.height = height;
    g.pixels.resize(std::size_t(width) * height);
    for (std::size_t y = 0; y < height; ++y) {
        if (give_up()) return std::nullopt;
        const Span& s = ys[y];
        // Footprints move only forward, so each source row is made once. When enlarging, several
        // output rows read the same source row and this loop has nothing to do.
        for (; made < s.end; ++made) {
            // Asked here as well, since one output row may need many source rows when the picture
            // shrinks a lot.
            if (give_up()) return std::nullopt;
            const std::uint8_t* row = source.pixels.data() + made * sw;
            float* out = across_row(made);
            for (std::size_t x = 0; x < width; ++x) out[x] = sample(xs[x], row, 1);
        }
        for (std::size_t x = 0; x < width; ++x) {
            float v;
            if (s.end - s.start == 1 || s.total <= 0) {
                v = across_row(s.start)[x];
            } else {
                double sum = 0;
                for (std::size_t k = s.start; k < s.end; ++k) sum += s.weights[k - s.start] * double(across_row(k)[x]);
                v = static_cast<float>(sum / s.total);
            }
            // Rounds to the nearest grey; the clamp keeps the value within a byte before the
            // narrowing cast.
            g.pixels[y * width + x] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
        }
    }
    return g;
}

// Largest size with the same proportions that fits the box: 1000 by 1500 in 480 by 800 scales by
// 0.48 to 480 by 720. Smaller pictures are enlarged. An empty picture or box gives {0, 0}.
std::pair<std::uint32_t, std::uint32_t> fit(std::uint32_t w, std::uint32_t h, std::int32_t box_width,
                                            std::int32_t box_height) {
    if (w == 0 || h == 0 || box_width < 1 || box_height < 1) return {0, 0};
    const double scale = std::min(double(box_width) / w, double(box_height) / h);
    auto side = [&](std::uint32_t n) {
        // A very thin picture keeps at least one pixel: 3000 by 2 in 300 by 300 would otherwise
        // round to a height of 0.
        return static_cast<std::uint32_t>(std::max<long long>(1, std::llround(scale * n)));
    };
    return {side(w), side(h)};
}

// Checks the magic and the three numbers, and returns the size with the offset of the first pixel.
// For "P5\n2 2\n255\n" the last word ends at 10, so the pixels start at 11. Just one byte is
// skipped, because a pixel may have the same value as a separator.
orvell_platform::Result<PgmHeader> pgm_header(std::string_view bytes) {
    Tokens t{bytes};
    auto magic = t.next();
    if (!magic) return std::unexpected(magic.error());
    if (*magic != "P5") return bad_header("this is " + text::quoted(*magic) + " and not a binary PGM");
    std::uint32_t dims[3] = {};
    const char* bad[3] = {"the width is not a number", "the height is not a number", "the maxval is not a number"};
    for (int i = 0; i < 3; ++i) {
        auto tok = t.next();
        if (!tok) return std::unexpected(tok.error());
        auto n = detail::parse_u32(*tok);
        if (!n) return bad_header(bad[i]);
        dims[i] = *n;
    }
    auto [w, h, maxval] = dims;
    if (maxval != 255) return bad_header("the maxval is " + std::to_string(maxval) + " and only 255 is read here");
    if (w == 0 || h == 0) {
        return bad_header("a picture of " + std::to_string(w) + " by " + std::to_string(h) + " is not a picture");
    }
    // One separator byte after the maxval, then the pixels.
    return PgmHeader{w, h, t.at + 1};
}

orvell_platform::Result<Grey> read_pgm(std::string_view bytes) {
    auto header = pgm_header(bytes);
    if (!header) return std::unexpected(header.error());
    const auto [w, h, pixels_at] = *header;
    // The offset lies one past the end when the file stops right after the maxval; without the
    // bound the subtraction below would wrap.
    std::size_t start = std::min(bytes.size(), pixels_at);
    // The product of two 32-bit sides fits in 64 bits. It is compared with the bytes present
    // before the copy, so a header that claims too much does not cause a large allocation. Bytes
    // beyond the need are ignored.
    std::uint64_t need = static_cast<std::uint64_t>(w) * h;
    std::uint64_t available = bytes.size() - start;
    if (available < need) {
        return bad_header("the header says " + std::to_string(w) + " by " + std::to_string(h) + ", which is " +
                          std::to_string(need) + " bytes, and the file has " + std::to_string(available));
    }
    Grey g;
    g.width = w;
    g.height = h;
    auto first = reinterpret_cast<const std::uint8_t*>(bytes.data() + start);
    g.pixels.assign(first, first + need);
    return g;
}

}  // namespace orvell_formats::face
