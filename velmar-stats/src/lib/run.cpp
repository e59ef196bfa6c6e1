// velmar-stats: start-up in its own order, then the apps' one loop with the
// statistics app's steps as hooks (app.cpp). It writes nothing: every
// figure comes from the reader's records, read again after each wake.
#include "lib/app.h"

#include <string>

#include "lib/run.h"
#include "orvell_platform/env.h"
#include "orvell_platform/profile.h"
#include "orvell_platform_linux/log.h"

namespace velmar_stats {

namespace input = orvell_platform_linux::input;
namespace tk = velmar_ui::toolkit;

namespace {

void say(const std::string& line) { orvell_platform_linux::log::say("velmar-stats: " + line); }

}  // namespace

int main_entry() {
    if (auto ok = velmar_ui::appsleep::install_stop_handlers(); !ok) {
        say(ok.error().text());
        return 1;
    }
    const std::string fb_path = orvell_platform::env::text("VELMAR_FB").value_or("/dev/fb0");
    auto platform = tk::AppPlatform::open({.log_tag = "velmar-stats"});
    if (!platform) {
        say("cannot open " + fb_path + ": " + platform.error().text());
        return 1;
    }
    auto app = StatsApp::open(**platform);
    if (!app) {
        say(app.error().text());  // "the window would not build: ..."
        return 1;
    }
    // The loop is made over an Input of no devices and opens them once the
    // first frame is up: that frame needs none of them.
    auto in = input::Input::detached(input::InputKind::Basic, orvell_platform::current());
    tk::AppLoop& loop = (*app)->attach(in);
    if (auto started = loop.start(); !started) {
        say(started.error().text());
        return 1;
    }
    if (auto read = loop.open_input(input::InputKind::Basic); !read) {
        say("cannot read /dev/input: " + read.error().text());
        return 1;
    }
    const tk::AppLoop::End end = loop.run();
    switch (end.why) {
    case tk::AppLoop::Ending::Stopped: say("asked to stop."); break;
    case tk::AppLoop::Ending::LostIdleWork: say("lost idle work ownership: " + end.detail); break;
    case tk::AppLoop::Ending::HandoverFailed: say("sleep handover failed: " + end.detail); break;
    case tk::AppLoop::Ending::DrawFailed: say(end.detail); break;
    default: break;
    }
    if (end.status() != 0) return 1;
    say("closing.");
    return 0;
}

}  // namespace velmar_stats
