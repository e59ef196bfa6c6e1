/*
 * Brings the statistics window up and then drives it from a queue of page steps and a request to
 * leave. Starting makes the platform, the window, the first page and the loop in that order, and
 * stops at the first that fails. Window callbacks, swipes and page keys only append to the queue;
 * actions() empties it during a pass, moves the page and reports whether the picture changed. The
 * page number, the model and the covers are shared by first showing, stepping and waking, so a
 * load has to come before any page is shown.
 */
#include "app/app.h"

#include <chrono>
#include <string>
#include <utility>

#include "game/inputs.h"
#include "orvell_platform/env.h"
#include "orvell_platform/layout.h"
#include "orvell_platform/profile.h"
#include "orvell_platform/storage.h"
#include "orvell_platform_linux/log.h"
#include "velmar_ui/services/orient.h"

namespace velmar_stats {

namespace input = orvell_platform_linux::input;
namespace sm = statsmodel;
using Clock = std::chrono::steady_clock;

namespace {

// For the free functions here, which have no start_ to speak through.
void say(const std::string& line) { orvell_platform_linux::log::say("velmar-stats: " + line); }

bool portrait(std::uint8_t orientation) { return velmar_ui::orient::word(orientation).starts_with("portrait"); }

// Only the two portrait words turn the picture; the layout is a portrait
// page, so a landscape word leaves the panel as it is.
bool portrait_word() {
    // A failed read and a file without a word both count as not portrait, so the panel is left
    // unturned.
    auto read = velmar_ui::orient::read(velmar_ui::orient::file_path());
    return read && *read && portrait(**read);
}

tk::AppStartOptions start_options() {
    tk::AppStartOptions o{.tag = "velmar-stats",
                          .stop_handlers_lead = "",
                          .first_update_lead = "",
                          .back_label = tk::BackLabel::WhenNotEmpty};
    o.ends.handover_failed = {.line = "sleep handover failed: ", .detail = true, .status = 1, .closes = false};
    o.ends.draw_failed = {.detail = true, .status = 1, .closes = false};
    return o;
}

}  // namespace

// The width and height handed to the callback are ignored: the file's word alone decides.
void follow_orientation_at_start(tk::AppPlatform& p) {
    if (!velmar_ui::orient::auto_rotate()) return;
    const tk::OrientationRead read = tk::follow_orientation_file(p, [](int, int) { return portrait_word(); });
    if (!read.error.empty())
        say("the orientation file says " + read.error);
    else if (read.orientation && portrait(*read.orientation))
        say("the device is " + std::string(velmar_ui::orient::word(*read.orientation)) + ", so that is the way up");
}

std::unique_ptr<App> App::open(Options options) { return AppBase::open(start_options(), std::move(options)); }

// A false return leaves the members made so far in place; run() needs the loop, which is made
// last.
bool App::start() {
    auto platform = start_.open_platform(options_);
    if (!platform) return false;
    platform_ = std::move(*platform);
    // Done before first_page(), whose rescale() reads the platform's width, so the scale follows
    // any turn made here.
    follow_orientation_at_start(*platform_);
    window_ = start_.window<ui::StatsWindow>(*platform_);
    if (!window_) return false;
    first_page();
    return open_loop();
}

// The window's first page: the scale, dark mode, the callbacks, the back
// label, the load and its line, the covers.
void App::first_page() {
    rescale();
    shown_.view.dark_mode = start_.dark_mode(options_);
    // The callbacks queue instead of acting, so the page changes only inside actions(). They hold
    // this, so the window must not outlive the App.
    window_->on_page_stepped([this](int delta) { queue_.push_back({Action::Step, delta}); });
    window_->on_back_pressed([this] { queue_.push_back({Action::Leave, 0}); });
    if (auto label = start_.back_label()) shown_.view.back_label = *label;
    shown_.view.surface_width = orvell_platform::kLayoutWidth;
    shown_.view.surface_height = 1680;
    // Fills model_, which both the line below and show_page() read.
    reload();
    start_.say(std::to_string(model_.books.size()) + " book(s) with a record, over " +
               std::to_string(sm::page_count(model_.books.size())) + " page(s); " + model_.hours_text +
               " h read in all");
    // Must be set before the first show_page(), as that call and the later ones in step() and
    // resumed() dereference it without a check.
    covers_.emplace(thumbnail_dir(orvell_platform::AppStorage::from_env()));
    page_ = show_page(*window_, shown_, model_, 0, *covers_);
}

// The loop is made over an Input of no devices and opens them once the
// first frame is up (run()): that frame needs none of them.
bool App::open_loop() {
    input_ = start_.loop_input(options_.input);
    if (!input_) return false;
    loop_ =
        std::make_unique<tk::AppLoop>(*platform_, *input_,
                                      tk::AppLoopOptions{.tag = "velmar-stats",
                                                         // Sideways, and less across.
                                                         .swipe_threshold = velmar_ui::gesture::kSwipeMoreThanOneShort,
                                                         .swipe_axes = velmar_ui::gesture::Axes::Horizontal,
                                                         .auto_rotate = velmar_ui::orient::auto_rotate()});
    // The hooks are tied to this App's methods before run() starts the loop.
    wire(loop_->hooks);
    return true;
}

// The layout is kLayoutWidth wide; the reMarkable panels draw it scaled.
void App::rescale() {
    (void)platform_->host().set_scale(
        orvell_platform::layout_scale(static_cast<std::uint32_t>(std::max(platform_->width(), 0))));
}

// Replaces the whole model but leaves page_ and the window alone; the caller shows a page
// afterwards.
void App::reload() {
    const auto storage = orvell_platform::AppStorage::from_env();
    // A stop asked while a large library is listed is answered at once: the
    // list ends there and the loop's first pass leaves.
    model_ = sm::build(reader_data_if_mounted(storage), static_cast<std::int64_t>(now_unix_seconds()), local_offset(),
                       [] { return velmar_ui::appsleep::STOP_ASKED.load(); });
}

// The target is held within the pages there are. With 5 books there are 3 pages, so a step of 1
// from page_ 2 stays at 2, logs "already on page 3 of 3" and leaves changed_ unset, which spares a
// redraw.
void App::step(std::int32_t delta) {
    const std::uint32_t count = sm::page_count(model_.books.size());
    const std::uint32_t target = sm::step_page(page_, delta, count);
    if (target == page_) {
        start_.say("already on page " + std::to_string(page_ + 1) + " of " + std::to_string(count));
        return;
    }
    page_ = show_page(*window_, shown_, model_, target, *covers_);
    changed_ = true;
}

// The start that drawn() measures from; a steady clock, so setting the time of day does not
// disturb it.
void App::pass_started() { pass_start_ = Clock::now(); }

// A swipe to the left goes forward, as if pulling the next page in; any other direction goes back.
bool App::swiped(const tk::Swipe& s) {
    queue_.push_back({Action::Step, s.direction == velmar_ui::gesture::Direction::Left ? 1 : -1});
    return true;
}

// Every kind but PageForward steps back, and a long press counts as a short one.
void App::page_key(input::EventKind key, bool) {
    queue_.push_back({Action::Step, key == input::EventKind::PageForward ? 1 : -1});
}

bool App::turning(int, int) { return portrait_word(); }

void App::turned(int, int) { rescale(); }

tk::Update App::snapshot() { return tk::Update::Fast; }

// The list may have shrunk during sleep, so the page show_page() returns is kept in place of the
// old number.
void App::resumed() {
    rescale();
    reload();
    page_ = show_page(*window_, shown_, model_, page_, *covers_);
    start_.say("resumed page " + std::to_string(page_ + 1) + "; full wake refresh");
}

// Takes the queue over whole before acting on it; the clear() makes the moved-from vector surely
// empty for the next pass.
tk::Flow App::actions() {
    std::vector<Action> now = std::move(queue_);
    queue_.clear();
    for (const Action& a : now) {
        // Leaving drops whatever was queued behind it.
        if (a.kind == Action::Leave) return {.leave = true};
        step(a.value);
    }
    // Several steps in one pass give a single update, and the flag is reset as it is read.
    return {.update = std::exchange(changed_, false) ? tk::Update::Fast : tk::Update::None};
}

// Exactly 250 ms is still in time; only a longer pass is logged.
void App::drawn(tk::Update) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pass_start_).count();
    if (ms > 250)
        start_.say("that pass took " + std::to_string(ms) +
                   " ms from the press to the update, which is over the 250 ms a tap is answered in.");
}

int App::run() {
    if (!start_.start_loop(*loop_)) return 1;
    const tk::Ended ended = start_.ended(loop_->run());
    // An end that does not close gives its status without the closing line.
    if (!ended.closes) return ended.status;
    start_.say("closing.");
    return ended.status;
}

int main_entry(Options options) { return App::main(start_options(), std::move(options)); }

}  // namespace velmar_stats
