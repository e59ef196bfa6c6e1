// Opening the panel, drawing passes and their one update each.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "orvell_platform/env.h"
#include "orvell_platform_linux/log.h"
#include "orvell_platform_linux/mxcfb.h"
#include "velmar_ui/panel/display_server.h"
#include "velmar_ui/panel/fb.h"

namespace velmar_ui::fb {
namespace {

using orvell_platform::DeviceProfile;
using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::fail_errno;
namespace mxcfb = orvell_platform_linux::mxcfb;

// Written by set_owner_side_opener and loaded by open_for, atomically, so the two may run on
// different threads. Null means that no opener is set, and open_for then goes on to its refusals.
std::atomic<Framebuffer::OwnerSideOpener> g_owner_side_opener{nullptr};

void say(const std::string& text) {
    orvell_platform_linux::log::say(orvell_platform_linux::log::prefix() + "fb: " + text);
}

// The Kobo's kernel keeps the rotation whoever drew last left it in (its
// launcher leaves the panel's scan turned counter-clockwise, a portrait
// 1264 x 1680), while every rotation of ours is counted from the panel's
// own scan. The turn the kernel had: none when it already shows its scan
// (and on the other panels, whose rotation is the one their kernel keeps).
std::optional<std::uint32_t> kernel_turn(const DeviceProfile& profile, const fb_var_screeninfo& var) {
    if (profile.panel_kind != orvell_platform::PanelKind::KoboEpdc || var.rotate == FB_ROTATE_UR) return std::nullopt;
    return var.rotate;
}

// The Kobo's touch layer lies over the portrait its launcher shows, the
// scan as the kernel's rotation 3 turns it: a fact of the glass, whatever
// rotation an earlier process (a launcher, a reader that was killed before
// it could put the launcher's back) left the kernel in.
std::optional<std::uint32_t> touch_turn(const DeviceProfile& profile) {
    if (profile.panel_kind != orvell_platform::PanelKind::KoboEpdc) return std::nullopt;
    return FB_ROTATE_CCW;
}

// A pixel of the kernel's picture at rotation `rotate` (w x h) as a pixel
// of the panel's scan, and back: the kernel shows its memory turned
// `rotate` quarter turns counter-clockwise.
Point to_scan(std::uint32_t rotate, std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y) {
    // w and h are the size of the turned picture, not of the scan. With rotation 3 and a 1264 x
    // 1680 picture, pixel (0, 0) lands at (1679, 0) of a 1680 x 1264 scan. x and y must lie inside
    // the picture, or the unsigned subtractions wrap.
    switch (rotate & 3) {
        case FB_ROTATE_CW:
            return {y, w - 1 - x};
        case FB_ROTATE_UD:
            return {w - 1 - x, h - 1 - y};
        case FB_ROTATE_CCW:
            return {h - 1 - y, x};
        default:
            return {x, y};
    }
}
// The exact inverse of to_scan for the same rotate, w and h, where w and h are again those of the
// turned picture. With rotation 3 and 1264 x 1680, scan pixel (1679, 0) comes back to (0, 0). A
// change to one of the two switches needs the matching change in the other.
Point from_scan(std::uint32_t rotate, std::uint32_t w, std::uint32_t h, std::uint32_t sx, std::uint32_t sy) {
    switch (rotate & 3) {
        case FB_ROTATE_CW:
            return {w - 1 - sy, sx};
        case FB_ROTATE_UD:
            return {w - 1 - sx, h - 1 - sy};
        case FB_ROTATE_CCW:
            return {sy, h - 1 - sx};
        default:
            return {sx, sy};
    }
}

// The size of the kernel's picture at rotation `to`, from its size at `from`.
Point turned_size(std::uint32_t from, std::uint32_t to, std::uint32_t w, std::uint32_t h) {
    // The low bit of the XOR tells whether the two rotations differ by a quarter turn. From 0 to 3
    // it is set and the sides swap; from 1 to 3 it is clear, as a half turn keeps the size.
    return ((from ^ to) & 1) ? Point{h, w} : Point{w, h};
}

// Asks the kernel for rotation `rotate`, the visible and virtual sizes
// swapped for a quarter turn (the driver pads them as it must), and reads the
// screen information it then has.
orvell_platform::Status put_rotation(int fd, std::uint32_t rotate, fb_var_screeninfo& var, fb_fix_screeninfo& fix) {
    // The request is built in a copy, so when the kernel refuses it, var and fix still describe
    // the screen as it was. open_for relies on this to map the panel unturned after a refusal.
    fb_var_screeninfo asked = var;
    if ((asked.rotate ^ rotate) & 1) {
        std::swap(asked.xres, asked.yres);
        std::swap(asked.xres_virtual, asked.yres_virtual);
    }
    asked.rotate = rotate;
    asked.xoffset = asked.yoffset = 0;
    asked.activate = FB_ACTIVATE_NOW;
    if (::ioctl(fd, FBIOPUT_VSCREENINFO, &asked) != 0) return fail_errno(errno);
    // Both structures are read again because the driver may have changed what was asked for. The
    // line length and sizes that open_mapped uses must be those the kernel settled on.
    if (::ioctl(fd, FBIOGET_VSCREENINFO, &var) != 0) return fail_errno(errno);
    if (::ioctl(fd, FBIOGET_FSCREENINFO, &fix) != 0) return fail_errno(errno);
    return {};
}

std::string where(const Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
}

}  // namespace

// Raised by send and wait_for_update when the display owner answers with a Fault. It belongs to
// the process, not to one Framebuffer, so it outlasts the object that met the fault.
std::atomic<bool> PANEL_FAULT{false};

bool panel_fault_seen() { return PANEL_FAULT.load(); }

std::string_view Rotation::name() const noexcept {
    switch (v_) {
        case Cw90:
            return "Cw90";
        case Cw180:
            return "Cw180";
        case Cw270:
            return "Cw270";
        default:
            return "None";
    }
}

Rotation Rotation::from_env_for(bool native_portrait) {
    // A value other than these four texts, such as "45", is treated as if the variable were unset,
    // and the panel's own shape then decides: no turn for a portrait scan, a quarter turn for a
    // landscape one.
    if (auto v = orvell_platform::env::text("VELMAR_FB_ROTATE")) {
        if (*v == "0") return None;
        if (*v == "90") return Cw90;
        if (*v == "180") return Cw180;
        if (*v == "270") return Cw270;
    }
    return native_portrait ? None : Cw90;
}

Rotation Rotation::from_env() { return from_env_for(orvell_platform::native_portrait()); }

std::string Layout::debug() const {
    return "Layout { xres: " + std::to_string(xres) + ", yres: " + std::to_string(yres) +
           ", bpp: " + std::to_string(bpp) + ", line_length: " + std::to_string(line_length) +
           ", rotation: " + std::string(rotation.name()) + " }";
}

orvell_platform::Result<ScreenInfo> screeninfo(const std::filesystem::path& device) {
    ScreenInfo info;
    // Opened for reading and writing because open_mapped later makes a shared, writable mapping
    // from this same descriptor, which mmap refuses on a read-only one.
    info.fd.reset(::open(device.c_str(), O_RDWR | O_CLOEXEC));
    if (!info.fd) return fail_errno(errno);
    if (::ioctl(info.fd.get(), FBIOGET_VSCREENINFO, &info.var) != 0) return fail_errno(errno);
    if (::ioctl(info.fd.get(), FBIOGET_FSCREENINFO, &info.fix) != 0) return fail_errno(errno);
    return info;
}

// ---- opening -------------------------------------------------------------

void Framebuffer::set_owner_side_opener(OwnerSideOpener opener) { g_owner_side_opener.store(opener); }

orvell_platform::Result<Framebuffer> Framebuffer::open(const std::filesystem::path& device) {
    auto profile = orvell_platform::require_supported();
    if (!profile) return fail(profile.error());
    return open_for(**profile, device);
}

// Tries the ways to a panel in a fixed order: the kernel's framebuffer device for EPDC panels,
// then a display owner's socket, then the registered opener, and last a refusal that says why.
// device matters for the first way alone. The profile must outlive the result, since open_mapped
// keeps a pointer to it.
orvell_platform::Result<Framebuffer> Framebuffer::open_for(const DeviceProfile& profile,
                                                           const std::filesystem::path& device) {
    if (orvell_platform::has_epdc(profile.panel_kind)) {
        auto info = screeninfo(device);
        if (!info) return fail(info.error());
        const auto found = kernel_turn(profile, info->var);
        // Saved before put_rotation overwrites info->var, because the messages below still report
        // the size the kernel had.
        const std::uint32_t kernel_xres = info->var.xres, kernel_yres = info->var.yres;
        if (found) {
            if (auto back = put_rotation(info->fd.get(), FB_ROTATE_UR, info->var, info->fix); !back) {
                // Drawn as the kernel has it, the page is a quarter turn off
                // the glass; a refusal is said, and the program goes on.
                say("the kernel has the panel turned (rotate " + std::to_string(*found) + ", " +
                    std::to_string(kernel_xres) + "x" + std::to_string(kernel_yres) +
                    ") and would not turn it back to its own scan: " + back.error().message +
                    ". The picture will stand turned on the glass.");
                // The kernel's rotation was not changed, so kernel_rotate_ stays empty and the
                // destructor has nothing to put back. memory_rotate_ records the turn that the
                // memory still has, which lets touch_to_logical land on the right pixel even
                // though the picture stands turned.
                auto opened = open_mapped(profile, device, std::move(*info));
                if (opened) {
                    opened->touch_rotate_ = touch_turn(profile);
                    opened->memory_rotate_ = *found;
                }
                return opened;
            }
            say("the kernel had the panel turned (rotate " + std::to_string(*found) + ", " +
                std::to_string(kernel_xres) + "x" + std::to_string(kernel_yres) + "); it shows its own scan again (" +
                std::to_string(info->var.xres) + "x" + std::to_string(info->var.yres) +
                "), from which this program turns its picture, and goes back as it was when the panel is let go");
        }
        // Touches are turned by what this program now draws in, as the
        // kernel read it back, not by what the kernel had before.
        const std::uint32_t drawn = info->var.rotate;
        auto opened = open_mapped(profile, device, std::move(*info));
        if (opened) {
            // Setting kernel_rotate_ is what makes the destructor restore the rotation. It stays
            // empty when the kernel already showed its own scan.
            if (found) opened->kernel_rotate_ = *found;
            opened->touch_rotate_ = touch_turn(profile);
            opened->memory_rotate_ = drawn;
        }
        return opened;
    }
    // An empty value counts as unset. Once a socket is named, a failed connection is returned as
    // the error and the opener below is not tried.
    if (auto socket = orvell_platform::env::bytes("ORVELL_DISPLAY_SOCKET"); socket && !socket->empty()) {
        auto client = display::Client::connect(*socket, profile.panel_width, profile.panel_height);
        if (!client) return fail(client.error());
        return over_client(std::move(*client));
    }
    if (auto opener = g_owner_side_opener.load()) return opener(profile);
    bool swtcon = false;
    if (profile.capabilities.software_tcon) {
        // By this point no way to open the panel is left. The choice made here decides which of
        // the two refusals is returned, or gives its own error if the setting cannot be used.
        auto chosen = orvell_platform::rm2_uses_swtcon(orvell_platform::env::text("ORVELL_RM2_DISPLAY"));
        if (!chosen) return fail(chosen.error());
        swtcon = *chosen;
    }
    if (profile.panel_kind == orvell_platform::PanelKind::Bridge && !swtcon) {
        return fail(ErrorKind::Unsupported, "Paper Pure display owner feature is not built");
    }
    return fail(ErrorKind::Unsupported,
                "this binary was built without the remarkable2 feature, so it carries no software TCON and cannot "
                "drive this board's panel");
}

// Takes the screen information by value and with it the descriptor, which moves into the
// Framebuffer after the checks and the mapping succeed. An earlier return lets it go with info.
orvell_platform::Result<Framebuffer> Framebuffer::open_mapped(const DeviceProfile& profile,
                                                              const std::filesystem::path& device, ScreenInfo info) {
    const std::uint32_t bpp = info.var.bits_per_pixel;
    const std::uint32_t xres = info.var.xres, yres = info.var.yres, line = info.fix.line_length;
    if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        orvell_platform_linux::log::say(orvell_platform_linux::log::prefix() + "fb " + device.string() +
                                        ": expected 8, 16, 24 or 32 bits per pixel, found " + std::to_string(bpp) +
                                        ". Refusing to write a pixel format nothing here knows how to pack.");
        return fail(ErrorKind::InvalidData, "unsupported framebuffer bits_per_pixel");
    }
    // The line may be longer than the pixels need, as drivers pad it, but not shorter, or rows
    // would overlap. 1264 pixels at 16 bits need 1264 * 2 = 2528 bytes. The product is taken in 64
    // bits so that a huge xres cannot wrap and pass the check.
    const std::uint64_t row = std::uint64_t{xres} * ((bpp + 7) / 8);
    if (line < row) {
        orvell_platform_linux::log::say(orvell_platform_linux::log::prefix() + "fb " + device.string() +
                                        ": expected line_length of at least " + std::to_string(row) + " bytes for " +
                                        std::to_string(xres) + " pixels at " + std::to_string(bpp) + " bpp, found " +
                                        std::to_string(line) + ".");
        return fail(ErrorKind::InvalidData, "framebuffer line_length is shorter than one row");
    }
    // Covers the visible rows at their padded length, not the virtual height, so code that draws
    // through map_ must stay below yres_.
    const std::size_t len = std::size_t{line} * yres;
    void* map = ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED, info.fd.get(), 0);
    if (map == MAP_FAILED) return fail_errno(errno);

    Framebuffer fb;
    fb.fd_ = std::move(info.fd);
    fb.profile_ = &profile;
    fb.map_ = static_cast<std::uint8_t*>(map);
    fb.map_len_ = len;
    fb.owns_map_ = true;
    fb.xres_ = xres;
    fb.yres_ = yres;
    fb.bpp_ = bpp;
    fb.line_length_ = line;
    fb.rotation_ = Rotation::from_env_for(profile.native_portrait);
    // Remembered because a greyscale mode can have the same depth as a colour one; as_frame
    // refuses to hand out the memory when this is set.
    fb.grey_ = info.var.grayscale != 0;

    if (mxcfb::needs_explicit_takeover_on(&profile)) {
        // One unchanged pixel puts the driver in explicit-update mode now,
        // so deferred-io does not drive anything before our first frame.
        fb.last_marker_ = 1;
        // Marker 1 is spent on this pixel, so next_marker gives 2 to the first frame. The two
        // flags set below steer send's messages: after success a later refusal is reported as a
        // frame not on the glass, and after a refusal here the notice is not repeated. Opening
        // succeeds either way.
        const mxcfb::MxcfbUpdateData record(mxcfb::MxcfbRect{0, 0, 1, 1}, kWaveformAuto, 0, 1);
        if (auto taken = mxcfb::send_update_on(&profile, fb.fd_.get(), record)) {
            fb.explicit_ = true;
            say("explicit update control taken on open, with one unchanged pixel, so nothing is driven before this "
                "process's first frame");
        } else {
            fb.refusal_said_ = true;
            say("this kernel refused MXCFB_SEND_UPDATE on open (" + taken.error().message +
                "), so deferred-io will drive the first frame in parts. Said once.");
        }
    }
    return fb;
}

