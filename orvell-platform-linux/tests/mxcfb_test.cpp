/*
 * Checks how update and wait requests are turned into ioctl calls for each device profile. While a
 * recorder is alive, the calls end in its list with their descriptor, request number and bytes, so
 * the expected records can be spelled out as 32-bit words plus zero padding and no panel is
 * needed. The profile passed in decides the record's layout, its waveform numbers, or a refusal
 * before any call. One test runs without a recorder to show that the request reaches the kernel.
 */
#include "orvell_platform_linux/mxcfb.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace mx = orvell_platform_linux::mxcfb;
namespace op = orvell_platform;
using namespace std::string_literals;

namespace {

const op::DeviceProfile* profile(std::string_view model) { return op::profile_for_model(model); }

// Little-endian 32-bit words as the kernel reads them.
std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> ws) {
    // Low byte first, whatever the host's own order: 300 is 0x12C and becomes 2C 01 00 00.
    std::vector<std::uint8_t> out;
    for (auto w : ws)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    return out;
}

std::vector<std::uint8_t> zeros(std::size_t n) { return std::vector<std::uint8_t>(n, 0); }

// The first argument is taken by value, so appending to it leaves the caller's vector alone.
std::vector<std::uint8_t> cat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(Mxcfb, KoboUpdateIsTheCallersRecordByteForByte) {
    mx::IoctlRecorder rec;
    mx::MxcfbUpdateData d({10, 20, 300, 400}, 2, mx::UPDATE_MODE_FULL, 77);
    ASSERT_TRUE(mx::send_update_on(profile("Kobo Libra 2"), 5, d));
    ASSERT_TRUE(mx::wait_for_update_complete_on(profile("Kobo Libra 2"), 5, 77));
    auto calls = rec.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].fd, 5);
    // An ioctl number carries its argument's size in bits 16 to 29. Here that is 0x40, or 64
    // bytes, which matches the nine words (36 bytes) and 28 zeros expected below.
    EXPECT_EQ(calls[0].request, 0x4040462EUL);
    EXPECT_EQ(calls[0].bytes, cat(words({10, 20, 300, 400, 2, 1, 77, 0x1000, 0}), zeros(28)));
    EXPECT_EQ(calls[1].request, 0x4004462FUL);
    EXPECT_EQ(calls[1].bytes, words({77}));
    // Counted by request, as a benchmark counts the updates it sent.
    ASSERT_TRUE(mx::send_update_on(profile("Kobo Libra 2"), 5, d));
    // Two sends and one wait have been recorded by now; the wait has its own number and does not
    // add to the updates.
    EXPECT_EQ(rec.count(mx::MXCFB_SEND_UPDATE_KOBO), 2u);
    EXPECT_EQ(rec.count(0x4004462FUL), 1u);
    EXPECT_EQ(rec.count(mx::MXCFB_SEND_UPDATE_RM1), 0u);
}

TEST(Mxcfb, Remarkable1GetsTheLongRecordWithItsWaveformNumbers) {
    struct Case {
        // Waveforms 10 and 9 are renumbered to 257 and 2 for this device, while 1 and 4 pass
        // through unchanged.
        std::uint32_t given, sent;
    } cases[] = {{10, 257}, {9, 2}, {1, 1}, {4, 4}};
    for (auto c : cases) {
        // A fresh recorder for each case keeps the count at one and the record at index 0.
        mx::IoctlRecorder rec;
        mx::MxcfbUpdateData d({0, 0, 1404, 1872}, c.given, mx::UPDATE_MODE_PARTIAL, 3);
        ASSERT_TRUE(mx::send_update_on(profile("reMarkable 1.0"), 7, d));
        auto calls = rec.calls();
        ASSERT_EQ(calls.size(), 1u);
        // The size bits are 0x48, or 72 bytes: eleven words (44 bytes) and 28 zeros, two words
        // more than the Kobo record.
        EXPECT_EQ(calls[0].request, 0x4048462EUL);
        EXPECT_EQ(calls[0].bytes, cat(words({0, 0, 1404, 1872, c.sent, 0, 3, 0x1000, 0, 0, 0}), zeros(28))) << c.given;
    }
    mx::IoctlRecorder rec;
    ASSERT_TRUE(mx::wait_for_update_complete_on(profile("reMarkable 1.0"), 7, 0xdeadbeef));
    ASSERT_EQ(rec.calls().size(), 1u);
    EXPECT_EQ(rec.calls()[0].request, 0xC008462FUL);
    // The wait takes two words here, the marker and a zero, where the Kobo passes the marker
    // alone; hence the 8 in the request's size bits.
    EXPECT_EQ(rec.calls()[0].bytes, words({0xdeadbeef, 0}));
}

