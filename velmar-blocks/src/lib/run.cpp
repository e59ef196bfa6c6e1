// velmar-blocks: start-up in the game's order, then the platform's one loop
// given the game's hooks, then the last save. The window's callbacks only
// queue commands; the game changes only in the loop's pass.
#include "velmar_ui/toolkit/app_loop.h"

#include "lib/run.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "blocks_window/window.h"
#include "blocks_window/window_view.h"
#include "lib/show.h"
#include "orvell_platform/env.h"
#include "orvell_platform/profile.h"
#include "orvell_platform_linux/log.h"
#include "velmar_ui/orient.h"
#include "orvell_records/prefs.h"
#include "velmar_ui/sysfs.h"

namespace velmar_blocks {

namespace input = orvell_platform_linux::input;
namespace tk = velmar_ui::toolkit;
using blockslayout::CapKind;

namespace {

void say(std::string_view line) { orvell_platform_linux::log::say(fmt::format("velmar-blocks: {}", line)); }

std::string open_line(const blockslayout::Layout& l) {
    const blockslayout::Rect r = blockslayout::two_tone_rect(l);
    return fmt::format(
        "open on a {}x{} surface, {} px cells, a drop is a {} px swipe, the field goes down two level over ({}, {}, {}, "
        "{})",
        l.width, l.height, l.cell, blockslayout::swipe_length(l), r.x, r.y, r.w, r.h);
}

}  // namespace

// The hooks and window callbacks below capture this function's locals by reference, so those
// locals have to stay alive for as long as the loop and the window can call them. Each start-up
// failure says its sentence and returns 1 before the loop runs.
int main(const RunOptions& options) {
    if (auto ok = velmar_ui::appsleep::install_stop_handlers(); !ok) {
        say("cannot install the stop handlers: " + ok.error().text());
        return 1;
    }
    const std::filesystem::path save = save_path();
    // Used only to name the device in the failure message; the platform does its own opening
    // below.
    const std::string fb_path = options.panel ? options.panel->first.string()
                                              : orvell_platform::env::text("VELMAR_FB").value_or("/dev/fb0");

    const tk::AppPlatformOptions platform_options{.log_tag = "velmar-blocks"};
    auto platform = options.panel
                        ? tk::AppPlatform::open_with(platform_options, options.panel->first, options.panel->second)
                        : tk::AppPlatform::open(platform_options);
    if (!platform) {
        say(fmt::format("cannot open {}: {}", fb_path, platform.error().text()));
        return 1;
    }
    tk::AppPlatform& p = **platform;

    // Done before the layout is computed, so that the width and height are asked for after the
    // orientation is settled. An unreadable orientation file is reported and start-up goes on.
    if (velmar_ui::orient::auto_rotate()) {
        const tk::OrientationRead read = tk::follow_orientation_file(p);
        if (!read.error.empty())
            say("the orientation file says " + read.error);
        else if (read.orientation)
            say(fmt::format("the device is {}, so that is the way up", velmar_ui::orient::word(*read.orientation)));
    }

    const Log log = [](std::string_view line) { say(line); };
    Opened opened = open_game(save, options.clocks.seed(), log);
    // The player has to resume by hand; the game does not start falling as soon as the window
    // appears.
    if (opened.resumed) opened.game.paused = true;

    auto laid = blockslayout::layout(p.width(), p.height());
    if (!laid) {
        say(laid.error());
        return 1;
    }

    auto window = ui::BlocksWindow::create(p.host());
    if (!window) {
        // The toolkit's sentence may already say so.
        std::string why = window.error().text();
        // Cut from the front of the error when it is there already, so the message does not say it
        // twice.
        constexpr std::string_view lead = "the window would not build: ";
        if (why.starts_with(lead)) why.erase(0, lead.size());
        say(std::string(lead) + why);
        return 1;
    }

    // opened.game is moved from here on; the live game is play.game and the live layout is
    // play.layout, which a turn replaces.
    Play play(std::move(opened.game), *laid, save, log, options.clocks);
    auto [brightness, warmth, with_warmth] = velmar_ui::sysfs::frontlight_levels(options.backlight);
    play.brightness = brightness;
    play.warmth = warmth;
    // Holds options by reference, so the caller's RunOptions must outlive play. A default argument
    // does, as it lives until the call to main has returned.
    play.apply_light = [&options](float b, float w) { return velmar_ui::sysfs::apply_frontlight(options.backlight, b, w); };

    ui::BlocksView view;
    view.title = "Blocks";
    view.dark_mode = velmar_ui::prefs::HomePrefs::load(velmar_ui::prefs::Store::open("/mnt/onboard", "/proc/mounts"))
                         .dark_mode;
    view.has_frontlight = orvell_platform::capabilities().frontlight;
    view.back_label = orvell_platform::env::text("VELMAR_APP_BACK_LABEL").value_or("My Apps");
    view.light_brightness = brightness;
    view.light_warmth = warmth;
    view.light_has_warmth = with_warmth;

    // Filled by the callbacks and the page keys, and emptied by the actions hook once a pass or by
    // the resumed hook after sleep.
    std::vector<Queued> queue;
    window->on_cap_pressed([&](int i) { queue.push_back({Command::Press, i}); });
    window->on_field_tapped([&] { queue.push_back({Command::Turn}); });
    window->on_light_changed([&](float b, float w) { queue.push_back({Command::LightChanged, 0, b, w}); });
    window->on_light_closed([&] { queue.push_back({Command::CloseLight}); });
    window->on_light_opened([&] { queue.push_back({Command::OpenLight}); });
    window->on_back([&] { queue.push_back({Command::Back}); });

    blockspaint::place(view, play.layout);
    blockspaint::paint(view, play.layout, play.game, std::nullopt);
    view.apply(*window);
    // The view as the window last received it. publish hands it to apply as the previous state and
    // then has to renew it, or the next call would be given a stale one.
    ui::BlocksView shown = view;
    // Kept outside the hooks because typing_zones returns its address; a turn assigns a new value
    // into the same object, so the address stays valid.
    velmar_ui::twotone::Zones zones = blockslayout::two_tone_zones(play.layout, velmar_ui::twotone::shipped());

    // The loop is made over an Input of no devices and opens them once the
    // first frame is up (open_input below): that frame needs none of them.
    auto in = input::Input::detached(input::InputKind::Basic, orvell_platform::current());

    // Every drop is checked against the layout's own length below; the
    // loop's threshold is the least of them.
    tk::AppLoop loop(p, in,
                     {.tag = "velmar-blocks",
                      .swipe_threshold = 101,
                      .swipe_axes = velmar_ui::gesture::Axes::Vertical,
                      .swipe_cancel = tk::SwipeCancel::ExitOnly});
    // Set by the swiped hook and taken by actions, so a swipe changes the game in the same place
    // as the queued commands do.
    bool drop = false;
    bool wake_pending = false;
    const auto publish = [&] {
        view.light_open = play.light_open;
        view.light_brightness = play.brightness;
        view.light_warmth = play.warmth;
        blockspaint::paint(view, play.layout, play.game, play.pressed());
        view.apply(*window, &shown);
        shown = view;
    };

    std::chrono::steady_clock::time_point pass_start{};
    loop.hooks.pass_started = [&] { pass_start = std::chrono::steady_clock::now(); };
    loop.hooks.drawn = [&](tk::Update) {
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                pass_start);
        // Measured from the start of the pass to the end of drawing; exactly 250 ms is not
        // reported.
        if (took.count() > 250)
            say(fmt::format("that pass took {} ms and {} update(s), which is over the {} ms a falling piece is "
                            "answered in.",
                            took.count(), 1, 250));
    };
    loop.hooks.save = [&] { play.save_for_sleep(); };
    // Presses and a swipe left from before the sleep are thrown away, so that they do not move a
    // piece after waking. The wake flag is kept for the next snapshot, which passes it to
    // play.refresh.
    loop.hooks.resumed = [&] {
        queue.clear();
        drop = false;
        wake_pending = true;
        play.woke();
    };
    // No drop can begin while the light panel is open; moves_reach_window sends the moves to the
    // window for that time.
    loop.hooks.swipe_may_start = [&](QPointF at) {
        return !play.light_open && blockslayout::in_swipe_zone(play.layout, static_cast<std::int32_t>(at.x()),
                                                                static_cast<std::int32_t>(at.y()));
    };
    loop.hooks.swiped = [&](const tk::Swipe& s) {
        // Downward travel is positive, as y grows down the screen. With 55 px cells the layout
        // asks for 110, so a swipe of 105 passes the loop's threshold of 101 and is still turned
        // down here.
        const double dy = s.to.y() - s.from.y();
        if (s.direction != velmar_ui::gesture::Direction::Down || dy < blockslayout::swipe_length(play.layout))
            return false;
        drop = true;
        return true;
    };
    loop.hooks.moves_reach_window = [&] { return play.light_open; };
    // A page key becomes a press of the matching turn control, so it takes the same path as a
    // finger on that control. PageBack turns left and any other key turns right; if there is no
    // such control, nothing is queued.
    loop.hooks.page_key = [&](input::EventKind key, bool) {
        const auto control =
            play.control_of(key == input::EventKind::PageBack ? CapKind::TurnLeft : CapKind::TurnRight);
        if (control) queue.push_back({Command::Press, static_cast<std::int32_t>(*control)});
    };
    // The order within a pass is drop, then commands, then the timed tick. A command that leaves
    // returns before the tick, so the game gets no further tick on the way out.
    loop.hooks.actions = [&]() -> tk::Flow {
        if (std::exchange(drop, false)) play.drop();
        // The queue is swapped out before it is run, so anything queued meanwhile waits for the
        // next pass instead of changing the list being read.
        const std::vector<Queued> commands = std::exchange(queue, {});
        if (play.run(commands)) return {.leave = true};
        play.tick();
        return {};
    };
    // Only tries the new size and changes nothing, so a refused turn leaves the current layout,
    // zones and view as they were.
    loop.hooks.turning = [&](int width, int height) {
        auto next = blockslayout::layout(width, height);
        if (!next) {
            say("that turn was refused: " + next.error());
            return false;
        }
        return true;
    };
    loop.hooks.turned = [&](int width, int height) {
        auto next = blockslayout::layout(width, height);
        if (!next) return;
        // Has to come first: the zones, place and publish below all read play.layout. The wake
        // flag is dropped afterwards because publish has just brought the whole view up to date.
        play.turned(*next);
        zones = blockslayout::two_tone_zones(play.layout, velmar_ui::twotone::shipped());
        blockspaint::place(view, play.layout);
        publish();
        wake_pending = false;
        const auto word = loop.orientation();
        say(fmt::format("turned to {}, a {}x{} surface with {} px cells",
                        word ? velmar_ui::orient::word(*word) : std::string_view("?"), width, height,
                        play.layout.cell));
    };
    bool first = true;
    loop.hooks.snapshot = [&] {
        // The first frame was already painted and applied above, before the loop was made, so it
        // is asked for in full without consulting play or publishing.
        if (std::exchange(first, false)) return tk::Update::Full;
        // The wake flag is cleared even when the answer is None, so one wake counts for one
        // refresh.
        const Refresh r = play.refresh(std::exchange(wake_pending, false));
        if (r == Refresh::None) return tk::Update::None;
        publish();
        return r == Refresh::Full ? tk::Update::Full : tk::Update::Fast;
    };
    loop.hooks.typing_zones = [&]() -> const velmar_ui::twotone::Zones* { return &zones; };
    loop.hooks.wait = [&] {
        return tk::WaitPlan{.timeout_ms = play.wait_ms(), .extra = {}, .may_idle = play.may_idle()};
    };