orvell_platform::Result<std::tuple<std::uint32_t, std::uint32_t, Rotation>> Framebuffer::panel_facts(
    const std::filesystem::path& device) {
    auto profile = orvell_platform::require_supported();
    if (!profile) return fail(profile.error());
    if (!orvell_platform::has_epdc((*profile)->panel_kind)) {
        // Answered from the profile without opening anything. Rotation None matches what
        // over_client sets for a surface shared by a display owner.
        return std::tuple{(*profile)->panel_width, (*profile)->panel_height, Rotation(Rotation::None)};
    }
    auto info = screeninfo(device);
    if (!info) return fail(info.error());
    // The size the panel has once opened: its own scan (see open_for).
    std::uint32_t xres = info->var.xres, yres = info->var.yres;
    // The kernel is not touched here, so its size is swapped by hand to what open_for gets after
    // turning the panel back. A kernel at rotation 3 reporting 1264 x 1680 gives 1680 x 1264.
    if (const auto turned = kernel_turn(**profile, info->var); turned && (*turned & 1)) std::swap(xres, yres);
    return std::tuple{xres, yres, Rotation::from_env_for((*profile)->native_portrait)};
}

// With no descriptor, client or owner side set, send records its updates in sent_ and
// wait_for_update counts in waits_, so drawing can be checked without a panel. map_ points into
// memory_ and stays valid when the Framebuffer is moved, because moving a vector keeps its buffer.
Framebuffer Framebuffer::over_memory(const Layout& layout) {
    Framebuffer fb;
    fb.memory_.assign(std::size_t{layout.yres} * layout.line_length, 0);
    fb.map_ = fb.memory_.data();
    fb.map_len_ = fb.memory_.size();
    fb.xres_ = layout.xres;
    fb.yres_ = layout.yres;
    fb.bpp_ = layout.bpp;
    fb.line_length_ = layout.line_length;
    fb.rotation_ = layout.rotation;
    return fb;
}

