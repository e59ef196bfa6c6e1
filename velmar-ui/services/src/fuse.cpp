#include "velmar_ui/services/fuse.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace velmar_ui::fuse {
namespace {
std::uint32_t sub(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0; }

typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));
typedef std::uint16_t Words16 __attribute__((vector_size(32)));

// The nearest level of sixteen bytes, 17 * ((g + 8) / 17), with the
// quotient as (g + 8) * 241 >> 12: exact while the quotient stays under
// 241, and within sixteen bits; then the levels' RGB565 pixels. (Results
// by reference: a 32-byte vector returned by value changes the calling
// convention between builds with and without AVX.)
inline void levels_of(const Bytes16& b, Words16& q, Words16& pixels) {
    const Words16 w = __builtin_convertvector(b, Words16);
    q = (((w + 8) * 241) >> 12) * 17;
    pixels = ((q >> 3) << 11) | ((q >> 2) << 5) | (q >> 3);
}

inline std::uint16_t rgb565_level(unsigned g) {
    const unsigned q = 17u * ((g + 8u) / 17u);
    return static_cast<std::uint16_t>(((q >> 3) << 11) | ((q >> 2) << 5) | (q >> 3));
}
}  // namespace

Rows rows(const geom::Geom& window, bool header_shown, bool footer_shown, bool compact) noexcept {
    const std::uint32_t h = window.height;
    const std::uint32_t top = std::min<std::uint32_t>(!header_shown ? 48 : compact ? 117 : 221, h);
    const std::uint32_t bottom = sub(h, !footer_shown ? 48 : compact ? 118 : 215);
    return {top, std::max(bottom, top)};
}

bool margins_are_paper(std::span<const std::uint8_t> grey, std::size_t width, std::uint32_t top,
                       std::uint32_t bottom) noexcept {
    if (width == 0) return false;
    const std::size_t rows = grey.size() / width;
    // Eight bytes a step: a turn asks this of some 600,000 bytes.
    auto white = [&](std::size_t from_row, std::size_t to_row) {
        const std::uint8_t* p = grey.data() + from_row * width;
        const std::uint8_t* const end = grey.data() + to_row * width;
        for (; end - p >= 8; p += 8) {
            std::uint64_t v;
            std::memcpy(&v, p, sizeof v);
            if (v != ~std::uint64_t{0}) return false;
        }
        return std::all_of(p, end, [](std::uint8_t g) { return g == 255; });
    };
    const std::size_t top_end = std::min<std::size_t>(top, rows);
    const std::size_t bottom_start = std::min<std::size_t>(std::max(bottom, top), rows);
    return white(0, top_end) && white(bottom_start, rows);
}

void fuse(std::span<std::uint8_t> grey, std::span<std::uint16_t> frame, std::size_t width, std::uint32_t top,
          std::uint32_t bottom, std::span<std::uint16_t> copy) noexcept {
    if (width == 0) return;
    const std::size_t rows = std::min(grey.size(), frame.size()) / width;
    const std::size_t from = std::min<std::size_t>(top, rows);
    const std::size_t to = std::min<std::size_t>(std::max(bottom, top), rows);
    std::uint8_t* __restrict g = grey.data() + from * width;
    std::uint16_t* __restrict f = frame.data() + from * width;
    const std::size_t n = (to - from) * width;
    // Into the copy only when it covers the frame and is not the frame.
    std::uint16_t* const c =
        copy.size() >= frame.size() && copy.data() != frame.data() ? copy.data() + from * width : nullptr;
    // Sixteen pixels a step in 128-bit vectors (SSE2 here, NEON on the
    // devices): this runs over most of the panel on every plain turn, and a
    // pixel at a time it cost more than the engine's render of the page.
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        Bytes16 b;
        std::memcpy(&b, g + i, sizeof b);
        Words16 q, pixels;
        levels_of(b, q, pixels);
        const Bytes16 back = __builtin_convertvector(q, Bytes16);
        std::memcpy(g + i, &back, sizeof back);
        std::memcpy(f + i, &pixels, sizeof pixels);
        if (c) std::memcpy(c + i, &pixels, sizeof pixels);
    }
    for (; i < n; ++i) {
        g[i] = static_cast<std::uint8_t>(17u * ((g[i] + 8u) / 17u));
        f[i] = rgb565_level(g[i]);
        if (c) c[i] = f[i];
    }
}

namespace {

// Sixteen greys at g rounded into RGB565 at o, h0 and h1 their two halves
// as loaded. Most of a page is paper: sixteen bytes of it are one
// comparison and one store of white.
inline void round16(const std::uint8_t* __restrict g, std::uint16_t* __restrict o, std::uint64_t h0,
                    std::uint64_t h1) noexcept {
    if ((h0 & h1) == ~std::uint64_t{0}) {
        std::memset(o, 0xFF, 16 * sizeof(std::uint16_t));
        return;
    }
    Bytes16 b;
    std::memcpy(&b, g, sizeof b);
    Words16 q, pixels;
    levels_of(b, q, pixels);
    std::memcpy(o, &pixels, sizeof pixels);
}

// n grey bytes from g rounded into RGB565 at o.
void panel_run(const std::uint8_t* __restrict g, std::uint16_t* __restrict o, std::size_t n) noexcept {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        std::uint64_t h0, h1;
        std::memcpy(&h0, g + i, sizeof h0);
        std::memcpy(&h1, g + i + 8, sizeof h1);
        round16(g + i, o + i, h0, h1);
    }
    for (; i < n; ++i) o[i] = rgb565_level(g[i]);
}

