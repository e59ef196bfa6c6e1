// velmar-calculator from start-up to the end: the platform and the window,
// the engine answering the pad, the front light, turns, and the one loop.
// Nothing is kept on the card: a sleep only gives up and takes back the
// panel.
#include "velmar_ui/toolkit/app_loop.h"

#include "lib/run.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "calcview/calcview.h"
#include "lib/window_sync.h"
#include "orvell_platform/env.h"
#include "orvell_platform/profile.h"
#include "orvell_platform_linux/log.h"
#include "velmar_ui/orient.h"
#include "orvell_records/prefs.h"
#include "velmar_ui/sysfs.h"

namespace velmar_calculator {

namespace input = orvell_platform_linux::input;
namespace appsleep = velmar_ui::appsleep;
namespace tk = velmar_ui::toolkit;
using Clock = std::chrono::steady_clock;

namespace {

void say(const std::string& line) { orvell_platform_linux::log::say("velmar-calculator: " + line); }

// What a window callback asks of the loop.
struct UiEvent {
    // `index` has meaning only for KeyPressed, and `brightness` and `warmth` only for
    // LightChanged.
    enum Tag : std::uint8_t { LightToggled = 0, LightDismissed = 1, LightChanged = 2, KeyPressed = 3, Back = 4 };
    Tag tag;
    int index = 0;
    float brightness = 0, warmth = 0;
};

// A tap is shown pressed this long.
constexpr auto kPressedFor = std::chrono::milliseconds(250);
// A pass from the press to the update should take no longer.
constexpr int kPassBudgetMs = 250;

}  // namespace

// The order of the set-up matters: the orientation decides the surface size, the size decides the
// pad, and the pad must be in the view before the first frame. The hooks capture these locals by
// reference, so the locals must outlive the loop.
int run(const RunOptions& options) {
    if (auto ok = appsleep::install_stop_handlers(); !ok) {
        say("cannot install the stop handlers: " + ok.error().text());
        return 1;
    }
    // Used only in the failure message below; the open call is not given it.
    const std::string fb_path = orvell_platform::env::text("VELMAR_FB").value_or("/dev/fb0");
    const tk::AppPlatformOptions platform_options{.log_tag = "velmar-calculator"};
    auto platform = options.panel ? tk::AppPlatform::open_with(platform_options, options.panel->first,
                                                              options.panel->second)
                                  : tk::AppPlatform::open(platform_options);
    if (!platform) {
        say(fmt::format("cannot open {}: {}", options.panel ? options.panel->first.string() : fb_path,
                        platform.error().text()));
        return 1;
    }
    tk::AppPlatform& p = **platform;

    // Which way is up, before the pad is laid out for it.
    if (velmar_ui::orient::auto_rotate()) {
        const tk::OrientationRead read = tk::follow_orientation_file(p);
        if (!read.error.empty()) say("the orientation file says " + read.error);
        else if (read.orientation)
            say(fmt::format("the device is {}, so that is the way up", velmar_ui::orient::word(*read.orientation)));
    }
    // Done before the window is built, so a surface too small for the pad ends the program with
    // the layout's own sentence.
    auto first = calcview::layout(p.width(), p.height());
    if (!first) {
        say(first.error());
        return 1;
    }
    calcview::PadLayout pad = std::move(*first);

    auto built = ui::CalculatorWindow::create(p.host());
    if (!built) {
        // The toolkit's sentence may already begin as ours does.
        const std::string lead = "the window would not build: ";
        std::string why = built.error().text();
        if (why.starts_with(lead)) why.erase(0, lead.size());
        say(lead + why);
        return 1;
    }
    ui::CalculatorWindow& window = *built;
    ui::CalculatorView view;
    // Read once; nothing in the loop loads the preference again.
    view.dark_mode =
        velmar_ui::prefs::HomePrefs::load(velmar_ui::prefs::Store::open(options.card, options.mounts)).dark_mode;
    view.title = "Calculator";

    // The callbacks only queue; the loop takes the whole queue each pass.
    std::vector<UiEvent> queue;
    window.on_light_toggled([&] { queue.push_back({UiEvent::LightToggled}); });
    window.on_light_dismissed([&] { queue.push_back({UiEvent::LightDismissed}); });
    window.on_light_changed([&](float b, float w) {
        queue.push_back({.tag = UiEvent::LightChanged, .brightness = b, .warmth = w});
    });
    window.on_key_pressed([&](int index) { queue.push_back({.tag = UiEvent::KeyPressed, .index = index < 0 ? 0 : index}); });
    window.on_back_pressed([&] { queue.push_back({UiEvent::Back}); });

    view.has_frontlight = orvell_platform::capabilities().frontlight;
    view.back_label = orvell_platform::env::text("VELMAR_APP_BACK_LABEL").value_or("My Apps");
    {
        // The sliders start from the levels the controllers report, not from fixed defaults.
        const auto [brightness, warmth, both] = velmar_ui::sysfs::frontlight_levels(options.backlight);
        view.light_brightness = brightness;
        view.light_warmth = warmth;
        view.light_has_warmth = both;
    }

    calcengine::Engine engine;
    int pressed = -1;
    // Meaningful only while `pressed` is not -1.
    Clock::time_point pressed_until{};
    calcview::push_pad(view, pad);
    calcview::push_texts(view, engine);
    view.apply(window);
    calcview::push_keys(window, pad, pressed);
    // `written` is the view as the window last received it, which publish compares against. `last`
    // is the matching snapshot, so the first pass does not redraw what is already there.
    ui::CalculatorView written = view;
    calcview::Shown last = calcview::Shown::of(engine, pressed);

    // The loop is made over an Input of no devices and opens them once the
    // first frame is up (open_input below): that frame needs none of them.
    auto in = input::Input::detached(input::InputKind::Basic, orvell_platform::current());

    tk::AppLoop loop(p, in, {.tag = "velmar-calculator"});
    std::optional<Clock::time_point> pass_start;
    // Carries the layout accepted by the turning hook over to the turned hook.
    std::optional<calcview::PadLayout> turned_to;
    bool changed = false;
    velmar_ui::twotone::Zones zones;

    // Writes what the loop holds into the window: the view's fields that
    // moved and the key rows that differ.
    const auto publish = [&] {
        // The texts go into the view before it is applied, and `written` is updated only
        // afterwards; the other way round the comparison would find no difference.
        calcview::push_texts(view, engine);
        view.apply(window, &written);
        written = view;
        calcview::push_keys(window, pad, pressed);
    };

    loop.hooks.resumed = [&] {
        // A key held down in the picture before the sleep must not come back pressed. The engine
        // is left alone, so the sum survives.
        pressed = -1;
        say("resumed calculation; full wake refresh");
    };
    loop.hooks.pass_started = [&] { pass_start = Clock::now(); };
    loop.hooks.actions = [&]() -> tk::Flow {
        // Taking the queue by exchange means that a callback firing while these events are handled
        // adds to the new queue and cannot disturb this iteration.
        std::vector<UiEvent> events = std::exchange(queue, {});
        for (const UiEvent& e : events) {
            switch (e.tag) {
            case UiEvent::LightToggled:
                view.light_open = !view.light_open;
                // Shown holds no light fields, so without this flag the snapshot would report
                // nothing to draw.
                changed = true;
                break;
            case UiEvent::LightDismissed:
                view.light_open = false;
                changed = true;
                break;
            case UiEvent::LightChanged:
                view.light_brightness = e.brightness;
                view.light_warmth = e.warmth;
                // Each refusal is only logged; the view keeps the requested levels either way.
                for (const std::string& refusal :
                     velmar_ui::sysfs::apply_frontlight(options.backlight, e.brightness, e.warmth))
                    say("the frontlight refused: " + refusal);
                changed = true;
                break;
            case UiEvent::KeyPressed:
                // Checked before the index reaches pad.keys, which holds exactly kKeys entries.
                if (e.index >= calcview::kKeys) {
                    say(fmt::format("key {} is not on a pad of {} keys", e.index, calcview::kKeys));
                    break;
                }
                // Several taps in one pass all reach the engine in order, but only the last is
                // shown pressed.
                engine.press(pad.keys[static_cast<std::size_t>(e.index)].key);
                pressed = e.index;
                pressed_until = Clock::now() + kPressedFor;
                break;
            case UiEvent::Back:
                // Events behind this one in the same batch are dropped.
                return {.leave = true};
            }
        }
        return {};
    };
    // Only tries the new size. On a refusal `pad` is untouched, so the keys on screen still match
    // the taps.
    loop.hooks.turning = [&](int width, int height) {
        auto next = calcview::layout(width, height);
        if (!next) {
            say("that turn was refused: " + next.error());
            return false;
        }
        turned_to = std::move(*next);
        return true;
    };
    loop.hooks.turned = [&](int width, int height) {
        // If no layout was carried over, it is worked out here, and the current pad stays if that
        // fails.
        if (!turned_to) turned_to = calcview::layout(width, height).value_or(pad);
        pad = std::move(*turned_to);
        turned_to.reset();
        // The new pad top must be in the view before publish applies it.
        calcview::push_pad(view, pad);
        publish();
        // The turn has already written this state, so the next snapshot must not count it as a
        // change.
        last = calcview::Shown::of(engine, pressed);
        const auto word = loop.orientation() ? velmar_ui::orient::word(*loop.orientation()) : std::string_view{};
        say(fmt::format("turned to {}, a {}x{} surface with {} px rows", word, width, height, pad.row));
    };
    loop.hooks.snapshot = [&] {
        // The press expires before the snapshot is taken, so the release itself shows up as a
        // difference and gets drawn.
        if (pressed >= 0 && Clock::now() >= pressed_until) pressed = -1;
        calcview::Shown now = calcview::Shown::of(engine, pressed);
        const bool differs = now != last || std::exchange(changed, false);
        if (!differs) return tk::Update::None;
        publish();
        last = std::move(now);
        return tk::Update::Fast;
    };
    loop.hooks.typing_zones = [&]() -> const velmar_ui::twotone::Zones* {
        // Worked out on each call because a turn changes the width and the light panel can open or
        // close. The result is kept outside the hook because a pointer to it is returned.
        zones = calcview::zones_for(static_cast<std::uint32_t>(p.width()), p.frame().size(), view.light_open);
        return &zones;
    };
    loop.hooks.drawn = [&](tk::Update) {
        // A draw before any pass has started has no start time to measure from.
        if (!pass_start) return;
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *pass_start).count();
        if (took > kPassBudgetMs)
            say(fmt::format("that pass took {} ms from the press to the update, which is over the {} ms a tap is "
                            "answered in.",
                            took, kPassBudgetMs));
    };
    loop.hooks.wait = [&] {
        tk::WaitPlan plan;
        if (pressed >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pressed_until - Clock::now());
            // The cast drops fractions of a millisecond, so one is added to avoid waking just
            // before the deadline: 249.6 ms left becomes 249, then 250. An overdue release, say
            // -5, becomes -4 and is clamped to 0, which means no wait.
            plan.timeout_ms = static_cast<int>(std::clamp<std::int64_t>(left.count() + 1, 0, 250));
        }
        return plan;
    };

    if (auto started = loop.start(); !started) {
        say("the first update failed: " + started.error().text());
        return 1;
    }
    if (auto read = loop.open_input(input::InputKind::Basic); !read) {
        say("cannot read /dev/input: " + read.error().text());
        return 1;
    }
    // The end-to-end tests wait for this line to know the app is up, so its wording matters to
    // them.
    say(fmt::format("open on a {}x{} surface, {} keys over {} rows of {} px", pad.width, pad.height, calcview::kKeys,
                    calcview::kRows, pad.row));

    const tk::AppLoop::End end = loop.run();
    // Losing the idle work is logged but still closes with 0. A failed hand-over or draw returns 1
    // from inside the switch, so "closing." is not logged for those.
    switch (end.why) {
    case tk::AppLoop::Ending::Left:
    case tk::AppLoop::Ending::StopRequested:
        break;
    case tk::AppLoop::Ending::Stopped:
        say("asked to stop.");
        break;
    case tk::AppLoop::Ending::LostIdleWork:
        say("lost idle work ownership: " + end.detail);
        break;
    case tk::AppLoop::Ending::HandoverFailed:
        say("sleep handover failed: " + end.detail);
        return 1;
    case tk::AppLoop::Ending::DrawFailed:
        say("an update failed: " + end.detail);
        return 1;
    }
    say("closing.");
    return 0;
}

}  // namespace velmar_calculator
