// The framebuffer: drawing passes and their one update, over memory, over
// the EPDC device (through the recording seam) and over a display owner.
#include "velmar_ui/panel/fb.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <span>

#include "orvell_platform_linux/mxcfb.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "velmar_ui/testing/display_test_owner.h"

namespace {

using orvell_platform::DeviceProfile;
using orvell_testing::count;
using orvell_testing::in_child;
using orvell_testing::ScopedEnv;
using orvell_testing::TempDir;
using velmar_ui::fb::Framebuffer;
using velmar_ui::fb::Layout;
using velmar_ui::fb::Native;
using velmar_ui::fb::Paint;
using velmar_ui::fb::Point;
using velmar_ui::fb::Rect;
using velmar_ui::fb::Rotation;
using velmar_ui::fb::Sent;
using velmar_ui::fb::UpdateSpec;
using velmar_ui::twotone::Quantise;
namespace mxcfb = orvell_platform_linux::mxcfb;
namespace display = velmar_ui::display;

// Looks a profile up by its exact model name and returns a reference to the entry the table points
// at. An unknown name aborts the whole run, since there is no profile a reference could be bound
// to.
const DeviceProfile& profile(std::string_view model_name) {
    for (const auto& e : orvell_platform::profile_table())
        if (e.profile->model_name == model_name) return *e.profile;
    std::abort();
}
const DeviceProfile& kobo() { return profile("Kobo Libra 2"); }
const DeviceProfile& rm1() { return profile("reMarkable 1"); }
const DeviceProfile& rm2() { return profile("reMarkable 2"); }
const DeviceProfile& paper_pure() { return profile("reMarkable Paper Pure"); }

// 40 pixels of 16 bits take 80 bytes, so the rows carry no padding, and without a turn the logical
// and panel coordinates are the same. The expected rectangles below can then be read straight from
// the drawing calls.
constexpr Layout kSmall{40, 30, 16, 80, Rotation::None};

TEST(Paint, NothingDrawnSendsNothing) {
    Framebuffer fb = Framebuffer::over_memory(kSmall);
    // An empty pass yields no marker at all. The counter stays at 0, which makes 1 the first
    // marker a real update gets.
    EXPECT_EQ(fb.paint({}, [](Paint&) {}), std::nullopt);
    EXPECT_TRUE(fb.sent().empty());
    EXPECT_EQ(fb.last_marker(), 0u);
}

TEST(Paint, DirtyBelowTheFrameSendsNothingAndUsesNoMarker) {
    Framebuffer fb = Framebuffer::over_memory(kSmall);
    // The source holds 60 rows though the panel has 30, so row 35 is valid to read and only the
    // clipping against the panel can drop this rectangle.
    std::vector<std::uint16_t> px(40 * 60, 0);
    auto m = fb.paint({}, [&](Paint& p) { p.rect_quantised(px.data(), px.size(), 40, 0, 35, 10, 5, Quantise::Off); });
    EXPECT_EQ(m, std::nullopt);
    // The clipped-away pass must not use up a number: a marker that was counted but never sent
    // would leave a gap that no update matches.
    EXPECT_EQ(fb.last_marker(), 0u);
    EXPECT_TRUE(fb.sent().empty());
}

TEST(Paint, TwoTonePassesGoOutAsTheDirectUpdate) {
    Framebuffer fb = Framebuffer::over_memory(kSmall);
    std::vector<std::uint16_t> px(40 * 30, 0xFFFF);
    // Both rectangles are quantised, so the pass has two tones only and waveform 257 is replaced
    // by 1. One update covers both: x from 2 to 14 and y from 1 to 8, which is sent as (2, 1, 12,
    // 7).
    auto two = fb.paint({257, 0, true}, [&](Paint& p) {
        p.rect_quantised(px.data(), px.size(), 40, 2, 3, 4, 5, Quantise::Threshold);
        p.rect_quantised(px.data(), px.size(), 40, 10, 1, 4, 2, Quantise::Ordered);
    });
    EXPECT_EQ(two, 1u);
    // A single frame drawn without quantising is enough to keep 257, even after a two-tone
    // rectangle, and it widens the dirty area to all 40x30 pixels.
    auto full = fb.paint({257, 0, true}, [&](Paint& p) {
        p.rect_quantised(px.data(), px.size(), 40, 2, 3, 4, 5, Quantise::Threshold);
        p.frame(px.data(), px.size(), 40);
    });
    EXPECT_EQ(full, 2u);
    // The one-pixel rectangle with Quantise::Off keeps the pass on 257. Its corner at 0,0 joined
    // with the rectangle ending at 6,8 gives (0, 0, 6, 8).
    auto mixed = fb.paint({257, 0, true}, [&](Paint& p) {
        p.rect_quantised(px.data(), px.size(), 40, 2, 3, 4, 5, Quantise::Threshold);
        p.rect_quantised(px.data(), px.size(), 40, 0, 0, 1, 1, Quantise::Off);
    });
    EXPECT_EQ(mixed, 3u);
    // Only waveform 257, mode 0, region on is turned into the direct update.
    auto full_mode = fb.paint(
        {257, 1, true}, [&](Paint& p) { p.rect_quantised(px.data(), px.size(), 40, 2, 3, 4, 5, Quantise::Threshold); });
    EXPECT_EQ(full_mode, 4u);
    // Fields run left, top, width, height, waveform, mode, marker. Only the first entry has
    // waveform 1; the last was drawn in two tones too, but its mode 1 keeps the 257 it asked for.
    const std::vector<Sent> want{
        {2, 1, 12, 7, 1, 0, 1}, {0, 0, 40, 30, 257, 0, 2}, {0, 0, 6, 8, 257, 0, 3}, {2, 3, 4, 5, 257, 1, 4}};
    EXPECT_EQ(fb.sent(), want);
}

TEST(Paint, WithoutRegionTheWholePanelIsSent) {
    // Turned by 90 degrees, the 40x30 panel is a logical frame 30 wide and 40 high, hence the
    // source stride of 30 below.
    Framebuffer fb = Framebuffer::over_memory({40, 30, 16, 80, Rotation::Cw90});
    std::vector<std::uint16_t> px(30 * 40, 0);
    fb.paint({9, 0, false}, [&](Paint& p) { p.rect_quantised(px.data(), px.size(), 30, 1, 1, 2, 2, Quantise::Off); });
    ASSERT_EQ(fb.sent().size(), 1u);
    // The 2x2 rectangle only decides that something is sent. With the region off, the size is the
    // panel's own 40x30, not the logical 30x40, and waveform 9 passes through unchanged.
    EXPECT_EQ(fb.sent()[0], (Sent{0, 0, 40, 30, 9, 0, 1}));
}

TEST(Paint, RegionIsTurnedOntoThePanelAndClipped) {
    Framebuffer fb = Framebuffer::over_memory({40, 30, 16, 80, Rotation::Cw90});  // logical 30 x 40
    std::vector<std::uint16_t> px(30 * 40, 0);
    // The rectangle asks for 50x50 from (20, 35), far past the logical edges. Clipping has to come
    // before the turn, since the turned left edge is computed from the clipped height.
    fb.paint({}, [&](Paint& p) { p.rect_quantised(px.data(), px.size(), 30, 20, 35, 50, 50, Quantise::Off); });
    ASSERT_EQ(fb.sent().size(), 1u);
    // Logical (20, 35, 10, 5) after clipping; under Cw90 (40 - 35 - 5, 20, 5, 10).
    EXPECT_EQ(fb.sent()[0], (Sent{0, 20, 5, 10, 257, 0, 1}));
    // A rectangle with no width and one that starts exactly at the logical width of 30 both have
    // no pixels on the panel, so they give no rectangle instead of an empty one.
    EXPECT_EQ(fb.surface_rect(0, 0, 0, 5), std::nullopt);
    EXPECT_EQ(fb.surface_rect(30, 0, 5, 5), std::nullopt);
    // The inverse of the same turn: panel x 39 is the last column and becomes logical y 40 - 1 -
    // 39 = 0, while panel y 10 becomes logical x 10.
    EXPECT_EQ(fb.touch_to_logical(39, 10), (Point{10, 0}));
}

TEST(Paint, InvertAppliesToEveryBlitOfThePass) {
    Framebuffer fb = Framebuffer::over_memory(kSmall);
    std::vector<std::uint16_t> px(40 * 30, 0xFFFF);
    fb.paint({}, [&](Paint& p) {
        // The flag belongs to the pass and has to be set before the blit it should affect; white
        // 0xFFFF then lands in the mapping as zero bytes.
        p.invert = true;
        p.frame(px.data(), px.size(), 40);
    });
    EXPECT_TRUE(std::all_of(fb.map(), fb.map() + fb.map_len(), [](std::uint8_t b) { return b == 0; }));
    // Painting does not wait by itself. Only the explicit wait for marker 1, the one this pass was
    // given, raises the count.
    EXPECT_EQ(fb.waits(), 0u);
    EXPECT_TRUE(fb.wait_for_update(1).has_value());
    EXPECT_EQ(fb.waits(), 1u);
}

// A caller writes a rectangle straight into the panel's pixels only when
// the panel keeps them as the logical frame does; marking it sends it.
TEST(Paint, ThePanelsPixelsAsAFrameOnlyWhereTheyAreOne) {
    struct Case {
        const char* what;
        Layout layout;
        // The stride the caller's frame would have, in pixels, whereas the layout's line_length is
        // in bytes. Direct access needs the two to agree: 40 pixels of 2 bytes are 80 bytes, so 48
        // pixels or a row of 96 bytes rule it out.
        std::size_t stride;
        bool invert;
        bool direct;
    };
    const Case cases[] = {
        {"16 bits, unturned, the frame's stride", kSmall, 40, false, true},
        {"a frame of another stride", kSmall, 48, false, false},
        {"padded panel rows", {40, 30, 16, 96, Rotation::None}, 40, false, false},
        {"a turned panel", {40, 30, 16, 80, Rotation::Cw90}, 40, false, false},
        {"8-bit grey", {40, 30, 8, 40, Rotation::None}, 40, false, false},
        {"32 bits", {40, 30, 32, 160, Rotation::None}, 40, false, false},
        {"an inverting pass", kSmall, 40, true, false},
    };
    for (const Case& c : cases) {
        Framebuffer fb = Framebuffer::over_memory(c.layout);
        std::span<std::uint16_t> pixels;
        fb.paint({}, [&](Paint& p) {
            // The flag is set before asking, because an inverting pass cannot hand out the raw
            // pixels: what the caller writes there goes past the blit that would invert it.
            p.invert = c.invert;
            // The span points into the framebuffer's own memory, so it is only good while fb
            // lives. Here it leaves the pass just to have its size checked, within the same
            // iteration.
            pixels = p.as_frame(c.stride);
        });
        EXPECT_EQ(!pixels.empty(), c.direct) << c.what;
        if (!pixels.empty()) {
            // The span covers the whole panel, 1200 pixels, and not only a part the caller means
            // to change.
            EXPECT_EQ(pixels.size(), std::size_t{40} * 30) << c.what;
        }
    }
    Framebuffer fb = Framebuffer::over_memory(kSmall);
    auto marker = fb.paint({}, [&](Paint& p) {
        auto px = p.as_frame(40);
        ASSERT_FALSE(px.empty());
        // Fills columns 3 to 12 of rows 5 to 8. Writes through the span are not seen by the pass,
        // so the mark after it must name the same area: 10 wide and 4 high from (3, 5).
        for (std::size_t y = 5; y < 9; ++y) std::fill_n(px.begin() + y * 40 + 3, 10, 0x1234);
        p.mark(3, 5, 10, 4);
    });
    ASSERT_TRUE(marker);
    ASSERT_EQ(fb.sent().size(), 1u);
    EXPECT_EQ(fb.sent()[0], (Sent{3, 5, 10, 4, 257, 0, 1}));
    std::uint16_t at = 0;
    // Row 6, column 4 lies inside the filled area, at byte 6 * 80 + 4 * 2 = 488. The bytes are
    // copied out because the mapping is a byte pointer.
    std::memcpy(&at, fb.map() + 6 * 80 + 4 * 2, 2);
    EXPECT_EQ(at, 0x1234);
}

TEST(Paint, NativeFramesCopyOnlyWhenTheLayoutFits) {
    const Layout l{40, 30, 32, 160, Rotation::Cw270};
    std::vector<std::uint16_t> px(30 * 40);
    // Multiplying by 37 gives each pixel its own value, as the largest, 1199 * 37 = 44363, still
    // fits 16 bits. A turn in the wrong direction would therefore show in the comparison.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint16_t>(i * 37);
    // Takes a logical frame 30 pixels wide and keeps it already turned and packed for this layout,
    // 160 * 30 = 4800 bytes, so that showing it later is a plain copy.
    const Native native = Native::of(l, px.data(), px.size(), 30);
    Framebuffer fb = Framebuffer::over_memory(l);
    bool copied = false;
    fb.paint({}, [&](Paint& p) { copied = p.frame_native(native); });
    EXPECT_TRUE(copied);
    // The whole mapping must equal the kept bytes, which shows that frame_native neither turns nor
    // converts them again.
    EXPECT_EQ(std::vector<std::uint8_t>(fb.map(), fb.map() + fb.map_len()), native.bytes);
    EXPECT_EQ(fb.sent().size(), 1u);

    // Same size and depth with another rotation: the byte count still matches at 4800, so a check
    // of the length alone would let a wrongly turned picture through.
    Native turned = native;
    turned.layout.rotation = Rotation::Cw90;
    Native short_one = native;
    // Here the layout matches and only the length is off, 4799 bytes, so a copy of the full panel
    // would read past the end of the source.
    short_one.bytes.pop_back();
    for (const Native* bad : {&turned, &short_one}) {
        testing::internal::CaptureStderr();
        // The refused copy marks nothing dirty, so the pass ends without an update. The caller
        // learns of it from the false result and has to render the frame itself.
        std::optional<std::uint32_t> m = fb.paint({}, [&](Paint& p) { copied = p.frame_native(*bad); });
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(copied);
        EXPECT_EQ(m, std::nullopt);
        // The message names the layout and size of both sides, so the two refusals give different
        // lines: 4800 bytes with Cw90 for the first, 4799 with Cw270 for the second.
        const std::string line = " velmar-launcher2: fb: a surface kept in the panel's layout (" + bad->layout.debug() +
                                 ", " + std::to_string(bad->bytes.size()) +
                                 " bytes) does not fit this panel (Layout { xres: 40, yres: 30, bpp: 32, line_length: "
                                 "160, rotation: Cw270 }, 4800 bytes), so nothing was copied and nothing will be "
                                 "driven. The caller owes this frame a render.\n";
        EXPECT_EQ(count(err, line), 1) << err;
    }
}

// ---- the EPDC device, through the recording seam --------------------------

struct FakeDevice {
    // Holds the plain file that stands in for the device node. Tests declare it before the
    // framebuffer, so the directory outlives the mapping.
    TempDir dir;
    velmar_ui::fb::ScreenInfo info(std::uint32_t xres, std::uint32_t yres, std::uint32_t bpp, std::uint32_t line) {
        velmar_ui::fb::ScreenInfo si;
        const auto path = dir / "fb0";
        si.fd.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        // The file needs its full length before it is mapped, since touching a mapped page beyond
        // the end of a file raises SIGBUS. The product is taken in size_t so it cannot wrap at 32
        // bits.
        EXPECT_EQ(::ftruncate(si.fd.get(), static_cast<off_t>(std::size_t{line} * yres)), 0);
        si.var.xres = xres;
        si.var.yres = yres;
        si.var.bits_per_pixel = bpp;
        si.var.grayscale = 1;
        si.fix.line_length = line;
        return si;
    }
};

mxcfb::MxcfbUpdateData record_of(const mxcfb::IoctlCall& c) {
    mxcfb::MxcfbUpdateData d;
    EXPECT_EQ(c.bytes.size(), sizeof d);
    // The size is checked above but the test goes on after a mismatch, so the smaller length keeps
    // the copy inside both the recorded bytes and the struct.
    std::memcpy(&d, c.bytes.data(), std::min(c.bytes.size(), sizeof d));
    return d;
}

TEST(FramebufferDevice, KoboTakesExplicitControlOnOpen) {
    FakeDevice dev;
    // The recorder has to exist before the open, because opening a Kobo panel already issues an
    // update.
    mxcfb::IoctlRecorder recorder;
    // Clears any rotation set in the surrounding environment, so the value checked below comes
    // from the profile.
    ScopedEnv rotate("VELMAR_FB_ROTATE", std::nullopt);
    testing::internal::CaptureStderr();
    // Rows are 1280 bytes for 1264 pixels of 8 bits. The 16 bytes of padding make code that mixes
    // up width and line length fail the pixel check further down.
    auto fb = Framebuffer::open_mapped(kobo(), dev.dir / "fb0", dev.info(1264, 1680, 8, 1280));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(fb.has_value()) << fb.error().message;
    EXPECT_NE(err.find(" velmar-launcher2: fb: explicit update control taken on open, with one unchanged pixel, so "
                       "nothing is driven before this process's first frame\n"),
              std::string::npos);
    EXPECT_EQ(fb->rotation(), Rotation::Cw90);  // the Kobo panel is natively landscape
    EXPECT_TRUE(fb->grey());
    EXPECT_TRUE(fb->explicit_updates());
    ASSERT_EQ(recorder.calls().size(), 1u);
    auto take = record_of(recorder.calls()[0]);
    EXPECT_EQ(recorder.calls()[0].request, mxcfb::MXCFB_SEND_UPDATE_KOBO);
    EXPECT_EQ(take.update_region.width, 1u);
    EXPECT_EQ(take.update_region.height, 1u);
    EXPECT_EQ(take.waveform_mode, 257u);
    // The take-over uses marker 1, which is why the first painted frame gets 2.
    EXPECT_EQ(take.update_marker, 1u);

    std::vector<std::uint16_t> px(1680 * 1264, 0xFFFF);
    auto m = fb->paint({4, 1, true},
                       [&](Paint& p) { p.rect_quantised(px.data(), px.size(), 1680, 10, 20, 30, 40, Quantise::Off); });
    EXPECT_EQ(m, 2u);
    ASSERT_EQ(recorder.calls().size(), 2u);
    auto upd = record_of(recorder.calls()[1]);
    // Logical (10, 20, 30, 40) under Cw90 on 1264 wide: (1264 - 20 - 40, 10, 40, 30).
    EXPECT_EQ(upd.update_region.left, 1204u);
    EXPECT_EQ(upd.update_region.top, 10u);
    EXPECT_EQ(upd.update_region.width, 40u);
    EXPECT_EQ(upd.update_region.height, 30u);
    EXPECT_EQ(upd.waveform_mode, 4u);
    EXPECT_EQ(upd.update_mode, 1u);
    EXPECT_EQ(upd.update_marker, 2u);
    // White reached the 8-bit mapping, turned.
    EXPECT_EQ(fb->map()[10 * 1280 + 1204], 255);

    EXPECT_TRUE(fb->wait_for_update(2).has_value());
    ASSERT_EQ(recorder.calls().size(), 3u);
    EXPECT_EQ(recorder.calls()[2].request, mxcfb::MXCFB_WAIT_FOR_UPDATE_COMPLETE_KOBO);

    // Once explicit, a refusal is logged for every frame.
    recorder.set_fail_with(EIO);
    testing::internal::CaptureStderr();
    EXPECT_EQ(fb->paint({}, [&](Paint& p) { p.frame(px.data(), px.size(), 1680); }), std::nullopt);
    EXPECT_EQ(fb->paint({}, [&](Paint& p) { p.frame(px.data(), px.size(), 1680); }), std::nullopt);
    const std::string refused = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(refused,
                    "velmar-launcher2: fb: MXCFB_SEND_UPDATE was refused for 0,0 1264x1680 "
                    "(waveform 257, mode 0): "),
              2)
        << refused;
    // Refused updates still use up their numbers: 1 for the open, 2 for the accepted frame, 3 and
    // 4 for the two refusals.
    EXPECT_EQ(fb->last_marker(), 4u);
}

