/*
 * Opens the session's panel for a device profile and joins three things: a sealed shared surface,
 * one back end reading it, and the display server through which children reach that back end. Two
 * thin adapters share the back-end object. A sink carries the server's requests and an owner side
 * carries the session's own frames, so both draw on the same panel state. The order is fixed:
 * surface, back end, server, framebuffer; a failure at one step returns before the next begins.
 * Failed drives of own frames set the process-wide PANEL_FAULT, while the sinks hand results back
 * to their caller.
 */
#include "velmar_ui/panel/owner/display_backends.h"

#include <cstring>
#include <mutex>

#include "orvell_platform/env.h"
#include "orvell_platform_linux/log.h"

namespace velmar_ui::fb {

namespace pp = orvell_platform_linux::paper_pure;
namespace st = orvell_platform_linux::swtcon;
using orvell_platform::Error;
using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::Result;
using orvell_platform::Status;

namespace {

constexpr std::uint32_t kWidth = 1404;
constexpr std::uint32_t kHeight = 1872;
constexpr const char* kFaultVariable = "ORVELL_DISPLAY_FAULT";
// The stride is in bytes: 1404 pixels of 16 bits make 2808 a row, and 1872 rows make 5256576
// bytes.
const Layout kLayout{kWidth, kHeight, 16, kWidth * 2, Rotation::None};

void say_fb(const std::string& text) {
    orvell_platform_linux::log::say(orvell_platform_linux::log::prefix() + "fb: " + text);
}

// A whole-panel request with waveform 2 and mode 0 reads "0,0 1404x1872 (waveform 2, mode 0)"; the
// corner is x first, unlike the regions handed to the back ends.
std::string rect_text(Rect r, std::uint32_t waveform, std::uint32_t mode) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h) +
           " (waveform " + std::to_string(waveform) + ", mode " + std::to_string(mode) + ")";
}

class SwtconSink final : public display::PanelSink {
public:
    SwtconSink(std::shared_ptr<st::SwtconPanel> p, std::shared_ptr<void> keep)
        : p_(std::move(p)), keep_(std::move(keep)) {}
    Result<std::uint32_t> update(display::Region r, std::uint32_t waveform, std::uint32_t mode) override {
        // The back end's region is filled by position, top before left; exchanging the two would
        // move an update at column 100, row 0 to column 0, row 100.
        return p_->update({r.top, r.left, r.width, r.height}, waveform, mode);
    }
    Result<bool> wait_done(std::chrono::milliseconds timeout) override { return p_->wait_done(timeout); }
    bool is_parked() override { return p_->is_parked(); }
    void raise() override { p_->raise(); }
    std::pair<std::uint32_t, std::uint32_t> hold_counts() override { return p_->hold_counts(); }
    bool release_if_due(std::chrono::steady_clock::time_point now) override { return p_->release_if_due(now); }
    void snapshot(std::span<std::uint8_t> buffer) override { p_->snapshot(buffer); }

private:
    std::shared_ptr<st::SwtconPanel> p_;
    // No method reads this; it holds the surface whose memory the panel was opened on.
    std::shared_ptr<void> keep_;
};

class BridgeSink final : public display::PanelSink {
public:
    BridgeSink(std::shared_ptr<pp::PaperPureBridge> b, std::shared_ptr<void> keep)
        : b_(std::move(b)), keep_(std::move(keep)) {}
    Result<std::uint32_t> update(display::Region r, std::uint32_t waveform, std::uint32_t mode) override {
        return b_->update({r.top, r.left, r.width, r.height}, waveform, mode);
    }
    // The bridge reports completions as they come; it is only polled.
    Result<bool> wait_done(std::chrono::milliseconds) override { return b_->wait_done(); }
    bool is_parked() override { return b_->is_parked(); }
    // The bridge side has nothing to hold or release, so this call does nothing, the counts stay
    // zero and no release falls due.
    void raise() override {}
    std::pair<std::uint32_t, std::uint32_t> hold_counts() override { return {0, 0}; }
    bool release_if_due(std::chrono::steady_clock::time_point) override { return false; }
    void snapshot(std::span<std::uint8_t> buffer) override { b_->snapshot(buffer); }

private:
    std::shared_ptr<pp::PaperPureBridge> b_;
    std::shared_ptr<void> keep_;
};