// Whether sixteen greys are all paper white, as the engine leaves what it
// does not draw on: two loads and a comparison. A step of faint greys that
// rounds to white counts as ink here; it is written, as white.
inline bool blank(const std::uint8_t* g) noexcept {
    std::uint64_t h0, h1;
    std::memcpy(&h0, g, sizeof h0);
    std::memcpy(&h1, g + 8, sizeof h1);
    return (h0 & h1) == ~std::uint64_t{0};
}

}  // namespace

void to_panel(std::span<const std::uint8_t> grey, std::span<std::uint16_t> out, std::size_t width, std::uint32_t top,
              std::uint32_t bottom) noexcept {
    if (width == 0) return;
    const std::size_t rows = std::min(grey.size(), out.size()) / width;
    const std::size_t from = std::min<std::size_t>(top, rows);
    const std::size_t to = std::min<std::size_t>(std::max(bottom, top), rows);
    panel_run(grey.data() + from * width, out.data() + from * width, (to - from) * width);
}

void to_panel(std::span<const std::uint8_t> grey, std::span<std::uint16_t> out, std::size_t width, std::uint32_t top,
              std::uint32_t bottom, fb::Blocks& ink) noexcept {
    const std::size_t rows = width == 0 ? 0 : std::min(grey.size(), out.size()) / width;
    const std::size_t from = std::min<std::size_t>(top, rows);
    const std::size_t to = std::min<std::size_t>(std::max(bottom, top), rows);
    ink.reset(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(to - from));
    for (std::size_t y = from; y < to; ++y) {
        const std::uint8_t* __restrict g = grey.data() + y * width;
        std::uint16_t* __restrict o = out.data() + y * width;
        const auto row = static_cast<std::uint32_t>((y - from) / 8);
        std::uint64_t* __restrict bits = ink.row(row);
        std::size_t x = 0;
        for (; x + 16 <= width; x += 16) {
            std::uint64_t h0, h1;
            std::memcpy(&h0, g + x, sizeof h0);
            std::memcpy(&h1, g + x + 8, sizeof h1);
            // The two blocks' bits without a branch: x / 8 is even, so both
            // fall in one word.
            const std::uint64_t two =
                std::uint64_t{h0 != ~std::uint64_t{0}} | std::uint64_t{h1 != ~std::uint64_t{0}} << 1;
            bits[x / 512] |= two << (x / 8 % 64);
            round16(g + x, o + x, h0, h1);
        }
        for (; x < width; ++x) {
            o[x] = rgb565_level(g[x]);
            if (g[x] != 255) ink.set(static_cast<std::uint32_t>(x / 8), row);
        }
    }
}

namespace {

// What changed in some rows of a band: its columns [left, right) and rows
// [first, last]; nothing when right <= left.
struct Changed {
    std::size_t left, right, first, last;
};

// to_panel's work on the rows [from, to) of the band that starts at row
// `band`, `shown` already the band's size.
Changed rows_to_panel(const std::uint8_t* grey, std::uint16_t* out, std::size_t width, std::size_t band,
                      std::size_t from, std::size_t to, std::uint64_t* shown) noexcept {
    const std::size_t steps = (width + 15) / 16, whole = width / 16, words = (steps + 63) / 64;
    Changed c{width, 0, to, from};
    for (std::size_t y = from; y < to; ++y) {
        const std::uint8_t* g = grey + y * width;
        std::uint16_t* o = out + y * width;
        std::uint64_t* was = shown + (y - band) * words;
        std::size_t row_left = width, row_right = 0;
        for (std::size_t w = 0; w < words; ++w) {
            const std::size_t s0 = w * 64, n = std::min<std::size_t>(steps - s0, 64);
            const std::uint64_t before = was[w];
            std::uint64_t now = 0;
            for (std::size_t s = 0; s < n; ++s) {
                const std::size_t x = (s0 + s) * 16;
                if (s0 + s < whole) {
                    if (!blank(g + x)) {
                        now |= std::uint64_t{1} << s;
                        Bytes16 b;
                        std::memcpy(&b, g + x, sizeof b);
                        Words16 q, pixels;
                        levels_of(b, q, pixels);
                        std::memcpy(o + x, &pixels, sizeof pixels);
                    } else if (before >> s & 1) {
                        // Ink on the panel's row, paper on the new one.
                        std::fill(o + x, o + x + 16, std::uint16_t{0xFFFF});
                    } else {
                        // Paper on both: the panel is left as it is.
                        continue;
                    }
                    row_left = std::min(row_left, x);
                    row_right = std::max(row_right, x + 16);
                    continue;
                }
                // The row's last, narrower step.
                const bool ink = std::any_of(g + x, g + width, [](std::uint8_t v) { return v != 255; });
                if (!ink && !(before >> s & 1)) continue;
                if (ink) now |= std::uint64_t{1} << s;
                for (std::size_t i = x; i < width; ++i) o[i] = rgb565_level(g[i]);
                row_left = std::min(row_left, x);
                row_right = width;
            }
            was[w] = now;
        }
        if (row_right <= row_left) continue;
        c.left = std::min(c.left, row_left);
        c.right = std::max(c.right, row_right);
        c.first = std::min(c.first, y);
        c.last = y;
    }
    return c;
}

// What changed in `c` added to `into`.
void add(Changed& into, const Changed& c) noexcept {
    if (c.right <= c.left) return;
    if (into.right <= into.left) {
        into = c;
        return;
    }
    into.left = std::min(into.left, c.left);
    into.right = std::max(into.right, c.right);
    into.first = std::min(into.first, c.first);
    into.last = std::max(into.last, c.last);
}

// The rows of a band that neither side has taken yet, [top, bottom), kept
// in one word: the upper side takes pieces from the top, the lower side
// from the bottom, until the two meet. So the side that runs faster (its
// cache holding its rows, its thread awake sooner) does more of the band,
// and a side that starts after the other has finished finds nothing left.
class Unclaimed {
public:
    Unclaimed(std::size_t top, std::size_t bottom) noexcept : rows_(pack(top, bottom)) {}

