// velmar-chess's start-up, its hooks on the apps' one loop, and leaving.
#include "velmar_ui/toolkit/app_loop.h"

#include "lib/run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "chess_window/window.h"
#include "chess_window/window_view.h"
#include "lib/layout.h"
#include "lib/opponent.h"
#include "lib/save.h"
#include "lib/view_rows.h"
#include "orvell_platform/env.h"
#include "orvell_platform/profile.h"
#include "orvell_platform_linux/log.h"
#include "velmar_ui/orient.h"
#include "orvell_records/prefs.h"
#include "velmar_ui/sysfs.h"

namespace velmar_chess {

namespace input = orvell_platform_linux::input;
namespace tk = velmar_ui::toolkit;
using chessgame::Game;
using chessgame::Mode;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kPressed = std::chrono::milliseconds(250);
constexpr std::int64_t kAnswerMs = 250;
// While the engine thinks its replies are read at least this often.
constexpr int kThinkingPollMs = 200;

void say(const std::string& line) { orvell_platform_linux::log::say("velmar-chess: " + line); }

// What the window's callbacks queue for the loop.
struct UiEvent {
    enum class Kind : std::uint8_t { PanelOpened, PanelClosed, LightChanged, Square, Control, Leave };
    Kind kind = Kind::Leave;
    int index = 0;  // a square or control; below zero is 0
    float brightness = 0, warmth = 0;
};

std::string controls_word(const Layout& l) { return l.controls_beside ? "beside the board" : "under the board"; }

int ms_until(Clock::time_point due, Clock::time_point now) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, 60'000));
}

}  // namespace

void place(ui::ChessView& view, const Layout& l) {
    const auto f = [](int v) { return static_cast<float>(v); };
    view.surface_width = f(l.width);
    view.surface_height = f(l.height);
    view.board_x = f(l.board_x);
    view.board_y = f(l.board_y);
    view.board_size = f(l.board_size());
    view.controls_beside = l.controls_beside;
    view.status_x = f(l.status.x);
    view.status_y = f(l.status.y);
    view.status_width = f(l.status.width);
    view.status_height = f(l.status.height);
    view.moves_x = f(l.moves.x);
    view.moves_y = f(l.moves.y);
    view.moves_width = f(l.moves.width);
    view.moves_height = f(l.moves.height);
}

void fill(ui::ChessView& view, const Layout& l, const Game& game, int pressed) {
    view.squares = ui::square_view(l, game);
    view.controls = ui::control_view(l, pressed);
    view.status_text = game.status_text();
    view.moves_text = game.move_list();
}

