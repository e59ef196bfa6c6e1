/*
 * Joins the panel with its sleep shell, the toolkit host and the frame between them into one
 * object that an app opens once. The host renders into the shell's frame, and draw() sends that
 * frame, or just its damaged parts, to the panel. Both ways of opening meet in finish(), which
 * builds the parts in order. The frame, the host and the stored width and height have to agree, so
 * a change of size goes through resize().
 */
#include "velmar_ui/toolkit/app_platform.h"

#include <algorithm>
#include <utility>

#include <QGuiApplication>
#include <QStyleHints>

#include "orvell_platform/env.h"
#include "orvell_platform/files.h"
#include "orvell_platform/storage.h"
#include "orvell_platform_linux/log.h"
#include "velmar_ui/services/touch.h"

namespace velmar_ui::toolkit {

namespace input = orvell_platform_linux::input;
using orvell_platform::ErrorKind;
using orvell_platform::fail;

AppPlatform::AppPlatform(appsleep::AppSleep shell, int width, int height)
    : shell_(std::move(shell)), width_(width), height_(height) {}

AppPlatform::~AppPlatform() {
    // The window goes before the frame it renders into.
    host_.reset();
}

namespace {

// The app's own folders lose what an app killed in the midst of a save
// left there, older names too (its first write into any other folder
// sweeps only the names a person's file cannot have).
void sweep_own_folders() {
    // Folders that are not set are skipped, and a failed sweep is ignored: it does not keep the
    // app from opening.
    const orvell_platform::AppDirs dirs = orvell_platform::AppDirs::from_env();
    for (const auto& dir : {dirs.data, dirs.state})
        if (dir) (void)orvell_platform::files::sweep_temporaries(*dir);
}

}  // namespace

Result<std::unique_ptr<AppPlatform>> AppPlatform::open(const AppPlatformOptions& options) {
    // The shared libraries' lines carry the app's own tag from here on.
    orvell_platform_linux::log::set_tag(options.log_tag);
    sweep_own_folders();
    // value_or covers a variable that is not set; the empty check on the next line covers one set
    // to nothing. Both end at /dev/fb0.
    const std::string fb = orvell_platform::env::text("VELMAR_FB").value_or("/dev/fb0");
    return finish(options, appsleep::AppSleep::open(fb.empty() ? "/dev/fb0" : fb));
}

// The same start with the caller's own path and opener; VELMAR_FB is not consulted here.
Result<std::unique_ptr<AppPlatform>> AppPlatform::open_with(const AppPlatformOptions& options,
                                                            const std::filesystem::path& fb_path,
                                                            appsleep::PanelOpener opener) {
    orvell_platform_linux::log::set_tag(options.log_tag);
    sweep_own_folders();
    return finish(options, appsleep::AppSleep::open_with(fb_path, std::move(opener)));
}

// Takes the shell as a Result so that a panel that would not open is reported in the same words
// for both callers. If a later step fails, the unique_ptr takes down whatever was already built.
Result<std::unique_ptr<AppPlatform>> AppPlatform::finish(const AppPlatformOptions& options,
                                                         Result<appsleep::AppSleep> shell) {
    if (!shell) return fail(shell.error().with_context("the app's panel would not open"));
    const fb::Point size = shell->panel().logical_size();
    const int width = static_cast<int>(size.x), height = static_cast<int>(size.y);
    // Checked before the sizes are cast to size_t for the frame, where a negative one would become
    // enormous.
    if (width <= 0 || height <= 0) return fail(ErrorKind::InvalidData, "the panel has no logical surface");
    std::unique_ptr<AppPlatform> platform(new AppPlatform(std::move(*shell), width, height));

    HostOptions host_options;
    host_options.width = width;
    host_options.height = height;
    host_options.log_tag = options.log_tag;
    host_options.font_dir = options.font_dir;
    auto host = Host::create(host_options);
    if (!host) return fail(host.error().with_context("the UI toolkit would not take the platform"));
    platform->host_ = std::move(*host);
    // Zero or less leaves Qt's own cursor flash time alone.
    if (options.cursor_flash_ms > 0) QGuiApplication::styleHints()->setCursorFlashTime(options.cursor_flash_ms);

    auto& frame = platform->shell_.frame;
    // One entry per pixel with no padding, so the stride equals the width: a 600 by 800 panel has
    // 480000 entries. The host is given the vector's raw storage, so reallocating it anywhere else
    // would leave the host with a dangling pointer.
    frame.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xFFFF);
    if (auto attached = platform->host_->attach_frame({frame.data(), width, height, width}); !attached) {
        return fail(attached.error());
    }
    return platform;
}

