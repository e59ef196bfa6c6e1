/*
 * Runs the falling-blocks game on the toolkit's loop. start fills the platform, play_, the window
 * and the loop in that order, and the other methods use them without checking, so it has to
 * succeed before run. Window callbacks, page keys and swipes only leave a note in queue_ or drop_;
 * actions then plays them and advances the game, and snapshot decides how much of the screen to
 * update. play_ holds the live game, layout and light levels, view_ is built from it, and shown_
 * is what the window was last given. zones_ and the placed rows follow the layout and are made
 * again after a turn.
 */
#include "app/app.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "orvell_platform/profile.h"
#include "velmar_ui/device/sysfs.h"
#include "velmar_ui/services/orient.h"
#include "view/show.h"

namespace velmar_blocks {

namespace input = orvell_platform_linux::input;
using blockslayout::CapKind;

namespace {

std::string open_line(const blockslayout::Layout& l) {
    const blockslayout::Rect r = blockslayout::two_tone_rect(l);
    return fmt::format(
        "open on a {}x{} surface, {} px cells, a drop is a {} px swipe, the field goes down two level over ({}, {}, {}, "
        "{})",
        l.width, l.height, l.cell, blockslayout::swipe_length(l), r.x, r.y, r.w, r.h);
}

tk::AppStartOptions start_options() {
    tk::AppStartOptions o{.tag = "velmar-blocks", .back_label = tk::BackLabel::WhenSet};
    // A failed update still ends with the last save and "closing.".
    o.ends.draw_failed.closes = true;
    return o;
}

}  // namespace

// Both arguments have already been moved into the base when save_ is set, so nothing here may read
// them again.
App::App(tk::AppStart start, Options options) : AppBase(std::move(start), std::move(options)), save_(save_path()) {}

bool App::start() {
    auto platform = start_.open_platform(options_);
    if (!platform) return false;
    platform_ = std::move(*platform);
    (void)start_.follow_orientation(*platform_);

    // play_ is given this log as well, so it captures the App and not anything local to start.
    const Log log = [this](std::string_view line) { start_.say(line); };
    Opened opened = open_game(save_, options_.clocks.seed(), log);
    // A game carried over from an earlier run begins paused; a new one is left as it was made.
    if (opened.resumed) opened.game.paused = true;

    auto laid = blockslayout::layout(platform_->width(), platform_->height());
    if (!laid) {
        start_.say(laid.error());
        return false;
    }
    window_ = start_.window<ui::BlocksWindow>(*platform_);
    if (!window_) return false;

    // The game is moved out of opened here, so everything after this reads play_->game, and
    // play_->layout in place of laid.
    play_.emplace(std::move(opened.game), *laid, save_, log, options_.clocks);
    const tk::AppStart::Light light = tk::AppStart::light(options_);
    play_->brightness = light.brightness;
    play_->warmth = light.warmth;
    play_->apply_light = [this](float b, float w) {
        return velmar_ui::sysfs::apply_frontlight(options_.backlight, b, w);
    };

    view_.title = "Blocks";
    view_.dark_mode = start_.dark_mode(options_);
    start_.device_rows(view_, options_);
    connect();

    // place depends on the layout alone and paint on the game too, so later publishes paint
    // without placing; only a turn places again.
    blockspaint::place(view_, play_->layout);
    blockspaint::paint(view_, play_->layout, play_->game, std::nullopt);
    // There is no earlier view to compare with yet. Later calls pass shown_, which is why it is
    // set right after this.
    view_.apply(*window_);
    shown_ = view_;
    zones_ = blockslayout::two_tone_zones(play_->layout, velmar_ui::twotone::shipped());

    // The loop's Input, of no devices until the first frame is up.
    input_ = start_.loop_input();
    // Every drop is checked against the layout's own length (swiped); the
    // loop's threshold is the least of them.
    loop_ = std::make_unique<tk::AppLoop>(*platform_, *input_,
                                          tk::AppLoopOptions{.tag = "velmar-blocks",
                                                             .swipe_threshold = 101,
                                                             .swipe_axes = velmar_ui::gesture::Axes::Vertical,
                                                             .swipe_cancel = tk::SwipeCancel::ExitOnly});
    // Wired last, once play_, window_ and zones_, which the hooks' methods read, are filled.
    wire(loop_->hooks);
    return true;
}

// Each callback only queues its command.
void App::connect() {
    auto& w = *window_;
    w.on_cap_pressed([this](int i) { queue_.push_back({Command::Press, i}); });
    w.on_field_tapped([this] { queue_.push_back({Command::Turn}); });
    // Inside this lambda w is the warmth and hides the window reference above.
    w.on_light_changed([this](float b, float w) { queue_.push_back({Command::LightChanged, 0, b, w}); });
    w.on_light_closed([this] { queue_.push_back({Command::CloseLight}); });
    w.on_light_opened([this] { queue_.push_back({Command::OpenLight}); });
    w.on_back([this] { queue_.push_back({Command::Back}); });
}

void App::pass_started() { pass_start_ = std::chrono::steady_clock::now(); }

void App::save() { play_->save_for_sleep(); }

void App::resumed() {
    // Taps and a drop left from before the sleep must not act on the game after it.
    queue_.clear();
    drop_ = false;
    // Kept until the next snapshot, which hands it to play_->refresh once.
    wake_pending_ = true;
    play_->woke();
}

bool App::swipe_may_start(QPointF at) const {
    // The opposite of moves_reach_window: with the light sheet open a drag belongs to its sliders
    // and can never become a drop.
    return !play_->light_open && blockslayout::in_swipe_zone(play_->layout, static_cast<std::int32_t>(at.x()),
                                                             static_cast<std::int32_t>(at.y()));
}

bool App::moves_reach_window() const { return play_->light_open; }

void App::page_key(input::EventKind key, bool) {
    // PageBack turns left and any other key that arrives here turns right. The key goes through
    // the same Press command as a tapped cap, and does nothing when control_of finds no control.
    const auto control = play_->control_of(key == input::EventKind::PageBack ? CapKind::TurnLeft : CapKind::TurnRight);
    if (control) queue_.push_back({Command::Press, static_cast<std::int32_t>(*control)});
}

// A turn assigns new contents to zones_ in place, so this pointer stays good.
const velmar_ui::twotone::Zones* App::typing_zones() const { return &zones_; }

tk::WaitPlan App::wait() const {
    // The timeout brings the loop round to actions, and so to tick, even when nobody touches the
    // screen.
    return tk::WaitPlan{.timeout_ms = play_->wait_ms(), .extra = {}, .may_idle = play_->may_idle()};
}

void App::orientation_error(const std::string& error) {
    if (!starting_) start_.say("the orientation file says " + error);
}

void App::publish() {
    view_.light_open = play_->light_open;
    view_.light_brightness = play_->brightness;
    view_.light_warmth = play_->warmth;
    blockspaint::paint(view_, play_->layout, play_->game, play_->pressed());
    // Compares with what the window already has, so shown_ may be updated only after this call.
    view_.apply(*window_, &shown_);
    shown_ = view_;
}

// A drop: a downward stroke at least the layout's swipe long.
bool App::swiped(const tk::Swipe& s) {
    // y grows downwards, so a drop has a positive dy. If the layout asks for 150 pixels, a stroke
    // from y 400 to 520 passes the loop's threshold of 101 but is refused here with its 120.
    const double dy = s.to.y() - s.from.y();
    if (s.direction != velmar_ui::gesture::Direction::Down || dy < blockslayout::swipe_length(play_->layout))
        return false;
    drop_ = true;
    return true;
}

tk::Flow App::actions() {
    // The drop is played before the queued commands, and exchange clears the flag so that one
    // stroke drops once.
    if (std::exchange(drop_, false)) play_->drop();
    // Takes the whole queue first; a command queued while these run goes into the emptied queue
    // and waits for the next pass.
    const std::vector<Queued> commands = std::exchange(queue_, {});
    // Leaving skips the tick, so the game does not advance any more in this pass.
    if (play_->run(commands)) return {.leave = true};
    play_->tick();
    return {};
}

bool App::turning(int width, int height) {
    // Only tries the layout and throws it away: nothing has changed if the turn is refused, and
    // turned works it out again.
    auto next = blockslayout::layout(width, height);
    if (!next) {
        start_.say("that turn was refused: " + next.error());
        return false;
    }
    return true;
}

void App::turned(int width, int height) {
    auto next = blockslayout::layout(width, height);
    if (!next) return;
    // Comes first because the zones, the placing and the painting below all read play_->layout.
    play_->turned(*next);
    zones_ = blockslayout::two_tone_zones(play_->layout, velmar_ui::twotone::shipped());
    blockspaint::place(view_, play_->layout);
    publish();
    // publish has just painted the whole game, so a refresh still owed from waking is dropped.
    wake_pending_ = false;
    const auto word = loop_->orientation();
    start_.say(fmt::format("turned to {}, a {}x{} surface with {} px cells",
                           word ? velmar_ui::orient::word(*word) : std::string_view("?"), width, height,
                           play_->layout.cell));
}

tk::Update App::snapshot() {
    // start has already applied the first view, so the first frame needs no publish, only a full
    // update.
    if (std::exchange(first_, false)) return tk::Update::Full;
    const Refresh r = play_->refresh(std::exchange(wake_pending_, false));
    // The window is left untouched, so shown_ still matches it.
    if (r == Refresh::None) return tk::Update::None;
    publish();
    return r == Refresh::Full ? tk::Update::Full : tk::Update::Fast;
}

void App::drawn(tk::Update) const {
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pass_start_);
    // Measured from pass_started; exactly 250 ms is still quiet.
    if (took.count() > 250)
        start_.say(
            fmt::format("that pass took {} ms and {} update(s), which is over the {} ms a falling piece is "
                        "answered in.",
                        took.count(), 1, 250));
}

int App::run() {
    if (!start_.start_loop(*loop_)) return 1;
    // From here on orientation_error speaks up; before this it keeps quiet.
    starting_ = false;
    start_.say(open_line(play_->layout));
    play_->started();

    // Stands as the result when a stop was asked for before the loop began, so that case goes
    // through the same ending and save as a loop that was stopped.
    tk::AppLoop::End end{tk::AppLoop::Ending::Stopped, {}};
    if (!velmar_ui::appsleep::STOP_ASKED.load()) end = loop_->run();
    const tk::Ended ended = start_.ended(end);
    if (!ended.closes) return ended.status;
    play_->save_now();
    start_.say("closing.");
    return ended.status;
}

int main_entry(Options options) { return App::main(start_options(), std::move(options)); }

}  // namespace velmar_blocks