TEST(Mxcfb, PanelsWithoutEpdcAndMachinesWithoutProfileMakeNoCall) {
    // One recorder spans every refusal below, so the empty list at the end covers them all.
    mx::IoctlRecorder rec;
    mx::MxcfbUpdateData d({0, 0, 8, 8}, 1, 0, 1);
    for (auto model : {"reMarkable 2.0", "reMarkable Tatsu"}) {
        auto s = mx::send_update_on(profile(model), 3, d);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().kind, op::ErrorKind::Unsupported);
        EXPECT_EQ(s.error().message,
                  "this board has no mxcfb ioctl: its panel is driven by the software TCON "
                  "(orvell-platform-linux::swtcon), and nothing may send an ioctl to its fb0");
        auto w = mx::wait_for_update_complete_on(profile(model), 3, 1);
        ASSERT_FALSE(w);
        EXPECT_EQ(w.error().message, s.error().message);
    }
    auto none = mx::send_update_on(nullptr, 3, d);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, "No verified Orvell adapter for this device");
    EXPECT_FALSE(mx::wait_for_update_complete_on(nullptr, 3, 1));
    EXPECT_TRUE(rec.calls().empty());
}

TEST(Mxcfb, AFailingCallReturnsTheKernelsErrorOnce) {
    mx::IoctlRecorder rec;
    rec.set_fail_with(EINTR);
    auto s = mx::send_update_on(profile("Kobo Libra 2"), 3, mx::MxcfbUpdateData({0, 0, 1, 1}, 1, 0, 1));
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().os_code, EINTR);
    // EINTR is handed back to the caller, not retried: a retry would show up as a second recorded
    // call.
    EXPECT_EQ(rec.calls().size(), 1u);
}

TEST(Mxcfb, RealCallPathReachesTheKernel) {
    // Without a recorder the request goes to ioctl(2): on a descriptor that
    // is not a framebuffer the kernel answers ENOTTY.
    int fd = ::open("/dev/null", O_RDWR);
    ASSERT_GE(fd, 0);
    auto s = mx::send_update_on(profile("Kobo Libra 2"), fd, mx::MxcfbUpdateData({0, 0, 1, 1}, 1, 0, 1));
    ::close(fd);
    ASSERT_FALSE(s);
    // The kernel never answers an ioctl with ENOSYS; qemu's user mode does,
    // for the calls it does not know how to pass on.
    if (s.error().os_code == ENOSYS) GTEST_SKIP() << "an emulator kept the EPDC call from the kernel";
    EXPECT_EQ(s.error().os_code, ENOTTY);
}

TEST(Mxcfb, ExplicitTakeoverOnlyOnTheKobo) {
    EXPECT_TRUE(mx::needs_explicit_takeover_on(profile("Kobo Libra 2")));
    EXPECT_FALSE(mx::needs_explicit_takeover_on(profile("reMarkable 1.0")));
    EXPECT_FALSE(mx::needs_explicit_takeover_on(profile("reMarkable 2.0")));
    // A null profile is a valid argument and answers false.
    EXPECT_FALSE(mx::needs_explicit_takeover_on(nullptr));
}
