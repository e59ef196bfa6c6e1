/*
 * Runs the word game's window from start to close. start() builds the parts in the order they
 * depend on each other: word list, saved round, platform, layout, keyboard, window, and last the
 * loop that run() hands control to. Window callbacks only fill queue_; actions() empties it and
 * changes the round, the highlight or the light panel. snapshot() then compares the new state with
 * the last one applied and updates the window if they differ. A refresh that comparison cannot
 * detect has to be requested through level_.
 */
#include "app/app.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "orvell_platform/env.h"
#include "orvell_platform/profile.h"
#include "orvell_platform/storage.h"
#include "velmar_ui/services/orient.h"
#include "view/publish.h"

namespace velmar_fiveletters {

namespace input = orvell_platform_linux::input;
namespace fs = std::filesystem;
using fivegame::Game;
using fivepaint::Frame;
using fivepaint::Refresh;
using fiveview::Layout;

namespace {

// An empty file gives an empty string, not an error: inserting no characters sets failbit on s,
// which is not consulted. The streams need not set errno, so a generic code stands in when it is
// 0.
std::optional<std::string> read_text(const fs::path& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno != 0 ? errno : ENOENT);
        return std::nullopt;
    }
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) {
        error = std::strerror(errno != 0 ? errno : EIO);
        return std::nullopt;
    }
    return s.str();
}

fs::path save_path() { return orvell_platform::AppDirs::from_env().file("game.save"); }

// Whole days of UTC since the epoch, by the wall clock.
std::int64_t utc_day() {
    const auto secs =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Division drops the part day: 172799 seconds is still day 1, 172800 is day 2. A clock set
    // before 1970 counts as day 0.
    return secs < 0 ? 0 : secs / 86400;
}

std::uint64_t practice_seed() {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // A clock before the epoch gives 1, so a negative count is never cast to unsigned.
    return ns < 0 ? 1 : static_cast<std::uint64_t>(ns);
}

tk::Update update_of(Refresh r) {
    switch (r) {
        case Refresh::None:
            return tk::Update::None;
        case Refresh::Fast:
            return tk::Update::Fast;
        case Refresh::Full:
            return tk::Update::Full;
    }
    // Reached only by a value outside the three enumerators, which then gets the largest refresh.
    return tk::Update::Full;
}

}  // namespace

// log_ captures this, so it works only while the App stays at the same address.
App::App(tk::AppStart start, Options options)
    : AppBase(std::move(start), std::move(options)), log_([this](std::string_view line) { start_.say(line); }) {}

// The word list of the app folder.
bool App::load_words() {
    const fs::path app_dir = orvell_platform::env::path("VELMAR_APP_DIR").value_or(".");
    const fs::path words_path = app_dir / "words.txt";
    std::string error;
    const std::optional<std::string> text = read_text(words_path, error);
    if (!text) {
        start_.say(fmt::format("cannot read {}: {}", words_path.string(), error));
        start_.say(
            "this app image was built without a word list, which happens when the WordNet database was not "
            "fetched. Run ./mainline/reader/fetch.sh and rebuild the image.");
        return false;
    }
    auto parsed = fivewords::WordList::parse(*text);
    if (!parsed) {
        start_.say(fmt::format("{} is not a word list: {}", words_path.string(), parsed.error()));
        start_.say(
            "it is derived from WordNet by tools/wordnet-five-letters.py when the image is built. Rebuild the "
            "app image.");
        return false;
    }
    // Set only once parsing has succeeded; both failure paths leave words_ as it was.
    words_.emplace(std::move(*parsed));
    start_.say(fmt::format("{} words in {}", words_->size(), words_path.string()));
    return true;
}

bool App::start() {
    if (!load_words()) return false;
    saved_ = save_path();
    day_ = utc_day();
    // The round is loaded for the day read just above, and new_round() passes the same day_ when
    // it goes back to the day's word.
    game_.emplace(load_game(*words_, saved_, day_, log_));

    auto platform = start_.open_platform(options_);
    if (!platform) return false;
    platform_ = std::move(*platform);
    // The panel turns to the device's way up before anything is laid out.
    (void)start_.follow_orientation(*platform_,
                                    {.accept = [](int w, int h) { return Layout::for_surface(w, h).has_value(); }});
    // The result of the turn is dropped, so the size is read from the platform again here and the
    // layout checked on its own account.
    auto laid = Layout::for_surface(platform_->width(), platform_->height());
    if (!laid) {
        start_.say(laid.error());
        return false;
    }
    layout_.emplace(std::move(*laid));
    keyboard_.emplace(velmar_ui::keyboard::Keyboard::on_surface("Enter", static_cast<std::uint32_t>(layout_->width),
                                                                static_cast<std::uint32_t>(layout_->height)));
    // Key events carry an index into caps_, so this copy has to match the keyboard's current caps;
    // key() and turned() renew it.
    caps_ = keyboard_->caps();

    window_ = start_.window<ui::FiveLettersWindow>(*platform_);
    if (!window_) return false;
    connect();
    view_.dark_mode = start_.dark_mode(options_);
    start_.device_rows(view_, options_);

    // The first apply passes no earlier view because nothing has been shown yet. shown_ and kept_
    // are then the baseline for snapshot(), which dereferences kept_ and so needs this done before
    // the loop runs.
    ui::publish_layout(view_, *layout_);
    publish();
    view_.apply(*window_);
    shown_ = view_;
    kept_ = capture();

    // The loop's Input, of no devices until the first frame is up.
    input_ = start_.loop_input();
    loop_ = std::make_unique<tk::AppLoop>(*platform_, *input_, tk::AppLoopOptions{.tag = "velmar-fiveletters"});
    mark_zone();
    wire(loop_->hooks);
    return true;
}