TEST(FramebufferDevice, KoboRefusedOnOpenSaysSoOnce) {
    FakeDevice dev;
    mxcfb::IoctlRecorder recorder;
    // Set before the open so that the take-over itself is what gets refused. The open still
    // succeeds, because the panel can be driven without explicit updates.
    recorder.set_fail_with(EINVAL);
    testing::internal::CaptureStderr();
    auto fb = Framebuffer::open_mapped(kobo(), dev.dir / "fb0", dev.info(1264, 1680, 16, 2528));
    ASSERT_TRUE(fb.has_value());
    std::vector<std::uint16_t> px(1680 * 1264, 0);
    EXPECT_EQ(fb->paint({}, [&](Paint& p) { p.frame(px.data(), px.size(), 1680); }), std::nullopt);
    EXPECT_EQ(fb->paint({}, [&](Paint& p) { p.frame(px.data(), px.size(), 1680); }), std::nullopt);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(err,
                    " velmar-launcher2: fb: this kernel refused MXCFB_SEND_UPDATE on open (Invalid "
                    "argument (os error 22)), so deferred-io will drive the first frame in parts. "
                    "Said once.\n"),
              1)
        << err;
    // Counting the bare prefix shows that the message at open is the only line: the two refused
    // paints after it stay silent.
    EXPECT_EQ(count(err, "velmar-launcher2: fb:"), 1) << err;
    EXPECT_FALSE(fb->explicit_updates());
    EXPECT_EQ(fb->last_marker(), 3u);  // 1 at open, then 2 and 3
}

