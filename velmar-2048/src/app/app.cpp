/*
 * Runs one game of 2048 from loading the save to the last write of it. start() builds the
 * platform, board, layout, window and loop in that order, each resting on those before. Window
 * callbacks only fill queue_, which actions() drains, while swiped() plays strokes on the board
 * directly. Both change board_, pressed_ or view_ without touching the window; snapshot() then
 * compares with shown_ to choose the update and calls push() to bring the window up to date.
 */
#include "app/app.h"

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "game/tilesgame.h"
#include "orvell_platform/profile.h"
#include "orvell_platform/storage.h"
#include "velmar_ui/services/orient.h"

namespace velmar_2048 {

namespace input = orvell_platform_linux::input;
using tilesboard::Board;

namespace {

// How long a pressed cap stays drawn as pressed. wait() asks for a timeout of the same length, so
// the two must change together.
constexpr auto pressed_for = std::chrono::milliseconds(250);
constexpr std::int64_t budget_ms = 250;

// The save file: in the data directory, else the state directory, else the
// working directory.
std::filesystem::path save_path() { return orvell_platform::AppDirs::from_env().file("game.save"); }

// Nanoseconds since the epoch, wrapping; 1 before the epoch.
std::uint64_t fresh_seed() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return 1;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
    // The product is taken in unsigned arithmetic, where overflow wraps instead of being
    // undefined. A clock at 1.5 s gives 1 * 1000000000 + 500000000 = 1500000000.
    return static_cast<std::uint64_t>(secs.count()) * 1'000'000'000ull + static_cast<std::uint64_t>(nanos.count());
}

}  // namespace

App::App(tk::AppStart start, Options options) : AppBase(std::move(start), std::move(options)), path_(save_path()) {}

// False when the platform, the layout or the window cannot be had; nothing is saved on those
// paths, so the file stays as load_game left it.
bool App::start() {
    auto platform = start_.open_platform(options_);
    if (!platform) return false;
    platform_ = std::move(*platform);
    // The way up before anything is laid out.
    (void)start_.follow_orientation(*platform_);

    const Log log_line = [this](std::string_view line) { start_.say(line); };
    Loaded loaded = load_game(path_, log_line);
    if (loaded.board) {
        board_ = *loaded.board;
        start_.say(fmt::format("resuming the game on the card, {} moves in, {} and best {}", board_.moves, board_.score,
                               board_.best));
    } else {
        // The best score can outlive a save that would not load, so it comes from loaded and not
        // from a board.
        board_ = Board::make(loaded.best, fresh_seed());
    }
    auto made = Layout::for_surface(platform_->width(), platform_->height());
    if (!made) {
        start_.say(made.error());
        return false;
    }
    layout_ = std::move(*made);
    window_ = start_.window<ui::TilesWindow>(*platform_);
    if (!window_) return false;

    view_.dark_mode = start_.dark_mode(options_);
    connect();
    start_.device_rows(view_, options_);
    view_.title = "2048";
    show_layout(view_, layout_);
    show_state(view_, layout_, board_, pressed_);
    // The first apply has no earlier view to be compared with. Copying the view to applied_
    // afterwards gives push() its starting point.
    view_.apply(*window_);
    applied_ = view_;

    // The loop's Input, of no devices until the first frame is up.
    input_ = start_.loop_input();
    loop_ = std::make_unique<tk::AppLoop>(*platform_, *input_,
                                          tk::AppLoopOptions{.tag = "velmar-2048",
                                                             // Any straight stroke is offered; the page's rule (a
                                                             // tile's travel, which a turn changes) decides in
                                                             // `swiped`.
                                                             .swipe_threshold = 1,
                                                             .swipe_cancel = tk::SwipeCancel::ExitOnly});
    // What snapshot() first compares against; it must describe the same board and cap that were
    // just applied to the window.
    shown_ = shown_of(board_, pressed_);
    wire(loop_->hooks);
    return true;
}

// Each callback only queues its action.
void App::connect() {
    // The callbacks capture this, so the window must not outlive the App. A negative cap index is
    // queued as 0, which keeps the later cast to size_t from turning it into a huge number.
    auto& w = *window_;
    w.on_cap_pressed([this](int i) { queue_.push_back({.kind = Action::CapPressed, .index = i < 0 ? 0 : i}); });
    w.on_back_pressed([this] { queue_.push_back({.kind = Action::Back}); });
    w.on_light_pressed([this] { queue_.push_back({.kind = Action::OpenLight}); });
    w.on_light_dismissed([this] { queue_.push_back({.kind = Action::CloseLight}); });
    w.on_light_changed(
        [this](float b, float w) { queue_.push_back({.kind = Action::LightChanged, .brightness = b, .warmth = w}); });
}

// Taps queued before the sleep and a cap still drawn as pressed are dropped, so neither acts on
// the resumed board.
void App::resumed() {
    queue_.clear();
    pressed_.reset();
    start_.say("resumed board; full wake refresh");
}

void App::pass_started() { pass_start_ = Clock::now(); }

bool App::swipe_may_start(QPointF at) const { return !view_.light_open && layout_.in_swipe_area(at.x(), at.y()); }

