#include "app/app.h"

#include <chrono>
#include <cmath>
#include <string>
#include <utility>

#include "game/inputs.h"
#include "orvell_platform/env.h"
#include "orvell_platform/profile.h"
#include "orvell_platform/storage.h"
#include "orvell_platform_linux/log.h"
#include "velmar_ui/orient.h"

namespace velmar_stats {

namespace input = orvell_platform_linux::input;
namespace tk = velmar_ui::toolkit;
namespace sm = statsmodel;
using Clock = std::chrono::steady_clock;

namespace {

void say(const std::string& line) { orvell_platform_linux::log::say("velmar-stats: " + line); }

bool portrait(std::uint8_t orientation) { return velmar_ui::orient::word(orientation).starts_with("portrait"); }

// Only the two portrait words turn the picture; the layout is a portrait
// page, so a landscape word leaves the panel as it is.
bool portrait_word() {
    auto read = velmar_ui::orient::read(velmar_ui::orient::file_path());
    return read && *read && portrait(**read);
}

}  // namespace

StatsApp::StatsApp(tk::AppPlatform& platform, ui::StatsWindow window)
    : platform_(platform), window_(std::move(window)) {}

void follow_orientation_at_start(tk::AppPlatform& p) {
    if (!velmar_ui::orient::auto_rotate()) return;
    const tk::OrientationRead read = tk::follow_orientation_file(p, [](int, int) { return portrait_word(); });
    if (!read.error.empty()) say("the orientation file says " + read.error);
    else if (read.orientation && portrait(*read.orientation))
        say("the device is " + std::string(velmar_ui::orient::word(*read.orientation)) + ", so that is the way up");
}

orvell_platform::Result<std::unique_ptr<StatsApp>> StatsApp::open(tk::AppPlatform& p) {
    follow_orientation_at_start(p);
    auto window = ui::StatsWindow::create(p.host());
    if (!window) return orvell_platform::fail(window.error());
    std::unique_ptr<StatsApp> app(new StatsApp(p, std::move(*window)));
    StatsApp& a = *app;
    a.rescale();
    a.shown_.view.dark_mode = tk::AppStart::dark_mode({});
    a.window_.on_page_stepped([&a](int delta) { a.queue_.push_back({Action::Step, delta}); });
    a.window_.on_back_pressed([&a] { a.queue_.push_back({Action::Leave, 0}); });
    if (auto label = orvell_platform::env::text("VELMAR_APP_BACK_LABEL"); label && !label->empty())
        a.shown_.view.back_label = *label;
    a.shown_.view.surface_width = 1264;
    a.shown_.view.surface_height = 1680;
    a.reload();
    say(std::to_string(a.model_.books.size()) + " book(s) with a record, over " +
        std::to_string(sm::page_count(a.model_.books.size())) + " page(s); " + a.model_.hours_text +
        " h read in all");
    a.covers_.emplace(thumbnail_dir(orvell_platform::AppStorage::from_env()));
    a.page_ = show_page(a.window_, a.shown_, a.model_, 0, *a.covers_);
    return app;
}

// The layout is 1264 wide; the reMarkable panels draw it scaled.
void StatsApp::rescale() {
    (void)platform_.host().set_scale(
        orvell_platform::layout_scale(static_cast<std::uint32_t>(std::max(platform_.width(), 0))));
}

void StatsApp::reload() {
    const auto storage = orvell_platform::AppStorage::from_env();
    // A stop asked while a large library is listed is answered at once: the
    // list ends there and the loop's first pass leaves.
    model_ = sm::build(reader_data_if_mounted(storage), static_cast<std::int64_t>(now_unix_seconds()),
                       local_offset(), [] { return velmar_ui::appsleep::STOP_ASKED.load(); });
}

void StatsApp::step(std::int32_t delta) {
    const std::uint32_t count = sm::page_count(model_.books.size());
    const std::uint32_t target = sm::step_page(page_, delta, count);
    if (target == page_) {
        say("already on page " + std::to_string(page_ + 1) + " of " + std::to_string(count));
        return;
    }
    page_ = show_page(window_, shown_, model_, target, *covers_);
    changed_ = true;
}

tk::AppLoop& StatsApp::attach(input::Input& in) {
    loop_.emplace(platform_, in,
                  tk::AppLoopOptions{.tag = "velmar-stats",
                                     // More than 96 window points sideways, and less across.
                                     .swipe_threshold = std::nextafter(96.0, 97.0),
                                     .swipe_axes = velmar_ui::gesture::Axes::Horizontal,
                                     .auto_rotate = velmar_ui::orient::auto_rotate()});
    tk::AppLoopHooks& h = loop_->hooks;
    h.resumed = [this] {
        rescale();
        reload();
        page_ = show_page(window_, shown_, model_, page_, *covers_);
        say("resumed page " + std::to_string(page_ + 1) + "; full wake refresh");
    };
    h.pass_started = [this] { pass_start_ = Clock::now(); };
    h.swiped = [this](const tk::Swipe& s) {
        queue_.push_back({Action::Step, s.direction == velmar_ui::gesture::Direction::Left ? 1 : -1});
        return true;
    };
    h.page_key = [this](input::EventKind key, bool) {
        queue_.push_back({Action::Step, key == input::EventKind::PageForward ? 1 : -1});
    };
    h.actions = [this]() -> tk::Flow {
        std::vector<Action> now = std::move(queue_);
        queue_.clear();
        for (const Action& a : now) {
            // Leaving drops whatever was queued behind it.
            if (a.kind == Action::Leave) return {.leave = true};
            step(a.value);
        }
        return {.update = std::exchange(changed_, false) ? tk::Update::Fast : tk::Update::None};
    };
    h.turning = [](int, int) { return portrait_word(); };
    h.turned = [this](int, int) { rescale(); };
    h.snapshot = [] { return tk::Update::Fast; };
    h.drawn = [this](tk::Update) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pass_start_).count();
        if (ms > 250)
            say("that pass took " + std::to_string(ms) +
                " ms from the press to the update, which is over the 250 ms a tap is answered in.");
    };
    return *loop_;
}

namespace {

tk::AppStartOptions start_options() {
    tk::AppStartOptions o{.tag = "velmar-stats", .stop_handlers_lead = "", .first_update_lead = ""};
    o.ends.handover_failed = {.line = "sleep handover failed: ", .detail = true, .status = 1, .closes = false};
    o.ends.draw_failed = {.detail = true, .status = 1, .closes = false};
    return o;
}

}  // namespace

int main_entry() {
    auto start = tk::AppStart::begin(start_options());
    if (!start) return 1;
    auto platform = start->open_platform({});
    if (!platform) return 1;
    auto app = StatsApp::open(**platform);
    if (!app) {
        start->say(app.error().text());  // "the window would not build: ..."
        return 1;
    }
    // The loop is made over an Input of no devices and opens them once the
    // first frame is up: that frame needs none of them.
    auto in = input::Input::detached(input::InputKind::Basic, orvell_platform::current());
    tk::AppLoop& loop = (*app)->attach(in);
    if (!start->start_loop(loop)) return 1;
    const tk::Ended ended = start->ended(loop.run());
    if (!ended.closes) return ended.status;
    start->say("closing.");
    return ended.status;
}

}  // namespace velmar_stats
