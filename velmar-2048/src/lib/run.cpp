// velmar-2048's loop: the platform walks the shared steps (stop flag, sleep
// hand-over with the game saved first, touches through the device's one
// mapping, turns, updates of what changed, the wait); the hooks here are the
// game's: swipes on the board, the "New game" cap, the light panel and the
// save after every move that changed the board.
#include "velmar_ui/toolkit/app_loop.h"

#include "lib/run.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "lib/layout.h"
#include "lib/window_sync.h"
#include "orvell_platform/env.h"
#include "orvell_platform/profile.h"
#include "orvell_platform/storage.h"
#include "orvell_platform_linux/log.h"
#include "tiles_window/window.h"
#include "tilesgame/tilesgame.h"
#include "velmar_ui/orient.h"
#include "orvell_records/prefs.h"
#include "velmar_ui/sysfs.h"

namespace velmar_2048 {

namespace tk = velmar_ui::toolkit;
namespace input = orvell_platform_linux::input;
using Clock = std::chrono::steady_clock;
using tilesboard::Board;

namespace {

void say(std::string_view line) { orvell_platform_linux::log::say(fmt::format("velmar-2048: {}", line)); }

const Log log_line = [](std::string_view line) { say(line); };

constexpr const char* backlight = "/sys/class/backlight";
// How long a cap stays highlighted. The actions hook ends it, and the wait hook's timeout makes
// sure a pass comes round to do so.
constexpr auto pressed_for = std::chrono::milliseconds(250);
constexpr std::int64_t budget_ms = 250;

// The save file: in the data directory, else the state directory, else the
// working directory.
std::filesystem::path save_path() {
    const auto dirs = orvell_platform::AppDirs::from_env();
    if (dirs.data) return std::filesystem::path(*dirs.data) / "game.save";
    if (dirs.state) return std::filesystem::path(*dirs.state) / "game.save";
    return "game.save";
}

// Nanoseconds since the epoch, wrapping; 1 before the epoch.
std::uint64_t fresh_seed() {
    // Whole seconds and the remainder are converted apart so that the large multiplication is done
    // unsigned, where overflow wraps instead of being undefined.
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return 1;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
    return static_cast<std::uint64_t>(secs.count()) * 1'000'000'000ull + static_cast<std::uint64_t>(nanos.count());
}

// One event from the window, kept until the actions hook handles it. index has a meaning only for
// CapPressed, brightness and warmth only for LightChanged.
struct Action {
    enum Kind : std::uint8_t { OpenLight, CloseLight, LightChanged, CapPressed, Back } kind;
    int index = 0;
    float brightness = 0, warmth = 0;
};

}  // namespace

// Sets up in a fixed order: platform, orientation, saved game, layout, window, hooks, first frame,
// input. A failure on the way returns 1 without saving, so a game that was only just made leaves
// no file. The hooks capture this function's locals by reference, so those must outlive
// loop.run().
int main_entry(const RunOptions& options) {
    if (auto ok = velmar_ui::appsleep::install_stop_handlers(); !ok) {
        say("cannot install the stop handlers: " + ok.error().text());
        return 1;
    }
    const std::filesystem::path path = save_path();
    const std::string fb = orvell_platform::env::text("VELMAR_FB").value_or("/dev/fb0");
    const tk::AppPlatformOptions platform_options{.log_tag = "velmar-2048"};
    auto platform = options.panel ? tk::AppPlatform::open_with(platform_options, options.panel->first,
                                                               options.panel->second)
                                  : tk::AppPlatform::open(platform_options);
    if (!platform) {
        say(fmt::format("cannot open {}: {}", fb.empty() ? "/dev/fb0" : fb, platform.error().text()));
        return 1;
    }
    tk::AppPlatform& p = **platform;

    // The way up before anything is laid out.
    const bool auto_rotate = velmar_ui::orient::auto_rotate();
    // The layout below takes its size from the platform, so the orientation has to be settled
    // first. An unreadable word is logged and start-up goes on.
    if (auto_rotate) {
        const tk::OrientationRead read = tk::follow_orientation_file(p);
        if (!read.error.empty()) {
            say("the orientation file says " + read.error);
        } else if (read.orientation) {
            say(fmt::format("the device is {}, so that is the way up", velmar_ui::orient::word(*read.orientation)));
        }
    }

    Loaded loaded = load_game(path, log_line);
    Board board;
    if (loaded.board) {
        board = *loaded.board;
        say(fmt::format("resuming the game on the card, {} moves in, {} and best {}", board.moves, board.score,
                        board.best));
    } else {
        // The salvaged best score carries over even when the game itself was lost. This board is
        // not written yet: the first changing move, a sleep or an orderly leave does that.
        board = Board::make(loaded.best, fresh_seed());
    }

    auto made = Layout::for_surface(p.width(), p.height());
    if (!made) {
        say(made.error());
        return 1;
    }
    Layout layout = std::move(*made);

    auto window = ui::TilesWindow::create(p.host());
    if (!window) {
        say("the window would not build: " + window.error().text());
        return 1;
    }

    TilesView view;
    view.dark_mode =
        velmar_ui::prefs::HomePrefs::load(velmar_ui::prefs::Store::open("/mnt/onboard", "/proc/mounts")).dark_mode;

    // The window's callbacks only queue; the board and the view change later, in the actions hook.
    // A negative cap index becomes 0 here because it is cast to an unsigned type there, where one
    // past the last cap is refused.
    std::vector<Action> queue;
    window->on_cap_pressed([&](int i) { queue.push_back({.kind = Action::CapPressed, .index = i < 0 ? 0 : i}); });
    window->on_back_pressed([&] { queue.push_back({.kind = Action::Back}); });
    window->on_light_pressed([&] { queue.push_back({.kind = Action::OpenLight}); });
    window->on_light_dismissed([&] { queue.push_back({.kind = Action::CloseLight}); });
    window->on_light_changed([&](float b, float w) {
        queue.push_back({.kind = Action::LightChanged, .brightness = b, .warmth = w});
    });

    view.has_frontlight = orvell_platform::capabilities().frontlight;
    view.back_label = orvell_platform::env::text("VELMAR_APP_BACK_LABEL").value_or("My Apps");
    view.title = "2048";
    {
        const auto [b, w, both] = velmar_ui::sysfs::frontlight_levels(backlight);
        view.light_brightness = b;
        view.light_warmth = w;
        view.light_has_warmth = both;
    }
    std::optional<std::size_t> pressed;
    // Means something only while pressed holds an index.
    Clock::time_point pressed_until{};
    // Both calls must come before the first apply, which has no earlier record to compare with.
    // The copy in applied is what later pushes are compared against.
    show_layout(view, layout);
    show_state(view, layout, board, pressed);
    view.apply(*window);
    TilesView applied = view;

    // The loop is made over an Input of no devices and opens them once the
    // first frame is up (open_input below): that frame needs none of them.
    auto in = input::Input::detached(input::InputKind::Basic, orvell_platform::current());

    tk::AppLoop loop(p, in,
                     {.tag = "velmar-2048",
                      // Any straight stroke is offered; the page's rule (a tile's
                      // travel, which a turn changes) decides in `swiped`.
                      .swipe_threshold = 1,
                      .swipe_cancel = tk::SwipeCancel::ExitOnly,
                      .auto_rotate = auto_rotate});
    // Taken from the same state as the first frame, so a first pass in which nothing happened
    // compares equal and asks for no update.
    Shown shown = shown_of(board, pressed);
    std::optional<Layout> turning_to;
    Clock::time_point pass_start = Clock::now();
    const auto save = [&] { save_game(path, board, log_line); };
    // applied must stay equal to what the window holds: if it ran ahead, a changed field would
    // look unchanged and not be written.
    const auto push = [&] {
        show_state(view, layout, board, pressed);
        view.apply(*window, &applied);
        applied = view;
    };

    loop.hooks.save = save;
    // Events queued before the sleep are dropped, so a tap from then cannot start a new game after
    // the wake, and no highlight outlasts the sleep.
    loop.hooks.resumed = [&] {
        queue.clear();
        pressed.reset();
        say("resumed board; full wake refresh");
    };
    loop.hooks.pass_started = [&] { pass_start = Clock::now(); };
    loop.hooks.swipe_may_start = [&](QPointF at) { return !view.light_open && layout.in_swipe_area(at.x(), at.y()); };
    // Returning false leaves the stroke a tap. With 325 px tiles, 300 px to the left is a tap and
    // 900 px plays Left. A swipe that moves no tile still counts as handled, but writes no file.
    loop.hooks.swiped = [&](const tk::Swipe& s) {
        if (view.light_open) return false;
        const auto d = layout.swipe(s.from.x(), s.from.y(), s.to.x(), s.to.y());
        if (!d) return false;
        // Saving at each changing move, not just on leaving, is what lets a killed program resume
        // where it was.
        if (board.play(*d)) save();
        return true;
    };
    loop.hooks.moves_reach_window = [&] { return view.light_open; };
    // Works through the queued events in order and returns the strongest update that the light
    // panel needs. Changes to the board or the cap do not raise the level here; the snapshot hook
    // finds those by comparison.
    loop.hooks.actions = [&]() -> tk::Flow {
        int level = 0;
        auto actions = std::move(queue);
        // A moved-from vector has an unspecified content, so it is emptied before new events
        // arrive.
        queue.clear();
        for (const Action& a : actions) {
            switch (a.kind) {
            case Action::OpenLight:
                view.light_open = true;
                level = 2;
                break;
            case Action::CloseLight:
                view.light_open = false;
                level = 2;
                break;
            case Action::LightChanged:
                view.light_brightness = a.brightness;
                view.light_warmth = a.warmth;
                for (const std::string& e : velmar_ui::sysfs::apply_frontlight(backlight, a.brightness, a.warmth))
                    say("the frontlight refused: " + e);
                // Keeps a 2 set earlier in the same batch: opening the panel and then moving a
                // level still gives 2.
                level = std::max(level, 1);
                break;
            case Action::CapPressed:
                if (view.light_open) break;
                if (static_cast<std::size_t>(a.index) >= layout.caps.size()) {
                    say(fmt::format("cap {} is not on a page of {}", a.index, layout.caps.size()));
                    break;
                }
                // The old board's best is read before the assignment replaces it. The save that
                // follows overwrites the previous game at once, so it cannot be brought back.
                board = Board::make(board.best, fresh_seed());
                save();
                pressed = static_cast<std::size_t>(a.index);
                pressed_until = Clock::now() + pressed_for;
                break;
            // Leaves at once, dropping the events queued behind it; the game is saved after the
            // loop ends.
            case Action::Back: return {.leave = true};
            }
        }
        // Checked after the events, so a cap pressed in this pass keeps its full 250 ms.
        if (pressed && Clock::now() >= pressed_until) pressed.reset();
        return {.update = static_cast<tk::Update>(level)};
    };
    // Only tries the new size and parks the result. The current layout stays untouched, so a
    // refused turn leaves the page as it was.
    loop.hooks.turning = [&](int w, int h) {
        auto next = Layout::for_surface(w, h);
        if (!next) {
            say("that turn was refused: " + next.error());
            return false;
        }
        turning_to = std::move(*next);
        return true;
    };
    // Puts the parked layout in force. show_layout is needed here because push refreshes only the
    // state; the tiles and caps take their new places at the next push.
    loop.hooks.turned = [&](int w, int h) {
        if (turning_to) layout = std::move(*turning_to);
        turning_to.reset();
        show_layout(view, layout);
        say(fmt::format("turned to {}, a {}x{} surface with {} px tiles",
                        loop.orientation() ? velmar_ui::orient::word(*loop.orientation()) : "", w, h, layout.tile));
    };
    // The comparison must come before shown is replaced. A new game after 9 moves gives 2, and the
    // later pass that drops the highlight gives 1.
    loop.hooks.snapshot = [&] {
        const Shown now = shown_of(board, pressed);
        const int level = compare(shown, now);
        push();
        shown = now;
        return static_cast<tk::Update>(level);
    };
    // Only measures and logs; a slow pass is still shown, and exactly 250 ms passes without a
    // line.
    loop.hooks.drawn = [&](tk::Update) {
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pass_start).count();
        if (took > budget_ms)
            say(fmt::format("that pass took {} ms from the swipe to the update, which is over the {} ms a finger is "
                            "answered in.",
                            took, budget_ms));
    };
    // While a cap is highlighted the wait is bounded and idling is refused, since no touch may
    // come to trigger the pass that clears it.
    loop.hooks.wait = [&] {
        return tk::WaitPlan{.timeout_ms = pressed ? 250 : -1, .extra = {}, .may_idle = !pressed};
    };