Framebuffer Framebuffer::over_client(display::Client client) {
    Framebuffer fb;
    // The pointer is taken before the client is moved into the Framebuffer below, so it relies on
    // the surface keeping its address when a Client moves.
    fb.map_ = client.surface().data();
    fb.map_len_ = client.surface().size();
    fb.xres_ = client.width();
    fb.yres_ = client.height();
    fb.bpp_ = 16;
    fb.line_length_ = client.stride();
    fb.rotation_ = Rotation::None;
    fb.client_.emplace(std::move(client));
    return fb;
}

// map is borrowed: owns_map_ stays false and release_map will not unmap it. keep_alive must hold
// whatever owns that memory, for as long as the Framebuffer draws into it. Updates and waits then
// go to owner_side.
Framebuffer Framebuffer::over_owner_side(std::uint8_t* map, std::size_t map_len, const Layout& layout,
                                         std::shared_ptr<void> keep_alive, std::unique_ptr<OwnerSide> owner_side,
                                         std::unique_ptr<display::Server> server) {
    Framebuffer fb;
    fb.map_ = map;
    fb.map_len_ = map_len;
    fb.xres_ = layout.xres;
    fb.yres_ = layout.yres;
    fb.bpp_ = layout.bpp;
    fb.line_length_ = layout.line_length;
    fb.rotation_ = layout.rotation;
    fb.keep_alive_ = std::move(keep_alive);
    fb.owner_side_ = std::move(owner_side);
    fb.server_ = std::move(server);
    return fb;
}

