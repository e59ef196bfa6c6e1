// velmar-sudoku's start-up, its hooks on the apps' one loop, and leaving.
#include "app/app.h"

#include <algorithm>
#include <string>
#include <utility>

#include "orvell_platform/profile.h"
#include "orvell_platform/storage.h"
#include "velmar_ui/services/orient.h"
#include "view/present.h"

namespace velmar_sudoku {

namespace input = orvell_platform_linux::input;
using sudokugame::Game;
using sudokugame::Layout;

namespace {

constexpr auto kPressed = std::chrono::milliseconds(250);
constexpr std::int64_t kAnswerMs = 250;

std::string keys_word(const Layout& l) { return l.keys_beside ? "beside the grid" : "under the grid"; }

}  // namespace

std::filesystem::path save_path() { return orvell_platform::AppDirs::from_env().file("puzzle.save"); }

App::App(tk::AppStart start, Options options) : AppBase(std::move(start), std::move(options)), keeper_(save_path()) {}

// Each step needs the ones above it: the platform gives the size, the size and the game give the
// layout, and the layout places the view that the window then shows.
bool App::start() {
    auto platform = start_.open_platform(options_);
    if (!platform) return false;
    platform_ = std::move(*platform);
    // The way up, before anything is laid out.
    (void)start_.follow_orientation(*platform_);
    // The puzzle on the card, or a new Steady one.
    game_ = keeper_.open(clock_seed());
    width_ = platform_->width();
    height_ = platform_->height();
    auto laid = sudokugame::layout(width_, height_, game_.level(), game_.pencil());
    if (!laid) {
        start_.say(laid.error());
        return false;
    }
    layout_ = std::move(*laid);
    window_ = start_.window<ui::SudokuWindow>(*platform_);
    if (!window_) return false;

    // What the window shows first.
    view_.dark_mode = start_.dark_mode(options_);
    view_.title = "Sudoku";
    connect();
    start_.device_rows(view_, options_);
    place(view_, layout_);
    paint(view_, layout_, game_, pressed_);
    view_.apply(*window_);
    shown_view_ = view_;
    // The baseline for snapshot, with no key pressed. If nothing has happened by the first pass,
    // compare finds Same and the game asks for no update.
    shown_ = game_.view(layout_.caps, -1);

    // The loop's Input, of no devices until the first frame is up.
    input_ = start_.loop_input();
    loop_ = std::make_unique<tk::AppLoop>(*platform_, *input_, tk::AppLoopOptions{.tag = "velmar-sudoku"});
    wire(loop_->hooks);
    return true;
}

// Each callback only queues its command.
void App::connect() {
    using Kind = Command::Kind;
    // The callbacks capture this, so the App must stay at one address for as long as the window
    // can call them.
    auto& w = *window_;
    w.on_open_light([this] { queue_.push_back(Command::of(Kind::OpenLight)); });
    w.on_close_light([this] { queue_.push_back(Command::of(Kind::CloseLight)); });
    w.on_light_changed([this](float brightness, float warmth) {
        Command c = Command::of(Kind::LightChanged);
        c.brightness = brightness;
        c.warmth = warmth;
        queue_.push_back(c);
    });
    w.on_cell_tapped([this](int n) { queue_.push_back(Command::of(Kind::TapCell, n)); });
    w.on_cap_tapped([this](int i) { queue_.push_back(Command::of(Kind::TapCap, i)); });
    w.on_back([this] { queue_.push_back(Command::of(Kind::Back)); });
}

void App::save() { keeper_.save(game_); }

// Taps queued before the sleep are dropped rather than played on the woken screen, and without a
// pressed key wait goes back to its empty plan.
void App::resumed() {
    queue_.clear();
    pressed_.reset();
    start_.say("resumed game; full wake refresh");
}

void App::pass_started() { press_instant_ = Clock::now(); }

void App::orientation_error(const std::string& error) {
    // Start-up has said it once already.
    if (started_) start_.say("the orientation file says " + error);
}

// Ordinary changes go out as the changed rows of the frame.
const velmar_ui::twotone::Zones* App::typing_zones() const { return &no_zones_; }

// The queue is emptied before the batch runs, so a command queued meanwhile waits for the next
// pass. Level and pencil mode are compared across the whole batch: two Pencil taps in one batch
// cancel out and cost no new layout, while New with pencil mode on brings one, because a fresh
// game starts with it off.
tk::Flow App::actions() {
    tk::Flow flow;
    if (queue_.empty()) return flow;
    const std::vector<Command> batch = std::exchange(queue_, {});
    const auto level = game_.level();
    const bool pencil = game_.pencil();
    for (const Command& c : batch) {
        act_on(c, flow);
        if (flow.leave) return flow;
    }
    // The keys' captions and the Pencil key's mark follow the level and the
    // pencil mode.
    if (game_.level() != level || game_.pencil() != pencil) relayout_keys();
    return flow;
}

// Light commands ask for their update here, since the game's View knows nothing of the light
// panel. Taps on cells and keys ask for none; snapshot finds what they changed.
void App::act_on(const Command& c, tk::Flow& flow) {
    using Kind = Command::Kind;
    // Only ever raises the request, so a batch of OpenLight and then LightChanged stays at Full.
    // This rests on the order of Update's values.
    const auto at_least = [&](tk::Update u) { flow.update = std::max(flow.update, u); };
    switch (c.kind) {
        case Kind::OpenLight:
        case Kind::CloseLight:
            view_.light_open = c.kind == Kind::OpenLight;
            at_least(tk::Update::Full);
            return;
        case Kind::LightChanged:
            start_.light_changed(view_, options_, c.brightness, c.warmth);
            at_least(tk::Update::Fast);
            return;
        case Kind::TapCell:
            if (view_.light_open) return;
            keeper_.after_input(game_, game_.handle(sudokugame::Input::cell(c.number)));
            return;
        case Kind::TapCap: {
            if (view_.light_open) return;
            if (c.number >= layout_.caps.size()) {
                start_.say("cap " + std::to_string(c.number) + " is not on a board of " +
                           std::to_string(layout_.caps.size()));
                return;
            }
            // The key shows pressed even if the game ignores the tap, such as a digit with no cell
            // selected. A new tap starts the time afresh: one made 100 ms after the first moves
            // the end to 350 ms.
            pressed_ = c.number;
            pressed_until_ = Clock::now() + kPressed;
            const sudokugame::Cap cap = layout_.caps[c.number].cap;
            keeper_.after_input(game_, game_.handle(sudokugame::Input::from_cap(cap)));
            return;
        }
        case Kind::Back:
            flow.leave = true;
            return;
    }
}

// On failure the old layout stays in use, so the view and the caps still match.
void App::relayout_keys() {
    auto again = sudokugame::layout(width_, height_, game_.level(), game_.pencil());
    if (!again) {
        start_.say("the keys would not lay out: " + again.error());
        return;
    }
    layout_ = std::move(*again);
    place(view_, layout_);
}

// First half of a turn: the layout for the new size is tried and set aside without touching
// width_, height_ or layout_, so a refusal leaves the current screen as it was.
bool App::turning(int width, int height) {
    auto next = sudokugame::layout(width, height, game_.level(), game_.pencil());
    if (!next) {
        start_.say("that turn was refused: " + next.error());
        return false;
    }
    turned_to_ = std::move(*next);
    return true;
}

void App::turned(int width, int height) {
    width_ = width;
    height_ = height;
    if (turned_to_) layout_ = std::move(*std::exchange(turned_to_, std::nullopt));
    place(view_, layout_);
    const auto word = loop_->orientation() ? velmar_ui::orient::word(*loop_->orientation()) : std::string_view{};
    start_.say("turned to " + std::string(word) + ", a " + std::to_string(width) + "x" + std::to_string(height) +
               " surface with " + std::to_string(layout_.cell) + " px cells");
}

// What the game shows against the last time: nothing, the changed rows, or
// the whole panel for a new set of givens.
tk::Update App::snapshot() {
    // The release is settled before the snapshot is taken, so it counts as a change: pressed goes
    // from, say, 5 to -1, compare says Changed and a Fast update is asked for.
    if (pressed_ && Clock::now() >= pressed_until_) pressed_.reset();
    sudokugame::View now = game_.view(layout_.caps, pressed_ ? static_cast<int>(*pressed_) : -1);
    const sudokugame::View::Change change = now.compare(shown_);
    paint(view_, layout_, game_, pressed_);
    view_.apply(*window_, &shown_view_);
    shown_view_ = view_;
    shown_ = std::move(now);
    switch (change) {
        case sudokugame::View::Change::Same:
            return tk::Update::None;
        case sudokugame::View::Change::Changed:
            return tk::Update::Fast;
        case sudokugame::View::Change::NewPuzzle:
            break;
    }
    return tk::Update::Full;
}

void App::drawn(tk::Update) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - press_instant_).count();
    if (ms > kAnswerMs)
        start_.say("that pass took " + std::to_string(ms) + " ms from the press to the update, which is over the " +
                   std::to_string(kAnswerMs) + " ms a tap is answered in.");
}

tk::WaitPlan App::wait() const {
    if (!pressed_) return {};
    // Rounded up so that the wait does not end just short of the deadline: 0.4 ms left gives 1,
    // not 0. A deadline already past gives 0 through the clamp, and the next snapshot releases the
    // key.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(pressed_until_ - Clock::now()).count();
    return {.timeout_ms = static_cast<int>(std::clamp<std::int64_t>(left, 0, 250)), .extra = {}, .may_idle = false};
}

int App::run() {
    if (!start_.start_loop(*loop_)) return 1;
    started_ = true;
    start_.say("open on a " + std::to_string(width_) + "x" + std::to_string(height_) + " surface, " +
               std::to_string(layout_.cell) + " px cells, keys " + keys_word(layout_));
    const tk::Ended ended = start_.ended(loop_->run());
    if (!ended.closes) return ended.status;
    // Takes in what handle did not ask to save, such as a pencil mark made with no check showing.
    // A failed start, or an end that does not close, returns above and skips it.
    save();
    start_.say("closing.");
    return ended.status;
}

int main_entry(Options options) { return App::main({.tag = "velmar-sudoku"}, std::move(options)); }

}  // namespace velmar_sudoku