TEST(FramebufferDevice, FirstRefusalWithoutTakeOverIsSaidOnce) {
    FakeDevice dev;
    mxcfb::IoctlRecorder recorder;
    recorder.set_fail_with(ENOTTY);
    ScopedEnv rotate("VELMAR_FB_ROTATE", "180");
    testing::internal::CaptureStderr();
    auto fb = Framebuffer::open_mapped(rm1(), dev.dir / "fb0", dev.info(1404, 1872, 16, 2816));
    ASSERT_TRUE(fb.has_value());
    EXPECT_EQ(fb->rotation(), Rotation::Cw180);
    // Unlike the Kobo, this profile sends nothing on open, so a refusal can first come to light
    // with a painted frame.
    EXPECT_TRUE(recorder.calls().empty());
    std::vector<std::uint16_t> px(1404 * 1872, 0);
    EXPECT_EQ(fb->paint({}, [&](Paint& p) { p.frame(px.data(), px.size(), 1404); }), std::nullopt);
    EXPECT_EQ(fb->paint({}, [&](Paint& p) { p.frame(px.data(), px.size(), 1404); }), std::nullopt);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(err,
                    "velmar-launcher2: fb: this kernel refused MXCFB_SEND_UPDATE (Inappropriate "
                    "ioctl for device (os error 25)), so the launcher cannot choose its own "
                    "waveforms. Deferred-io is still driving the panel, which is the behaviour "
                    "before round 16a: pages will ghost. Said once.\n"),
              1)
        << err;
    EXPECT_EQ(count(err, "velmar-launcher2: fb:"), 1) << err;
    // The second frame still tries the ioctl; only the log line is held back after the first
    // refusal.
    ASSERT_EQ(recorder.calls().size(), 2u);
    EXPECT_EQ(recorder.calls()[0].request, mxcfb::MXCFB_SEND_UPDATE_RM1);
    EXPECT_EQ(fb->last_marker(), 2u);
}