// Ownership has to leave the source completely. Its map_, owns_map_ and kernel_rotate_ are
// cleared, or its destructor would unmap memory now in use here and turn the kernel's rotation
// back under the new owner.
Framebuffer::Framebuffer(Framebuffer&& o) noexcept
    : sent_(std::move(o.sent_)),
      client_(std::move(o.client_)),
      fd_(std::move(o.fd_)),
      profile_(o.profile_),
      map_(std::exchange(o.map_, nullptr)),
      map_len_(std::exchange(o.map_len_, 0)),
      owns_map_(std::exchange(o.owns_map_, false)),
      memory_(std::move(o.memory_)),
      keep_alive_(std::move(o.keep_alive_)),
      owner_side_(std::move(o.owner_side_)),
      server_(std::move(o.server_)),
      last_marker_(o.last_marker_),
      waits_(o.waits_),
      xres_(o.xres_),
      yres_(o.yres_),
      bpp_(o.bpp_),
      line_length_(o.line_length_),
      rotation_(o.rotation_),
      kernel_rotate_(std::exchange(o.kernel_rotate_, std::nullopt)),
      touch_rotate_(o.touch_rotate_),
      memory_rotate_(o.memory_rotate_),
      explicit_(o.explicit_),
      refusal_said_(o.refusal_said_),
      grey_(o.grey_) {
    // A moved-from optional still holds a value. Without the reset the source would still look
    // connected, and its send would take the client branch.
    o.client_.reset();
}

