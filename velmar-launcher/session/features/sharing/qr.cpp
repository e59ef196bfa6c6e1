/*
 * Turns a short text into a QR code of version 1 to 4 at level M and draws it as an RGB picture.
 * encode_with does the work in a fixed order: it picks the smallest version that fits, packs the
 * bytes into codewords, adds error correction, lays the fixed patterns and then the data on a
 * Grid, and tries the masks. Placing the data and masking both skip modules marked as function, so
 * those must be drawn first. penalty scores each candidate and the lowest score wins, unless a
 * mask was forced. qr_image is the entry for text and gives no picture when the text is empty or
 * too long.
 */
#include "features/sharing/qr.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "velmar_launcher/log.h"

namespace velmar_launcher::qr {

using orvell_platform::Error;
using orvell_platform::Result;

namespace {

// Level M for versions 1 to 4: data codewords, error correction codewords
// per block, blocks, and the alignment pattern's centre (0: none).
struct VersionInfo {
    // The total over all blocks, unlike ec_per_block: version 4 has 64 data codewords in two
    // blocks of 32, and 64 + 2 * 18 = 100 codewords in all.
    std::uint32_t data;
    std::uint32_t ec_per_block;
    std::uint32_t blocks;
    std::uint32_t align;
};
// Index 0 is version 1. Two codewords go to the header and terminator, so the versions hold 14,
// 26, 42 and 62 bytes.
constexpr std::array<VersionInfo, 4> versions = {{
    {16, 10, 1, 0},
    {28, 16, 1, 18},
    {44, 26, 1, 22},
    {64, 18, 2, 26},
}};

std::uint8_t gf_multiply(std::uint8_t x, std::uint8_t y) {
    // Russian peasant multiplication in GF(2^8) modulo x^8+x^4+x^3+x^2+1.
    int z = 0;
    for (int i = 7; i >= 0; --i) {
        // Doubles z; if that reaches bit 8, the XOR with 0x11D clears it again, so z stays below
        // 256. For example 0x80 times 2 gives 0x100 ^ 0x11D = 0x1D.
        z = (z << 1) ^ ((z >> 7) * 0x11D);
        z ^= ((y >> i) & 1) * x;
    }
    return static_cast<std::uint8_t>(z);
}

// Coefficients of the generator polynomial with roots a^0 .. a^(degree-1),
// highest power first, the leading 1 left out.
std::vector<std::uint8_t> rs_divisor(std::uint32_t degree) {
    std::vector<std::uint8_t> result(degree, 0);
    // Starts as the polynomial 1, and each round multiplies it by (x + root). For degree 2 the
    // coefficients go from 0, 1 to 1, 1 and then to 3, 2. The degree must be at least 1.
    result[degree - 1] = 1;
    std::uint8_t root = 1;
    for (std::uint32_t i = 0; i < degree; ++i) {
        for (std::size_t j = 0; j < result.size(); ++j) {
            result[j] = gf_multiply(result[j], root);
            // Going upwards, result[j + 1] still has its value from the round before, which the
            // multiplication needs.
            if (j + 1 < result.size()) result[j] ^= result[j + 1];
        }
        root = gf_multiply(root, 0x02);
    }
    return result;
}

// Long division of the data by the generator polynomial, one byte at a time. What is left, as many
// bytes as the divisor has, is the error correction of the block.
std::vector<std::uint8_t> rs_remainder(const std::vector<std::uint8_t>& data,
                                       const std::vector<std::uint8_t>& divisor) {
    std::vector<std::uint8_t> result(divisor.size(), 0);
    for (std::uint8_t b : data) {
        // Taken before the shift below drops the leading byte.
        std::uint8_t factor = b ^ result[0];
        result.erase(result.begin());
        result.push_back(0);
        for (std::size_t i = 0; i < result.size(); ++i) result[i] ^= gf_multiply(divisor[i], factor);
    }
    return result;
}

// Whether the mask flips the module in row i and column j. The default case is mask 7, as
// encode_with passes 0 to 7 only.
bool mask_holds(std::uint32_t mask, std::uint32_t i, std::uint32_t j) {
    switch (mask) {
        case 0:
            return (i + j) % 2 == 0;
        case 1:
            return i % 2 == 0;
        case 2:
            return j % 3 == 0;
        case 3:
            return (i + j) % 3 == 0;
        case 4:
            return (i / 2 + j / 3) % 2 == 0;
        case 5:
            return (i * j) % 2 + (i * j) % 3 == 0;
        case 6:
            return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
        default:
            return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
    }
}

// The matrix under construction with its function-module map.
struct Grid {
    // Both vectors hold size * size modules row by row. A module set in function belongs to a
    // fixed pattern or a format area, and neither data nor a mask may change it.
    std::uint32_t size;
    std::vector<std::uint8_t> dark;
    std::vector<std::uint8_t> function;