    if (auto started = loop.start(); !started) {
        say("the first update failed: " + started.error().text());
        return 1;
    }
    if (auto read = loop.open_input(input::InputKind::Basic); !read) {
        say("cannot read /dev/input: " + read.error().text());
        return 1;
    }
    // The end-to-end tests wait for this line and match its wording.
    say(fmt::format("open on a {}x{} surface, {} px tiles, a swipe is {} px", layout.width, layout.height, layout.tile,
                    layout.tile));

    const tk::AppLoop::End end = loop.run();
    // The two failures return without the final save and rest on the saves made earlier. The other
    // endings, lost idle work among them, go on to save and return 0.
    switch (end.why) {
    case tk::AppLoop::Ending::HandoverFailed:
        say("sleep handover failed: " + end.detail);
        return 1;
    case tk::AppLoop::Ending::DrawFailed:
        say("an update failed: " + end.detail);
        return 1;
    case tk::AppLoop::Ending::Stopped: say("asked to stop."); break;
    case tk::AppLoop::Ending::LostIdleWork: say("lost idle work ownership: " + end.detail); break;
    case tk::AppLoop::Ending::Left:
    case tk::AppLoop::Ending::StopRequested: break;
    }
    save();
    say("closing.");
    return 0;
}

}  // namespace velmar_2048