TEST(FramebufferDevice, RefusesFormatsItCannotPack) {
    FakeDevice dev;
    testing::internal::CaptureStderr();
    // The line length of 4000 is ample for 1404 pixels, so the depth of 12 is the only reason to
    // refuse. The next case has a valid depth and is one byte short of 1404 * 2 = 2808.
    auto odd = Framebuffer::open_mapped(rm1(), "/dev/fbX", dev.info(1404, 1872, 12, 4000));
    auto short_line = Framebuffer::open_mapped(rm1(), "/dev/fbX", dev.info(1404, 1872, 16, 2807));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(odd.has_value());
    EXPECT_EQ(odd.error().message, "unsupported framebuffer bits_per_pixel");
    EXPECT_EQ(odd.error().kind, orvell_platform::ErrorKind::InvalidData);
    ASSERT_FALSE(short_line.has_value());
    EXPECT_EQ(short_line.error().message, "framebuffer line_length is shorter than one row");
    EXPECT_NE(err.find(" velmar-launcher2: fb /dev/fbX: expected 8, 16, 24 or 32 bits per pixel, found 12. Refusing "
                       "to write a pixel format nothing here knows how to pack.\n"),
              std::string::npos);
    EXPECT_NE(err.find(" velmar-launcher2: fb /dev/fbX: expected line_length of at least 2808 bytes for 1404 pixels "
                       "at 16 bpp, found 2807.\n"),
              std::string::npos);
}