Framebuffer& Framebuffer::operator=(Framebuffer&& o) noexcept {
    if (this != &o) {
        // Destroying first gives up the panel this object held, with its mapping and rotation,
        // before the new state is built in the same storage. The check for self-assignment is
        // essential, as the source would otherwise be destroyed before it is read. The move
        // constructor is noexcept, so the object cannot be left half built.
        this->~Framebuffer();
        new (this) Framebuffer(std::move(o));
    }
    return *this;
}

Framebuffer::~Framebuffer() {
    // The mapping goes first, while the rotation it was sized for still holds. The descriptor is a
    // member and closes after this body, so the ioctls below can still use it.
    release_map();
    // The rotation the kernel had when this program took the panel, for
    // whoever draws next.
    if (kernel_rotate_ && fd_) {
        // Filled afresh from the kernel, because put_rotation compares the current rotation with
        // the wanted one to decide whether to swap the sizes.
        fb_var_screeninfo var{};
        fb_fix_screeninfo fix{};
        auto back = ::ioctl(fd_.get(), FBIOGET_VSCREENINFO, &var) == 0
                        ? put_rotation(fd_.get(), *kernel_rotate_, var, fix)
                        : orvell_platform::Status(fail_errno(errno));
        if (!back)
            say("could not put the kernel's rotation back (rotate " + std::to_string(*kernel_rotate_) +
                "): " + back.error().message + ". Whoever draws next finds the panel in its own scan.");
    }
}

void Framebuffer::release_map() {
    // Memory that is borrowed or held in memory_ is left alone. The fields are cleared so that a
    // second call does nothing.
    if (owns_map_ && map_) ::munmap(map_, map_len_);
    owns_map_ = false;
    map_ = nullptr;
}

// ---- geometry --------------------------------------------------------------

std::optional<Rect> Framebuffer::surface_rect(std::uint32_t x, std::uint32_t y, std::uint32_t w,
                                              std::uint32_t h) const {
    const Point logical = logical_size();
    // Checking the origin first keeps the subtractions below from wrapping, and the sum x + w is
    // never formed, so a huge w is harmless. With a logical width of 1264, x = 1200 and w = 100
    // leave 64. An empty result means that nothing of the rectangle is visible.
    if (w == 0 || h == 0 || x >= logical.x || y >= logical.y) return std::nullopt;
    const Rect clipped{x, y, std::min(w, logical.x - x), std::min(h, logical.y - y)};
    return rotation_.rect_to_panel(clipped, xres_, yres_);
}

Point Framebuffer::touch_to_logical(std::uint32_t px, std::uint32_t py) const {
    if (!touch_turned()) return rotation_.to_logical(px, py, xres_, yres_);
    // A pixel of the picture the touch layer lies over, to the scan, to the
    // picture this program draws in.
    const Point frame = touch_size();
    // Touches past the edge are pulled onto the last pixel, since to_scan would wrap on them. A
    // frame with a zero side gives 0 instead of 0 - 1.
    const std::uint32_t x = std::min(px, frame.x ? frame.x - 1 : 0), y = std::min(py, frame.y ? frame.y - 1 : 0);
    // With the panel in its own scan, 1680 x 1264, the touch frame is 1264 x 1680. Touch (0, 0)
    // becomes scan (1679, 0), and from_scan at rotation 0 leaves it there. If the kernel kept
    // rotation 3, from_scan undoes the step and gives (0, 0) of the turned memory.
    const Point scan = to_scan(*touch_rotate_, frame.x, frame.y, x, y);
    const Point drawn = from_scan(memory_rotate_, xres_, yres_, scan.x, scan.y);
    return rotation_.to_logical(drawn.x, drawn.y, xres_, yres_);
}

