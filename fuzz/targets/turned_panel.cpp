// A turned panel's memory under a layout as a kernel reports it (its size,
// depth, row length and turn), through the page band's straight write from
// a grey page and the frame's read-back: whatever the layout and the
// rectangle, neither may touch a byte outside the map, the picture or the
// frame.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz.h"
#include "velmar_ui/panel/fb.h"

namespace {

// The head of an input: the layout, the rectangle, how much longer the
// picture's rows are than the rectangle's reach, and how many bytes the
// map and the frame are short of what they should hold. The rest fills the
// grey page and the panel's memory.
struct Head {
    std::uint16_t xres, yres;
    std::uint8_t bpp, pad, turn;
    std::uint16_t x, y, w, h;
    std::uint8_t stride_extra;
    std::uint16_t map_short, frame_short;
};

template <class T>
T take(std::string_view& bytes) {
    T v{};
    const std::size_t n = std::min(sizeof v, bytes.size());
    std::memcpy(&v, bytes.data(), n);
    bytes.remove_prefix(n);
    return v;
}

void fill(std::vector<std::uint8_t>& out, std::string_view from) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = from.empty() ? 0xFF : static_cast<std::uint8_t>(from[i % from.size()]);
}

}  // namespace

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    using velmar_ui::fb::Rotation;
    Head head;
    head.xres = take<std::uint16_t>(bytes) % 2049;
    head.yres = take<std::uint16_t>(bytes) % 2049;
    head.bpp = take<std::uint8_t>(bytes);
    head.pad = take<std::uint8_t>(bytes);
    head.turn = take<std::uint8_t>(bytes);
    head.x = take<std::uint16_t>(bytes);
    head.y = take<std::uint16_t>(bytes);
    head.w = take<std::uint16_t>(bytes);
    head.h = take<std::uint16_t>(bytes);
    head.stride_extra = take<std::uint8_t>(bytes);
    head.map_short = take<std::uint16_t>(bytes);
    head.frame_short = take<std::uint16_t>(bytes);
    constexpr std::uint32_t kDepths[] = {8, 16, 24, 32};
    constexpr Rotation kTurns[] = {Rotation::None, Rotation::Cw90, Rotation::Cw180, Rotation::Cw270};
    const std::uint32_t bpp = kDepths[head.bpp % 4];
    const velmar_ui::fb::Layout layout{head.xres, head.yres, bpp, head.xres * (bpp / 8) + head.pad, kTurns[head.turn % 4]};
    const auto logical = layout.rotation.logical_size(layout.xres, layout.yres);

    // The band written straight in, against a record of what the panel
    // shows.
    velmar_ui::fb::Framebuffer fb = velmar_ui::fb::Framebuffer::over_memory(layout);
    std::vector<std::uint8_t> map(fb.map_len());
    fill(map, bytes);
    if (!map.empty()) std::memcpy(fb.map(), map.data(), map.size());
    const std::size_t stride = std::size_t{logical.x} + head.stride_extra;
    std::vector<std::uint8_t> grey(stride * logical.y);
    fill(grey, bytes.substr(bytes.size() / 2));
    velmar_ui::fb::Blocks shown, ink;
    shown.reset(head.w, head.h);
    for (std::size_t i = 0; i < shown.bits.size() && i < bytes.size(); ++i)
        shown.bits[i] = static_cast<std::uint8_t>(bytes[i]) * 0x0101010101010101ull;
    fb.paint({}, [&](velmar_ui::fb::Paint& p) { (void)p.grey_blocks(grey, stride, head.x, head.y, head.w, head.h, shown, ink); });

    // The read-back from a map and into a frame that may be short.
    std::vector<std::uint8_t> panel(fb.map(), fb.map() + fb.map_len() - std::min<std::size_t>(head.map_short, fb.map_len()));
    std::vector<std::uint16_t> frame(std::size_t{logical.x} * logical.y -
                                     std::min<std::size_t>(head.frame_short, std::size_t{logical.x} * logical.y));
    (void)velmar_ui::fb::read_turned(layout, panel.data(), panel.size(), frame.data(), frame.size(), logical.x,
                                     {head.x, head.y, head.w, head.h});
}
