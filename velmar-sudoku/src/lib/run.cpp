// velmar-sudoku's start-up, its hooks on the apps' one loop, and leaving.
#include "velmar_ui/toolkit/app_loop.h"

#include "lib/run.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "lib/puzzlefile.h"
#include "orvell_platform/env.h"
#include "orvell_platform/profile.h"
#include "orvell_platform/storage.h"
#include "orvell_platform_linux/log.h"
#include "sudoku_window/window.h"
#include "sudoku_window/window_view.h"
#include "sudokugame/rows.h"
#include "velmar_ui/orient.h"
#include "orvell_records/prefs.h"
#include "velmar_ui/sysfs.h"

namespace velmar_sudoku {

namespace input = orvell_platform_linux::input;
namespace tk = velmar_ui::toolkit;
using sudokugame::Game;
using sudokugame::Layout;
using Clock = std::chrono::steady_clock;

namespace {

// How long a tapped key stays drawn as pressed. The upper bound of 250 in the wait hook matches it
// and should change with it.
constexpr auto kPressed = std::chrono::milliseconds(250);
constexpr std::int64_t kAnswerMs = 250;

void say(const std::string& line) { orvell_platform_linux::log::say("velmar-sudoku: " + line); }

std::string keys_word(const Layout& l) { return l.keys_beside ? "beside the grid" : "under the grid"; }

}  // namespace

// The data folder is preferred, then the state folder. With neither set, the name is relative and
// the file lands in the working directory.
std::filesystem::path save_path() {
    const auto dirs = orvell_platform::AppDirs::from_env();
    if (dirs.data) return std::filesystem::path(*dirs.data) / "puzzle.save";
    if (dirs.state) return std::filesystem::path(*dirs.state) / "puzzle.save";
    return "puzzle.save";
}

// Copies only geometry into the view; nothing reaches the window until view.apply. It has to run
// each time layout is replaced, or the grid and status line keep their old places while paint
// already uses the new keys.
void place(ui::SudokuView& view, const Layout& layout) {
    view.surface_width = static_cast<float>(layout.width);
    view.surface_height = static_cast<float>(layout.height);
    view.grid_x = static_cast<float>(layout.grid_x);
    view.grid_y = static_cast<float>(layout.grid_y);
    view.cell_size = static_cast<float>(layout.cell);
    view.status_x = static_cast<float>(layout.status.x);
    view.status_y = static_cast<float>(layout.status.y);
    view.status_width = static_cast<float>(layout.status.width);
    view.status_height = static_cast<float>(layout.status.height);
}

// Fills in what depends on the game and the pressed key. The snapshot hook calls it on each pass,
// so changes to the game need no drawing call of their own.
void paint(ui::SudokuView& view, const Layout& layout, const Game& game, std::optional<std::size_t> pressed) {
    view.cells = game.cells_model(layout);
    view.caps = ui::cap_rows(layout, pressed);
    view.status = game.status_text();
}

// Inside the namespace this is an ordinary function, not the program's entry point.
int main() { return run({}); }

// Gives 1 when a start-up step, an update or the sleep handover fails, otherwise 0. The window
// callbacks and loop hooks below capture this function's locals by reference and share them: taps
// go into queue, actions turns them into game changes, and snapshot compares the result with what
// was last shown.
int run(const RunOptions& options) {
    // 1 and 2: the stop signals, the save path; the panel's path is
    // VELMAR_FB or /dev/fb0.
    if (auto ok = velmar_ui::appsleep::install_stop_handlers(); !ok) {
        say("cannot install the stop handlers: " + ok.error().text());
        return 1;
    }
    const std::filesystem::path path = save_path();
    // Used only to name the panel in the message below; open is not given it.
    const std::string fb = options.panel ? options.panel->first.string()
                                         : orvell_platform::env::text("VELMAR_FB").value_or("/dev/fb0");

    // 3 and 7: the shell on the panel, and the toolkit's platform over it.
    const tk::AppPlatformOptions platform_options{.log_tag = "velmar-sudoku", .font_dir = {}, .cursor_flash_ms = 0};
    auto platform = options.panel ? tk::AppPlatform::open_with(platform_options, options.panel->first,
                                                                options.panel->second)
                                  : tk::AppPlatform::open(platform_options);
    if (!platform) {
        say("cannot open " + fb + ": " + platform.error().text());
        return 1;
    }
    tk::AppPlatform& p = **platform;

    // 4: the way up, before anything is laid out.
    const bool auto_rotate = velmar_ui::orient::auto_rotate();
    // An unreadable orientation is logged and start-up goes on with the platform as it was opened.
    if (auto_rotate) {
        const tk::OrientationRead read = tk::follow_orientation_file(p);
        if (!read.error.empty()) say("the orientation file says " + read.error);
        else if (read.orientation)
            say("the device is " + std::string(velmar_ui::orient::word(*read.orientation)) + ", so that is the way up");
    }

    // 5: the puzzle on the card, or a new Steady one.
    PuzzleKeeper keeper(path);
    // The game has to exist before the layout, because the Level key's caption and the Pencil
    // key's mark come from it. The seed matters only if a new puzzle is made.
    Game game = keeper.open(clock_seed());

    // 6: the layout for the surface.
    int width = p.width(), height = p.height();
    // Width and height are read after the orientation has been followed, since a turn can change
    // them.
    auto laid = sudokugame::layout(width, height, game.level(), game.pencil());
    if (!laid) {
        say(laid.error());
        return 1;
    }
    Layout layout = std::move(*laid);

    // 8: the window.
    auto window = ui::SudokuWindow::create(p.host());
    if (!window) {
        say(window.error().text());
        return 1;
    }

    // 9 to 12: what the window shows first.
    ui::SudokuView view;
    const auto store = velmar_ui::prefs::Store::open(options.card, options.mounts);
    view.dark_mode = velmar_ui::prefs::HomePrefs::load(store).dark_mode;
    view.title = "Sudoku";

    // The window's callbacks only add to this queue. The actions hook carries the commands out
    // later, in the order they came, so the game and the layout do not change inside a callback.
    std::vector<Command> queue;
    using Kind = Command::Kind;
    window->on_open_light([&] { queue.push_back(Command::of(Kind::OpenLight)); });
    window->on_close_light([&] { queue.push_back(Command::of(Kind::CloseLight)); });
    window->on_light_changed([&](float brightness, float warmth) {
        Command c = Command::of(Kind::LightChanged);
        c.brightness = brightness;
        c.warmth = warmth;
        queue.push_back(c);
    });
    window->on_cell_tapped([&](int n) { queue.push_back(Command::of(Kind::TapCell, n)); });
    window->on_cap_tapped([&](int i) { queue.push_back(Command::of(Kind::TapCap, i)); });
    window->on_back([&] { queue.push_back(Command::of(Kind::Back)); });

    view.has_frontlight = orvell_platform::capabilities().frontlight;
    // A label of nothing but white space is passed over and the view keeps its own; other labels
    // are used untrimmed.
    if (auto label = orvell_platform::env::text("VELMAR_APP_BACK_LABEL");
        label && label->find_first_not_of(" \t\n\r\f\v") != std::string::npos)
        view.back_label = *label;
    const auto [brightness, warmth, has_warmth] = velmar_ui::sysfs::frontlight_levels(options.backlight);
    view.light_brightness = brightness;
    view.light_warmth = warmth;
    view.light_has_warmth = has_warmth;

    std::optional<std::size_t> pressed;
    Clock::time_point pressed_until{};
    place(view, layout);
    paint(view, layout, game, pressed);
    view.apply(*window);
    // shown_view and shown record what the first frame holds, so the first snapshot compares
    // against that and not against an empty screen. The -1 stands for no pressed key, as in the
    // snapshot hook.
    ui::SudokuView shown_view = view;
    sudokugame::View shown = game.view(layout.caps, -1);

    // 14: the input. The loop is made over an Input of no devices and opens
    // them once the first frame is up (open_input below): that frame needs
    // none of them.
    auto in = input::Input::detached(input::InputKind::Basic, orvell_platform::current());

    tk::AppLoop loop(p, in, {.tag = "velmar-sudoku", .auto_rotate = auto_rotate});
    bool started = false;
    Clock::time_point press_instant = Clock::now();
    std::optional<Layout> turned_to;
    const velmar_ui::twotone::Zones no_zones;

    loop.hooks.save = [&] { keeper.save(game); };
    // Taps still waiting from before the sleep are dropped, so they do not act on the puzzle after
    // waking, and no key comes back drawn as pressed.
    loop.hooks.resumed = [&] {
        queue.clear();
        pressed.reset();
        say("resumed game; full wake refresh");
    };
    // Starts the clock that the drawn hook reads.
    loop.hooks.pass_started = [&] { press_instant = Clock::now(); };
    loop.hooks.orientation_error = [&](const std::string& error) {
        // Start-up has said it once already.
        if (started) say("the orientation file says " + error);
    };
    // Takes the whole batch at once and leaves the queue empty. Cell and key taps do not raise
    // flow.update themselves: the snapshot hook finds out what they changed. Level and pencil mode
    // are noted first, so the keys are laid out again at most once per batch.
    loop.hooks.actions = [&]() -> tk::Flow {
        tk::Flow flow;
        if (queue.empty()) return flow;
        const std::vector<Command> batch = std::exchange(queue, {});
        const auto level = game.level();
        const bool pencil = game.pencil();
        // The strongest update asked for wins: a Full from opening the light is not lowered by a
        // Fast from a slider later in the same batch.
        const auto at_least = [&](tk::Update u) { flow.update = std::max(flow.update, u); };
        for (const Command& c : batch) {
            switch (c.kind) {
            case Kind::OpenLight:
            case Kind::CloseLight:
                view.light_open = c.kind == Kind::OpenLight;
                at_least(tk::Update::Full);
                break;
            case Kind::LightChanged:
                view.light_brightness = c.brightness;
                view.light_warmth = c.warmth;
                // Refusals are logged, and the view keeps the levels that were asked for.
                for (const std::string& refusal : velmar_ui::sysfs::apply_frontlight(options.backlight, c.brightness, c.warmth))
                    say("the frontlight refused: " + refusal);
                at_least(tk::Update::Fast);
                break;
            case Kind::TapCell:
                // While the light panel is open, taps on the grid and the keys do nothing. The
                // break leaves the switch, so later commands in the batch still run.
                if (view.light_open) break;
                // handle's answer becomes the asked flag. The game goes in by reference, so
                // after_input writes out the state after the move, whichever argument is evaluated
                // first.
                keeper.after_input(game, game.handle(sudokugame::Input::cell(c.number)));
                break;
            case Kind::TapCap: {
                if (view.light_open) break;
                // The number comes from the window, so it is checked before it indexes
                // layout.caps. An unknown key is logged and changes neither the game nor the
                // pressed key.
                if (c.number >= layout.caps.size()) {
                    say("cap " + std::to_string(c.number) + " is not on a board of " +
                        std::to_string(layout.caps.size()));
                    break;
                }
                pressed = c.number;
                // A second tap within the 250 ms moves the mark to the new key and starts the time
                // again.
                pressed_until = Clock::now() + kPressed;
                const sudokugame::Cap cap = layout.caps[c.number].cap;
                keeper.after_input(game, game.handle(sudokugame::Input::from_cap(cap)));
                break;
            }
            case Kind::Back:
                // Commands behind Back in the batch are dropped, and the keys are not laid out
                // again.
                flow.leave = true;
                return flow;
            }
        }
        // The keys' captions and the Pencil key's mark follow the level and
        // the pencil mode.
        if (game.level() != level || game.pencil() != pencil) {
            // If the new layout is refused, the old one stays in use. Switching pencil mode on and
            // off within one batch compares equal and skips this.
            if (auto again = sudokugame::layout(width, height, game.level(), game.pencil()); !again) {
                say("the keys would not lay out: " + again.error());
            } else {
                layout = std::move(*again);
                place(view, layout);
            }
        }
        return flow;
    };
    // Only tries the new size and puts the result by; the layout in use is not touched, so a
    // refused turn leaves the screen as it was.
    loop.hooks.turning = [&](int w, int h) {
        auto next = sudokugame::layout(w, h, game.level(), game.pencil());
        if (!next) {
            say("that turn was refused: " + next.error());
            return false;
        }
        turned_to = std::move(*next);
        return true;
    };
    loop.hooks.turned = [&](int w, int h) {
        width = w;
        height = h;
        // The exchange empties turned_to, so a layout put by for one turn cannot be used for a
        // later one.
        if (turned_to) layout = std::move(*std::exchange(turned_to, std::nullopt));
        place(view, layout);
        const auto word = loop.orientation() ? velmar_ui::orient::word(*loop.orientation()) : std::string_view{};
        say("turned to " + std::string(word) + ", a " + std::to_string(w) + "x" + std::to_string(h) +
            " surface with " + std::to_string(layout.cell) + " px cells");
    };
    // What the game shows against the last time: nothing, the changed rows,
    // or the whole panel for a new set of givens.
    loop.hooks.snapshot = [&] {
        // Released before the view is built, so that the comparison below sees the key go back up
        // and asks for an update.
        if (pressed && Clock::now() >= pressed_until) pressed.reset();
        sudokugame::View now = game.view(layout.caps, pressed ? static_cast<int>(*pressed) : -1);
        // Compared before shown is replaced further down; the other way round, each pass would
        // find nothing changed. shown_view likewise changes only after apply has used it.
        const sudokugame::View::Change change = now.compare(shown);
        paint(view, layout, game, pressed);
        view.apply(*window, &shown_view);
        shown_view = view;
        shown = std::move(now);
        switch (change) {
        case sudokugame::View::Change::Same: return tk::Update::None;
        case sudokugame::View::Change::Changed: return tk::Update::Fast;
        case sudokugame::View::Change::NewPuzzle: break;
        }
        // New givens redraw the whole panel rather than the changed rows.
        return tk::Update::Full;
    };
    // Ordinary changes go out as the changed rows of the frame.
    loop.hooks.typing_zones = [&]() -> const velmar_ui::twotone::Zones* { return &no_zones; };
    loop.hooks.drawn = [&](tk::Update) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - press_instant).count();
        // A pass of exactly 250 ms is still quiet.
        if (ms > kAnswerMs)
            say("that pass took " + std::to_string(ms) + " ms from the press to the update, which is over the " +
                std::to_string(kAnswerMs) + " ms a tap is answered in.");
    };
    // While a key is drawn as pressed, the loop has to wake in time to release it, so a timeout is
    // set and idling is ruled out. With no key pressed the default plan stands.
    loop.hooks.wait = [&] {
        if (!pressed) return tk::WaitPlan{};
        // Rounded up, so that 0.4 ms left waits 1 ms; rounding down would give 0 and wake the loop
        // before the key is due. A time already past is clamped to 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(pressed_until - Clock::now()).count();
        return tk::WaitPlan{.timeout_ms = static_cast<int>(std::clamp<std::int64_t>(left, 0, 250)), .extra = {},
                            .may_idle = false};
    };

    // 15 to 17: the first full update, then the loop.
    if (auto first = loop.start(); !first) {
        say("the first update failed: " + first.error().text());
        return 1;
    }
    // Without input devices the app could not be played or left by a tap, so a failure here ends
    // it.
    if (auto read = loop.open_input(input::InputKind::Basic); !read) {
        say("cannot read /dev/input: " + read.error().text());
        return 1;
    }
    // Set only after the first update, so that an orientation error logged at start-up is not said
    // twice.
    started = true;
    say("open on a " + std::to_string(width) + "x" + std::to_string(height) + " surface, " +
        std::to_string(layout.cell) + " px cells, keys " + keys_word(layout));

    const tk::AppLoop::End end = loop.run();
    switch (end.why) {
    case tk::AppLoop::Ending::Stopped: say("asked to stop."); break;
    case tk::AppLoop::Ending::LostIdleWork: say("lost idle work ownership: " + end.detail); break;
    case tk::AppLoop::Ending::HandoverFailed: say("sleep handover failed: " + end.detail); return 1;
    case tk::AppLoop::Ending::DrawFailed: say("an update failed: " + end.detail); return 1;
    case tk::AppLoop::Ending::Left:
    case tk::AppLoop::Ending::StopRequested: break;
    }
    // Reached when the app was left, asked to stop or lost its idle work. Saving without comparing
    // gives a write that failed earlier one more try.
    keeper.save(game);
    say("closing.");
    return 0;
}

}  // namespace velmar_sudoku
