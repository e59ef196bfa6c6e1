// velmar-test-app: the smallest app there is, and the template of every app:
// the platform (shell, host, frame), the window from its tables, the shared
// header band, and the one loop (touches, the sleep hand-over, turns, panel
// updates of what changed) given only hooks. A tap on the big button counts;
// the back control (or SIGTERM) leaves.
#include "velmar_ui/toolkit/app_loop.h"
#include "velmar_ui/toolkit/app_start.h"

#include "demo/test_app.h"
#include "demo/window.h"
#include "demo/window_view.h"

#include <cstdlib>
#include <string>

#include "orvell_platform/env.h"
#include "orvell_platform/profile.h"
#include "orvell_platform_linux/log.h"

namespace velmar_ui::toolkit::demo {

namespace input = orvell_platform_linux::input;

namespace {

void say(const std::string& line) { orvell_platform_linux::log::say("velmar-test-app: " + line); }

}  // namespace

int run_test_app() {
    if (auto ok = appsleep::install_stop_handlers(); !ok) {
        say("cannot install the stop handlers: " + ok.error().text());
        return 1;
    }
    auto platform = AppPlatform::open({.log_tag = "velmar-test-app"});
    if (!platform) {
        say(platform.error().text());
        return 1;
    }
    AppPlatform& p = **platform;
    auto window = TestAppWindow::create(p.host());
    if (!window) {
        say(window.error().text());
        return 1;
    }
    bool leave = false, tapped = false;
    window->on_back_pressed([&] { leave = true; });
    window->on_button_tapped([&] { tapped = true; });
    // What the window shows: the logic fills the view, apply() writes what
    // changed since the last one.
    TestAppView view;
    view.surface_width = static_cast<float>(p.width());
    view.surface_height = static_cast<float>(p.height());
    view.back_label = orvell_platform::env::text("VELMAR_APP_BACK_LABEL").value_or("My Apps");
    view.title = "Toolkit";
    // Ink and paper as Home's preference says, as every app starts.
    view.dark_mode = AppStart::dark_mode(AppDevice{});
    view.apply(*window);
    TestAppView shown = view;

    // The loop is made over an Input of no devices and opens them once the
    // first frame is up (open_input below): that frame needs none of them.
    auto in = input::Input::detached(input::InputKind::Basic, orvell_platform::current());
    AppLoop loop(p, in, {.tag = "velmar-test-app"});
    loop.hooks.turned = [&](int width, int height) {
        view.surface_width = static_cast<float>(width);
        view.surface_height = static_cast<float>(height);
    };
    loop.hooks.actions = [&]() -> Flow {
        if (leave) return {.leave = true};
        if (!tapped) return {};
        tapped = false;
        ++view.taps;
        say("tap " + std::to_string(view.taps));
        return {.update = Update::Fast};
    };
    loop.hooks.snapshot = [&] {
        view.apply(*window, &shown);
        shown = view;
        return Update::Fast;
    };
    if (auto started = loop.start(); !started) {
        say("the first update failed: " + started.error().text());
        return 1;
    }
    if (auto read = loop.open_input(input::InputKind::Basic); !read) {
        say("cannot read /dev/input: " + read.error().text());
        return 1;
    }
    say("open on a " + std::to_string(p.width()) + "x" + std::to_string(p.height()) + " surface");

    const AppLoop::End end = loop.run();
    switch (end.why) {
        case AppLoop::Ending::Left:
            say("back: leaving.");
            break;
        case AppLoop::Ending::Stopped:
            say("asked to stop.");
            break;
        case AppLoop::Ending::StopRequested:
            break;
        case AppLoop::Ending::LostIdleWork:
            say("lost idle work ownership: " + end.detail);
            break;
        case AppLoop::Ending::HandoverFailed:
            say("sleep handover failed: " + end.detail);
            break;
        case AppLoop::Ending::DrawFailed:
            say("an update failed: " + end.detail);
            break;
    }
    return end.status();
}

}  // namespace velmar_ui::toolkit::demo

int main() { return velmar_ui::toolkit::demo::run_test_app(); }