    explicit Grid(std::uint32_t n) : size(n), dark(n * n, 0), function(n * n, 0) {}
    // The coordinates are signed so that a pattern reaching over the edge can be tested.
    // set_function has no such check, so its caller must stay inside.
    bool in(std::int64_t r, std::int64_t c) const {
        return r >= 0 && c >= 0 && r < static_cast<std::int64_t>(size) && c < static_cast<std::int64_t>(size);
    }
    void set_function(std::int64_t r, std::int64_t c, bool is_dark) {
        auto k = static_cast<std::size_t>(r) * size + static_cast<std::size_t>(c);
        dark[k] = is_dark ? 1 : 0;
        function[k] = 1;
    }
};

void draw_finder(Grid& g, std::int64_t row, std::int64_t col) {
    // The 7x7 pattern with its one-module light separator.
    for (std::int64_t dr = -4; dr <= 4; ++dr)
        for (std::int64_t dc = -4; dc <= 4; ++dc) {
            // The distance from the centre gives the ring: 0 and 1 are the dark core, 2 is light,
            // 3 dark and 4 the light separator. Around a corner part of the separator falls
            // outside and is skipped.
            std::int64_t dist = std::max(std::abs(dr), std::abs(dc));
            if (g.in(row + dr, col + dc)) g.set_function(row + dr, col + dc, dist != 2 && dist != 4);
        }
}

void draw_format(std::vector<std::uint8_t>& dark, std::uint32_t size, std::uint32_t mask) {
    // Level M is 00; BCH(15,5) with generator 0x537, then the fixed mask.
    std::uint32_t data = mask;
    std::uint32_t rem = data;
    // Ten rounds of division leave the 10 check bits; the XOR clears bit 10 whenever the shift
    // sets it.
    for (int i = 0; i < 10; ++i) rem = (rem << 1) ^ ((rem >> 9) * 0x537);
    std::uint32_t bits = ((data << 10) | (rem & 0x3FF)) ^ 0x5412;
    auto bit = [&](int i) -> std::uint8_t { return (bits >> i) & 1; };
    auto at = [&](std::uint32_t r, std::uint32_t c) -> std::uint8_t& { return dark[r * size + c]; };
    // The first copy goes round the top left finder. It steps over row 6 and column 6, which
    // belong to the timing lines, so bit 6 lands in row 7 and bit 8 in column 7.
    for (int i = 0; i <= 5; ++i) at(static_cast<std::uint32_t>(i), 8) = bit(i);
    at(7, 8) = bit(6);
    at(8, 8) = bit(7);
    at(8, 7) = bit(8);
    for (int i = 9; i < 15; ++i) at(8, static_cast<std::uint32_t>(14 - i)) = bit(i);
    // The second copy is split: bits 0 to 7 run leftwards from the right edge in row 8, bits 8 to
    // 14 down column 8 to the bottom.
    for (int i = 0; i < 8; ++i) at(8, size - 1 - static_cast<std::uint32_t>(i)) = bit(i);
    for (int i = 8; i < 15; ++i) at(size - 15 + static_cast<std::uint32_t>(i), 8) = bit(i);
    // The copy above starts one row lower, at size - 7, so this module carries no format bit and
    // is dark with every mask.
    at(size - 8, 8) = 1;
}

// A run history for the finder-like rule, with the light area outside the
// symbol counted into the first and last runs.
struct Runs {
    std::uint32_t size;
    // Newest run first.
    std::array<std::uint32_t, 7> h{};