Point Framebuffer::touch_size() const {
    if (!touch_rotate_) return {xres_, yres_};
    // xres_ and yres_ are sizes at memory_rotate_, so they swap when the touch layer's rotation is
    // a quarter turn away from it.
    return turned_size(memory_rotate_, *touch_rotate_, xres_, yres_);
}

// ---- drawing passes --------------------------------------------------------

void Paint::grow(Rect r) {
    if (!dirty) {
        dirty = r;
        return;
    }
    // Far edges are summed in 64 bits, as x + w can pass 32. The result is the smallest rectangle
    // round both: {10, 10, 20, 20} with {100, 50, 10, 10} gives {10, 10, 100, 50}. The gap between
    // them is driven too, because finish sends a single update.
    const std::uint64_t x0 = std::min(dirty->x, r.x), y0 = std::min(dirty->y, r.y);
    const std::uint64_t x1 = std::max(std::uint64_t{dirty->x} + dirty->w, std::uint64_t{r.x} + r.w);
    const std::uint64_t y1 = std::max(std::uint64_t{dirty->y} + dirty->h, std::uint64_t{r.y} + r.h);
    auto cap = [](std::uint64_t v) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, UINT32_MAX)); };
    dirty = Rect{cap(x0), cap(y0), cap(x1 - x0), cap(y1 - y0)};
}

void Paint::frame(const std::uint16_t* pixels, std::size_t count, std::size_t stride) {
    const Point logical = framebuffer.logical_size();
    framebuffer.blit_from(pixels, count, stride, 0, 0, 0, 0, logical.x, logical.y, twotone::Quantise::Off, invert);
    all_quantised = false;
    grow({0, 0, logical.x, logical.y});
}

void Paint::rect_quantised(const std::uint16_t* pixels, std::size_t count, std::size_t stride, std::uint32_t x,
                           std::uint32_t y, std::uint32_t w, std::uint32_t h, twotone::Quantise quantise) {
    if (w == 0 || h == 0) return;
    // Source and target use the same x and y, so pixels must be laid out as a whole frame, not as
    // a cut-out of the rectangle.
    framebuffer.blit_from(pixels, count, stride, x, y, x, y, w, h, quantise, invert);
    // One rectangle drawn in full tones keeps the whole pass off the direct waveform that finish
    // would otherwise choose. A later two-tone rectangle does not set the flag again.
    if (quantise == twotone::Quantise::Off) all_quantised = false;
    grow({x, y, w, h});
}

bool Paint::frame_native(const Native& native) {
    Framebuffer& fb = framebuffer;
    // The bytes are copied without conversion, so the layout and the size must both match exactly.
    // Rotation and invert are not applied here; the caller's bytes must already contain them.
    if (native.layout != fb.layout() || native.bytes.size() != fb.map_len_) {
        say("a surface kept in the panel's layout (" + native.layout.debug() + ", " +
            std::to_string(native.bytes.size()) + " bytes) does not fit this panel (" + fb.layout().debug() + ", " +
            std::to_string(fb.map_len_) +
            " bytes), so nothing was copied and nothing will be driven. The caller owes this frame a render.");
        return false;
    }
    std::memcpy(fb.map_, native.bytes.data(), native.bytes.size());
    all_quantised = false;
    const Point logical = fb.logical_size();
    grow({0, 0, logical.x, logical.y});
    return true;
}

Rect Paint::rect_blocks(const std::uint16_t* pixels, std::size_t count, std::size_t stride, std::uint32_t x,
                        std::uint32_t y, std::uint32_t w, std::uint32_t h, const Blocks& which) {
    if (w == 0 || h == 0 || !pixels) return {};
    // A record of another shape names nothing it can be trusted with: all
    // of the rectangle goes.
    const bool shaped = which.shaped(w, h);
    // span answers relative to the rectangle, so x and y are added below to place it in the frame.
    // An empty span means that no block is marked: nothing is drawn and dirty stays as it was.
    Rect s = shaped ? which.span(w, h) : Rect{0, 0, w, h};
    if (s.w == 0 || s.h == 0) return {};
    s.x += x;
    s.y += y;
    Framebuffer& fb = framebuffer;
    std::uint32_t cw = w, ch = h;
    const bool turned = shaped && fb.clip(count, stride, x, y, x, y, cw, ch) &&
                        fb.blit_quarter(pixels, stride, x, y, x, y, cw, ch, twotone::Quantise::Off, invert, &which);
    // The fallback draws the whole bounding rectangle, including blocks that are not marked, so
    // pixels must be valid there as well. In both cases s is what the pass records and returns.
    if (!turned) fb.blit_from(pixels, count, stride, s.x, s.y, s.x, s.y, s.w, s.h, twotone::Quantise::Off, invert);
    all_quantised = false;
    grow(s);
    return s;
}

