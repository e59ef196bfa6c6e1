// AppPlatform: what every app stands on. It holds the life-cycle shell
// (appsleep: the panel, the sleep hand-over, the idle-work lock), the
// toolkit host with its one window the size of the panel's logical surface,
// and the kept RGB565 frame the window renders into; it turns raw touches
// into window points and window changes into panel updates.
//
//     auto platform = AppPlatform::open({.log_tag = "velmar-2048"});
//     auto window = MyWindow::create();                  // into platform->host()
//     auto input = Input::open_watching(InputKind::Basic);
//     platform->draw(true);                              // first full update
//     for (;;) {
//         platform->wait(*input, {}, -1, true);          // input, timers, wake
//         for (auto& e : input->poll()) platform->deliver(e, *input);
//         ... drain the window's callbacks, publish ...
//         platform->draw(false);                         // what changed
//     }
//
// Fixed for every app: no event loop of its own (the app drives the host),
// a 500 ms double-click interval, a text cursor that does not blink (each
// blink would cost an e-ink update) unless the app asks for a flash cycle,
// no clipboard in the toolkit's text fields (the copy and paste keys go
// nowhere) but an in-memory one the app's own callbacks may use, no opening
// of addresses.
//
// Touch mapping: the system's one (velmar_ui/services/touch.h): the whole
// pixel of the logical surface under the finger, through the device
// profile's mirroring and the panel's rotation, divided by the window's scale.
//
// One platform per process, on the thread that made it.
#pragma once

#include "orvell_platform_linux/input.h"
#include "velmar_ui/services/appsleep.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <QPointF>
#include <QString>

#include "orvell_platform/error.h"
#include "orvell_platform/profile.h"
#include "velmar_ui/toolkit/host.h"

namespace velmar_ui::toolkit {

struct AppPlatformOptions {
    // The program's log tag ("velmar-2048"): the toolkit's lines and, from
    // the platform's opening on, the shared libraries' (log::set_tag).
    std::string log_tag = "velmar-app";
    // Where the Noto fonts are registered from (see HostOptions).
    std::string font_dir = {};
    // The text cursor's flash cycle in ms; 0: it does not blink.
    int cursor_flash_ms = 0;
};

class AppPlatform {
public:
    // Opens the shell on VELMAR_FB (else "/dev/fb0"), then the host with a
    // window of the panel's logical size over a white kept frame. Fails
    // when the panel cannot be opened or a host already exists.
    static Result<std::unique_ptr<AppPlatform>> open(const AppPlatformOptions& options);
    // The same over a given panel path and opener (tests).
    static Result<std::unique_ptr<AppPlatform>> open_with(const AppPlatformOptions& options,
                                                          const std::filesystem::path& fb_path,
                                                          appsleep::PanelOpener opener);

    AppPlatform(const AppPlatform&) = delete;
    AppPlatform& operator=(const AppPlatform&) = delete;
    ~AppPlatform();

    Host& host() noexcept { return *host_; }
    appsleep::AppSleep& shell() noexcept { return shell_; }
    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    const std::vector<std::uint16_t>& frame() const noexcept { return shell_.frame; }

    // Time since the platform was made (monotonic clock).
    std::chrono::milliseconds since_start() const;

    // Hands a touch event to the window at its window point (the panel
    // point divided by the host's scale; down: a move
    // and a press; move; up: a release and the pointer leaving); other
    // events are not the window's and give false. The axis ranges are read
    // from `input` each time (a touchscreen may come late).
    bool deliver(const orvell_platform_linux::input::Event& event, const orvell_platform_linux::input::Input& input);
    QPointF touch_point(std::int32_t raw_x, std::int32_t raw_y, const orvell_platform_linux::input::Input& input) const;

    // Renders what changed and sends it to the panel: a full update of the
    // whole frame, or a partial update of the changed region (nothing when
    // nothing changed). Returns whether an update was sent. Asleep (no
    // panel): nothing is drawn.
    Result<bool> draw(bool full);

    // The shell's wait with the host as its window (see AppSleep::wait).
    Status wait(orvell_platform_linux::input::Input& input, std::span<const int> extra, int timeout_ms, bool may_idle);

    // The panel turned: a white frame and window of the new logical size.
    void resize(int new_width, int new_height);

    // The app's own clipboard: held in memory, never shared.
    void set_clipboard(const QString& text) { clipboard_ = text; }
    const QString& clipboard() const noexcept { return clipboard_; }

private:
    AppPlatform(appsleep::AppSleep shell, int width, int height);
    static Result<std::unique_ptr<AppPlatform>> finish(const AppPlatformOptions& options,
                                                       Result<appsleep::AppSleep> shell);

    appsleep::AppSleep shell_;
    int width_;
    int height_;
    std::unique_ptr<Host> host_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    QString clipboard_;
};

}  // namespace velmar_ui::toolkit