// Each callback only queues its request.
void App::connect() {
    auto& w = *window_;
    w.on_light_clicked([this] { queue_.push_back({Event::LightClicked}); });
    w.on_light_dismissed([this] { queue_.push_back({Event::LightDismissed}); });
    // Inside this lambda w is the warmth and hides the window reference. The 0 fills the value
    // slot, which this event does not use.
    w.on_light_changed([this](float b, float w) { queue_.push_back({Event::LightChanged, 0, b, w}); });
    // A negative index becomes 0, so the casts to size_t in actions() cannot wrap; the upper bound
    // is checked there.
    w.on_action_tapped([this](int i) { queue_.push_back({Event::ActionTapped, std::max(i, 0)}); });
    w.on_key_tapped([this](int i) { queue_.push_back({Event::KeyTapped, std::max(i, 0)}); });
    w.on_back_clicked([this] { queue_.push_back({Event::Back}); });
}

void App::save() { save_game(saved_, *game_, log_); }

void App::resumed() {
    // Taps still queued are dropped, so they do not act on the round after the wake.
    queue_.clear();
    start_.say("resumed game; full wake refresh");
    clear_pressed();
}

void App::pass_started() {
    pass_start_ = Clock::now();
    // The highlight ends here, at the start of a pass, so the comparison in snapshot() sees the
    // change and redraws the cap.
    if ((pressed_action_ >= 0 || pressed_key_ >= 0) && Clock::now() >= pressed_until_) clear_pressed();
}

const velmar_ui::twotone::Zones* App::typing_zones() const { return &zones_; }

// Covers the round, the caps and the highlight but not the light panel, which is why the light
// events in actions() raise level_ themselves.
Frame App::capture() const { return Frame::capture(*game_, layout_->actions, caps_, pressed_action_, pressed_key_); }

void App::publish() { ui::publish(view_, fiveview::screen(*layout_, caps_, *game_, pressed_action_, pressed_key_)); }

// The keyboard band, bottom 520 rows, always in pure black and white.
void App::mark_zone() {
    zones_ = velmar_ui::twotone::Zones(velmar_ui::twotone::shipped());
    // On a height of 1872 the band starts at row 1352; a surface shorter than 520 rows is covered
    // whole. Assigning a new Zones first drops the band of the previous orientation.
    const int top = std::max(0, layout_->height - 520);
    zones_.add({0, static_cast<std::uint32_t>(top), static_cast<std::uint32_t>(layout_->width),
                static_cast<std::uint32_t>(layout_->height - top)});
}

void App::clear_pressed() { pressed_action_ = pressed_key_ = -1; }

// An index of -1 means no cap. Callers pass one index and -1 for the other, so a new press
// replaces the old highlight and restarts its 250 ms.
void App::press_for(int action, int key) {
    pressed_action_ = action;
    pressed_key_ = key;
    pressed_until_ = Clock::now() + std::chrono::milliseconds(250);
}

// An action cap: back to the day's word, or a practice round.
void App::new_round(std::size_t action) {
    press_for(static_cast<int>(action), -1);
    if (layout_->actions[action].kind == fiveview::ActionKind::Today) {
        game_.emplace(load_game(*words_, saved_, day_, log_));
        start_.say(fmt::format("back to the word for day {}", day_));
    } else {
        // The argument is evaluated before emplace() destroys the old round, so its record can
        // still be read and carried over.
        game_.emplace(Game::practice(*words_, practice_seed(), game_->record));
        start_.say("a practice round on a word nobody chose");
    }
}

// A key of the keyboard: a letter, a backspace or the guess entered.
void App::key(std::size_t index) {
    press_for(-1, static_cast<int>(index));
    const velmar_ui::keyboard::Typed typed = keyboard_->press(index);
    if (typed.relayout) caps_ = keyboard_->caps();
    if (typed.text == "\n") {
        const std::size_t before = game_->guesses.size();
        game_->enter(*words_);
        // A guess that is not taken leaves the count unchanged and writes nothing; going from 2
        // guesses to 3 saves at once.
        if (game_->guesses.size() != before) save_game(saved_, *game_, log_);
    } else if (typed.text == "\b") {
        game_->backspace();
    } else if (typed.text.size() == 1 && fiveview::key_letter(typed.text)) {
        game_->type_letter(static_cast<char32_t>(typed.text[0]));
    }
}