// The two empty answers differ. nullopt means this path could not take the drawing, so the caller
// must draw in another way; an empty Rect means it was taken but no block was written, so no
// update is owed for it.
std::optional<Rect> Paint::grey_blocks(std::span<const std::uint8_t> grey, std::size_t stride, std::uint32_t x,
                                       std::uint32_t y, std::uint32_t w, std::uint32_t h, const Blocks& shown,
                                       Blocks& ink) {
    Framebuffer& fb = framebuffer;
    if (invert || stride == 0 || std::size_t{x} + w > stride) return std::nullopt;
    // Together with the width check above, this keeps the read inside grey. A stride of 1264 and y
    // + h = 1680 need 2123520 bytes.
    if ((std::size_t{y} + h) * stride > grey.size()) return std::nullopt;
    Blocks written;
    if (!fb.blit_grey_quarter(grey.data(), stride, x, y, w, h, shown.shaped(w, h) ? &shown : nullptr, ink, written))
        return std::nullopt;
    Rect s = written.span(w, h);
    if (s.w == 0 || s.h == 0) return Rect{};
    s.x += x;
    s.y += y;
    all_quantised = false;
    grow(s);
    return s;
}

std::span<std::uint16_t> Paint::as_frame(std::size_t stride) {
    Framebuffer& fb = framebuffer;
    // The memory is handed out as a plain frame when its pixels are already in logical order and
    // format: 16 bits, no grey mode, no turn, no inversion. Otherwise the span is empty and the
    // caller must blit.
    if (invert || fb.bpp_ != 16 || fb.grey_ || fb.rotation_ != Rotation::None || !fb.map_ || stride == 0) return {};
    // stride counts pixels and line_length_ counts bytes. A stride of 1280 needs lines of 2560
    // bytes, and an xres_ of 1264 then leaves 16 pixels of padding in each row.
    if (std::size_t{fb.line_length_} != stride * 2 || std::size_t{fb.xres_} > stride) return {};
    const std::size_t bytes = std::size_t{fb.yres_} * fb.line_length_;
    if (bytes > fb.map_len_ || reinterpret_cast<std::uintptr_t>(fb.map_) % alignof(std::uint16_t) != 0) return {};
    return {reinterpret_cast<std::uint16_t*>(fb.map_), bytes / 2};
}

// Pixels written through as_frame bypass the pass, so the writer has to name them here or finish
// will not drive them. Their tones are unknown, which rules out the direct waveform.
void Paint::mark(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    if (w == 0 || h == 0) return;
    all_quantised = false;
    grow({x, y, w, h});
}

std::optional<std::uint32_t> Paint::finish() {
    if (finished_) return std::nullopt;
    // Set before the other checks, so a pass that had nothing to send is finished as well, and a
    // second call cannot send the same update twice.
    finished_ = true;
    if (!dirty) return std::nullopt;
    Framebuffer& fb = framebuffer;
    std::uint32_t wf = waveform;
    // A pass drawn only in two tones goes out as the fast direct update.
    if (all_quantised && wf == kWaveformAuto && mode == 0 && region) wf = kWaveformDirect;
    // Without region the whole panel is driven, however small the dirty part. With it,
    // surface_rect clips the dirty rectangle and turns it from logical to panel coordinates.
    Rect r{0, 0, fb.xres_, fb.yres_};
    if (region) {
        auto s = fb.surface_rect(dirty->x, dirty->y, dirty->w, dirty->h);
        if (!s) return std::nullopt;
        r = *s;
    }
    if (r.x >= fb.xres_ || r.y >= fb.yres_) return std::nullopt;
    r.w = std::min(r.w, fb.xres_ - r.x);
    r.h = std::min(r.h, fb.yres_ - r.y);
    if (r.w == 0 || r.h == 0) return std::nullopt;
    return fb.send(r, wf, mode);
}

std::uint32_t Framebuffer::next_marker() {
    // Markers wrap from the largest value to 1, so 0 is not handed out.
    last_marker_ = last_marker_ == UINT32_MAX ? 1 : last_marker_ + 1;
    return last_marker_;
}

