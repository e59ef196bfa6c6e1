// panel-rest over a copied board: sysfs facts and the governor in a
// temporary root, the framebuffer a file of 17 slots (mapped for real), and
// the framebuffer requests through the seam's recording side.
#include <gtest/gtest.h>

#include <linux/fb.h>

#include <cstring>

#include "devtools.h"
#include "tool_run.h"

namespace {

// Bytes in one slot: 1408 rows of 1040 bytes, a row being 260 pixels of 4 bytes.
constexpr size_t SLOT = 1408 * 1040;
// Byte offset of slot 16, the last of the 17 and the one the panel is left on.
constexpr size_t REST = 16 * SLOT;

// Stands in for the framebuffer driver: it answers from var, records what it was asked, and fails
// a pan or a blank with the errno a test has set, 0 meaning success. The seam holds a pointer to
// this object, so a copy would still report to the original.
struct FakeFb {
    fb_var_screeninfo var{};
    int pan_errno = 0, blank_errno = 0;
    std::vector<unsigned long> asked;
    uint32_t pan_y = 0;
    uintptr_t blank_arg = 0;
    devtool_seam seam{&FakeFb::ioctl, this};
    FakeFb() {
        var.xres = 260;
        var.yres = 1408;
        var.xres_virtual = 260;
        // 17 slots of 1408 rows.
        var.yres_virtual = 23936;
        var.bits_per_pixel = 32;
    }
    // Static because the seam takes a plain function; the object comes back through ctx.
    static int ioctl(void* ctx, int, unsigned long req, void* arg) {
        auto* f = static_cast<FakeFb*>(ctx);
        // Recorded before the request is looked at, so refused and unknown ones show up in the
        // list too.
        f->asked.push_back(req);
        if (req == FBIOGET_VSCREENINFO) {
            *static_cast<fb_var_screeninfo*>(arg) = f->var;
            return 0;
        }
        if (req == FBIOPAN_DISPLAY) {
            // Noted before the errno is applied, so a refused pan still leaves its offset here.
            f->pan_y = static_cast<fb_var_screeninfo*>(arg)->yoffset;
            if (f->pan_errno) {
                errno = f->pan_errno;
                return -1;
            }
            return 0;
        }
        if (req == FBIOBLANK) {
            // FBIOBLANK passes the blank level itself in the argument, not an address, so it must
            // not be dereferenced.
            f->blank_arg = reinterpret_cast<uintptr_t>(arg);
            if (f->blank_errno) {
                errno = f->blank_errno;
                return -1;
            }
            return 0;
        }
        errno = ENOTTY;
        return -1;
    }
};

// The sysfs files and the framebuffer file of one board. The members depend on their order: root
// and fb are built from dir, which has to come first.
struct Board {
    orvell_testing::TempDir dir;
    std::string root = dir.path.string();
    std::string fb = (dir.path / "fb0").string();
    FakeFb dev;
    Board(const std::string& name = "mxs-lcdif", const std::string& virt = "260,23936") {
        orvell_testing::put(dir.path / "sys/class/graphics/fb0/name", name + "\n");
        orvell_testing::put(dir.path / "sys/class/graphics/fb0/virtual_size", virt + "\n");
        orvell_testing::put(dir.path / "sys/class/graphics/fb0/bits_per_pixel", "32\n");
        orvell_testing::put(dir.path / "sys/class/graphics/fb0/stride", "1040\n");
        orvell_testing::put(dir.path / "sys/devices/system/cpu/cpufreq/policy0/scaling_governor", "performance\n");
        orvell_testing::spill(fb, "");
        // Growing the empty file fills it with zeros, so a new board's slot 16 holds no data until
        // poke() writes some.
        std::filesystem::resize_file(fb, 17 * SLOT);
    }
    tool_test::Output run(std::vector<std::string> args) {
        std::vector<std::string> all = {"panel-rest", "--root", root, "--fb", fb};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers are taken once the list is complete; adding to it afterwards could move the
        // strings and leave argv dangling.
        for (auto& a : all) argv.push_back(a.data());
        return tool_test::capture(
            dir.path, [&] { return panel_rest_run(static_cast<int>(argv.size()), argv.data(), &dev.seam); });
    }
    // Reads a word of slot 16 from the file again at each call, so it sees what the tool wrote
    // through its mapping.
    uint32_t word(size_t row, size_t w) {
        std::string all = orvell_testing::slurp(fb);
        uint32_t v;
        std::memcpy(&v, all.data() + REST + row * 1040 + w * 4, 4);
        return v;
    }
    // Puts a word into slot 16. Row 700, word 100 lies 700 * 1040 + 400 = 728400 bytes into the
    // slot. The mode r+ matters, as w would cut the file to nothing first.
    void poke(size_t row, size_t w, uint32_t v) {
        FILE* f = std::fopen(fb.c_str(), "r+");
        std::fseek(f, static_cast<long>(REST + row * 1040 + w * 4), SEEK_SET);
        std::fwrite(&v, 4, 1, f);
        std::fclose(f);
    }
    std::string governor() {
        return orvell_testing::slurp(dir.path / "sys/devices/system/cpu/cpufreq/policy0/scaling_governor");
    }
};

TEST(PanelRest, RewritesASlotCarryingDriveCommandsPansAndPowersDown) {
    Board b;
    b.poke(700, 100, 0x00001234);
    auto r = b.run({});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "neutral: fb0 is mxs-lcdif, virtual 260,23936, 32 bpp, stride 1040\n"
              "neutral: var 260x1408 virtual 260x23936 yoffset 0 32 bpp\n"
              "neutral: slot 16 carried drive commands, rewriting it with the zero pan buffer\n"
              "neutral: panned to slot 16\n"
              "neutral: blanked (FB_BLANK_POWERDOWN), controller stopped, rails released\n");
    // 16 slots of 1408 rows come before it.
    EXPECT_EQ(b.dev.pan_y, 22528u);
    EXPECT_EQ(b.dev.blank_arg, static_cast<uintptr_t>(FB_BLANK_POWERDOWN));
    // Samples from the first row to the last. The expected words have their low 16 bits at zero,
    // and the second run below reads them as clean although they are not zero. Columns 25 and 26
    // of row 3 sit on either side of the left edge of the drive area, and row 700 shows the poked
    // word replaced.
    struct {
        size_t row, w;
        uint32_t v;
    } words[] = {
        {0, 0, 0x430000},     {0, 20, 0x470000},     {0, 40, 0x450000},  {0, 143, 0x430000},
        {1, 8, 0x610000},     {2, 55, 0x430000},     {1, 255, 0x410000}, {3, 26, 0x510000},
        {700, 100, 0x530000}, {1407, 259, 0x510000}, {3, 25, 0x410000},
    };
    for (auto& w : words) EXPECT_EQ(b.word(w.row, w.w), w.v) << w.row << "," << w.w;
    // A second run finds it clean, and a controller already blanked refuses the pan.
    b.dev.pan_errno = EINVAL;
    r = b.run({});
    // A refused pan is no failure; the blank is still sent and the status stays 0.
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("neutral: slot 16 carries no drive commands\n"), std::string::npos);
    EXPECT_NE(r.out.find("neutral: pan to slot 16 refused with EINVAL (already blanked)\n"), std::string::npos);
    EXPECT_NE(r.out.find("neutral: blanked"), std::string::npos);
}

