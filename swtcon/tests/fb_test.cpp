/*
 * Tests the framebuffer layer against a fake kernel held in memory, so most cases need no device.
 * FakeKernel keeps the current screen settings, answers the ioctls from them and records pans and
 * blanks. FbTest gives each test a fresh one along with an ordinary file to open. A test sets the
 * failures it wants before the call under test, then compares the recorded state or the exact
 * error text.
 */
#include "swtcon/fb.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "orvell_testing/files.h"

using orvell_testing::TempDir;

namespace swtcon {
namespace {

// The framebuffer device as a kernel would answer it, with the failures a
// test asks for.
class FakeKernel final : public FbKernel {
public:
    fb_var_screeninfo var{};
    std::uint32_t keep_bpp = 0;  // when set, the kernel commits this depth instead
    int unblank_failures = 0;
    std::vector<std::uint32_t> pans;
    std::vector<unsigned long> blanks;
    std::uint32_t put_yoffset = 0;

    int ioctl(int, unsigned long request, void* arg) override {
        switch (request) {
            case FBIOGET_FSCREENINFO:
                return 0;
            case FBIOGET_VSCREENINFO:
                std::memcpy(arg, &var, sizeof var);
                return 0;
            case FBIOPUT_VSCREENINFO: {
                std::memcpy(&var, arg, sizeof var);
                // The call still returns success with the other depth, so a caller can notice only
                // by looking at the settings written back or read again.
                if (keep_bpp) var.bits_per_pixel = keep_bpp;
                put_yoffset = var.yoffset;
                std::memcpy(arg, &var, sizeof var);
                return 0;
            }
            case FBIOPAN_DISPLAY:
                pans.push_back(static_cast<const fb_var_screeninfo*>(arg)->yoffset);
                return 0;
            case FBIOBLANK: {
                // FBIOBLANK carries its mode as the value of the argument, not as an address, so
                // arg must not be dereferenced here.
                const auto how = reinterpret_cast<std::uintptr_t>(arg);
                // Recorded before the failure is decided, so refused attempts are in the list too.
                blanks.push_back(how);
                if (how == FB_BLANK_UNBLANK && unblank_failures > 0) {
                    --unblank_failures;
                    errno = EBUSY;
                    return -1;
                }
                return 0;
            }
        }
        errno = ENOTTY;
        return -1;
    }
    // Anonymous memory starts as zeroes, so control bits found in a slot must have been written by
    // the code under test.
    void* map(std::size_t length, int) override {
        return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    void unmap(void* address, std::size_t length) override { ::munmap(address, length); }
};

class FbTest : public ::testing::Test {
protected:
    // The file only has to exist, since FakeKernel ignores the descriptor. The starting 1404 x
    // 1872 at 16 bpp differs from the geometry that open sets, so the checks on var cannot pass if
    // open leaves it alone.
    void SetUp() override {
        ::close(::open(node_.c_str(), O_CREAT | O_RDWR, 0600));
        kernel_ = std::make_shared<FakeKernel>();
        kernel_->var.xres = 1404;
        kernel_->var.yres = 1872;
        kernel_->var.bits_per_pixel = 16;
    }
    TempDir dir_;
    // Initialised from dir_, so it must stay declared after it.
    const std::filesystem::path node_ = dir_ / "fb";
    std::shared_ptr<FakeKernel> kernel_;
};

TEST(FbFrames, BlankFrameFollowsTheControlLayout) {
    std::vector<std::uint32_t> f(kFrameWords);
    fill_frame(f.data(), 0);
    auto at = [&](std::uint32_t line, std::uint32_t word) { return f[line * kWordsPerLine + word]; };
    EXPECT_EQ(at(0, 0), 0x00430000u);
    EXPECT_EQ(at(0, 20), 0x00470000u);
    EXPECT_EQ(at(0, 40), 0x00450000u);
    EXPECT_EQ(at(0, 102), 0x00450000u);
    EXPECT_EQ(at(0, 103), 0x00470000u);
    EXPECT_EQ(at(0, 143), 0x00430000u);
    EXPECT_EQ(at(1, 7), 0x00410000u);
    EXPECT_EQ(at(2, 8), 0x00610000u);
    EXPECT_EQ(at(2, 55), 0x00430000u);
    EXPECT_EQ(at(2, 255), 0x00410000u);
    EXPECT_EQ(at(500, 26), 0x00510000u);
    EXPECT_EQ(at(500, 100), 0x00530000u);
    EXPECT_EQ(at(500, 10), 0x00610000u);
    EXPECT_EQ(at(1407, 25), 0x00410000u);
    // The last word of the frame: 1408 lines of 260 words.
    EXPECT_EQ(at(1407, 259), 0x00510000u);

    // A filled frame carries the value in the data words of the data lines
    // only.
    fill_frame(f.data(), 0x5555);
    // 0x5555 is code 1 for eight pixels of two bits each. It fills the low half while the high
    // half keeps its control value, so 0x00530000 becomes 0x00535555.
    EXPECT_EQ(at(3, 26), 0x00515555u);
    EXPECT_EQ(at(700, 100), 0x00535555u);
    EXPECT_EQ(at(700, 25), 0x00410000u);
    EXPECT_EQ(at(2, 100), 0x00430000u);
    EXPECT_EQ(row_template()[100], 0x00530000u);
}

TEST_F(FbTest, OpenSetsTheDriveGeometryAndBlanksEverySlot) {
    auto fb = Fb::open(node_, 16, kernel_);
    ASSERT_TRUE(fb) << fb.error().text();
    const fb_var_screeninfo& v = kernel_->var;
    EXPECT_EQ(v.xres, 260u);
    EXPECT_EQ(v.yres, 1408u);
    EXPECT_EQ(v.xres_virtual, 260u);
    // The slots are stacked vertically: 17 * 1408 = 23936 lines. The offset 22528 is 16 * 1408,
    // the first line of the last slot.
    EXPECT_EQ(v.yres_virtual, 23936u);
    EXPECT_EQ(kernel_->put_yoffset, 22528u);
    EXPECT_EQ(v.bits_per_pixel, 32u);
    EXPECT_EQ(v.pixclock, 28800u);
    EXPECT_EQ(v.lower_margin, 143u);
    EXPECT_EQ((*fb)->slot_count(), 17u);

    std::vector<std::uint32_t> blank(kFrameWords);
    fill_frame(blank.data(), 0);
    auto* base = reinterpret_cast<std::uint8_t*>((*fb)->slot(0));
    for (std::uint32_t n = 0; n < 17; ++n) {
        // A slot takes 260 * 1408 words of 4 bytes, 1464320 bytes, and the next follows without a
        // gap.
        EXPECT_EQ(reinterpret_cast<std::uint8_t*>((*fb)->slot(n)) - base, std::ptrdiff_t(n) * 1464320);
        EXPECT_EQ(std::memcmp((*fb)->slot(n), blank.data(), kFrameBytes), 0) << "slot " << n;
    }

    ASSERT_TRUE((*fb)->pan(5));
    ASSERT_TRUE((*fb)->blank());
    EXPECT_EQ(kernel_->pans, (std::vector<std::uint32_t>{5 * 1408}));
    EXPECT_EQ(kernel_->blanks.back(), static_cast<unsigned long>(FB_BLANK_POWERDOWN));
}

TEST_F(FbTest, AKernelThatKeepsAnotherDepthFailsTheOpen) {
    // The fake's put call succeeds all the same, so open has to find the mismatch by comparing the
    // geometry.
    kernel_->keep_bpp = 16;
    auto fb = Fb::open(node_, 16, kernel_);
    ASSERT_FALSE(fb);
    EXPECT_EQ(fb.error().kind, orvell_platform::ErrorKind::Unsupported);
    EXPECT_EQ(
        fb.error().text(),
        "fb geometry: committed 260x1408 virtual 260x23936 at 16 bpp, wanted 260x1408 virtual 260x23936 at 32 bpp");
}

TEST_F(FbTest, UnblankRetriesTheBlankCallUpToFiveTimes) {
    auto fb = Fb::open(node_, 16, kernel_);
    ASSERT_TRUE(fb);
    // Four refusals leave the fifth attempt to succeed and use up the counter. The five set
    // further down exhaust every attempt, and the EBUSY reaches the caller.
    kernel_->unblank_failures = 4;
    EXPECT_TRUE((*fb)->unblank(16));
    EXPECT_EQ(kernel_->put_yoffset, 16u * 1408);

    kernel_->unblank_failures = 5;
    auto r = (*fb)->unblank(3);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "fb ioctl FBIOBLANK(0): Device or resource busy (os error 16)");
}

TEST_F(FbTest, DevicesThatAreNotFramebuffersAreRefused) {
    // No kernel is passed in this test, so the fake plays no part. This path does not exist and
    // fails at the open itself, before any ioctl.
    auto missing = Fb::open(node_.string() + ".none", 16);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "fb open: No such file or directory (os error 2)");

    // A regular file answers no framebuffer call.
    auto plain = Fb::open(node_, 16);
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().text(), "fb ioctl FBIOGET_FSCREENINFO: Inappropriate ioctl for device (os error 25)");
}

}  // namespace
}  // namespace swtcon