// ---- panels without EPDC ----------------------------------------------------

TEST(FramebufferOpen, WithoutAProfileNothingOpens) {
    // Both calls take the profile of the machine they run on, so their refusal can only be seen
    // where none is found.
    if (orvell_platform::current()) GTEST_SKIP() << "this machine has a device profile";
    auto fb = Framebuffer::open("/dev/fb0");
    ASSERT_FALSE(fb.has_value());
    EXPECT_EQ(fb.error().message, "No verified Orvell adapter for this device");
    auto facts = Framebuffer::panel_facts("/dev/fb0");
    ASSERT_FALSE(facts.has_value());
    EXPECT_EQ(facts.error().message, "No verified Orvell adapter for this device");
}

TEST(FramebufferOpen, PanelsWithoutEpdcNeedAnOwner) {
    ScopedEnv socket("ORVELL_DISPLAY_SOCKET", "");
    const struct {
        const DeviceProfile* p;
        // No value means the variable is unset, which gives the same answer as "vendor". Values
        // are matched by exact case, so "Swtcon" is rejected as unknown, and the Paper Pure gives
        // its own answer even with "swtcon" set.
        std::optional<std::string> rm2_display;
        const char* want;
    } cases[] = {
        {&rm2(), std::nullopt, "Paper Pure display owner feature is not built"},
        {&rm2(), "vendor", "Paper Pure display owner feature is not built"},
        {&rm2(), "swtcon",
         "this binary was built without the remarkable2 feature, so it carries no software TCON and cannot drive this "
         "board's panel"},
        {&rm2(), "Swtcon", "ORVELL_RM2_DISPLAY must be vendor or swtcon"},
        {&paper_pure(), "swtcon", "Paper Pure display owner feature is not built"},
    };
    for (const auto& c : cases) {
        ScopedEnv display("ORVELL_RM2_DISPLAY", c.rm2_display);
        auto fb = Framebuffer::open_for(*c.p, "/dev/fb0");
        ASSERT_FALSE(fb.has_value());
        EXPECT_EQ(fb.error().message, c.want);
    }
}

