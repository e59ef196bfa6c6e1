// The panel output of every program.
//
// A program renders its interface in software into an RGB565 frame of the
// logical size and hands the changed parts to its Framebuffer, which turns
// them into the panel's pixel format and rotation, writes them into panel
// memory and asks for one panel update per drawing pass. Panel memory is the
// mapped framebuffer device (EPDC update calls: Kobo, reMarkable 1) or the
// shared surface of a display owner (reMarkable 2, Paper Pure), or plain
// memory whose updates are only recorded (tests, dry runs).
#pragma once

#include <linux/fb.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"
#include "orvell_platform/profile.h"
#include "velmar_ui/panel/blocks.h"
#include "velmar_ui/panel/display.h"
#include "velmar_ui/panel/display_server.h"
#include "velmar_ui/panel/fb_rotation.h"
#include "velmar_ui/panel/twotone.h"

namespace velmar_ui::fb {

// The panel failed while a frame was being driven. Set once, never cleared;
// the reader and the session end cleanly when they see it.
extern std::atomic<bool> PANEL_FAULT;
bool panel_fault_seen();

// The EPDC driver's automatic waveform choice, and its fast two-tone direct
// update; every other number is the caller's.
inline constexpr std::uint32_t kWaveformAuto = 257;
inline constexpr std::uint32_t kWaveformDirect = 1;

struct Layout {
    std::uint32_t xres = 0;
    std::uint32_t yres = 0;
    std::uint32_t bpp = 0;
    std::uint32_t line_length = 0;
    Rotation rotation = Rotation::None;
    friend bool operator==(const Layout&, const Layout&) = default;
    // "Layout { xres: 1404, yres: 1872, bpp: 16, line_length: 2808, rotation: None }"
    std::string debug() const;
};

// A frame already converted into a panel's byte layout, to be put back
// later with one copy (Paint::frame_native).
struct Native {
    std::vector<std::uint8_t> bytes;
    Layout layout;
    // Converts the whole logical frame once. The layout must have 8, 16, 24
    // or 32 bits per pixel and room for one row (any opened framebuffer's
    // layout has).
    static Native of(const Layout& layout, const std::uint16_t* pixels, std::size_t count, std::size_t stride);
};

// An update a framebuffer with neither device nor owner was asked for.
struct Sent {
    std::uint32_t x, y, width, height, waveform, mode, marker;
    friend bool operator==(const Sent&, const Sent&) = default;
};

// What a drawing pass asks of the panel.
struct UpdateSpec {
    std::uint32_t waveform = kWaveformAuto;
    std::uint32_t mode = 0;  // 0 partial, 1 full
    bool region = true;      // send only the dirty rectangle
};

struct ScreenInfo {
    orvell_platform::UniqueFd fd;
    fb_var_screeninfo var{};
    fb_fix_screeninfo fix{};
};

// Opens a framebuffer device read-write and reads its variable and fixed
// screen information.
orvell_platform::Result<ScreenInfo> screeninfo(const std::filesystem::path& device);

// An RGB565 pixel as the 32-bit panel value B8 + G8 << 8 + R8 << 16 + 0xFF << 24.
std::uint32_t rgb565_to_native32(std::uint16_t pixel) noexcept;

// Reads the logical rectangle r of panel memory laid out as `layout` back
// into an RGB565 frame (`count` pixels, rows `stride` apart) at its own
// place: the inverse of a blit for every RGB565 pixel. Only for a panel
// turned a quarter, of 16 or 32 bits, and a rectangle of at least 8 x 8
// pixels inside the panel, the map and the frame; else false, nothing read.
bool read_turned(const Layout& layout, const std::uint8_t* map, std::size_t map_len, std::uint16_t* frame,
                 std::size_t count, std::size_t stride, Rect r);

// Whether quarter turns may use wider vector instructions than the build's
// baseline where the processor has them (AVX2 on x86-64), process-wide. On
// by default; tests turn it off to check the baseline build of the same
// code on a machine that has them.
void allow_wide_vectors(bool allowed) noexcept;

// The session's build adds owner-side panel back ends (the software timing
// controller, the vendor bridge). They plug in here, so that everything
// else of the framebuffer stays one implementation.
class OwnerSide {
public:
    virtual ~OwnerSide() = default;
    // Drives a clipped panel rectangle; the marker, or none after having
    // logged why (and set PANEL_FAULT for a failed panel).
    virtual std::optional<std::uint32_t> update(Rect panel, std::uint32_t waveform, std::uint32_t mode) = 0;
    virtual orvell_platform::Status wait_for_update(std::uint32_t marker) = 0;
    // Parks the back end before sleep, restart or exit.
    virtual orvell_platform::Status quiesce() = 0;
};

class Framebuffer;

// One drawing pass (see Framebuffer::paint).
class Paint {
public:
    // Blits the whole logical frame from (0, 0).
    void frame(const std::uint16_t* pixels, std::size_t count, std::size_t stride);
    // Blits one rectangle to the same logical place, quantised as asked.
    void rect_quantised(const std::uint16_t* pixels, std::size_t count, std::size_t stride, std::uint32_t x,
                        std::uint32_t y, std::uint32_t w, std::uint32_t h, twotone::Quantise quantise);
    // The blocks of the logical rectangle (x, y, w, h) that `which` names
    // (laid over it from its corner), each blitted to the same place as
    // rect_quantised does unquantised; the rest of the panel is left as it
    // is. The answer is the logical part marked for the update, the span
    // of those blocks; empty when none is named. A panel the quarter turns
    // do not take gets the span blitted whole, the same pixels where the
    // blocks lie.
    Rect rect_blocks(const std::uint16_t* pixels, std::size_t count, std::size_t stride, std::uint32_t x,
                     std::uint32_t y, std::uint32_t w, std::uint32_t h, const Blocks& which);
    // The logical rectangle (x, y, w, h) of an 8-bit grey picture (`grey`,
    // rows `stride` bytes apart, its first byte the logical (0, 0)) at the
    // panel's sixteen levels (grey::kNearestLevel), written straight into
    // a panel turned a quarter, block by block as rect_blocks lays them:
    // the blocks that hold ink (a grey under 255) and those `shown` names,
    // or every block when `shown` has another shape; the rest are left as
    // the panel has them. A block of paper is written white. `ink` becomes
    // the blocks that hold ink; a ragged last block is read as rect_blocks
    // writes it, shifted back over its neighbour, so its ink may be its
    // neighbour's. The answer is the part marked for the update, the span
    // of the blocks written (empty when none was); none, with nothing
    // written, for a panel not turned a quarter, not of 16 or 32 bits, or
    // inverted, or a rectangle under 8 pixels a side or outside the panel
    // or the picture.
    std::optional<Rect> grey_blocks(std::span<const std::uint8_t> grey, std::size_t stride, std::uint32_t x,
                                    std::uint32_t y, std::uint32_t w, std::uint32_t h, const Blocks& shown,
                                    Blocks& ink);
    // Copies a frame kept in this panel's layout; false (and one log line)
    // when it was made for another layout.
    bool frame_native(const Native& native);
    // The panel's own pixels when it keeps them as a logical RGB565 frame of
    // rows `stride` pixels apart does (16 bits, not turned, not inverted,
    // the whole frame inside the mapping), so a caller can write a
    // rectangle there in the same pass that makes it, and mark() it, in
    // place of a blit; empty for any other panel.
    std::span<std::uint16_t> as_frame(std::size_t stride);
    // A rectangle the caller wrote into as_frame() itself.
    void mark(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h);
    // Sends the pass's one update; the marker, or none.
    std::optional<std::uint32_t> finish();