    void add(std::uint32_t length) {
        // h[0] is zero only before the first run. A line that begins dark adds a light run of 0
        // first, which becomes size here.
        if (h[0] == 0) length += size;
        std::copy_backward(h.begin(), h.end() - 1, h.end());
        h[0] = length;
    }
    // Looks for dark, light, dark, light, dark runs of 1:1:3:1:1, so it may be called only when
    // the newest run is light. One side needs a light run of 4 units and the other at least 1;
    // with 4 on both sides it counts twice.
    std::uint32_t count() const {
        std::uint32_t n = h[1];
        bool core = n > 0 && h[2] == n && h[3] == n * 3 && h[4] == n && h[5] == n;
        return (core && h[0] >= n * 4 && h[6] >= n ? 1u : 0u) + (core && h[6] >= n * 4 && h[0] >= n ? 1u : 0u);
    }
    std::uint32_t finish(bool dark, std::uint32_t length) {
        // A line that ends dark gets an empty light run after it, so that the margin is added to a
        // light run and count sees the colours it expects.
        if (dark) {
            add(length);
            length = 0;
        }
        length += size;
        add(length);
        return count();
    }
};

}  // namespace

std::uint32_t penalty(const std::vector<std::uint8_t>& m, std::uint32_t size) {
    std::uint32_t result = 0;
    auto dark = [&](std::uint32_t r, std::uint32_t c) { return (m[r * size + c] & 1) != 0; };
    // The first pass reads the rows, the second the columns.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::uint32_t a = 0; a < size; ++a) {
            bool colour = false;
            std::uint32_t run = 0;
            Runs runs{size};
            for (std::uint32_t b = 0; b < size; ++b) {
                bool d = pass == 0 ? dark(a, b) : dark(b, a);
                if (d == colour) {
                    ++run;
                    // A run of 5 costs 3 and each further module 1, so a run of 7 costs 5.
                    if (run == 5)
                        result += 3;
                    else if (run > 5)
                        result += 1;
                } else {
                    runs.add(run);
                    // colour is still that of the run just ended, so the pattern is looked for
                    // only after a light run.
                    if (!colour) result += runs.count() * 40;
                    colour = d;
                    run = 1;
                }
            }
            result += runs.finish(colour, run) * 40;
        }
    }
    for (std::uint32_t r = 0; r + 1 < size; ++r)
        for (std::uint32_t c = 0; c + 1 < size; ++c) {
            // The squares overlap: a 3x3 area of one colour holds four of them and costs 12.
            bool d = dark(r, c);
            if (d == dark(r, c + 1) && d == dark(r + 1, c) && d == dark(r + 1, c + 1)) result += 3;
        }
    std::uint64_t total = static_cast<std::uint64_t>(size) * size;
    std::uint64_t black = 0;
    for (auto v : m) black += v & 1;
    // The smallest k with |dark share - 50%| <= 5(k+1)%.
    std::int64_t diff = std::llabs(static_cast<std::int64_t>(black * 20) - static_cast<std::int64_t>(total * 10));
    // Rounds up in whole numbers. With 243 dark modules of 441 (55.1%), diff is 4860 - 4410 = 450,
    // k is 890 / 441 - 1 = 1 and the cost is 10. The sizes made here are odd, so the dark share is
    // never exactly half and k does not fall below 0.
    std::int64_t k = (diff + static_cast<std::int64_t>(total) - 1) / static_cast<std::int64_t>(total) - 1;
    result += static_cast<std::uint32_t>(k) * 10;
    return result;
}

namespace {
Result<QrCode> encode_with(std::string_view bytes, std::optional<std::uint32_t> forced);
}

Result<QrCode> QrCode::encode(std::string_view bytes) { return encode_with(bytes, std::nullopt); }
Result<QrCode> QrCode::encode_masked(std::string_view bytes, std::uint32_t mask) {
    // Keeps three bits, so that the loop over the masks is sure to meet the forced one; 9 becomes
    // 1.
    return encode_with(bytes, mask & 7);
}