TEST(FramebufferOpen, AttachesToTheDisplayOwner) {
    TempDir dir;
    // The variables before the owner's thread starts.
    ScopedEnv socket("ORVELL_DISPLAY_SOCKET", (dir / "run" / "display.sock").string());
    ScopedEnv rotate("VELMAR_FB_ROTATE", "90");
    auto owner = display::TestOwner::start(dir / "run" / "display.sock");
    ASSERT_TRUE(owner.has_value()) << owner.error().message;
    auto fb = Framebuffer::open_for(rm2(), "/dev/fb0");
    ASSERT_TRUE(fb.has_value()) << fb.error().message;
    // The 90 in VELMAR_FB_ROTATE has no effect here: a surface from the display owner stays
    // unturned.
    EXPECT_EQ(fb->rotation(), Rotation::None);
    EXPECT_EQ(fb->bpp(), 16u);
    EXPECT_EQ(fb->line_length(), 2808u);
    EXPECT_FALSE(fb->grey());

    std::vector<std::uint16_t> frame(1404 * 1872, 0xFFFF);
    for (std::uint32_t y = 100; y < 200; ++y)
        for (std::uint32_t x = 50; x < 150; ++x) frame[y * 1404 + x] = 0x0000;
    auto m = fb->paint({}, [&](Paint& p) {
        p.rect_quantised(frame.data(), frame.size(), 1404, 50, 100, 100, 100, Quantise::Threshold);
    });
    ASSERT_TRUE(m.has_value());
    // The owner works on its own thread, so the wait comes before its updates and pixels are read.
    EXPECT_TRUE(fb->wait_for_update(*m).has_value());
    auto updates = (*owner)->updates();
    ASSERT_EQ(updates.size(), 1u);
    // Drawn at x 50, y 100, so the region carries the top edge first and then the left.
    EXPECT_EQ(updates[0].region, (display::Region{100, 50, 100, 100}));
    EXPECT_EQ(updates[0].waveform, 1u);  // drawn in two tones
    EXPECT_EQ(updates[0].marker, *m);
    auto glass = (*owner)->pixels();
    EXPECT_EQ(glass[150 * 1404 + 100], 0x0000);
    EXPECT_EQ(glass[0], 0xFFFF);
    // Row 99 is just above the rectangle, which starts at row 100, and must not have been touched
    // by the update.
    EXPECT_EQ(glass[99 * 1404 + 100], 0xFFFF);
}

