// velmar-chess's start-up, its hooks on the apps' one loop, and leaving.
#include "app/app.h"

#include <algorithm>
#include <string>
#include <utility>

#include "orvell_platform/profile.h"
#include "velmar_ui/services/orient.h"
#include "view/view_rows.h"

namespace velmar_chess {

namespace input = orvell_platform_linux::input;
using chessgame::Game;
using chessgame::Mode;

namespace {

constexpr auto kPressed = std::chrono::milliseconds(250);
constexpr std::int64_t kAnswerMs = 250;
// While the engine thinks its replies are read at least this often.
constexpr int kThinkingPollMs = 200;

std::string controls_word(const Layout& l) { return l.controls_beside ? "beside the board" : "under the board"; }

int ms_until(std::chrono::steady_clock::time_point due, std::chrono::steady_clock::time_point now) {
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

App::App(tk::AppStart start, Options options)
    : AppBase(std::move(start), std::move(options)), engine_dir_(engine_directory()), file_(save_path()) {}

bool App::start() {
    // The shell on the panel, and the toolkit's platform over it.
    auto platform = start_.open_platform(options_);
    if (!platform) return false;
    platform_ = std::move(*platform);
    // The way up, before anything is laid out.
    auto_rotate_ = velmar_ui::orient::auto_rotate();
    (void)start_.follow_orientation(*platform_);

    // The game on the card, or a new one at Steady.
    game_.emplace(file_.load());

    // The layout for the surface.
    width_ = platform_->width();
    height_ = platform_->height();
    auto laid = layout(width_, height_, game_->controls(), game_->strength());
    if (!laid) {
        start_.say(laid.error().text());
        return false;
    }
    lay_.emplace(std::move(*laid));

    window_ = start_.window<ui::ChessWindow>(*platform_);
    if (!window_) return false;

    // Dark mode, the callbacks, the back label, the front light.
    view_.dark_mode = start_.dark_mode(options_);
    view_.title = "Chess";
    connect();
    start_.device_rows(view_, options_);

    // The engine, brought to the game's position.
    opponent_ = Opponent::start(engine_dir_, *game_);
    if (!opponent_) return false;

    // The layout and the game's view, nothing selected or pressed.
    place(view_, *lay_);
    fill(view_, *lay_, *game_, pressed_);
    view_.apply(*window_);
    shown_view_ = view_;
    shown_ = game_->view(lay_->faces(), pressed_);

    // The loop's Input, of no devices until the first frame is up.
    input_ = start_.loop_input();
    loop_ = std::make_unique<tk::AppLoop>(*platform_, *input_,
                                          tk::AppLoopOptions{.tag = "velmar-chess", .auto_rotate = auto_rotate_});
    wire(loop_->hooks);
    return true;
}

// Each callback only queues its event.
void App::connect() {
    using Kind = UiEvent::Kind;
    auto& w = *window_;
    w.on_light_panel_opened([this] { queue_.push_back({.kind = Kind::PanelOpened}); });
    w.on_light_panel_closed([this] { queue_.push_back({.kind = Kind::PanelClosed}); });
    w.on_frontlight_changed([this](float brightness, float warmth) {
        queue_.push_back({.kind = Kind::LightChanged, .brightness = brightness, .warmth = warmth});
    });
    w.on_square_tapped([this](int i) { queue_.push_back({.kind = Kind::Square, .index = std::max(i, 0)}); });
    w.on_control_tapped([this](int i) { queue_.push_back({.kind = Kind::Control, .index = std::max(i, 0)}); });
    w.on_back_pressed([this] { queue_.push_back({.kind = Kind::Leave}); });
}

// The sleep: the game on the card and the engine stopped before the panel
// goes back; after the wake the engine goes on where it was and nothing
// asked before the sleep is carried out.
void App::save() {
    file_.save(*game_);
    opponent_->stop();
}

void App::resumed() {
    opponent_->resume();
    queue_.clear();
    pressed_ = -1;
    start_.say("resumed game; full wake refresh");
}

void App::pass_started() { pass_start_ = Clock::now(); }

void App::orientation_error(const std::string& error) {
    // Start-up has said it once already.
    if (started_) start_.say("the orientation file says " + error);
}

// Ordinary changes go out as the changed rows of the frame.
const velmar_ui::twotone::Zones* App::typing_zones() const { return &no_zones_; }

bool App::engine_left(Verdict verdict) { return verdict == Verdict::Leave; }

tk::Flow App::actions() {
    tk::Flow flow;
    const std::vector<UiEvent> batch = std::exchange(queue_, {});
    bool tapped = false;
    for (const UiEvent& e : batch)
        if (act_on(e, flow, tapped)) {
            flow.leave = true;
            return flow;
        }
    if (tapped) relayout_controls();
    // What the engine said since the last pass.
    if (engine_left(opponent_->poll(*game_, file_))) flow.leave = true;
    return flow;
}

// One queued event: true when the app leaves at it; a tap on the board or
// the controls sets `tapped`.
bool App::act_on(const UiEvent& e, tk::Flow& flow, bool& tapped) {
    using Kind = UiEvent::Kind;
    const auto at_least = [&](tk::Update u) { flow.update = std::max(flow.update, u); };
    switch (e.kind) {
        case Kind::PanelOpened:
        case Kind::PanelClosed:
            view_.light_open = e.kind == Kind::PanelOpened;
            at_least(tk::Update::Full);
            return false;
        case Kind::LightChanged:
            start_.light_changed(view_, options_, e.brightness, e.warmth);
            at_least(tk::Update::Fast);
            return false;
        case Kind::Square:
            return !view_.light_open && tap_square(e.index, tapped);
        case Kind::Control:
            return !view_.light_open && tap_control(e.index, tapped);
        case Kind::Leave:
            return true;
    }
    return false;
}

bool App::tap_square(int index, bool& tapped) {
    if (index > 63) {
        start_.say("square " + std::to_string(index) + " is not on a board of 64");
        return false;
    }
    tapped = true;
    return engine_left(opponent_->carry_out(game_->act(false, index), *game_, file_));
}

bool App::tap_control(int index, bool& tapped) {
    if (static_cast<std::size_t>(index) >= lay_->controls.size()) {
        start_.say("control " + std::to_string(index) + " is not on a row of " + std::to_string(lay_->controls.size()));
        return false;
    }
    tapped = true;
    pressed_ = index;
    pressed_until_ = Clock::now() + kPressed;
    const int code = lay_->controls[static_cast<std::size_t>(index)].code;
    return engine_left(opponent_->carry_out(game_->act(true, code), *game_, file_));
}

// A pawn waiting for its piece swaps the controls; a new strength renames
// the middle one.
void App::relayout_controls() {
    if (!layout_stale(*lay_, *game_)) return;
    if (auto again = layout(width_, height_, game_->controls(), game_->strength()); !again) {
        start_.say("the controls would not lay out: " + again.error().text());
    } else {
        lay_ = std::move(*again);
        place(view_, *lay_);
        pressed_ = -1;
    }
}

bool App::turning(int w, int h) {
    auto next = layout(w, h, game_->controls(), game_->strength());
    if (!next) {
        start_.say("that turn was refused: " + next.error().text());
        return false;
    }
    turned_to_ = std::move(*next);
    return true;
}

void App::turned(int w, int h) {
    width_ = w;
    height_ = h;
    if (turned_to_) lay_ = std::move(*std::exchange(turned_to_, std::nullopt));
    place(view_, *lay_);
    if (!started_) return;
    const auto word = loop_->orientation() ? velmar_ui::orient::word(*loop_->orientation()) : std::string_view{};
    start_.say("turned to " + std::string(word) + ", a " + std::to_string(w) + "x" + std::to_string(h) +
               " surface with " + std::to_string(lay_->square) + " px squares");
}

// What the game shows against the last time: nothing, the changed rows, or
// the whole panel for a board back at the start.
tk::Update App::snapshot() {
    if (pressed_ >= 0 && Clock::now() >= pressed_until_) pressed_ = -1;
    chessgame::View now = game_->view(lay_->faces(), pressed_);
    const int change = chessgame::View::compare(*shown_, now);
    fill(view_, *lay_, *game_, pressed_);
    view_.apply(*window_, &shown_view_);
    shown_view_ = view_;
    shown_ = std::move(now);
    return change == 0 ? tk::Update::None : change == 1 ? tk::Update::Fast : tk::Update::Full;
}

void App::drawn(tk::Update) const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pass_start_).count();
    if (ms > kAnswerMs)
        start_.say("that pass took " + std::to_string(ms) + " ms from the press to the update, which is over the " +
                   std::to_string(kAnswerMs) + " ms a tap is answered in.");
}

// The wait ends for a control's release, the lines held for the engine or
// its move's deadline, and every 200 ms while it thinks; only a device with
// nothing to do lets go of the idle-work lock.
tk::WaitPlan App::wait() const {
    const Clock::time_point now = Clock::now();
    const bool thinking = game_->mode() == Mode::Thinking;
    int timeout = -1;
    const auto bound = [&](int ms) { timeout = timeout < 0 ? ms : std::min(timeout, ms); };
    if (pressed_ >= 0) bound(ms_until(pressed_until_, now));
    if (thinking) bound(kThinkingPollMs);
    if (auto due = opponent_->next_due()) bound(ms_until(*due, now));
    return tk::WaitPlan{.timeout_ms = timeout, .extra = {}, .may_idle = pressed_ < 0 && !thinking};
}

int App::run() {
    // The inhibit armed, the first full update, then the input.
    if (!start_.start_loop(*loop_)) {
        opponent_->leave();
        return 1;
    }
    started_ = true;
    start_.say("open on a " + std::to_string(width_) + "x" + std::to_string(height_) + " surface, " +
               std::to_string(lay_->square) + " px squares, controls " + controls_word(*lay_));

    const tk::Ended ended = start_.ended(loop_->run());
    opponent_->leave();
    if (!ended.closes) return ended.status;
    file_.save(*game_);
    start_.say("closing.");
    // Leaving after the engine failed is leaving from the loop like any
    // other: the game is written and the app's lines have said why.
    return ended.status;
}

int main_entry(Options options) { return App::main({.tag = "velmar-chess"}, std::move(options)); }

}  // namespace velmar_chess