namespace {
Result<QrCode> encode_with(std::string_view bytes, std::optional<std::uint32_t> forced) {
    std::size_t n = bytes.size();
    // The 2 in the search below stands for 16 bits: 4 of mode, 8 of count and 4 of terminator. So
    // 14 bytes fit version 1, 15 need version 2 and 63 fit none.
    std::uint32_t vi = 0;
    while (vi < versions.size() && versions[vi].data < n + 2) ++vi;
    if (vi == versions.size())
        return std::unexpected(Error::invalid_input(
            std::to_string(n) + " bytes will not fit in a version 4 QR code at level M, which holds " +
            std::to_string(max_bytes)));
    const VersionInfo& info = versions[vi];
    std::uint32_t version = vi + 1;
    std::uint32_t size = 4 * version + 17;

    // Bit stream: byte mode, count, data, terminator, byte boundary, pads.
    std::vector<bool> bits;
    auto put = [&](std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) bits.push_back(((value >> i) & 1) != 0);
    };
    put(0b0100, 4);
    put(static_cast<std::uint32_t>(n), 8);
    for (unsigned char c : bytes) put(c, 8);
    std::size_t capacity = static_cast<std::size_t>(info.data) * 8;
    // Mode, count and terminator make two whole bytes, so the stream already ends on a byte
    // boundary and the loop below adds nothing.
    put(0, static_cast<int>(std::min<std::size_t>(4, capacity - bits.size())));
    while (bits.size() % 8 != 0) bits.push_back(false);
    std::vector<std::uint8_t> data;
    for (std::size_t i = 0; i < bits.size(); i += 8) {
        std::uint8_t b = 0;
        for (std::size_t j = 0; j < 8; ++j) b = static_cast<std::uint8_t>((b << 1) | (bits[i + j] ? 1 : 0));
        data.push_back(b);
    }
    // The XOR switches the pad between 0xEC and 0x11 until the data codewords are full.
    for (std::uint8_t pad = 0xEC; data.size() < info.data; pad ^= 0xEC ^ 0x11) data.push_back(pad);

    // Blocks of equal length, their error correction, then interleaving.
    std::uint32_t block_len = info.data / info.blocks;
    auto divisor = rs_divisor(info.ec_per_block);
    std::vector<std::vector<std::uint8_t>> data_blocks, ec_blocks;
    for (std::uint32_t b = 0; b < info.blocks; ++b) {
        std::vector<std::uint8_t> block(data.begin() + b * block_len, data.begin() + (b + 1) * block_len);
        // Computed before the block is moved away on the next line.
        ec_blocks.push_back(rs_remainder(block, divisor));
        data_blocks.push_back(std::move(block));
    }
    std::vector<std::uint8_t> codewords;
    // Takes the first codeword of each block, then the second of each, and so on. With a single
    // block the order does not change.
    for (std::uint32_t i = 0; i < block_len; ++i)
        for (auto& block : data_blocks) codewords.push_back(block[i]);
    for (std::uint32_t i = 0; i < info.ec_per_block; ++i)
        for (auto& block : ec_blocks) codewords.push_back(block[i]);

    // Function patterns.
    Grid g(size);
    // The timing lines run the full width, so the finders must come after them to overwrite their
    // ends.
    for (std::uint32_t i = 0; i < size; ++i) {
        g.set_function(6, i, i % 2 == 0);
        g.set_function(i, 6, i % 2 == 0);
    }
    draw_finder(g, 3, 3);
    draw_finder(g, 3, size - 4);
    draw_finder(g, size - 4, 3);
    if (info.align != 0)
        for (std::int64_t dr = -2; dr <= 2; ++dr)
            for (std::int64_t dc = -2; dc <= 2; ++dc)
                g.set_function(info.align + dr, info.align + dc, std::max(std::abs(dr), std::abs(dc)) != 1);
    // Format areas, reserved light for now, and the dark module.
    for (std::uint32_t i = 0; i < 9; ++i) {
        // The check spares the timing modules at (6, 8) and (8, 6), which are already drawn dark.
        if (!g.function[i * size + 8]) g.set_function(i, 8, false);
        if (!g.function[8 * size + i]) g.set_function(8, i, false);
    }
    for (std::uint32_t i = 0; i < 8; ++i) {
        g.set_function(8, size - 1 - i, false);
        g.set_function(size - 1 - i, 8, false);
    }
    // Must follow the loop above, whose last round sets this same module light.
    g.set_function(size - 8, 8, true);