    std::optional<Rect> dirty;
    std::uint32_t waveform;
    std::uint32_t mode;
    bool region;
    Framebuffer& framebuffer;
    bool all_quantised = true;
    bool invert = false;

private:
    friend class Framebuffer;
    Paint(Framebuffer& fb, UpdateSpec request)
        : waveform(request.waveform), mode(request.mode), region(request.region), framebuffer(fb) {}
    void grow(Rect r);
    bool finished_ = false;
};

class Framebuffer {
public:
    // The device profile (require_supported), then open_for.
    static orvell_platform::Result<Framebuffer> open(const std::filesystem::path& device);
    // EPDC panels map the device; the others attach to the display owner
    // named by ORVELL_DISPLAY_SOCKET (or, in the session's build, become it).
    static orvell_platform::Result<Framebuffer> open_for(const orvell_platform::DeviceProfile& profile,
                                                         const std::filesystem::path& device);
    // The EPDC steps of open_for over an already opened device and its
    // screen information (the seam tests use with a plain file).
    static orvell_platform::Result<Framebuffer> open_mapped(const orvell_platform::DeviceProfile& profile,
                                                            const std::filesystem::path& device, ScreenInfo info);
    // Panel width, height and rotation without mapping anything.
    static orvell_platform::Result<std::tuple<std::uint32_t, std::uint32_t, Rotation>> panel_facts(
        const std::filesystem::path& device);