std::optional<std::uint32_t> Framebuffer::send(Rect r, std::uint32_t waveform, std::uint32_t mode) {
    // A marker is used up even when the update fails. On the client and owner-side paths the
    // caller gets the other side's marker instead of this one, so it must wait on the returned
    // value.
    const std::uint32_t marker = next_marker();
    const std::string shown = where(r);
    if (client_) {
        // The coordinates are narrowed to 16 bits, so r must already be cut to the panel, as
        // finish does.
        auto verdict = client_->ask(display::RequestKind::Update, mode == 1 ? 1 : 0, static_cast<std::uint16_t>(r.x),
                                    static_cast<std::uint16_t>(r.y), static_cast<std::uint16_t>(r.w),
                                    static_cast<std::uint16_t>(r.h), waveform, mode, 0);
        if (!verdict) {
            say("the display owner did not answer " + shown + ": " + verdict.error().message +
                ". This frame is in the surface and NOT on the glass.");
            return std::nullopt;
        }
        switch (verdict->kind) {
            case display::Verdict::Kind::Marker:
                explicit_ = true;
                return verdict->marker;
            case display::Verdict::Kind::Fault:
                PANEL_FAULT.store(true);
                say("the panel failed while the display owner was driving " + shown +
                    ". This frame is in the surface and NOT on the glass.");
                return std::nullopt;
            default:
                say("the display owner refused " + shown + " (waveform " + std::to_string(waveform) + ", mode " +
                    std::to_string(mode) + "): " + verdict->debug() +
                    ". This frame is in the surface and NOT on the glass.");
                return std::nullopt;
        }
    }
    if (owner_side_) {
        auto m = owner_side_->update(r, waveform, mode);
        if (m) explicit_ = true;
        return m;
    }
    if (fd_) {
        // The driver's rectangle begins with top and then left, which is why y comes before x.
        const mxcfb::MxcfbUpdateData record(mxcfb::MxcfbRect{r.y, r.x, r.w, r.h}, waveform, mode, marker);
        auto sent = mxcfb::send_update_on(profile_, fd_.get(), record);
        if (sent) {
            explicit_ = true;
            return marker;
        }
        // explicit_ decides what a refusal means. Once an update has been accepted, deferred-io no
        // longer drives the panel, so every lost frame is reported. Before that, deferred-io still
        // shows the picture, and one notice is enough. Both cases return nullopt, since there is
        // no marker to wait for.
        if (explicit_) {
            say("MXCFB_SEND_UPDATE was refused for " + shown + " (waveform " + std::to_string(waveform) + ", mode " +
                std::to_string(mode) + "): " + sent.error().message +
                ". The driver is in explicit-update mode because it took an earlier update, so this frame is in the "
                "mapping and NOT on the glass.");
        } else if (!std::exchange(refusal_said_, true)) {
            say("this kernel refused MXCFB_SEND_UPDATE (" + sent.error().message +
                "), so the launcher cannot choose its own waveforms. Deferred-io is still driving the panel, which is "
                "the behaviour before round 16a: pages will ghost. Said once.");
        }
        return std::nullopt;
    }
    // No panel stands behind this buffer, so the update is kept as a record and counts as
    // accepted.
    sent_.push_back({r.x, r.y, r.w, r.h, waveform, mode, marker});
    return marker;
}

orvell_platform::Status Framebuffer::wait_for_update(std::uint32_t marker) {
    if (client_) {
        auto verdict = client_->ask(display::RequestKind::Wait, 0, 0, 0, 0, 0, 0, 0, marker);
        if (!verdict) return fail(verdict.error());
        switch (verdict->kind) {
            case display::Verdict::Kind::Marker:
                return {};
            // Refused and NotNow end the wait but count as success, so the caller carries on. A
            // Fault or a missing answer is returned as an error.
            case display::Verdict::Kind::Refused:
                say("the display owner refused the wait for marker " + std::to_string(marker) + ".");
                return {};
            case display::Verdict::Kind::NotNow:
                say("the display owner parked the panel while this frame was still being driven; the pixels were taken "
                    "and the wait was cut short.");
                return {};
            case display::Verdict::Kind::Fault:
                PANEL_FAULT.store(true);
                return fail(ErrorKind::TimedOut, "the panel failed while this frame was being driven");
        }
        return {};
    }
    if (owner_side_) return owner_side_->wait_for_update(marker);
    if (fd_) return mxcfb::wait_for_update_complete_on(profile_, fd_.get(), marker);
    ++waits_;
    return {};
}

orvell_platform::Status Framebuffer::quiesce() {
    // The other kinds of Framebuffer have nothing to settle here and report success at once.
    if (owner_side_) return owner_side_->quiesce();
    return {};
}

// Ownership passes to the caller. The result is null when no server was given, and on a second
// call.
std::unique_ptr<display::Server> Framebuffer::take_server() { return std::move(server_); }

}  // namespace velmar_ui::fb
