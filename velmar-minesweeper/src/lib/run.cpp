// velmar-minesweeper: start-up in its own order, then the apps' one loop
// with the minesweeper's steps as hooks. Touches on the board are decided
// here from the board's geometry; every other touch goes to the window.
#include "lib/app.h"
#include "velmar_ui/toolkit/app_loop.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/run.h"
#include "lib/save.h"
#include "minesweeper_window/window.h"
#include "minesweeper_window/window_view.h"
#include "orvell_platform/env.h"
#include "orvell_platform/profile.h"
#include "orvell_platform/storage.h"
#include "orvell_platform_linux/log.h"
#include "velmar_ui/orient.h"
#include "orvell_records/prefs.h"
#include "velmar_ui/sysfs.h"

namespace velmar_minesweeper {

namespace fs = std::filesystem;
namespace input = orvell_platform_linux::input;
namespace tk = velmar_ui::toolkit;
namespace fb = velmar_ui::fb;
using Clock = std::chrono::steady_clock;

namespace {

const fs::path backlight = "/sys/class/backlight";

void say(const std::string& line) { std::fprintf(stderr, "Minesweeper: %s\n", line.c_str()); }

// The data folder wins over the state folder; with neither, the file lies in the working
// directory. Another order or name would leave existing saves unfound.
fs::path save_path() {
    const auto dirs = orvell_platform::AppDirs::from_env();
    if (dirs.data) return fs::path(*dirs.data) / "minesweeper.save";
    if (dirs.state) return fs::path(*dirs.state) / "minesweeper.save";
    return "minesweeper.save";
}

// The panel turned for the level, when it is not already: the platform's
// window and frame take the new logical size. True when it turned.
bool turn_for(tk::AppPlatform& p, game::Level level, bool auto_rotate) {
    // A sleeping panel is left alone and false returned; the actions hook asks again on a later
    // call.
    if (!p.shell().awake()) return false;
    auto& panel = p.shell().panel_mut();
    const fb::Rotation want = choose_rotation(level, auto_rotate, panel.rotation(), orvell_platform::native_portrait());
    if (want == panel.rotation()) return false;
    panel.set_rotation(want);
    // Read after the rotation is set, as the platform must be resized to the turned width and
    // height.
    const fb::Point size = panel.logical_size();
    p.resize(static_cast<int>(size.x), static_cast<int>(size.y));
    return true;
}

}  // namespace

int main_entry(const RunOptions& options) {
    // The shared libraries' lines say whose they are from the first one on.
    orvell_platform_linux::log::set_tag("velmar-minesweeper");
    if (auto ok = velmar_ui::appsleep::install_stop_handlers(); !ok) {
        say(ok.error().text());
        return 1;
    }
    const fs::path path = save_path();
    // Loaded before the panel is opened, so a board that cannot be read ends the program with the
    // panel untouched. The seed serves only when no saved board is resumed.
    auto start = load_board(path, clock_seed());
    if (!start) {
        say(start.error());
        return 1;
    }
    if (start->note) say(*start->note);

    const tk::AppPlatformOptions platform_options{.log_tag = "velmar-minesweeper"};
    auto platform = options.panel ? tk::AppPlatform::open_with(platform_options, options.panel->first,
                                                               options.panel->second)
                                  : tk::AppPlatform::open(platform_options);
    if (!platform) {
        say(platform.error().text());
        return 1;
    }
    tk::AppPlatform& p = **platform;
    // Read once and used for the whole run. The turn that follows comes before the window is made,
    // and its result can be ignored as there is no press to forget yet.
    const bool auto_rotate = velmar_ui::orient::auto_rotate();
    (void)turn_for(p, start->game.level, auto_rotate);

    auto window = ui::MinesweeperWindow::create(p.host());
    if (!window) {
        say(window.error().text());
        return 1;
    }
    // start->game is moved from here on; use app.game.
    App app(std::move(start->game), path, Clock::now());
    ui::MinesweeperView view;
    view.dark_mode =
        velmar_ui::prefs::HomePrefs::load(velmar_ui::prefs::Store::open("/mnt/onboard", "/proc/mounts")).dark_mode;

    // The window's callbacks only queue what was asked. The state changes later, in the actions
    // hook, which gathers the effects of the whole batch.
    std::vector<Action> queue;
    window->on_back_clicked([&] { queue.push_back({.kind = Action::Back}); });
    window->on_light_clicked([&] { queue.push_back({.kind = Action::OpenLight}); });
    window->on_light_dismissed([&] { queue.push_back({.kind = Action::CloseLight}); });
    window->on_light_changed(
        [&](float b, float w) { queue.push_back({.kind = Action::ApplyLight, .brightness = b, .warmth = w}); });
    window->on_level_chosen([&](int level) { queue.push_back({.kind = Action::ChooseLevel, .level = level}); });
    window->on_new_game_clicked([&] { queue.push_back({.kind = Action::AskNewGame}); });
    window->on_flag_clicked([&] { queue.push_back({.kind = Action::ToggleFlagMode}); });
    window->on_confirm_new_game([&] { queue.push_back({.kind = Action::ConfirmNewGame}); });
    window->on_keep_playing_clicked([&] { queue.push_back({.kind = Action::KeepPlaying}); });

    if (auto label = orvell_platform::env::text("VELMAR_APP_BACK_LABEL"); label && !label->empty())
        view.back_label = *label;
    view.title = "Minesweeper";
    view.has_frontlight = orvell_platform::capabilities().frontlight;
    {
        // The levels go into app, as fill copies them from there and would overwrite values put
        // straight into the view. Whether there is warmth never changes in app, so the view holds
        // it.
        const auto [b, w, has_warmth] = velmar_ui::sysfs::frontlight_levels(backlight);
        app.brightness = b;
        app.warmth = w;
        view.light_has_warmth = has_warmth;
    }

    // The loop is made over an Input of no devices and opens them once the
    // first frame is up (open_input below): that frame needs none of them.
    auto in = input::Input::detached(input::InputKind::Basic, orvell_platform::current());

    // What the window shows: written from the app's state, then only what
    // changed since the last time goes into the window.
    const auto fill = [&] {
        // Computed anew on each fill, before cell_views needs it, since a turn or a new level
        // changes it. Touches are matched against this same geometry, so they land on the cells as
        // last laid out.
        app.geometry = layout::BoardGeometry::of(static_cast<std::uint32_t>(p.width()),
                                                 static_cast<std::uint32_t>(p.height()), app.game.level);
        view.surface_width = static_cast<float>(p.width());
        view.surface_height = static_cast<float>(p.height());
        view.level = app.game.level;
        view.cells = cell_views(app.game, app.geometry);
        view.message = app.message();
        view.timer_text = clock_text(app.game.time);
        view.mines_text = mines_text(app.game.mines_left());
        view.flag_mode = app.flag_mode;
        view.confirm_open = app.confirm_open;
        view.light_open = app.light_open;
        view.light_brightness = app.brightness;
        view.light_warmth = app.warmth;
    };
    fill();
    view.apply(*window);
    // The copy of what the window holds, against which later snapshots are compared.
    ui::MinesweeperView shown = view;

    // The loop's own rotation is off because turn_for picks the rotation here, with the level
    // taken into account.
    tk::AppLoop loop(p, in, {.tag = "velmar-minesweeper", .swipe_threshold = 0, .auto_rotate = false});
    bool full = false;
    velmar_ui::twotone::Zones zones;
    loop.hooks.save = [&] {
        // Without this tick the save would lack the play time since the pass began.
        app.tick(Clock::now());
        (void)app.save();
    };
    loop.hooks.resumed = [&] {
        // A press or action from before the sleep must not act on the board after it, and moving
        // last_update keeps the sleep out of the next tick.
        app.forget_press();
        app.last_update = Clock::now();
        queue.clear();
        std::fprintf(stderr, "minesweeper: resumed game; full wake refresh\n");
    };
    loop.hooks.pass_started = [&] { app.tick(Clock::now()); };
    bool board_changed = false;
    loop.hooks.touch = [&](input::EventKind phase, QPointF at) {
        // Clamped first, because converting a negative double to an unsigned integer is undefined:
        // -3.0 becomes 0.
        const auto x = static_cast<std::uint32_t>(std::max(0.0, at.x()));
        const auto y = static_cast<std::uint32_t>(std::max(0.0, at.y()));
        switch (phase) {
        // False, for a press off the board or under an overlay, leaves the touch to the window.
        case input::EventKind::TouchDown: return app.touch_down(x, y, Clock::now());
        case input::EventKind::TouchMove: app.touch_move(x, y); return true;
        // touch_up stands first in the || so that it runs even when board_changed is already true;
        // the other way round, the lift would be skipped.
        default: board_changed = app.touch_up(x, y, Clock::now()) || board_changed; return true;
        }
    };
    loop.hooks.actions = [&]() -> tk::Flow {
        std::vector<Action> now = std::move(queue);
        // A moved-from vector has no promised content, so it is emptied explicitly.
        queue.clear();
        for (const Action& a : now) {
            const App::Effect e = app.apply(a, clock_seed());
            // Leaving drops the rest of the batch and skips the save below; the write after the
            // loop stores the board.
            if (e.leave) return {.leave = true};
            full = full || e.full;
            board_changed = board_changed || e.board_changed;
            if (e.apply_light)
                for (const std::string& error : velmar_ui::sysfs::apply_frontlight(backlight, app.brightness, app.warmth))
                    say("light: " + error);
        }
        // A finger still down has coordinates of the old orientation, so both the loop and the app
        // forget it, and the whole panel is redrawn.
        if (turn_for(p, app.game.level, auto_rotate)) {
            loop.forget_touch();
            app.forget_press();
            full = true;
        }
        // However many moves a batch held, the board is written once and the flag reset.
        if (std::exchange(board_changed, false)) (void)app.save();
        return {};
    };
    loop.hooks.snapshot = [&] {
        fill();
        view.apply(*window, &shown);
        // Kept in step with the window; otherwise the next comparison would be against an older
        // state.
        shown = view;
        // Taking the flag resets it, so one request gives one full update and later frames are
        // fast again.
        return std::exchange(full, false) ? tk::Update::Full : tk::Update::Fast;
    };
    // The board and the two counters go out in two tones while no overlay
    // covers them.
    loop.hooks.typing_zones = [&]() -> const velmar_ui::twotone::Zones* {
        if (app.light_open || app.confirm_open) return nullptr;
        const layout::BoardGeometry& g = app.geometry;
        // The caller gets a pointer, so zones lives outside this lambda and is rebuilt at each
        // call.
        zones = velmar_ui::twotone::Zones(velmar_ui::twotone::shipped());
        zones.add({g.left, g.top, g.columns * g.size, g.rows * g.size});
        // Ends 64 px short of the right edge, mirroring the zone at the left: at a width of 1404
        // it spans 1040 to 1340.
        zones.add({g.width - 364, 344, 300, 48});
        zones.add({64, 344, 300, 48});
        return &zones;
    };
    loop.hooks.drawn = [&](tk::Update) {
        if (p.shell().awake()) (void)p.shell().panel_mut().wait_for_update(p.shell().panel().last_marker());
    };
    loop.hooks.wait = [&] {
        // Settled first, since the choice of wait below depends on clock_running. A running clock
        // needs timed wakes and forbids idling; with it stopped, the 500 ms wake is kept only for
        // auto_rotate.
        app.settle_clock(Clock::now());
        if (app.clock_running) return tk::WaitPlan{.timeout_ms = app.clock_wait_ms(), .extra = {}, .may_idle = false};
        return tk::WaitPlan{.timeout_ms = auto_rotate ? 500 : -1, .extra = {}, .may_idle = true};
    };

    if (auto started = loop.start(); !started) {
        say(started.error().text());
        return 1;
    }
    if (auto read = loop.open_input(input::InputKind::Basic); !read) {
        say(read.error().text());
        return 1;
    }
    // If this starts the clock, counting begins now, so the time spent opening the window and
    // input is not play time.
    app.settle_clock(Clock::now());
    const tk::AppLoop::End end = loop.run();
    int status = 0;
    switch (end.why) {
    case tk::AppLoop::Ending::HandoverFailed:
    case tk::AppLoop::Ending::DrawFailed:
        say(end.detail);
        // The failure only sets the status; the board is still saved below before the program
        // returns it.
        status = 1;
        break;
    case tk::AppLoop::Ending::LostIdleWork:
        orvell_platform_linux::log::say("velmar-minesweeper: lost idle work ownership: " + end.detail);
        break;
    case tk::AppLoop::Ending::StopRequested:
        // Stopped while asleep: the sleep is not play time.
        app.last_update = Clock::now();
        break;
    default:
        break;
    }
    // Adds the last running stretch before the final write. A failed write returns 1 even after a
    // normal end, as the latest moves or time may be lost.
    app.tick(Clock::now());
    if (auto saved = write_save(path, app.game); !saved) {
        say("save: " + saved.error().text());
        return 1;
    }
    return status;
}

}  // namespace velmar_minesweeper