std::chrono::milliseconds AppPlatform::since_start() const {
    const auto d = std::chrono::steady_clock::now() - start_;
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(d), std::chrono::milliseconds(0));
}

QPointF AppPlatform::touch_point(std::int32_t raw_x, std::int32_t raw_y, const input::Input& in) const {
    // Panel points, divided back into the window's own when it is scaled.
    const fb::Point px = touch::to_pixel(touch::Ranges::of(in), shell_.panel(), raw_x, raw_y);
    const QPointF panel(px.x, px.y);
    const double scale = host_->scale();
    // At scale 2 a touch at panel point (300, 120) is (150, 60) in the window.
    return scale == 1.0 ? panel : panel / scale;
}

// Hands a touch straight to the host. False means the event was not consumed, either because it is
// no touch or because the panel is asleep. An event without a time stamp gets the present time.
bool AppPlatform::deliver(const input::Event& event, const input::Input& in) {
    TouchPhase phase;
    switch (event.kind) {
        case input::EventKind::TouchDown:
            phase = TouchPhase::Down;
            break;
        case input::EventKind::TouchMove:
            phase = TouchPhase::Move;
            break;
        case input::EventKind::TouchUp:
            phase = TouchPhase::Up;
            break;
        default:
            return false;
    }
    if (!shell_.awake()) return false;
    host_->touch(phase, touch_point(event.x(), event.y(), in), event.at_or(std::chrono::steady_clock::now()));
    return true;
}

// True only when an update was sent; asleep, or with nothing damaged on a partial draw, it is
// false and no error.
Result<bool> AppPlatform::draw(bool full) {
    if (!shell_.awake()) return false;
    // Rendering comes first for a full draw too, since the frame must hold the window's latest
    // state before it is sent whole.
    auto damage = host_->render();
    if (!damage) return fail(damage.error());
    if (!full && damage->empty()) return false;
    const auto& frame = shell_.frame;
    const std::size_t stride = static_cast<std::size_t>(width_);
    const fb::UpdateSpec update = full ? fb::UpdateSpec{.waveform = 2u, .mode = 1, .region = false}
                                       : fb::UpdateSpec{.waveform = fb::kWaveformAuto, .mode = 0, .region = true};
    shell_.panel_mut().paint(update, [&](fb::Paint& p) {
        if (full) {
            p.frame(frame.data(), frame.size(), stride);
            return;
        }
        for (const frame::Rect& r : damage->rects) {
            // Empty rectangles are skipped before the casts below, where a width of -1 would turn
            // into 4294967295.
            if (r.width <= 0 || r.height <= 0) continue;
            p.rect_quantised(frame.data(), frame.size(), stride, static_cast<std::uint32_t>(r.x),
                             static_cast<std::uint32_t>(r.y), static_cast<std::uint32_t>(r.width),
                             static_cast<std::uint32_t>(r.height), twotone::Quantise::Off);
        }
    });
    return true;
}

Status AppPlatform::wait(input::Input& in, std::span<const int> extra, int timeout_ms, bool may_idle) {
    return shell_.wait(in, extra, timeout_ms, may_idle, *host_);
}

void AppPlatform::resize(int new_width, int new_height) {
    // The shell is given the old size beside the new one, so the members may change only after
    // this call. Negative sizes are stored as 0.
    shell_.resize(*host_, shell_.frame, width_, height_, new_width, new_height);
    width_ = std::max(new_width, 0);
    height_ = std::max(new_height, 0);
}

}  // namespace velmar_ui::toolkit