// With the light panel closed, a moving finger is a swipe for the board; with it open, swipes are
// refused and the moves belong to the panel.
bool App::moves_reach_window() const { return view_.light_open; }

// With a cap pressed, the 250 ms timeout brings the loop round once pressed_until_ has passed, so
// that actions() can release the cap. Idling is refused for that time too.
tk::WaitPlan App::wait() const {
    return tk::WaitPlan{.timeout_ms = pressed_ ? 250 : -1, .extra = {}, .may_idle = !pressed_};
}

void App::save() {
    save_game(path_, board_, [this](std::string_view line) { start_.say(line); });
}

// apply needs the view as last pushed beside the new one, so applied_ may be replaced only after
// the call.
void App::push() {
    show_state(view_, layout_, board_, pressed_);
    view_.apply(*window_, &applied_);
    applied_ = view_;
}

// True means the stroke was taken as a swipe, even when no tile could move. The save hangs on
// play(), so a swipe that changes nothing writes nothing.
bool App::swiped(const tk::Swipe& s) {
    if (view_.light_open) return false;
    const auto d = layout_.swipe(s.from.x(), s.from.y(), s.to.x(), s.to.y());
    if (!d) return false;
    if (board_.play(*d)) save();
    return true;
}

tk::Flow App::actions() {
    int level = 0;
    // The queue is emptied before the walk, so an action queued meanwhile waits for the next call
    // and cannot upset this iteration.
    const std::vector<Action> actions = std::exchange(queue_, {});
    for (const Action& a : actions) {
        switch (a.kind) {
            case Action::OpenLight:
            case Action::CloseLight:
                view_.light_open = a.kind == Action::OpenLight;
                level = 2;
                break;
            case Action::LightChanged:
                start_.light_changed(view_, options_, a.brightness, a.warmth);
                // max keeps a stronger request from the same batch: closing the panel (2) and then
                // a light change (1) still returns 2.
                level = std::max(level, 1);
                break;
            case Action::CapPressed:
                // Actions apply in order, so an OpenLight earlier in the batch already blocks a
                // cap press after it.
                if (view_.light_open) break;
                if (static_cast<std::size_t>(a.index) >= layout_.caps.size()) {
                    start_.say(fmt::format("cap {} is not on a page of {}", a.index, layout_.caps.size()));
                    break;
                }
                board_ = Board::make(board_.best, fresh_seed());
                save();
                // The level is not raised for a new game; snapshot() works out the update from the
                // changed board and cap.
                pressed_ = static_cast<std::size_t>(a.index);
                pressed_until_ = Clock::now() + pressed_for;
                break;
            case Action::Back:
                // Leaves at once, and the actions queued behind this one are dropped.
                return {.leave = true};
        }
    }
    // A cap pressed in this batch has a deadline 250 ms ahead, so it survives this check and gets
    // drawn.
    if (pressed_ && Clock::now() >= pressed_until_) pressed_.reset();
    return {.update = static_cast<tk::Update>(level)};
}

// The new layout waits in turning_to_ until turned() takes it, so a refused turn leaves layout_ as
// it was.
bool App::turning(int width, int height) {
    auto next = Layout::for_surface(width, height);
    if (!next) {
        start_.say("that turn was refused: " + next.error());
        return false;
    }
    turning_to_ = std::move(*next);
    return true;
}

void App::turned(int width, int height) {
    if (turning_to_) layout_ = std::move(*turning_to_);
    // Moving from an optional's value leaves the optional engaged. Without the reset, a later
    // turned() could take the emptied layout again.
    turning_to_.reset();
    show_layout(view_, layout_);
    start_.say(fmt::format("turned to {}, a {}x{} surface with {} px tiles",
                           loop_->orientation() ? velmar_ui::orient::word(*loop_->orientation()) : "", width, height,
                           layout_.tile));
}

// shown_ is replaced only after compare() has used the old value, so each level covers the change
// since the previous snapshot.
tk::Update App::snapshot() {
    const Shown now = shown_of(board_, pressed_);
    const int level = compare(shown_, now);
    push();
    shown_ = now;
    return static_cast<tk::Update>(level);
}

void App::drawn(tk::Update) {
    // The cast drops the fraction, so a pass of 250.9 ms counts as 250 and is not reported.
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pass_start_).count();
    if (took > budget_ms)
        start_.say(
            fmt::format("that pass took {} ms from the swipe to the update, which is over the {} ms a finger "
                        "is answered in.",
                        took, budget_ms));
}

int App::run() {
    if (!start_.start_loop(*loop_)) return 1;
    start_.say(fmt::format("open on a {}x{} surface, {} px tiles, a swipe is {} px", layout_.width, layout_.height,
                           layout_.tile, layout_.tile));
    const tk::Ended ended = start_.ended(loop_->run());
    // An ending that does not close the app returns its status without the final save.
    if (!ended.closes) return ended.status;
    save();
    start_.say("closing.");
    return ended.status;
}

int main_entry(Options options) {
    return App::main({.tag = "velmar-2048", .back_label = tk::BackLabel::WhenSet}, std::move(options));
}

}  // namespace velmar_2048