TEST(FramebufferOpen, OwnerRefusalsAreLoggedAndLeaveTheFrameInTheSurface) {
    TempDir dir;
    ScopedEnv socket("ORVELL_DISPLAY_SOCKET", (dir / "display.sock").string());
    auto owner = display::TestOwner::start(dir / "display.sock");
    ASSERT_TRUE(owner.has_value());
    auto fb = Framebuffer::open_for(rm2(), "/dev/fb0");
    ASSERT_TRUE(fb.has_value());
    std::vector<std::uint16_t> frame(1404 * 1872, 0x1234);
    (*owner)->panel().set_parked(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(fb->paint({}, [&](Paint& p) { p.frame(frame.data(), frame.size(), 1404); }), std::nullopt);
    // Paint returned no marker, so 1 is written out. A parked panel is no failure to the waiter:
    // the wait ends early with success and leaves a log line.
    EXPECT_TRUE(fb->wait_for_update(1).has_value());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(" velmar-launcher2: fb: the display owner refused 0,0 1404x1872 (waveform 257, mode 0): NotNow. "
                       "This frame is in the surface and NOT on the glass.\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(" velmar-launcher2: fb: the display owner parked the panel while this frame was still being "
                       "driven; the pixels were taken and the wait was cut short.\n"),
              std::string::npos)
        << err;
    EXPECT_TRUE((*owner)->updates().empty());
    std::uint16_t first;
    // The pixels were copied before the owner was asked, so the refused frame is still in the
    // surface.
    std::memcpy(&first, fb->map(), 2);
    EXPECT_EQ(first, 0x1234);
}