    // The next piece of up to `most` rows from the top or the bottom; an
    // empty one once nothing is left.
    std::pair<std::size_t, std::size_t> take(bool from_top, std::size_t most) noexcept {
        std::uint64_t was = rows_.load(std::memory_order_relaxed);
        for (;;) {
            const auto top = static_cast<std::size_t>(was >> 32), bottom = static_cast<std::size_t>(was & 0xFFFFFFFFu);
            if (top >= bottom) return {top, top};
            const std::size_t n = std::min(most, bottom - top);
            const std::uint64_t now = from_top ? pack(top + n, bottom) : pack(top, bottom - n);
            // The rows themselves are handed over by `both`, which returns
            // only once the two sides are done: the word orders nothing else.
            if (rows_.compare_exchange_weak(was, now, std::memory_order_relaxed))
                return from_top ? std::pair{top, top + n} : std::pair{bottom - n, bottom};
        }
    }

private:
    static std::uint64_t pack(std::size_t top, std::size_t bottom) noexcept {
        return std::uint64_t{top} << 32 | std::uint64_t{bottom};
    }
    std::atomic<std::uint64_t> rows_;
};

// Rows a side takes at a time: 16 rows of a reMarkable 2 page are 22 KB of
// grey, and a band of 1,700 rows about a hundred pieces.
constexpr std::size_t kPiece = 16;

}  // namespace

geom::Rect to_panel(std::span<const std::uint8_t> grey, std::span<std::uint16_t> out, std::size_t width,
                    std::uint32_t top, std::uint32_t bottom, Ink& shown, const Both& both) {
    if (width == 0) {
        shown.clear();
        return {};
    }
    const std::size_t rows = std::min(grey.size(), out.size()) / width;
    const std::size_t from = std::min<std::size_t>(top, rows);
    const std::size_t to = std::min<std::size_t>(std::max(bottom, top), rows);
    const std::size_t words = ((width + 15) / 16 + 63) / 64;
    // A record of another band says nothing of this one: every step of
    // every row was the panel's to know, so each is written.
    if (shown.steps.size() != (to - from) * words) shown.steps.assign((to - from) * words, ~std::uint64_t{0});
    Changed c{width, 0, to, from};
    if (both && to - from >= 2 && to <= 0xFFFFFFFFu) {
        // Two sides at once, each taking pieces from its end of the band.
        // A piece where nothing changed adds nothing, not even its rows.
        Unclaimed left(from, to);
        Changed lower = c;
        const auto side = [&](bool upper, Changed& into) {
            for (;;) {
                const auto [a, b] = left.take(upper, kPiece);
                if (a == b) return;
                add(into, rows_to_panel(grey.data(), out.data(), width, from, a, b, shown.steps.data()));
            }
        };
        both([&] { side(false, lower); }, [&] { side(true, c); });
        add(c, lower);
    } else {
        c = rows_to_panel(grey.data(), out.data(), width, from, from, to, shown.steps.data());
    }
    if (c.right <= c.left) return {};
    return {static_cast<std::uint32_t>(c.left), static_cast<std::uint32_t>(c.first),
            static_cast<std::uint32_t>(c.right - c.left), static_cast<std::uint32_t>(c.last + 1 - c.first)};
}

}  // namespace velmar_ui::fuse