// The session's own frames on the timing controller.
class SwtconOwnerSide final : public OwnerSide {
public:
    SwtconOwnerSide(std::shared_ptr<st::SwtconPanel> p, std::optional<display::BenchFault> bench)
        : p_(std::move(p)), bench_(bench) {}
    std::optional<std::uint32_t> update(Rect r, std::uint32_t waveform, std::uint32_t mode) override {
        // Starts as a timeout, so a drive failed by the bench takes the same path below as a real
        // missed deadline, without the panel being called.
        Result<std::uint32_t> m = fail(ErrorKind::TimedOut, "the bench asked for a drive fault");
        if (bench_ == display::BenchFault::Drive)
            say_fb(std::string(kFaultVariable) +
                   "=drive: failing this drive on purpose, as a missed deadline would. The panel was not asked for "
                   "anything.");
        else
            m = p_->update({r.y, r.x, r.w, r.h}, waveform, mode);
        if (m) return *m;
        // A timeout means a drive went wrong and sets the fault flag. Any other error is a
        // refusal, such as a waveform without a mapping, and leaves the flag alone. Both return no
        // marker.
        if (m.error().kind == ErrorKind::TimedOut) {
            PANEL_FAULT.store(true);
            say_fb("the panel failed driving " + rect_text(r, waveform, mode) + ": " + m.error().text() +
                   ". This frame is in the surface and NOT on the glass.");
        } else {
            say_fb("the software TCON refused " + rect_text(r, waveform, mode) + ": " + m.error().text() +
                   ". This frame is in the surface and NOT on the glass.");
        }
        return std::nullopt;
    }
    // The marker is not used: the controller is flushed as a whole, and a failed flush counts as a
    // panel fault.
    Status wait_for_update(std::uint32_t) override {
        auto r = p_->flush();
        if (!r) PANEL_FAULT.store(true);
        return r;
    }
    Status quiesce() override { return p_->quiesce(); }

private:
    std::shared_ptr<st::SwtconPanel> p_;
    std::optional<display::BenchFault> bench_;
};

// The session's own frames through the vendor bridge.
class BridgeOwnerSide final : public OwnerSide {
public:
    explicit BridgeOwnerSide(std::shared_ptr<pp::PaperPureBridge> b) : b_(std::move(b)) {}
    std::optional<std::uint32_t> update(Rect r, std::uint32_t waveform, std::uint32_t mode) override {
        auto m = b_->update({r.y, r.x, r.w, r.h}, waveform, mode);
        if (m) return *m;
        orvell_platform_linux::log::say("Paper Pure update failed: " + m.error().text());
        // Unlike the timing controller's side, any failed update counts as a fault here, whatever
        // the kind of error.
        PANEL_FAULT.store(true);
        return std::nullopt;
    }
    Status wait_for_update(std::uint32_t marker) override {
        auto r = b_->sync(marker);
        if (!r) PANEL_FAULT.store(true);
        return r;
    }
    // Sleeping quits the bridge, which is why resume_session_panel has to call start() before the
    // next frame.
    Status quiesce() override { return b_->quit(); }

private:
    std::shared_ptr<pp::PaperPureBridge> b_;
};

// What the framebuffer keeps alive: the surface the back end and the owner
// read.
struct Held {
    std::shared_ptr<display::Surface> surface;
};

// A surface that cannot be created passes its own error on; one that exists but is not sealed is
// refused with the caller's text. Both happen before a back end is opened, so a refusal leaves the
// board as it was. The bench fault can force either outcome.
Result<std::shared_ptr<display::Surface>> make_surface(const OwnerPlaces& places, const char* unsealed) {
    auto s = display::Surface::create(kWidth, kHeight, places.bench);
    if (!s) return fail(s.error());
    if (!s->sealed()) return fail(ErrorKind::Unsupported, unsealed);
    return std::make_shared<display::Surface>(std::move(*s));
}

Result<SessionPanel> open_swtcon(const orvell_platform::DeviceProfile& profile, const OwnerPlaces& places) {
    // Checked before anything is created: the dry run gets a plain memory framebuffer, with no
    // shared surface, controller or server.
    if (dry_run()) {
        say_fb(
            "ORVELL_DISPLAY_DRY_RUN=1: the panel, the governor and /dev/fb0 are left alone; this session records "
            "its updates instead of driving them");
        return SessionPanel{Framebuffer::over_memory(kLayout), nullptr, nullptr};
    }
    auto surface = make_surface(places,
                                "the panel surface would not seal on this kernel, so a child could freeze or shrink it "
                                "under the generator; refusing to drive the panel at all");
    if (!surface) return fail(surface.error());
    st::PanelSeams seams = places.swtcon;
    // The seams are a copy, so the caller's places stay unchanged, but the profile is kept as a
    // pointer to the caller's object.
    seams.profile = &profile;
    auto opened = st::SwtconPanel::open_with(seams, places.root, std::nullopt, std::nullopt, (*surface)->data(),
                                             (*surface)->size());
    if (!opened) return fail(opened.error());
    std::shared_ptr<st::SwtconPanel> panel = std::move(*opened);
    // One Held is shared by the server's sink and the framebuffer. The surface therefore stays
    // alive when the server is taken out of the framebuffer, until the last of them is gone.
    auto held = std::make_shared<Held>(Held{*surface});
    auto server =
        display::Server::bind(places.socket, sink_for(panel, held), **surface, kWidth, kHeight, places.server);
    if (!server) return fail(server.error());
    server->mark_busy();
    say_fb("the display owner is up on " + places.socket.string() + " (" + std::to_string((*surface)->size()) +
           " bytes of shared surface)");
    Framebuffer fb = Framebuffer::over_owner_side((*surface)->data(), (*surface)->size(), kLayout, held,
                                                  std::make_unique<SwtconOwnerSide>(panel, places.bench),
                                                  std::make_unique<display::Server>(std::move(*server)));
    return SessionPanel{std::move(fb), panel, nullptr};
}

