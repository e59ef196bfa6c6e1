// The RGB565 frame a program's window is rendered into, and what changed in
// it from one rendering to the next.
//
// One logical pixel of the window is one pixel of the frame; pixels are
// 16-bit RGB565 in the machine's byte order, rows `stride` pixels apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace velmar_ui::frame {

// A rectangle of frame pixels; x and y are the top-left corner.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool empty() const noexcept { return width <= 0 || height <= 0; }
    int right() const noexcept { return x + width; }    // one past the last column
    int bottom() const noexcept { return y + height; }  // one past the last row
    bool operator==(const Rect&) const = default;
};

// The smallest rectangle holding both (an empty one adds nothing).
Rect united(const Rect& a, const Rect& b) noexcept;

// What a rendering changed: a few disjoint horizontal bands, top to bottom,
// each as wide as the changes inside it, and their bounding rectangle.
struct Damage {
    std::vector<Rect> rects;
    Rect bounds;

    bool empty() const noexcept { return rects.empty(); }
};

// A private anonymous mapping of `bytes` with its pages in place
// (MAP_POPULATE); throws std::bad_alloc when the system gives none.
void* map_populated(std::size_t bytes);
void unmap(void* p, std::size_t bytes) noexcept;

// The allocator of frame-sized buffers: each buffer is a mapping of its own
// whose pages are in place when it is made, so the first whole write into
// it takes no page fault a page (some 1,300 for a reMarkable 2 frame), and
// a buffer grown with resize() is left as the mapping gives it, all zero,
// with nothing written. Only for buffers made once at their size: every
// allocation is a mapping.
template <class T>
struct FrameAllocator {
    using value_type = T;
    FrameAllocator() noexcept = default;
    template <class U>
    FrameAllocator(const FrameAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(map_populated(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { unmap(p, n * sizeof(T)); }
    // Default-initialised: the mapping's zeros stand.
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
    template <class U>
    bool operator==(const FrameAllocator<U>&) const noexcept {
        return true;
    }
};

// A frame's pixels, or a copy of them.
using Pixels = std::vector<std::uint16_t, FrameAllocator<std::uint16_t>>;

// A white frame of `count` pixels (RGB565 white is all bits set).
Pixels white_pixels(std::size_t count);

// A caller-owned frame: width x height pixels, `stride` pixels per row.
struct FrameView {
    std::uint16_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// Compares `current` with `previous` (same size and stride) and returns the
// rows and columns that differ. Bands closer than `merge_gap` unchanged rows
// are joined, so a change spread over a screen gives a handful of bands, not
// one per text line. When `update_previous` is set, the changed spans are
// copied into `previous`, which then equals `current`.
Damage changed_region(std::uint16_t* previous, const std::uint16_t* current, int width, int height, int stride,
                      bool update_previous, int merge_gap = 16);

// The grey level (0 black .. 255 white) of an RGB565 pixel, as screenshots
// and previews show it: each channel widened to 0..255 with integer
// arithmetic, then weighted 77 : 150 : 29. In dark mode the pixel is
// inverted first, so the panel's white ink shows as it looks.
constexpr std::uint8_t grey_of(std::uint16_t pixel, bool dark_mode = false) noexcept {
    const std::uint32_t p = dark_mode ? (pixel ^ 0xFFFFu) : pixel;
    const std::uint32_t r = p >> 11;
    const std::uint32_t g = (p >> 5) & 63u;
    const std::uint32_t b = p & 31u;
    const std::uint32_t r8 = (r * 255u * 8457u) >> 18;
    const std::uint32_t g8 = (g * 255u * 16645u) >> 20;
    const std::uint32_t b8 = (b * 255u * 8457u) >> 18;
    return static_cast<std::uint8_t>((77u * r8 + 150u * g8 + 29u * b8) >> 8);
}

// The RGB565 pixel of an 8-bit-per-channel colour (channels truncated).
constexpr std::uint16_t rgb565(std::uint8_t red, std::uint8_t green, std::uint8_t blue) noexcept {
    return static_cast<std::uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}

}  // namespace velmar_ui::frame
