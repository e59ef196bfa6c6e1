/*
 * Puts one pixel buffer behind one of two display drivers and forwards drawing to the driver that
 * was opened. open_with asks which driver applies, fills a heap-held Backend with either the
 * bridge and its surface or the controller and its frame, and the later calls test tcon to pick
 * their path. A caller writes pixels through surface(), then calls update, done and finish in that
 * order. A moved-from Panel has no Backend, so these calls need a Panel that still owns one.
 */
#include "chooser_panel.h"

#include <cstring>
#include <vector>

#include "orvell_platform/env.h"
#include "orvell_platform/profile.h"
#include "velmar_ui/panel/display.h"

namespace boot_chooser::chooser_panel {

namespace pp = orvell_platform_linux::paper_pure;
namespace tc = orvell_platform_linux::swtcon;
using orvell_platform::fail;
using orvell_platform::Result;
using orvell_platform::Status;

namespace {
constexpr std::uint32_t kWidth = 1404, kHeight = 1872;
}  // namespace

struct Panel::Backend {
    // The vendor bridge and the surface it shows.
    std::optional<velmar_ui::display::Surface> surface;
    // Declared after surface, so this reference is released before the surface whose descriptor
    // and address the bridge was opened on.
    std::shared_ptr<pp::PaperPureBridge> bridge;
    // Marker of the last update the bridge accepted; 0 means none yet, and finish then skips the
    // sync.
    std::uint32_t last = 0;
    // The timing controller, which reads a surface of ours; declared first
    // so it outlives the controller.
    std::vector<std::uint8_t> frame;
    std::unique_ptr<tc::SwtconPanel> tcon;
};

Options Options::from_environment() {
    Options o;
    o.display = orvell_platform::env::bytes("ORVELL_RM2_DISPLAY");
    return o;
}

Panel::Panel(std::unique_ptr<Backend> b) : b_(std::move(b)) {}
Panel::Panel(Panel&&) noexcept = default;
Panel& Panel::operator=(Panel&&) noexcept = default;
Panel::~Panel() = default;

Result<Panel> Panel::open_with(const Options& options) {
    std::optional<std::string_view> display;
    if (options.display) display = *options.display;
    auto swtcon = orvell_platform::rm2_uses_swtcon(display);
    if (!swtcon) return fail(swtcon.error());
    auto b = std::make_unique<Backend>();
    if (*swtcon) {
        // Two bytes a pixel, 1404 x 1872 x 2 = 5256576 bytes, all white in RGB565. The vector must
        // not be resized after this, because the controller is given its address.
        b->frame.assign(std::size_t{kWidth} * kHeight * 2, 0xFF);
        const auto seams = options.seams ? *options.seams : tc::PanelSeams::system();
        auto panel = tc::SwtconPanel::open_with(seams, options.root, std::nullopt, std::nullopt, b->frame.data(),
                                                b->frame.size());
        if (!panel) return fail(panel.error());
        b->tcon = std::move(*panel);
        return Panel(std::move(b));
    }
    auto surface = velmar_ui::display::Surface::create(kWidth, kHeight);
    if (!surface) return fail(surface.error());
    std::memset(surface->data(), 0xFF, surface->size());
    auto bridge = pp::PaperPureBridge::open(surface->fd(), surface->data(), surface->size(), options.bridge_limits);
    if (!bridge) return fail(bridge.error());
    b->surface = std::move(*surface);
    b->bridge = std::move(*bridge);
    return Panel(std::move(b));
}

std::uint8_t* Panel::surface() const noexcept { return b_->tcon ? b_->frame.data() : b_->surface->data(); }

std::size_t Panel::surface_bytes() const noexcept { return b_->tcon ? b_->frame.size() : b_->surface->size(); }

bool Panel::is_vendor() const noexcept { return b_->bridge != nullptr; }

Result<std::uint32_t> Panel::update(std::uint32_t left, std::uint32_t top, std::uint32_t width, std::uint32_t height,
                                    std::uint32_t waveform, bool full) {
    // The rectangles take top before left, the reverse of this function's parameters.
    if (b_->tcon) return b_->tcon->update(tc::PanelRect{top, left, width, height}, waveform, full ? 1 : 0);
    auto marker = b_->bridge->update(pp::Rect{top, left, width, height}, waveform, full ? 1 : 0);
    // A failed update leaves the earlier marker, so finish still syncs on the last accepted frame.
    if (marker) b_->last = *marker;
    return marker;
}

Result<bool> Panel::done(std::chrono::milliseconds timeout) {
    if (b_->tcon) return b_->tcon->wait_done(timeout);
    return b_->bridge->wait_done();
}

Status Panel::finish() {
    if (b_->tcon) return b_->tcon->quiesce();
    Status synced;
    if (b_->last != 0) synced = b_->bridge->sync(b_->last);
    // The bridge goes whatever the sync said: the next system wants the panel.
    Status quit = b_->bridge->quit();
    // When both steps fail, the sync's error is the one returned.
    if (!synced) return synced;
    return quit;
}

Result<Panel> open() { return Panel::open_with(Options::from_environment()); }

}  // namespace boot_chooser::chooser_panel