TEST(PanelRest, DataOutsideTheDriveAreaIsNotADriveCommand) {
    Board b;
    // Just above the drive area, which starts at row 3, and on the next line just left of it,
    // which starts at column 26.
    b.poke(2, 200, 0xFFFF);
    b.poke(500, 25, 0xFFFF);
    auto r = b.run({});
    EXPECT_NE(r.out.find("neutral: slot 16 carries no drive commands\n"), std::string::npos);
    // A slot found clean is not rewritten, so stray data outside the area stays as it was.
    EXPECT_EQ(b.word(2, 200), 0xFFFFu);
}

TEST(PanelRest, Governor) {
    {
        Board b;
        // The remembered governor wins over the one on the command line, which is the fallback.
        orvell_testing::put(b.dir.path / "run/orvell-startup/governor-previous", "ondemand\n");
        auto r = b.run({"--governor", "schedutil"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(b.governor(), "ondemand");
        EXPECT_FALSE(std::filesystem::exists(b.dir.path / "run/orvell-startup/governor-previous"));
        std::string prev = b.root + "/run/orvell-startup/governor-previous";
        // A prefix is enough here, since the panel's own lines follow those about the governor.
        EXPECT_TRUE(r.out.starts_with("neutral: " + prev +
                                      " says the session took the clock from ondemand\n"
                                      "neutral: governor ondemand written to " +
                                      b.root +
                                      "/sys/devices/system/cpu/cpufreq/policy0/scaling_governor\n"
                                      "neutral: " +
                                      prev + " removed; the clock is the board's again\n"))
            << r.out;
    }
    {
        Board b;
        // A space cannot be part of a governor name, so the fallback is written instead; the
        // unusable file is removed all the same.
        orvell_testing::put(b.dir.path / "run/orvell-startup/governor-previous", "on demand\n");
        auto r = b.run({"--governor", "schedutil"});
        EXPECT_EQ(b.governor(), "schedutil");
        EXPECT_NE(r.out.find("holds on demand, which is not a governor name; ignoring it"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(b.dir.path / "run/orvell-startup/governor-previous"));
    }
    {
        Board b;
        orvell_testing::put(b.dir.path / "run/orvell-startup/governor-previous", "ondemand\n");
        // Without --governor the clock is not touched, and the remembered name stays for a later
        // run.
        b.run({});
        EXPECT_EQ(b.governor(), "performance\n");
        EXPECT_TRUE(std::filesystem::exists(b.dir.path / "run/orvell-startup/governor-previous"));
    }
    {
        // A governor that will not be written: the panel still comes down,
        // and the exit status says the clock was not given back.
        Board b;
        std::filesystem::remove_all(b.dir.path / "sys/devices");
        auto r = b.run({"--governor", "schedutil"});
        EXPECT_EQ(r.status, 4);
        EXPECT_NE(r.err.find("scaling_governor: No such file or directory"), std::string::npos);
        EXPECT_NE(r.out.find("neutral: blanked"), std::string::npos);
    }
}

TEST(PanelRest, DryRunTouchesNothing) {
    Board b;
    auto r = b.run({"--dry-run", "--governor", "schedutil"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "neutral: dry run, the governor would go to schedutil\n"
              "neutral: fb0 is mxs-lcdif, virtual 260,23936, 32 bpp, stride 1040\n"
              "neutral: dry run, device not opened\n");
    EXPECT_TRUE(b.dev.asked.empty());
    // The newline is still there, and the tool writes names without one, so nothing was written.
    EXPECT_EQ(b.governor(), "performance\n");
}

TEST(PanelRest, RefusalsAndFailures) {
    {
        Board b("mxsfb");
        auto r = b.run({});
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, "neutral: REFUSED, fb0 is not an mxs-lcdif framebuffer (it says mxsfb)\n");
        // The name is checked before the device is asked anything.
        EXPECT_TRUE(b.dev.asked.empty());
    }
    {
        Board b;
        // A lone newline counts as empty, and a fact that cannot be read stops the run with the
        // same status as a refusal.
        orvell_testing::spill(b.dir.path / "sys/class/graphics/fb0/stride", "\n");
        auto r = b.run({});
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, "neutral: " + b.root + "/sys/class/graphics/fb0/stride: empty\n");
    }
    {
        // Sysfs shows one slot instead of 17, so there is no slot 16 to use: the tool skips the
        // rewrite and the pan but still blanks, and that counts as success.
        Board b("mxs-lcdif", "260,1408");
        b.poke(700, 100, 0x1234);
        auto r = b.run({});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("this is not the proved geometry"), std::string::npos);
        EXPECT_EQ(b.dev.asked, (std::vector<unsigned long>{FBIOGET_VSCREENINFO, FBIOBLANK}));
        EXPECT_EQ(b.word(700, 100), 0x1234u);
    }
    {
        Board b;
        // Two slots, while sysfs still says 17: the geometry from the driver is checked
        // separately.
        b.dev.var.yres_virtual = 2816;
        // Powering down is the step that must work, so its failure gets a status of its own.
        b.dev.blank_errno = EIO;
        auto r = b.run({});
        EXPECT_EQ(r.status, 5);
        EXPECT_NE(r.out.find("neutral: the var geometry is not 260x1408 with 17 slots at 32 bpp"), std::string::npos);
        EXPECT_EQ(r.err, "neutral: FBIOBLANK POWERDOWN failed: Input/output error\n");
    }
    {
        Board b;
        auto r = b.run({"--bogus"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "usage: panel-rest [--root DIR] [--fb PATH] [--dry-run] [--governor NAME]\n");
    }
}

}  // namespace