TEST(FramebufferOpen, PanelFaultThroughTheOwnerIsProcessWide) {
    // The fault flag holds for the whole process and would carry over into later tests, so this
    // runs in a child. Checks failing there would not reach the parent's results, so each step has
    // its own exit code instead.
    auto child = in_child([] {
        TempDir dir;
        auto owner = display::TestOwner::start(dir / "display.sock", {.name_in_environment = true});
        if (!owner) return 10;
        auto fb = Framebuffer::open_for(rm2(), "/dev/fb0");
        if (!fb) return 11;
        (*owner)->panel().fail_next_update(orvell_platform::Error(orvell_platform::ErrorKind::TimedOut, "missed"));
        std::vector<std::uint16_t> frame(1404 * 1872, 0);
        // Checked before the paint as well, so that the flag seen afterwards must come from this
        // fault.
        if (velmar_ui::fb::panel_fault_seen()) return 12;
        if (fb->paint({}, [&](Paint& p) { p.frame(frame.data(), frame.size(), 1404); })) return 13;
        if (!velmar_ui::fb::panel_fault_seen()) return 14;
        // In contrast to a parked panel, a fault makes the wait fail. It keeps the TimedOut kind
        // of the injected error but replaces its text "missed" with a message about the frame.
        auto waited = fb->wait_for_update(1);
        if (waited || waited.error().message != "the panel failed while this frame was being driven" ||
            waited.error().kind != orvell_platform::ErrorKind::TimedOut)
            return 15;
        return 0;
    });
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_NE(child.err.find(" velmar-launcher2: fb: the panel failed while the display owner was driving 0,0 "
                             "1404x1872. This frame is in the surface and NOT on the glass.\n"),
              std::string::npos)
        << child.err;
}

}  // namespace
