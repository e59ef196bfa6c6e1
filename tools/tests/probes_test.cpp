// display-probe and key-probe: their decisions through the seam's recording
// side, and the programs on the mocked devices.
#include <gtest/gtest.h>

#include <linux/fb.h>
#include <linux/input.h>

#include <cstring>
#include <map>

#include "devtools.h"
#include "orvell_testing/process.h"
#include "tool_run.h"

namespace {

// The default board has its model text with the closing NUL, and fb0 is an empty file, so that
// opening it works while the ioctls go to the seam.
struct Rm1 {
    orvell_testing::TempDir dir;
    std::string root = dir.path.string();
    explicit Rm1(const std::string& model = std::string("reMarkable 1.0\0", 15)) {
        orvell_testing::put(dir.path / "proc/device-tree/model", model);
        orvell_testing::put(dir.path / "dev/fb0", "");
    }
};

// Acts as a framebuffer driver that keeps the mode it is given. The seam holds the object's own
// address, so the seam of a copy would still drive the original.
struct FakeFb {
    fb_var_screeninfo var{};
    bool refuse_set = false;
    int sets = 0;
    devtool_seam seam{&FakeFb::ioctl, this};
    FakeFb(unsigned x, unsigned y, unsigned bpp, unsigned rotate) {
        var.xres = x;
        var.yres = y;
        var.bits_per_pixel = bpp;
        var.rotate = rotate;
        var.pixclock = 12345;  // a field the probe must keep
    }
    static int ioctl(void* ctx, int, unsigned long req, void* arg) {
        auto* f = static_cast<FakeFb*>(ctx);
        if (req == FBIOGET_VSCREENINFO) {
            *static_cast<fb_var_screeninfo*>(arg) = f->var;
            return 0;
        }
        if (req == FBIOPUT_VSCREENINFO) {
            // Refused attempts count too, so sets == 0 means that the probe did not even try.
            f->sets++;
            if (f->refuse_set) {
                errno = EINVAL;
                return -1;
            }
            f->var = *static_cast<fb_var_screeninfo*>(arg);
            return 0;
        }
        errno = ENOTTY;
        return -1;
    }
};

TEST(DisplayProbe, ModesAndBoards) {
    {
        Rm1 b;
        // This mode is already the portrait one, so it is reported and left alone.
        FakeFb fb(1404, 1872, 16, 1);
        auto r = tool_test::capture(b.dir.path, [&] { return display_probe_run(b.root.c_str(), &fb.seam); });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "Orvell display: 1404x1872, 16 bpp, rotation 1\n");
        EXPECT_EQ(fb.sets, 0);
    }
    {
        Rm1 b;
        FakeFb fb(1872, 1404, 32, 0);
        auto r = tool_test::capture(b.dir.path, [&] { return display_probe_run(b.root.c_str(), &fb.seam); });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err,
                  "Orvell display: 1872x1404, 32 bpp, rotation 0\nOrvell portrait: 1404x1872, 16 bpp, rotation 1\n");
        // The virtual size is larger than the visible 1404x1872. The surviving pixclock below
        // shows that the probe alters the mode it read instead of sending a blank one.
        EXPECT_EQ(fb.var.xres_virtual, 1408u);
        EXPECT_EQ(fb.var.yres_virtual, 3840u);
        EXPECT_EQ(fb.var.activate, static_cast<unsigned>(FB_ACTIVATE_NOW));
        EXPECT_EQ(fb.var.pixclock, 12345u);
    }
    {
        Rm1 b;
        // Size and rotation are right and just the depth is wrong, which is enough to need a
        // change. The driver's errno reaches the message.
        FakeFb fb(1404, 1872, 32, 1);
        fb.refuse_set = true;
        auto r = tool_test::capture(b.dir.path, [&] { return display_probe_run(b.root.c_str(), &fb.seam); });
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("configure display: Invalid argument\n"), std::string::npos);
    }
    {
        Rm1 b;
        // This size fits neither orientation of the panel, so the probe gives up without touching
        // the mode.
        FakeFb fb(1920, 1080, 32, 0);
        auto r = tool_test::capture(b.dir.path, [&] { return display_probe_run(b.root.c_str(), &fb.seam); });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(fb.sets, 0);
    }
    {
        Rm1 b(std::string("reMarkable 2.0\0", 15));
        // The same mode passes in the first block; here the model makes the probe refuse, and it
        // prints nothing.
        FakeFb fb(1404, 1872, 16, 1);
        auto r = tool_test::capture(b.dir.path, [&] { return display_probe_run(b.root.c_str(), &fb.seam); });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
    }
}