    // A framebuffer over zero-filled memory, with neither device nor owner:
    // its updates are recorded in sent().
    static Framebuffer over_memory(const Layout& layout);
    // A framebuffer over a display owner's surface.
    static Framebuffer over_client(display::Client client);
    // A framebuffer of the session's build: it draws straight into memory
    // kept alive by keep_alive (the shared surface) and hands its updates to
    // an owner-side back end; server is the display owner it carries until
    // the session takes it.
    static Framebuffer over_owner_side(std::uint8_t* map, std::size_t map_len, const Layout& layout,
                                       std::shared_ptr<void> keep_alive, std::unique_ptr<OwnerSide> owner_side,
                                       std::unique_ptr<display::Server> server);

    // The session's build hooks its back-end choice in here: open_for calls
    // it for a panel without EPDC when no owner socket is named. Without it,
    // such an open fails as a plain program's must.
    using OwnerSideOpener = orvell_platform::Result<Framebuffer> (*)(const orvell_platform::DeviceProfile&);
    static void set_owner_side_opener(OwnerSideOpener opener);

    Framebuffer(Framebuffer&& o) noexcept;
    Framebuffer& operator=(Framebuffer&& o) noexcept;
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;
    ~Framebuffer();

    // Runs one drawing pass: the action draws into the Paint, then the pass
    // is finished exactly once. The answer is the update's marker, or none.
    template <class Action>
    std::optional<std::uint32_t> paint(UpdateSpec request, Action&& action) {
        Paint p(*this, request);
        action(p);
        return p.finish();
    }

    orvell_platform::Status wait_for_update(std::uint32_t marker);

    // A logical rectangle clipped to the logical size and turned onto the
    // panel; none when empty or when its origin lies outside.
    std::optional<Rect> surface_rect(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) const;
    // A touch point as a pixel of the frame touches come in (touch_size),
    // turned to the logical picture.
    Point touch_to_logical(std::uint32_t px, std::uint32_t py) const;
    // The frame touch points come in: the picture the touch layer lies over,
    // which on the Kobo is its launcher's portrait (the kernel's rotation 3),
    // however the kernel is turned now or was turned when this program took
    // the panel; else the panel as this program draws it.
    Point touch_size() const;
    // Whether that frame is another than the one this program draws in.
    bool touch_turned() const { return touch_rotate_ && *touch_rotate_ != memory_rotate_; }

    // Copies a rectangle of an RGB565 source to a logical position: clipped,
    // turned, optionally inverted and quantised, converted to the panel's
    // format.
    void blit_from(const std::uint16_t* src, std::size_t src_len, std::size_t stride, std::uint32_t sx,
                   std::uint32_t sy, std::uint32_t dx, std::uint32_t dy, std::uint32_t w, std::uint32_t h,
                   twotone::Quantise quantise, bool invert);

    // The owner-side back end's quiesce, when there is one.
    orvell_platform::Status quiesce();
    // The display owner this framebuffer carries, moved out (none is left).
    std::unique_ptr<display::Server> take_server();

