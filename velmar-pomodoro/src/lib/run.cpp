// velmar-pomodoro: start-up, the one loop on the main thread (the shared
// app loop, given this app's steps as hooks) and the way out.
//
// The app paints by itself rather than through the loop's default draw: its
// updates carry their own waveform codes (2 and 257, 9 and 10 in dark
// mode), and a running countdown is painted as changed rows, in two tones
// inside the dial's texts and the controls.
#include "velmar_ui/toolkit/app_loop.h"

#include <chrono>
#include <cstdlib>
#include <string>

#include "lib/app.h"
#include "lib/run.h"
#include "orvell_platform/env.h"
#include "orvell_platform/files.h"
#include "orvell_platform/profile.h"
#include "orvell_platform_linux/log.h"
#include "pomodoro_window/window.h"
#include "velmar_ui/clock.h"
#include "velmar_ui/orient.h"
#include "orvell_records/prefs.h"
#include "velmar_ui/toolkit/typing_draw.h"

namespace velmar_pomodoro {

namespace input = orvell_platform_linux::input;
namespace appsleep = velmar_ui::appsleep;
namespace tk = velmar_ui::toolkit;
namespace fb = velmar_ui::fb;
using Clock = std::chrono::steady_clock;

bool send_update(tk::AppPlatform& p, Redraw kind, bool dark, bool settings_open) {
    auto& shell = p.shell();
    if (!shell.awake() || kind == Redraw::None) return false;
    if (kind == Redraw::Full) {
        if (auto rendered = p.host().render(); !rendered) return false;
        const auto& frame = p.frame();
        shell.panel_mut().paint(fb::UpdateSpec{.waveform = dark ? 9u : 2u, .mode = 1, .region = false},
                                [&](fb::Paint& paint) {
                                    paint.frame(frame.data(), frame.size(), static_cast<std::size_t>(p.width()));
                                });
        return true;
    }
    const auto zones = timer_zones(static_cast<std::uint32_t>(p.width()), static_cast<std::uint32_t>(p.height()),
                                   settings_open);
    return velmar_ui::typing::draw(p.host(), shell.panel_mut(),
                                   fb::UpdateSpec{.waveform = dark ? 10u : 257u, .mode = 0, .region = true}, zones,
                                   false)
        .has_value();
}

int run() {
    // Every line says whose it is, the shared libraries' too: the
    // preferences below can have things to say before the platform opens.
    orvell_platform_linux::log::set_tag("velmar-pomodoro");
    // 1. Stop signals.
    if (auto ok = appsleep::install_stop_handlers(); !ok) {
        say(ok.error().text());
        return 1;
    }
    // 2, 3. The home preferences: the zone and dark mode.
    const auto store = velmar_ui::prefs::Store::open("/mnt/onboard", "/proc/mounts");
    const auto prefs = velmar_ui::prefs::HomePrefs::load(store);
    velmar_ui::clock::Page page;
    page.zone = prefs.time_zone;
    // 4. The boot id, whole.
    auto boot_id = orvell_platform::files::read_whole("/proc/sys/kernel/random/boot_id", 4096);
    if (!boot_id) {
        say(boot_id.error().text());
        return 1;
    }
    // 5. The zone's offset now; a change of daylight saving is seen at the
    // next start.
    const std::int64_t offset = page.offset(Now::read(*boot_id, 0).wall);
    const auto now = [&] { return Now::read(*boot_id, offset); };
    // 6. The timer.
    Controller c;
    c.path = timer::state_path();
    auto loaded = timer::load_timer(c.path, now());
    if (!loaded) {
        say(loaded.error());
        return 1;
    }
    c.timer = std::move(loaded->timer);
    if (loaded->rejected) {
        c.message = kUnreadable;
        if (!loaded->aside_error.empty()) say(loaded->aside_error);
    }

    // 7. The panel, through the life-cycle shell.
    auto platform = tk::AppPlatform::open({.log_tag = "velmar-pomodoro"});
    if (!platform) {
        say(platform.error().text());
        return 1;
    }
    tk::AppPlatform& p = **platform;
    // 8, 9. Auto-rotation: the panel turned before the window takes its size.
    const bool rotation_watch = velmar_ui::orient::auto_rotate();
    bool orientation_seen = false;
    if (rotation_watch) orientation_seen = tk::follow_orientation_file(p).orientation.has_value();

    // 10 to 12. The window.
    auto window = ui::TimerWindow::create(p.host());
    if (!window) {
        say(window.error().text());
        return 1;
    }
    TimerView view;
    view.dark_mode = prefs.dark_mode;
    view.back_label = orvell_platform::env::text("VELMAR_APP_BACK_LABEL").value_or("My Apps");
    view.title = "Pomodoro";
    view.ring_paths = ring_segment_paths();
    view.surface_width = static_cast<float>(p.width());
    view.surface_height = static_cast<float>(p.height());
    c.fill(view, now());
    view.apply(*window);
    TimerView shown = view;
    // 13. The one callback only queues.
    window->on_action([&](int code) { c.queue.push_back(code); });

    // 15. The input, with the start's inhibit. The loop is made over an
    // Input of no devices and opens them once the first frame is up (16):
    // that frame needs none of them.
    auto in = input::Input::detached(input::InputKind::Basic, orvell_platform::current());
    tk::AppLoop loop(p, in, {.tag = "velmar-pomodoro", .auto_rotate = false});
    auto last_full = Clock::now();
    Now pass_now = now();

    const auto paint = [&](Redraw kind) {
        if (send_update(p, kind, prefs.dark_mode, c.settings_open) && kind == Redraw::Full) last_full = Clock::now();
    };
    // Step 7 of a pass: the kind of update, then the view and the paint.
    const auto redraw = [&](bool forced) {
        const bool minute = Clock::now() - last_full >= std::chrono::seconds(60);
        const Redraw kind = c.choose(pass_now, minute, forced);
        if (kind == Redraw::None) return;
        view.surface_width = static_cast<float>(p.width());
        view.surface_height = static_cast<float>(p.height());
        c.fill(view, pass_now);
        view.apply(*window, &shown);
        shown = view;
        paint(kind);
    };

    loop.hooks.save = [&] {
        if (auto ok = timer::save_timer(c.path, c.timer); !ok) say("save before sleep: " + ok.error().text());
    };
    loop.hooks.resumed = [&] { c.resumed(); };
    loop.hooks.pass_started = [&] {
        pass_now = now();
        c.tick(pass_now);
    };
    loop.hooks.actions = [&]() -> tk::Flow {
        if (c.drain(pass_now)) return {.leave = true};
        c.save_if_changed();
        if (rotation_watch) {
            const tk::OrientationRead read = tk::follow_orientation_file(p);
            orientation_seen = read.orientation.has_value();
            if (read.turned) {
                p.host().pointer_exit();
                loop.inhibit().arm(input::Instant::clock::now());
                c.dirty = c.full = true;
            }
        }
        return {};
    };
    // The loop's own draw is not used: this app sends its updates itself.
    loop.hooks.snapshot = [&] {
        const bool forced = std::exchange(p.shell().redraw, false);
        redraw(forced);
        return tk::Update::None;
    };
    loop.hooks.wait = [&] {
        const std::int64_t ms = c.wait_ms(now(), orientation_seen);
        return tk::WaitPlan{.timeout_ms = static_cast<int>(ms), .extra = {},
                            .may_idle = c.timer.status != timer::Status::Running};
    };

    // 15, 16. The inhibit from now, the first (full) update, then the loop.
    loop.inhibit().arm(input::Instant::clock::now());
    pass_now = now();
    redraw(true);
    if (auto read = loop.open_input(input::InputKind::Basic); !read) {
        say("cannot read /dev/input: " + read.error().text());
        return 1;
    }
    tk::AppLoop::End end{};
    if (!appsleep::STOP_ASKED.load()) end = loop.run();
    switch (end.why) {
    case tk::AppLoop::Ending::HandoverFailed:
    case tk::AppLoop::Ending::DrawFailed:
        say(end.detail);
        return 1;
    case tk::AppLoop::Ending::LostIdleWork:
        std::fprintf(stderr, "%s velmar-pomodoro: lost idle work ownership: %s\n",
                     orvell_platform_linux::log::line().c_str(), end.detail.c_str());
        break;
    default:
        break;
    }
    // The way out: up to date, then saved.
    c.timer.tick(now());
    if (auto ok = timer::save_timer(c.path, c.timer); !ok) {
        say("save on exit: " + ok.error().text());
        return 1;
    }
    return 0;
}

}  // namespace velmar_pomodoro
