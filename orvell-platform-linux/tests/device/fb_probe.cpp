// fb_probe STEP...: the framebuffer calls a panel program makes, made on
// "/dev/fb0" one step at a time, each step's answer printed on a line of its
// own (fb_test.cpp runs it on the testbeds through testdata/devices/run):
//
//   facts                  "facts xres yres xres_virtual yres_virtual bpp rotate line_length smem_len id"
//   fill:X,Y,W,H,GREY      memory of the visible picture, 8-bit grey GREY in the panel's format
//   update:X,Y,W,H,WF,M    the update call of this device's kernel (marker M) "update OK|errno"
//   other-update           the other kernel's update call "other-update OK|errno"
//   wait:M                 the wait call "wait OK|errno"
//   put:R                  FBIOPUT_VSCREENINFO with rotation R "put OK|errno"
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "orvell_platform/profile.h"
#include "orvell_platform_linux/mxcfb.h"

namespace {

namespace mx = orvell_platform_linux::mxcfb;

int fd = -1;
fb_var_screeninfo var{};
fb_fix_screeninfo fix{};

const char* answer(int r) { return r == 0 ? "OK" : ::strerrorname_np(errno); }

bool kobo() {
    const auto* p = orvell_platform::current();
    return p && p->panel_kind == orvell_platform::PanelKind::KoboEpdc;
}

int query() {
    if (::ioctl(fd, FBIOGET_VSCREENINFO, &var) != 0) return -1;
    return ::ioctl(fd, FBIOGET_FSCREENINFO, &fix);
}

// One pixel of grey g in the panel's format.
void put_pixel(std::uint8_t* at, std::uint32_t g) {
    switch (var.bits_per_pixel) {
        case 8:
            at[0] = static_cast<std::uint8_t>(g);
            break;
        case 16: {
            const std::uint16_t v = static_cast<std::uint16_t>(((g >> 3) << 11) | ((g >> 2) << 5) | (g >> 3));
            std::memcpy(at, &v, 2);
            break;
        }
        default:
            at[0] = at[1] = at[2] = static_cast<std::uint8_t>(g);
            if (var.bits_per_pixel == 32) at[3] = 255;
            break;
    }
}

int fill(unsigned x, unsigned y, unsigned w, unsigned h, unsigned g) {
    const std::size_t len = std::size_t{fix.line_length} * var.yres;
    void* m = ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED) return -1;
    auto* bytes = static_cast<std::uint8_t*>(m);
    const unsigned per = var.bits_per_pixel / 8;
    for (unsigned row = y; row < y + h && row < var.yres; ++row)
        for (unsigned col = x; col < x + w && col < var.xres; ++col)
            put_pixel(bytes + std::size_t{row} * fix.line_length + std::size_t{col} * per, g);
    return ::munmap(m, len);
}

int update(bool own, unsigned x, unsigned y, unsigned w, unsigned h, unsigned wf, unsigned marker) {
    const mx::MxcfbUpdateData rec(mx::MxcfbRect{y, x, w, h}, wf, 0, marker);
    if (kobo() == own) {
        mx::MxcfbUpdateData copy = rec;
        return ::ioctl(fd, mx::MXCFB_SEND_UPDATE_KOBO, &copy);
    }
    mx::MxcfbUpdateDataRm1 rm1;
    rm1.update_region = rec.update_region;
    rm1.waveform_mode = wf;
    rm1.update_marker = marker;
    return ::ioctl(fd, mx::MXCFB_SEND_UPDATE_RM1, &rm1);
}

int wait(unsigned marker) {
    if (kobo()) {
        std::uint32_t m = marker;
        return ::ioctl(fd, mx::MXCFB_WAIT_FOR_UPDATE_COMPLETE_KOBO, &m);
    }
    mx::MxcfbUpdateMarkerData data{.update_marker = marker, .collision_test = 1};
    const int r = ::ioctl(fd, mx::MXCFB_WAIT_FOR_UPDATE_COMPLETE_RM1, &data);
    return r == 0 && data.collision_test != 0 ? -2 : r;
}

}  // namespace

int main(int argc, char** argv) {
    fd = ::open("/dev/fb0", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::printf("open %s\n", ::strerrorname_np(errno));
        return 1;
    }
    if (query() != 0) {
        std::printf("query %s\n", ::strerrorname_np(errno));
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        unsigned a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
        if (step == "facts") {
            query();
            std::printf("facts %u %u %u %u %u %u %u %u %s\n", var.xres, var.yres, var.xres_virtual, var.yres_virtual,
                        var.bits_per_pixel, var.rotate, fix.line_length, fix.smem_len, fix.id);
        } else if (std::sscanf(step.c_str(), "fill:%u,%u,%u,%u,%u", &a, &b, &c, &d, &e) == 5) {
            std::printf("fill %s\n", answer(fill(a, b, c, d, e)));
        } else if (std::sscanf(step.c_str(), "update:%u,%u,%u,%u,%u,%u", &a, &b, &c, &d, &e, &f) == 6) {
            std::printf("update %s\n", answer(update(true, a, b, c, d, e, f)));
        } else if (step == "other-update") {
            std::printf("other-update %s\n", answer(update(false, 0, 0, 8, 8, 2, 99)));
        } else if (std::sscanf(step.c_str(), "wait:%u", &a) == 1) {
            const int r = wait(a);
            std::printf("wait %s\n", r == -2 ? "collision" : answer(r));
        } else if (std::sscanf(step.c_str(), "put:%u", &a) == 1) {
            fb_var_screeninfo v = var;
            v.rotate = a;
            v.activate = FB_ACTIVATE_NOW;
            const int r = ::ioctl(fd, FBIOPUT_VSCREENINFO, &v);
            std::printf("put %s\n", answer(r));
            query();
        } else {
            std::printf("no step %s\n", step.c_str());
            return 2;
        }
    }
    return 0;
}