    Layout layout() const { return {xres_, yres_, bpp_, line_length_, rotation_}; }
    std::uint32_t xres() const { return xres_; }
    std::uint32_t yres() const { return yres_; }
    std::uint32_t bpp() const { return bpp_; }
    std::uint32_t line_length() const { return line_length_; }
    Rotation rotation() const { return rotation_; }
    // Turns the picture; the next drawing pass uses the new rotation (an
    // app after an orientation change, or taking its panel back after sleep).
    void set_rotation(Rotation rotation) { rotation_ = rotation; }
    Point logical_size() const { return rotation_.logical_size(xres_, yres_); }
    std::uint8_t* map() const { return map_; }
    std::size_t map_len() const { return map_len_; }
    const std::vector<Sent>& sent() const { return sent_; }
    std::uint32_t waits() const { return waits_; }
    std::uint32_t last_marker() const { return last_marker_; }
    bool explicit_updates() const { return explicit_; }
    bool grey() const { return grey_; }
    display::Client* client() { return client_ ? &*client_ : nullptr; }
    bool has_device() const { return fd_.valid(); }

private:
    friend class Paint;
    Framebuffer() = default;
    std::optional<std::uint32_t> send(Rect panel, std::uint32_t waveform, std::uint32_t mode);
    std::uint32_t next_marker();
    void release_map();

    // A blit's rectangle clipped to the logical size and to the source;
    // false when nothing of it is left.
    bool clip(std::size_t src_len, std::size_t stride, std::uint32_t sx, std::uint32_t sy, std::uint32_t dx,
              std::uint32_t dy, std::uint32_t& w, std::uint32_t& h) const;
    // A quarter turn of at least 8 x 8 pixels to 8, 16 or 32 bits that lands
    // wholly inside the map, straight from the source; false (nothing done)
    // for any other blit. With `only`, just the blocks it names of the w x h
    // rectangle.
    bool blit_quarter(const std::uint16_t* src, std::size_t stride, std::uint32_t sx, std::uint32_t sy,
                      std::uint32_t dx, std::uint32_t dy, std::uint32_t w, std::uint32_t h, twotone::Quantise q,
                      bool invert, const Blocks* only = nullptr);
    // grey_blocks' quarter turn, the rectangle already checked against the
    // picture; false (nothing done) where blit_quarter would refuse it.
    // `written` becomes the blocks written.
    bool blit_grey_quarter(const std::uint8_t* grey, std::size_t stride, std::uint32_t x, std::uint32_t y,
                           std::uint32_t w, std::uint32_t h, const Blocks* shown, Blocks& ink, Blocks& written);
    void blit_general(const std::uint16_t* src, std::size_t stride, std::uint32_t sx, std::uint32_t sy,
                      std::uint32_t dx, std::uint32_t dy, std::uint32_t w, std::uint32_t h, twotone::Quantise q,
                      bool invert);
    bool write_run(std::size_t offset, const void* bytes, std::size_t len);

    std::vector<Sent> sent_;
    std::optional<display::Client> client_;
    orvell_platform::UniqueFd fd_;
    const orvell_platform::DeviceProfile* profile_ = nullptr;
    std::uint8_t* map_ = nullptr;
    std::size_t map_len_ = 0;
    bool owns_map_ = false;
    std::vector<std::uint8_t> memory_;  // panel memory of a framebuffer over memory
    std::shared_ptr<void> keep_alive_;
    std::unique_ptr<OwnerSide> owner_side_;
    std::unique_ptr<display::Server> server_;
    std::uint32_t last_marker_ = 0;
    std::uint32_t waits_ = 0;
    std::uint32_t xres_ = 0, yres_ = 0, bpp_ = 0, line_length_ = 0;
    Rotation rotation_ = Rotation::None;
    // The kernel's own rotation when this framebuffer turned it back to the
    // panel's scan at open (the Kobo), put back when it is dropped.
    std::optional<std::uint32_t> kernel_rotate_;
    // The kernel's rotation whose picture the touch layer lies over (the
    // Kobo's), and the one the kernel said it has once this framebuffer set
    // its own: what touches are turned by.
    std::optional<std::uint32_t> touch_rotate_;
    std::uint32_t memory_rotate_ = 0;
    bool explicit_ = false;
    bool refusal_said_ = false;
    bool grey_ = false;
};

}  // namespace velmar_ui::fb
