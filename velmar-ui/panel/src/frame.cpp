#include "velmar_ui/panel/frame.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

namespace velmar_ui::frame {

void* map_populated(std::size_t bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
}

void unmap(void* p, std::size_t bytes) noexcept { ::munmap(p, bytes); }

Pixels white_pixels(std::size_t count) {
    Pixels out;
    out.resize(count);
    if (count > 0) std::memset(out.data(), 0xFF, count * sizeof(std::uint16_t));
    return out;
}

Rect united(const Rect& a, const Rect& b) noexcept {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int x = std::min(a.x, b.x);
    const int y = std::min(a.y, b.y);
    return {x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y};
}

namespace {

// Whether the eight pixels at a and b are the same: two 64-bit comparisons.
inline bool same8(const std::uint16_t* a, const std::uint16_t* b) {
    std::uint64_t x[2], y[2];
    std::memcpy(x, a, sizeof x);
    std::memcpy(y, b, sizeof y);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
}

// First and one-past-last differing pixel of a row known to differ. A
// changed row is mostly a short run (a page number, a clock) in a wide row
// that is the same, so both ends are walked eight pixels a step.
std::pair<int, int> differing_span(const std::uint16_t* a, const std::uint16_t* b, int width) {
    int first = 0;
    while (first + 8 <= width && same8(a + first, b + first)) first += 8;
    while (first < width && a[first] == b[first]) ++first;
    int last = width;
    while (last - 8 >= first && same8(a + last - 8, b + last - 8)) last -= 8;
    while (last > first && a[last - 1] == b[last - 1]) --last;
    return {first, last};
}

}  // namespace

Damage changed_region(std::uint16_t* previous, const std::uint16_t* current, int width, int height, int stride,
                      bool update_previous, int merge_gap) {
    Damage damage;
    if (width <= 0 || height <= 0) return damage;
    const std::size_t row_bytes = static_cast<std::size_t>(width) * sizeof(std::uint16_t);

    Rect band;           // the band being built
    int band_last = -1;  // last changed row of that band
    int band_left = 0;
    int band_right = 0;
    auto close_band = [&] {
        if (band_last < 0) return;
        band.x = band_left;
        band.width = band_right - band_left;
        band.height = band_last + 1 - band.y;
        damage.rects.push_back(band);
        damage.bounds = united(damage.bounds, band);
        band_last = -1;
    };

    for (int y = 0; y < height; ++y) {
        std::uint16_t* prev_row = previous + static_cast<std::ptrdiff_t>(y) * stride;
        const std::uint16_t* cur_row = current + static_cast<std::ptrdiff_t>(y) * stride;
        if (std::memcmp(prev_row, cur_row, row_bytes) == 0) continue;
        const auto [first, last] = differing_span(prev_row, cur_row, width);
        if (update_previous) {
            std::memcpy(prev_row + first, cur_row + first,
                        static_cast<std::size_t>(last - first) * sizeof(std::uint16_t));
        }
        if (band_last >= 0 && y - band_last > merge_gap) close_band();
        if (band_last < 0) {
            band = Rect{0, y, 0, 0};
            band_left = first;
            band_right = last;
        } else {
            band_left = std::min(band_left, first);
            band_right = std::max(band_right, last);
        }
        band_last = y;
    }
    close_band();
    return damage;
}

}  // namespace velmar_ui::frame
