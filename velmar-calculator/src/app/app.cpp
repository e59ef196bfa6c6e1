/*
 * Ties the calculator's engine to its window and to the toolkit's loop, which drives App through
 * the hooks wired in start(). Taps wait in queue_ until actions() turns them into engine presses
 * and view changes, after which snapshot() compares the state with last_ and publishes only when
 * something moved. written_ is the view as last applied to the window, and last_ is what was last
 * taken from the engine and the pressed key. start() has to succeed first, because later steps
 * dereference the platform, window, loop and last_ without checking.
 */
#include "app/app.h"

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "orvell_platform/profile.h"
#include "velmar_ui/services/orient.h"
#include "view/window_sync.h"

namespace velmar_calculator {

namespace input = orvell_platform_linux::input;

namespace {

// A tap is shown pressed this long.
constexpr auto kPressedFor = std::chrono::milliseconds(250);
// A pass from the press to the update should take no longer.
constexpr int kPassBudgetMs = 250;

}  // namespace

bool App::start() {
    auto platform = start_.open_platform(options_);
    if (!platform) return false;
    platform_ = std::move(*platform);
    // Which way is up, before the pad is laid out for it.
    (void)start_.follow_orientation(*platform_);
    auto first = calcview::layout(platform_->width(), platform_->height());
    if (!first) {
        start_.say(first.error());
        return false;
    }
    pad_ = std::move(*first);
    window_ = start_.window<ui::CalculatorWindow>(*platform_);
    if (!window_) return false;

    view_.dark_mode = start_.dark_mode(options_);
    view_.title = "Calculator";
    connect();
    start_.device_rows(view_, options_);
    calcview::push_pad(view_, pad_);
    calcview::push_texts(view_, engine_);
    // No earlier view exists here, so none is passed for comparison; written_ is filled just below
    // so that publish() has one from then on.
    view_.apply(*window_);
    calcview::push_keys(*window_, pad_, pressed_);
    written_ = view_;
    last_ = calcview::Shown::of(engine_, pressed_);

    // The loop's Input, of no devices until the first frame is up.
    input_ = start_.loop_input();
    // The platform and the input are dereferenced here, so both must already be in place.
    loop_ = std::make_unique<tk::AppLoop>(*platform_, *input_, tk::AppLoopOptions{.tag = "velmar-calculator"});
    wire(loop_->hooks);
    return true;
}

// The callbacks only queue; the loop takes the whole queue each pass.
void App::connect() {
    auto& w = *window_;
    w.on_light_toggled([this] { queue_.push_back({UiEvent::LightToggled}); });
    w.on_light_dismissed([this] { queue_.push_back({UiEvent::LightDismissed}); });
    w.on_light_changed(
        [this](float b, float w) { queue_.push_back({.tag = UiEvent::LightChanged, .brightness = b, .warmth = w}); });
    // A negative index becomes key 0, so the cast to size_t in actions() cannot wrap; the upper
    // bound is checked there.
    w.on_key_pressed(
        [this](int index) { queue_.push_back({.tag = UiEvent::KeyPressed, .index = index < 0 ? 0 : index}); });
    w.on_back_pressed([this] { queue_.push_back({UiEvent::Back}); });
}

void App::resumed() {
    // With the highlight dropped, wait() no longer sets a timeout for it.
    pressed_ = -1;
    start_.say("resumed calculation; full wake refresh");
}

void App::pass_started() { pass_start_ = Clock::now(); }

const velmar_ui::twotone::Zones* App::typing_zones() {
    // Kept in a member because the caller gets a pointer, which must outlive this call; the next
    // call overwrites it.
    zones_ = calcview::zones_for(static_cast<std::uint32_t>(platform_->width()), platform_->frame().size(),
                                 view_.light_open);
    return &zones_;
}

// Writes what the loop holds into the window: the view's fields that moved
// and the key rows that differ.
void App::publish() {
    calcview::push_texts(view_, engine_);
    view_.apply(*window_, &written_);
    written_ = view_;
    calcview::push_keys(*window_, pad_, pressed_);
}

tk::Flow App::actions() {
    // The queue is swapped out before the walk, so a callback that fires meanwhile adds to the
    // next batch and cannot invalidate this loop.
    const std::vector<UiEvent> events = std::exchange(queue_, {});
    for (const UiEvent& e : events) {
        switch (e.tag) {
            case UiEvent::LightToggled:
                view_.light_open = !view_.light_open;
                // last_ is built from the engine and the pressed key alone, so a change to the
                // light needs this flag to reach the screen.
                changed_ = true;
                break;
            case UiEvent::LightDismissed:
                view_.light_open = false;
                changed_ = true;
                break;
            case UiEvent::LightChanged:
                start_.light_changed(view_, options_, e.brightness, e.warmth);
                changed_ = true;
                break;
            case UiEvent::KeyPressed:
                if (e.index >= calcview::kKeys) {
                    start_.say(fmt::format("key {} is not on a pad of {} keys", e.index, calcview::kKeys));
                    break;
                }
                engine_.press(pad_.keys[static_cast<std::size_t>(e.index)].key);
                // When several keys come in one batch each one reaches the engine, but only the
                // last is shown pressed.
                pressed_ = e.index;
                pressed_until_ = Clock::now() + kPressedFor;
                break;
            case UiEvent::Back:
                // Events queued behind a Back are dropped.
                return {.leave = true};
        }
    }
    return {};
}

// Only tries the new size: a refusal leaves pad_ as it was, and a good layout waits in turned_to_
// for turned() to install.
bool App::turning(int width, int height) {
    auto next = calcview::layout(width, height);
    if (!next) {
        start_.say("that turn was refused: " + next.error());
        return false;
    }
    turned_to_ = std::move(*next);
    return true;
}

void App::turned(int width, int height) {
    // Without a layout waiting from turning(), one is made now, and if that fails the current pad
    // stays.
    if (!turned_to_) turned_to_ = calcview::layout(width, height).value_or(pad_);
    pad_ = std::move(*turned_to_);
    turned_to_.reset();
    calcview::push_pad(view_, pad_);
    publish();
    // Brought up to date here so that snapshot() does not count what the turn has just published
    // as a new change.
    last_ = calcview::Shown::of(engine_, pressed_);
    const auto word = loop_->orientation() ? velmar_ui::orient::word(*loop_->orientation()) : std::string_view{};
    start_.say(fmt::format("turned to {}, a {}x{} surface with {} px rows", word, width, height, pad_.row));
}

tk::Update App::snapshot() {
    if (pressed_ >= 0 && Clock::now() >= pressed_until_) pressed_ = -1;
    calcview::Shown now = calcview::Shown::of(engine_, pressed_);
    const bool differs = now != *last_ || std::exchange(changed_, false);
    if (!differs) return tk::Update::None;
    publish();
    last_ = std::move(now);
    return tk::Update::Fast;
}

void App::drawn(tk::Update) {
    if (!pass_start_) return;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *pass_start_).count();
    if (took > kPassBudgetMs)
        start_.say(
            fmt::format("that pass took {} ms from the press to the update, which is over the {} ms a tap "
                        "is answered in.",
                        took, kPassBudgetMs));
}

tk::WaitPlan App::wait() const {
    tk::WaitPlan plan;
    if (pressed_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pressed_until_ - Clock::now());
        // The cast drops the fraction, so 99.6 ms left becomes 99 and the added 1 makes the wait
        // 100, long enough for snapshot() to find the highlight expired. A deadline already passed
        // gives 0.
        plan.timeout_ms = static_cast<int>(std::clamp<std::int64_t>(left.count() + 1, 0, 250));
    }
    return plan;
}

int App::run() {
    if (!start_.start_loop(*loop_)) return 1;
    start_.say(fmt::format("open on a {}x{} surface, {} keys over {} rows of {} px", pad_.width, pad_.height,
                           calcview::kKeys, calcview::kRows, pad_.row));
    const tk::Ended ended = start_.ended(loop_->run());
    if (!ended.closes) return ended.status;
    start_.say("closing.");
    return ended.status;
}

int main_entry(Options options) {
    return App::main({.tag = "velmar-calculator", .back_label = tk::BackLabel::WhenSet}, std::move(options));
}

}  // namespace velmar_calculator