    // Start-up has read the orientation file already and said what it found.
    bool starting = true;
    loop.hooks.orientation_error = [&](const std::string& error) {
        if (!starting) say("the orientation file says " + error);
    };
    if (auto started = loop.start(); !started) {
        say("the first update failed: " + started.error().text());
        return 1;
    }
    // Needed because the loop was built over a detached Input; without it neither touches nor keys
    // would arrive.
    if (auto read = loop.open_input(input::InputKind::Basic); !read) {
        say("cannot read /dev/input: " + read.error().text());
        return 1;
    }
    starting = false;
    say(open_line(play.layout));
    play.started();

    tk::AppLoop::End end{tk::AppLoop::Ending::Stopped, {}};
    // A stop asked for during start-up skips the loop. end then keeps its initial value, Stopped,
    // and the save below still happens.
    if (!velmar_ui::appsleep::STOP_ASKED.load()) end = loop.run();
    switch (end.why) {
    // Returns at once, without the save below. The other endings, a failed draw among them, go on
    // to save_now and give their own status.
    case tk::AppLoop::Ending::HandoverFailed:
        say("sleep handover failed: " + end.detail);
        return 1;
    case tk::AppLoop::Ending::Stopped: say("asked to stop."); break;
    case tk::AppLoop::Ending::LostIdleWork: say("lost idle work ownership: " + end.detail); break;
    case tk::AppLoop::Ending::DrawFailed: say("an update failed: " + end.detail); break;
    case tk::AppLoop::Ending::Left:
    case tk::AppLoop::Ending::StopRequested: break;
    }
    play.save_now();
    say("closing.");
    return end.status();
}

}  // namespace velmar_blocks