int run(const RunOptions& options) {
    // 1 to 3: the stop signals, the engine's folder, the save path.
    if (auto ok = velmar_ui::appsleep::install_stop_handlers(); !ok) {
        say("cannot install the stop handlers: " + ok.error().text());
        return 1;
    }
    const std::filesystem::path engine_dir = engine_directory();
    GameFile file(save_path());
    const std::string fb = options.panel ? options.panel->first.string()
                                         : orvell_platform::env::text("VELMAR_FB").value_or("/dev/fb0");

    // 4 and 8: the shell on the panel, and the toolkit's platform over it.
    const tk::AppPlatformOptions platform_options{.log_tag = "velmar-chess", .font_dir = {}, .cursor_flash_ms = 0};
    auto platform = options.panel ? tk::AppPlatform::open_with(platform_options, options.panel->first,
                                                                options.panel->second)
                                  : tk::AppPlatform::open(platform_options);
    if (!platform) {
        say("cannot open " + fb + ": " + platform.error().text());
        return 1;
    }
    tk::AppPlatform& p = **platform;

    // 5: the way up, before anything is laid out.
    const bool auto_rotate = velmar_ui::orient::auto_rotate();
    if (auto_rotate) {
        const tk::OrientationRead read = tk::follow_orientation_file(p);
        if (!read.error.empty()) say("the orientation file says " + read.error);
        else if (read.orientation)
            say("the device is " + std::string(velmar_ui::orient::word(*read.orientation)) + ", so that is the way up");
    }

    // 6: the game on the card, or a new one at Steady.
    Game game = file.load();

    // 7: the layout for the surface.
    int width = p.width(), height = p.height();
    auto laid = layout(width, height, game.controls(), game.strength());
    if (!laid) {
        say(laid.error().text());
        return 1;
    }
    Layout lay = std::move(*laid);

    // 9: the window.
    auto window = ui::ChessWindow::create(p.host());
    if (!window) {
        say("the window would not build: " + window.error().text());
        return 1;
    }

    // 10 to 13: dark mode, the callbacks, the back label, the front light.
    ui::ChessView view;
    const auto store = velmar_ui::prefs::Store::open(options.card, options.mounts);
    view.dark_mode = velmar_ui::prefs::HomePrefs::load(store).dark_mode;
    view.title = "Chess";

    std::vector<UiEvent> queue;
    using Kind = UiEvent::Kind;
    window->on_light_panel_opened([&] { queue.push_back({.kind = Kind::PanelOpened}); });
    window->on_light_panel_closed([&] { queue.push_back({.kind = Kind::PanelClosed}); });
    window->on_frontlight_changed([&](float brightness, float warmth) {
        queue.push_back({.kind = Kind::LightChanged, .brightness = brightness, .warmth = warmth});
    });
    window->on_square_tapped([&](int i) { queue.push_back({.kind = Kind::Square, .index = std::max(i, 0)}); });
    window->on_control_tapped([&](int i) { queue.push_back({.kind = Kind::Control, .index = std::max(i, 0)}); });
    window->on_back_pressed([&] { queue.push_back({.kind = Kind::Leave}); });

    view.has_frontlight = orvell_platform::capabilities().frontlight;
    if (auto label = orvell_platform::env::text("VELMAR_APP_BACK_LABEL");
        label && label->find_first_not_of(" \t\n\r\f\v") != std::string::npos)
        view.back_label = *label;
    const auto [brightness, warmth, found] = velmar_ui::sysfs::frontlight_levels(options.backlight);
    view.light_brightness = brightness;
    view.light_warmth = warmth;
    view.light_has_warmth = found;

    // 14 to 16: the engine, brought to the game's position.
    std::optional<Opponent> opponent = Opponent::start(engine_dir, game);
    if (!opponent) return 1;

    // 17: the layout and the game's view, nothing selected or pressed.
    int pressed = -1;
    Clock::time_point pressed_until{};
    place(view, lay);
    fill(view, lay, game, pressed);
    view.apply(*window);
    ui::ChessView shown_view = view;
    chessgame::View shown = game.view(lay.faces(), pressed);

    // 18: the input. The loop is made over an Input of no devices and opens
    // them once the first frame is up (open_input below): that frame needs
    // none of them.
    auto in = input::Input::detached(input::InputKind::Basic, orvell_platform::current());

    tk::AppLoop loop(p, in, {.tag = "velmar-chess", .auto_rotate = auto_rotate});
    bool started = false;
    bool engine_failed = false;
    Clock::time_point pass_start = Clock::now();
    std::optional<Layout> turned_to;
    const velmar_ui::twotone::Zones no_zones;

    // The sleep: the game on the card and the engine stopped before the
    // panel goes back; after the wake the engine goes on where it was and
    // nothing asked before the sleep is carried out.
    loop.hooks.save = [&] {
        file.save(game);
        opponent->stop();
    };
    loop.hooks.resumed = [&] {
        opponent->resume();
        queue.clear();
        pressed = -1;
        say("resumed game; full wake refresh");
    };
    loop.hooks.pass_started = [&] { pass_start = Clock::now(); };
    loop.hooks.orientation_error = [&](const std::string& error) {
        // Start-up has said it once already.
        if (started) say("the orientation file says " + error);
    };
    loop.hooks.actions = [&]() -> tk::Flow {
        tk::Flow flow;
        const auto at_least = [&](tk::Update u) { flow.update = std::max(flow.update, u); };
        const std::vector<UiEvent> batch = std::exchange(queue, {});
        bool tapped = false;
        for (const UiEvent& e : batch) {
            switch (e.kind) {
            case Kind::PanelOpened:
            case Kind::PanelClosed:
                view.light_open = e.kind == Kind::PanelOpened;
                at_least(tk::Update::Full);
                break;
            case Kind::LightChanged:
                view.light_brightness = e.brightness;
                view.light_warmth = e.warmth;
                for (const std::string& refusal :
                     velmar_ui::sysfs::apply_frontlight(options.backlight, e.brightness, e.warmth))
                    say("the frontlight refused: " + refusal);
                at_least(tk::Update::Fast);
                break;
            case Kind::Square: {
                if (view.light_open) break;
                if (e.index > 63) {
                    say("square " + std::to_string(e.index) + " is not on a board of 64");
                    break;
                }
                tapped = true;
                if (opponent->carry_out(game.act(false, e.index), game, file) == Verdict::Leave) {
                    engine_failed = true;
                    flow.leave = true;
                    return flow;
                }
                break;
            }
            case Kind::Control: {
                if (view.light_open) break;
                if (static_cast<std::size_t>(e.index) >= lay.controls.size()) {
                    say("control " + std::to_string(e.index) + " is not on a row of " +
                        std::to_string(lay.controls.size()));
                    break;
                }
                tapped = true;
                pressed = e.index;
                pressed_until = Clock::now() + kPressed;
                const int code = lay.controls[static_cast<std::size_t>(e.index)].code;
                if (opponent->carry_out(game.act(true, code), game, file) == Verdict::Leave) {
                    engine_failed = true;
                    flow.leave = true;
                    return flow;
                }
                break;
            }
            case Kind::Leave: flow.leave = true; return flow;
            }
        }
        // A pawn waiting for its piece swaps the controls; a new strength
        // renames the middle one.
        if (tapped && layout_stale(lay, game)) {
            if (auto again = layout(width, height, game.controls(), game.strength()); !again) {
                say("the controls would not lay out: " + again.error().text());
            } else {
                lay = std::move(*again);
                place(view, lay);
                pressed = -1;
            }
        }
        // What the engine said since the last pass.
        if (opponent->poll(game, file) == Verdict::Leave) {
            engine_failed = true;
            flow.leave = true;
        }
        return flow;
    };
    loop.hooks.turning = [&](int w, int h) {
        auto next = layout(w, h, game.controls(), game.strength());
        if (!next) {
            say("that turn was refused: " + next.error().text());
            return false;
        }
        turned_to = std::move(*next);
        return true;
    };
    loop.hooks.turned = [&](int w, int h) {
        width = w;
        height = h;
        if (turned_to) lay = std::move(*std::exchange(turned_to, std::nullopt));
        place(view, lay);
        if (!started) return;
        const auto word = loop.orientation() ? velmar_ui::orient::word(*loop.orientation()) : std::string_view{};
        say("turned to " + std::string(word) + ", a " + std::to_string(w) + "x" + std::to_string(h) +
            " surface with " + std::to_string(lay.square) + " px squares");
    };
    // What the game shows against the last time: nothing, the changed rows,
    // or the whole panel for a board back at the start.
    loop.hooks.snapshot = [&] {
        if (pressed >= 0 && Clock::now() >= pressed_until) pressed = -1;
        chessgame::View now = game.view(lay.faces(), pressed);
        const int change = chessgame::View::compare(shown, now);
        fill(view, lay, game, pressed);
        view.apply(*window, &shown_view);
        shown_view = view;
        shown = std::move(now);
        return change == 0 ? tk::Update::None : change == 1 ? tk::Update::Fast : tk::Update::Full;
    };
    // Ordinary changes go out as the changed rows of the frame.
    loop.hooks.typing_zones = [&]() -> const velmar_ui::twotone::Zones* { return &no_zones; };
    loop.hooks.drawn = [&](tk::Update) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pass_start).count();
        if (ms > kAnswerMs)
            say("that pass took " + std::to_string(ms) + " ms from the press to the update, which is over the " +
                std::to_string(kAnswerMs) + " ms a tap is answered in.");
    };
    // The wait ends for a control's release, the engine's next paced line or
    // its move's deadline, and every 200 ms while it thinks; only a device
    // with nothing to do lets go of the idle-work lock.
    loop.hooks.wait = [&] {
        const Clock::time_point now = Clock::now();
        const bool thinking = game.mode() == Mode::Thinking;
        int timeout = -1;
        const auto bound = [&](int ms) { timeout = timeout < 0 ? ms : std::min(timeout, ms); };
        if (pressed >= 0) bound(ms_until(pressed_until, now));
        if (thinking) bound(kThinkingPollMs);
        if (auto due = opponent->next_due()) bound(ms_until(*due, now));
        return tk::WaitPlan{.timeout_ms = timeout, .extra = {}, .may_idle = pressed < 0 && !thinking};
    };

    // 19 and 20: the inhibit armed, the first full update.
    if (auto first = loop.start(); !first) {
        say("the first update failed: " + first.error().text());
        opponent->leave();
        return 1;
    }
    if (auto read = loop.open_input(input::InputKind::Basic); !read) {
        say("cannot read /dev/input: " + read.error().text());
        opponent->leave();
        return 1;
    }
    started = true;
    say("open on a " + std::to_string(width) + "x" + std::to_string(height) + " surface, " +
        std::to_string(lay.square) + " px squares, controls " + controls_word(lay));

    const tk::AppLoop::End end = loop.run();
    switch (end.why) {
    case tk::AppLoop::Ending::Stopped: say("asked to stop."); break;
    case tk::AppLoop::Ending::LostIdleWork: say("lost idle work ownership: " + end.detail); break;
    case tk::AppLoop::Ending::HandoverFailed:
        say("sleep handover failed: " + end.detail);
        opponent->leave();
        return 1;
    case tk::AppLoop::Ending::DrawFailed:
        say("an update failed: " + end.detail);
        opponent->leave();
        return 1;
    case tk::AppLoop::Ending::Left:
    case tk::AppLoop::Ending::StopRequested: break;
    }
    opponent->leave();
    file.save(game);
    say("closing.");
    // Leaving because the engine failed is not a clean end.
    return engine_failed ? 1 : 0;
}

}  // namespace velmar_chess