// Input nodes by path: their names and held keys.
struct FakeKeys {
    std::map<std::string, std::pair<std::string, std::vector<int>>> nodes;  // inode file name -> (name, keys)
    std::map<int, std::string> open_fds;
    bool fail_key = false;
    devtool_seam seam{&FakeKeys::ioctl, this};
    static int ioctl(void* ctx, int fd, unsigned long req, void* arg) {
        auto* k = static_cast<FakeKeys*>(ctx);
        // The seam passes just a descriptor, so its /proc/self/fd link is read to learn which node
        // it belongs to. readlink adds no terminator, hence the length n.
        char link[64], path[512] = {};
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        ssize_t n = readlink(link, path, sizeof path - 1);
        std::string node = n > 0 ? std::filesystem::path(std::string(path, n)).filename().string() : "";
        auto it = k->nodes.find(node);
        if (it == k->nodes.end()) {
            errno = ENOTTY;
            return -1;
        }
        // The buffer size is part of the request number, so a request with another size falls
        // through to ENOTTY.
        if (req == EVIOCGNAME(128)) {
            std::strncpy(static_cast<char*>(arg), it->second.first.c_str(), 128);
            return static_cast<int>(it->second.first.size());
        }
        if (req == EVIOCGKEY(96)) {
            if (k->fail_key) {
                errno = EIO;
                return -1;
            }
            auto* bits = static_cast<unsigned char*>(arg);
            // KEY_LEFT is 105, which is byte 13, bit 1. Its neighbour 104 is bit 0 of the same
            // byte, so testing the byte as a whole would mistake one for the other. Bits are added
            // and not cleared, so the caller's buffer has to start zeroed.
            for (int key : it->second.second) bits[key / 8] |= 1 << (key % 8);
            return 96;
        }
        errno = ENOTTY;
        return -1;
    }
};

TEST(KeyProbe, TheLeftKeyOfTheFirstGpioKeysNode) {
    // The wanted results are 0 for held, 1 for not held and 2 when the probe cannot tell.
    struct Case {
        const char* what;
        std::vector<int> held;
        bool gpio;
        bool fail;
        int want;
    } cases[] = {
        {"left held", {KEY_LEFT, KEY_HOME}, true, false, 0},
        {"only its neighbour", {KEY_LEFT - 1}, true, false, 1},
        {"no gpio-keys node", {KEY_LEFT}, false, false, 2},
        {"key state unreadable", {KEY_LEFT}, true, true, 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rm1 b;
        FakeKeys keys;
        orvell_testing::put(b.dir.path / "dev/input/event1", "");
        orvell_testing::put(b.dir.path / "dev/input/event3", "");
        // This node holds KEY_LEFT as well, so reading it by mistake would give 0 in the case that
        // wants 1. The name gpio-keys2 checks that the whole name is compared, not just its start.
        keys.nodes["event1"] = {"cyttsp5_mt", {KEY_LEFT}};
        keys.nodes["event3"] = {c.gpio ? "gpio-keys" : "gpio-keys2", c.held};
        keys.fail_key = c.fail;
        EXPECT_EQ(key_probe_run(b.root.c_str(), &keys.seam), c.want);
    }
    Rm1 rm2(std::string("reMarkable 2.0\0", 15));
    FakeKeys none;
    EXPECT_EQ(key_probe_run(rm2.root.c_str(), &none.seam), 2);
}

// The programs on the umockdev testbeds: evdev answered by umockdev from
// the recorded ioctls; no framebuffer on the testbeds.
TEST(Probes, ProgramsOnTheTestbeds) {
    if (!orvell_testing::have("umockdev-run")) GTEST_SKIP() << "umockdev is not installed";
    orvell_testing::TempDir dir;
    auto on = [&](const std::string& device, const std::string& tool) {
        return tool_test::run({std::string(ORVELL_TESTDATA) + "/devices/run", device, "--", tool_test::bin(tool)},
                              dir.path)
            .status;
    };
    EXPECT_EQ(on("remarkable1", "key-probe"), 1);  // gpio-keys found, nothing held
    // These boards have another model, so the answer is 2, as for the second board in the test
    // above.
    EXPECT_EQ(on("remarkable2", "key-probe"), 2);
    EXPECT_EQ(on("kobo-libra2", "key-probe"), 2);
    EXPECT_EQ(on("remarkable2", "display-probe"), 1);
}

}  // namespace