Result<SessionPanel> open_bridge(const OwnerPlaces& places) {
    auto surface = make_surface(places, "Paper Pure requires a sealed shared surface");
    if (!surface) return fail(surface.error());
    // All bits set is RGB565 white. Filling before the bridge opens means it starts on a white
    // surface, and filling before the dry-run check gives a dry run the same white frame.
    std::memset((*surface)->data(), 0xFF, (*surface)->size());
    auto held = std::make_shared<Held>(Held{*surface});
    // On this path a dry run still needs a sealed surface; without an owner side the framebuffer
    // records its updates and no bridge is started.
    if (dry_run())
        return SessionPanel{
            Framebuffer::over_owner_side((*surface)->data(), (*surface)->size(), kLayout, held, nullptr, nullptr),
            nullptr, nullptr};
    auto bridge = pp::PaperPureBridge::open((*surface)->fd(), (*surface)->data(), (*surface)->size(), places.bridge);
    if (!bridge) return fail(bridge.error());
    auto server =
        display::Server::bind(places.socket, sink_for(*bridge, held), **surface, kWidth, kHeight, places.server);
    if (!server) return fail(server.error());
    Framebuffer fb = Framebuffer::over_owner_side((*surface)->data(), (*surface)->size(), kLayout, held,
                                                  std::make_unique<BridgeOwnerSide>(*bridge),
                                                  std::make_unique<display::Server>(std::move(*server)));
    return SessionPanel{std::move(fb), nullptr, *bridge};
}

// Function-local statics are built on first use, so installing places during another file's static
// initialisation finds the mutex ready.
std::mutex& places_mutex() {
    static std::mutex m;
    return m;
}

std::optional<OwnerPlaces>& installed_places() {
    static std::optional<OwnerPlaces> p;
    return p;
}

// Copies the places under the lock and opens after releasing it, so a slow panel start does not
// hold up another install. With nothing installed, the default places apply.
Result<Framebuffer> open_installed(const orvell_platform::DeviceProfile& profile) {
    OwnerPlaces places;
    {
        std::lock_guard lock(places_mutex());
        if (installed_places()) places = *installed_places();
    }
    auto panel = open_session_panel(profile, places);
    if (!panel) return fail(panel.error());
    // The SessionPanel and its back-end pointer are dropped here; the owner side and the server's
    // sink inside the framebuffer keep the back end running.
    return std::move(panel->framebuffer);
}

}  // namespace

bool dry_run() {
    // Read from the environment at each call, so a change takes effect at the next open; an unset
    // variable gives false.
    auto v = orvell_platform::env::bytes("ORVELL_DISPLAY_DRY_RUN");
    return v && *v == "1";
}

std::shared_ptr<display::PanelSink> sink_for(std::shared_ptr<st::SwtconPanel> panel, std::shared_ptr<void> keep_alive) {
    return std::make_shared<SwtconSink>(std::move(panel), std::move(keep_alive));
}

std::shared_ptr<display::PanelSink> sink_for(std::shared_ptr<pp::PaperPureBridge> bridge,
                                             std::shared_ptr<void> keep_alive) {
    return std::make_shared<BridgeSink>(std::move(bridge), std::move(keep_alive));
}

Result<SessionPanel> open_session_panel(const orvell_platform::DeviceProfile& profile, const OwnerPlaces& places) {
    // The variable is read just for boards that can run the software controller, and a bad value
    // fails before anything is opened. A reMarkable 2 with it unset goes to the bridge, with
    // "swtcon" to the controller. Paper Pure skips the variable and takes the bridge even when it
    // says "swtcon". A profile whose panel kind is not Bridge goes to the controller path.
    const bool rm2 = profile.capabilities.software_tcon;
    bool swtcon = false;
    if (rm2) {
        auto chosen = orvell_platform::rm2_uses_swtcon(orvell_platform::env::text("ORVELL_RM2_DISPLAY"));
        if (!chosen) return fail(chosen.error());
        swtcon = *chosen;
    }
    if (profile.panel_kind == orvell_platform::PanelKind::Bridge && (!rm2 || !swtcon)) return open_bridge(places);
    return open_swtcon(profile, places);
}

Status resume_session_panel(SessionPanel& panel) {
    if (panel.bridge) return panel.bridge->start();
    if (panel.swtcon) return panel.swtcon->resume(false);
    // A dry run has neither back end, and waking it succeeds with nothing to do.
    return {};
}

void install_owner_backends(OwnerPlaces places) {
    {
        // The places are stored before the opener is registered, so an open through it finds them.
        // Installing again replaces them for later opens and leaves open framebuffers as they are.
        std::lock_guard lock(places_mutex());
        installed_places() = std::move(places);
    }
    Framebuffer::set_owner_side_opener(&open_installed);
}

}  // namespace velmar_ui::fb
