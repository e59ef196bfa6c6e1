// velmar_ui_fb_probe: a program's panel on its device, as every program
// opens it (Framebuffer::panel_facts, then Framebuffer::open on "/dev/fb0"),
// run on the testbeds by fb_testbed_test.cpp. It says the facts, then draws
// a white frame with a black box at logical (100, 200), 300 x 40, in one
// pass and waits for it; then a black 64 x 32 box at logical (500, 900)
// drawn in two tones in a pass of its own, also waited for:
//
//   facts WIDTH HEIGHT ROTATION      the panel as the program lays out for it
//   logical WIDTH HEIGHT             the open framebuffer's logical size
//   touch WIDTH HEIGHT X,Y           the frame touches come in, and the logical
//                                    point of its pixel (100, 200)
//   frame MARKER waited|ERROR        the first pass
//   box MARKER waited|ERROR          the second
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "velmar_ui/panel/fb.h"

namespace fb = velmar_ui::fb;

namespace {

std::string waited(fb::Framebuffer& f, std::optional<std::uint32_t> marker) {
    if (!marker) return "0 none";
    auto w = f.wait_for_update(*marker);
    return std::to_string(*marker) + " " + (w ? std::string("waited") : w.error().message);
}

}  // namespace

int main() {
    auto facts = fb::Framebuffer::panel_facts("/dev/fb0");
    if (!facts) {
        std::printf("facts %s\n", facts.error().message.c_str());
        return 1;
    }
    const auto [w, h, rotation] = *facts;
    std::printf("facts %u %u %s\n", w, h, std::string(rotation.name()).c_str());
    auto opened = fb::Framebuffer::open("/dev/fb0");
    if (!opened) {
        std::printf("open %s\n", opened.error().message.c_str());
        return 1;
    }
    fb::Framebuffer& f = *opened;
    const fb::Point logical = f.logical_size();
    std::printf("logical %u %u\n", logical.x, logical.y);
    const fb::Point touch = f.touch_size(), at = f.touch_to_logical(100, 200);
    std::printf("touch %u %u %u,%u\n", touch.x, touch.y, at.x, at.y);
    std::vector<std::uint16_t> frame(std::size_t{logical.x} * logical.y, 0xFFFF);
    for (std::uint32_t y = 200; y < 240; ++y)
        for (std::uint32_t x = 100; x < 400; ++x) frame[std::size_t{y} * logical.x + x] = 0;
    const auto first = f.paint({}, [&](fb::Paint& p) { p.frame(frame.data(), frame.size(), logical.x); });
    std::printf("frame %s\n", waited(f, first).c_str());
    for (std::uint32_t y = 900; y < 932; ++y)
        for (std::uint32_t x = 500; x < 564; ++x) frame[std::size_t{y} * logical.x + x] = 0;
    const auto second = f.paint({}, [&](fb::Paint& p) {
        p.rect_quantised(frame.data(), frame.size(), logical.x, 500, 900, 64, 32, velmar_ui::twotone::Quantise::Threshold);
    });
    std::printf("box %s\n", waited(f, second).c_str());
    std::fflush(stdout);
    return 0;
}
