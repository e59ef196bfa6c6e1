// velmar-minesweeper: start-up in its own order, then the apps' one loop
// with the minesweeper's steps as hooks.
#include "app/app.h"

#include <cstdio>
#include <string>
#include <utility>

#include "game/save.h"
#include "orvell_platform/profile.h"
#include "orvell_platform/storage.h"
#include "velmar_ui/device/sysfs.h"
#include "velmar_ui/services/orient.h"
#include "view/cells.h"

namespace velmar_minesweeper {

namespace fs = std::filesystem;
namespace input = orvell_platform_linux::input;
namespace fb = velmar_ui::fb;
using Clock = std::chrono::steady_clock;

namespace {

fs::path save_path() { return orvell_platform::AppDirs::from_env().file("minesweeper.save"); }

// Every line is "Minesweeper: " and its text, with no time stamp; the lost
// idle-work lock is the one stamped line; a stop says nothing, and a failed
// hand-over or update ends with status 1 after the last save.
tk::AppStartOptions start_options() {
    tk::AppStartOptions o{.tag = "velmar-minesweeper",
                          .voice = {.prefix = "Minesweeper: ", .stamped = false},
                          .stop_handlers_lead = "",
                          .panel_named = false,
                          .first_update_lead = "",
                          .input_lead = "",
                          .back_label = tk::BackLabel::WhenNotEmpty};
    o.ends.stopped = {};
    o.ends.lost_idle_work.stamped_tag = true;
    o.ends.handover_failed = {.detail = true, .status = 1};
    o.ends.draw_failed = {.detail = true, .status = 1};
    return o;
}

}  // namespace

bool App::start() {
    const fs::path path = save_path();
    auto board = load_board(path, clock_seed());
    if (!board) {
        start_.say(board.error());
        return false;
    }
    if (board->note) start_.say(*board->note);
    play_.emplace(std::move(board->game), path, Clock::now());
    auto platform = start_.open_platform(options_);
    if (!platform) return false;
    platform_ = std::move(*platform);
    auto_rotate_ = velmar_ui::orient::auto_rotate();
    (void)turn_for_level();

    window_ = start_.window<ui::MinesweeperWindow>(*platform_);
    if (!window_) return false;
    view_.dark_mode = start_.dark_mode(options_);
    connect();
    if (auto label = start_.back_label()) view_.back_label = *label;
    view_.title = "Minesweeper";
    view_.has_frontlight = start_.has_frontlight();
    const tk::AppStart::Light light = start_.light(options_);
    play_->brightness = light.brightness;
    play_->warmth = light.warmth;
    view_.light_has_warmth = light.has_warmth;

    // The loop's Input, of no devices until the first frame is up.
    input_ = start_.loop_input();
    show();
    view_.apply(*window_);
    shown_ = view_;
    loop_ = std::make_unique<tk::AppLoop>(
        *platform_, *input_,
        tk::AppLoopOptions{.tag = "velmar-minesweeper", .swipe_threshold = 0, .auto_rotate = false});
    hook();
    return true;
}

// The panel turned for the level, when it is not already: the platform's
// window and frame take the new logical size. True when it turned.
bool App::turn_for_level() {
    tk::AppPlatform& p = *platform_;
    if (!p.shell().awake()) return false;
    auto& panel = p.shell().panel_mut();
    const fb::Rotation want =
        choose_rotation(play_->game.level, auto_rotate_, panel.rotation(), orvell_platform::native_portrait());
    if (want == panel.rotation()) return false;
    panel.set_rotation(want);
    const fb::Point size = panel.logical_size();
    p.resize(static_cast<int>(size.x), static_cast<int>(size.y));
    return true;
}

// Each callback only queues its request.
void App::connect() {
    auto& w = *window_;
    const auto push = [this](Action::Kind kind) { return [this, kind] { queue_.push_back({.kind = kind}); }; };
    w.on_back_clicked(push(Action::Back));
    w.on_light_clicked(push(Action::OpenLight));
    w.on_light_dismissed(push(Action::CloseLight));
    w.on_light_changed(
        [this](float b, float w) { queue_.push_back({.kind = Action::ApplyLight, .brightness = b, .warmth = w}); });
    w.on_level_chosen([this](int level) { queue_.push_back({.kind = Action::ChooseLevel, .level = level}); });
    w.on_new_game_clicked(push(Action::AskNewGame));
    w.on_flag_clicked(push(Action::ToggleFlagMode));
    w.on_confirm_new_game(push(Action::ConfirmNewGame));
    w.on_keep_playing_clicked(push(Action::KeepPlaying));
}

// What the window shows, written from the app's state; the view's apply
// then writes only what changed since the last time.
void App::show() {
    const tk::AppPlatform& p = *platform_;
    play_->geometry = layout::BoardGeometry::of(static_cast<std::uint32_t>(p.width()),
                                                static_cast<std::uint32_t>(p.height()), play_->game.level);
    view_.surface_width = static_cast<float>(p.width());
    view_.surface_height = static_cast<float>(p.height());
    view_.level = play_->game.level;
    view_.cells = cell_views(play_->game, play_->geometry);
    view_.message = play_->message();
    view_.timer_text = clock_text(play_->game.time);
    view_.mines_text = mines_text(play_->game.mines_left());
    view_.flag_mode = play_->flag_mode;
    view_.confirm_open = play_->confirm_open;
    view_.light_open = play_->light_open;
    view_.light_brightness = play_->brightness;
    view_.light_warmth = play_->warmth;
}

// The loop's hooks are the methods of their names; the game's clock steps
// stay here beside each other.
void App::hook() {
    wire(loop_->hooks);
    auto& h = loop_->hooks;
    h.save = [this] {
        play_->tick(Clock::now());
        (void)play_->save();
    };
    h.resumed = [this] {
        play_->forget_press();
        play_->last_update = Clock::now();
        queue_.clear();
        std::fprintf(stderr, "minesweeper: resumed game; full wake refresh\n");
    };
    h.pass_started = [this] { play_->tick(Clock::now()); };
}

tk::Update App::snapshot() {
    show();
    view_.apply(*window_, &shown_);
    shown_ = view_;
    return std::exchange(full_, false) ? tk::Update::Full : tk::Update::Fast;
}

void App::drawn(tk::Update) {
    auto& shell = platform_->shell();
    if (shell.awake()) (void)shell.panel_mut().wait_for_update(shell.panel().last_marker());
}

bool App::touch(input::EventKind phase, QPointF at) {
    const auto x = static_cast<std::uint32_t>(std::max(0.0, at.x()));
    const auto y = static_cast<std::uint32_t>(std::max(0.0, at.y()));
    switch (phase) {
        case input::EventKind::TouchDown:
            return play_->touch_down(x, y, loop_->touch_time());
        case input::EventKind::TouchMove:
            play_->touch_move(x, y);
            return true;
        default:
            board_changed_ = play_->touch_up(x, y, loop_->touch_time()) || board_changed_;
            return true;
    }
}

tk::Flow App::actions() {
    const std::vector<Action> now = std::exchange(queue_, {});
    for (const Action& a : now) {
        const Play::Effect e = play_->apply(a, clock_seed());
        if (e.leave) return {.leave = true};
        full_ = full_ || e.full;
        board_changed_ = board_changed_ || e.board_changed;
        if (e.apply_light)
            for (const std::string& error :
                 velmar_ui::sysfs::apply_frontlight(options_.backlight, play_->brightness, play_->warmth))
                start_.say("light: " + error);
    }
    if (turn_for_level()) {
        loop_->forget_touch();
        play_->forget_press();
        full_ = true;
    }
    if (std::exchange(board_changed_, false)) (void)play_->save();
    return {};
}

// The board and the two counters go out in two tones while no overlay
// covers them.
const velmar_ui::twotone::Zones* App::typing_zones() {
    if (play_->light_open || play_->confirm_open) return nullptr;
    const layout::BoardGeometry& g = play_->geometry;
    zones_ = velmar_ui::twotone::Zones(velmar_ui::twotone::shipped());
    zones_.add({g.left, g.top, g.columns * g.size, g.rows * g.size});
    zones_.add({g.width - 364, 344, 300, 48});
    zones_.add({64, 344, 300, 48});
    return &zones_;
}

tk::WaitPlan App::wait() {
    play_->settle_clock(Clock::now());
    if (play_->clock_running) return {.timeout_ms = play_->clock_wait_ms(), .extra = {}, .may_idle = false};
    return {.timeout_ms = auto_rotate_ ? 500 : -1, .extra = {}, .may_idle = true};
}

int App::finish(const tk::AppLoop::End& end) {
    const tk::Ended ended = start_.ended(end);
    // Stopped while asleep: the sleep is not play time.
    if (end.why == tk::AppLoop::Ending::StopRequested) play_->last_update = Clock::now();
    play_->tick(Clock::now());
    if (auto saved = write_save(play_->save_path, play_->game); !saved) {
        start_.say("save: " + saved.error().text());
        return 1;
    }
    return ended.status;
}

int App::run() {
    if (!start_.start_loop(*loop_)) return 1;
    play_->settle_clock(Clock::now());
    return finish(loop_->run());
}

int main_entry(Options options) { return App::main(start_options(), std::move(options)); }

}  // namespace velmar_minesweeper