tk::Flow App::actions() {
    // The queue is emptied before any event is handled, so one that arrives meanwhile waits for
    // the next call.
    const std::vector<Event> todo = std::exchange(queue_, {});
    for (const Event& e : todo) {
        switch (e.kind) {
            case Event::LightClicked:
                view_.light_open = true;
                level_ = tk::Update::Full;
                break;
            case Event::LightDismissed:
                view_.light_open = false;
                level_ = tk::Update::Full;
                break;
            case Event::LightChanged:
                start_.light_changed(view_, options_, e.brightness, e.warmth);
                // Taking the maximum keeps a Full requested earlier in the same queue from being
                // lowered to Fast.
                level_ = std::max(level_, tk::Update::Fast);
                break;
            case Event::ActionTapped: {
                if (view_.light_open) break;
                const auto count = layout_->actions.size();
                if (static_cast<std::size_t>(e.value) >= count) {
                    start_.say(fmt::format("cap {} is not on a page of {}", e.value, count));
                    break;
                }
                new_round(static_cast<std::size_t>(e.value));
                break;
            }
            case Event::KeyTapped:
                if (view_.light_open) break;
                // Checked per event, since an earlier key in this queue may have replaced caps_.
                if (static_cast<std::size_t>(e.value) >= caps_.size()) break;
                key(static_cast<std::size_t>(e.value));
                break;
            case Event::Back:
                // Events queued after this one are discarded.
                return {.leave = true};
        }
    }
    return {};
}

bool App::turning(int width, int height) {
    auto next = Layout::for_surface(width, height);
    if (!next) {
        start_.say(fmt::format("that turn was refused: {}", next.error()));
        return false;
    }
    // The new layout is only set aside; the live one stays in use until turned() takes it over.
    turn_ = std::move(*next);
    return true;
}

void App::turned(int width, int height) {
    if (turn_) layout_ = std::move(*turn_);
    turn_.reset();
    keyboard_->width = static_cast<std::uint32_t>(width);
    keyboard_->height = static_cast<std::uint32_t>(height);
    caps_ = keyboard_->caps();
    mark_zone();
    ui::publish_layout(view_, *layout_);
    // Besides the refresh itself, this makes snapshot() publish and apply the view even if the
    // comparison finds no change.
    level_ = tk::Update::Full;
    const auto o = loop_->orientation();
    start_.say(fmt::format("turned to {}, a {}x{} surface with {} px slots",
                           o ? velmar_ui::orient::word(*o) : std::string_view("?"), width, height, layout_->cell));
}

tk::Update App::snapshot() {
    Frame now = capture();
    // The stronger of the two requests wins: if the light panel closes and the round is unchanged,
    // the comparison gives None but level_ still makes it Full. When both are None, shown_ and
    // kept_ stay at what was last applied.
    const tk::Update u = std::max(update_of(Frame::refresh_needed(*kept_, now)), level_);
    level_ = tk::Update::None;
    if (u != tk::Update::None) {
        publish();
        view_.apply(*window_, &shown_);
        shown_ = view_;
        kept_ = std::move(now);
    }
    return u;
}

void App::drawn(tk::Update) const {
    if (!pass_start_) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *pass_start_).count();
    // The cast drops part milliseconds, so 250.9 ms passes silently and 251 ms is reported.
    if (ms > 250)
        start_.say(
            fmt::format("that pass took {} ms from the key to the update, which is over the {} ms a finger is "
                        "answered in.",
                        ms, 250));
}

tk::WaitPlan App::wait() const {
    const bool pressed = pressed_action_ >= 0 || pressed_key_ >= 0;
    tk::WaitPlan plan;
    if (pressed) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pressed_until_ - Clock::now()).count();
        // A cap pressed 100 ms ago leaves a wait of about 150 ms. Past the deadline the wait is 0,
        // so the next pass can clear the highlight without delay.
        plan.timeout_ms = static_cast<int>(std::clamp<std::int64_t>(left, 0, 250));
    }
    plan.may_idle = !pressed;
    return plan;
}

int App::run() {
    if (!start_.start_loop(*loop_)) return 1;
    start_.say(fmt::format("open on a {}x{} surface, {} px slots, the board starts at {}", layout_->width,
                           layout_->height, layout_->cell, layout_->keyboard_top));
    const tk::Ended ended = start_.ended(loop_->run());
    // An ending that does not close the app returns before the final save and keeps the loop's
    // status.
    if (!ended.closes) return ended.status;
    save_game(saved_, *game_, log_);
    start_.say("closing.");
    return ended.status;
}

int main_entry(Options options) { return App::main({.tag = "velmar-fiveletters"}, std::move(options)); }

}  // namespace velmar_fiveletters