    // Codeword bits in the zigzag order.
    std::size_t k = 0, total_bits = codewords.size() * 8;
    for (std::int64_t right = size - 1; right >= 1; right -= 2) {
        // Column 6 is the vertical timing line, so the pairs move one to the left from here: for
        // size 21 they start at 20, 18 and so on to 8, then 5, 3 and 1.
        if (right == 6) right = 5;
        bool upward = ((right + 1) & 2) == 0;
        for (std::uint32_t v = 0; v < size; ++v)
            for (int j = 0; j < 2; ++j) {
                auto c = static_cast<std::uint32_t>(right - j);
                std::uint32_t r = upward ? size - 1 - v : v;
                std::size_t at = r * size + c;
                // Modules left over after the last codeword bit stay light, but the masks still
                // apply to them.
                if (g.function[at] || k >= total_bits) continue;
                g.dark[at] = (codewords[k >> 3] >> (7 - (k & 7))) & 1;
                ++k;
            }
    }

    // Masks: the lowest score wins, the lower number on a tie.
    QrCode best;
    std::uint32_t best_score = 0;
    for (std::uint32_t mask = 0; mask < 8; ++mask) {
        if (forced && *forced != mask) continue;
        // A copy, so that each mask starts from the unmasked data.
        std::vector<std::uint8_t> m = g.dark;
        for (std::uint32_t r = 0; r < size; ++r)
            for (std::uint32_t c = 0; c < size; ++c)
                if (!g.function[r * size + c] && mask_holds(mask, r, c)) m[r * size + c] ^= 1;
        // Written before the scoring, since the format bits differ from mask to mask and count in
        // the penalty.
        draw_format(m, size, mask);
        std::uint32_t score = penalty(m, size);
        // An empty modules vector means no candidate yet, so the initial best_score of 0 is never
        // compared.
        if (best.modules.empty() || score < best_score) {
            best_score = score;
            best.modules = std::move(m);
            best.mask = mask;
        }
    }
    best.size = size;
    best.version = version;
    return best;
}
}  // namespace

bool QrCode::module(std::int64_t row, std::int64_t column) const {
    // Anything outside the symbol reads as light, and a negative coordinate is turned away before
    // the cast.
    if (row < 0 || column < 0 || row >= static_cast<std::int64_t>(size) || column >= static_cast<std::int64_t>(size))
        return false;
    return (modules[static_cast<std::size_t>(row) * size + static_cast<std::size_t>(column)] & 1) != 0;
}

RgbImage QrCode::render(std::uint32_t scale) const {
    RgbImage img;
    // Four light modules of margin on each side make the 8.
    img.width = img.height = scale * (size + 8);
    img.pixels.assign(static_cast<std::size_t>(img.width) * img.height * 3, 255);
    for (std::uint32_t r = 0; r < size; ++r)
        for (std::uint32_t c = 0; c < size; ++c) {
            if (!module(r, c)) continue;
            // The margin moves module row r down by four modules: at scale 13, row 0 covers pixel
            // rows 52 to 64.
            for (std::uint32_t y = scale * (r + 4); y < scale * (r + 5); ++y) {
                auto row = img.pixels.begin() + (static_cast<std::ptrdiff_t>(y) * img.width + scale * (c + 4)) * 3;
                std::fill(row, row + static_cast<std::ptrdiff_t>(scale) * 3, 0);
            }
        }
    return img;
}

std::optional<RgbImage> qr_image(std::string_view text) {
    if (text.empty()) return std::nullopt;
    auto code = QrCode::encode(text);
    // The failure is logged with its text and the caller just gets no picture.
    if (!code) {
        say("share: cannot draw a code for " + std::string(text) + ": " + code.error().text());
        return std::nullopt;
    }
    // The largest whole scale that keeps the picture within 396 pixels: version 1 gets 396 / 29 =
    // 13, or 377 pixels, and version 4 gets 396 / 41 = 9, or 369.
    std::uint32_t scale = std::max<std::uint32_t>(1, 396 / (code->size + 8));
    return code->render(scale);
}

}  // namespace velmar_launcher::qr
