/*
 * Runs the UI thread: it builds the platform, window, input and loop, then answers the loop's
 * hooks until the end. Taps, page keys and swipes queue codes in actions_, and actions() feeds
 * them to handle_action, which changes state_. Once a pass the service's status is copied into
 * state_ too. Both paths raise changed_, and snapshot() then writes the window through publish().
 * Sleep is requested only while the power hold is held.
 */
#include "app/app.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace velmar_dozuvurez {

namespace input = orvell_platform_linux::input;

namespace {

tk::AppStartOptions start_options() {
    tk::AppStartOptions o{.tag = "velmar-dozuvurez",
                          .voice = {.prefix = "DozuvUrez: ", .stamped = false},
                          .stop_handlers_lead = "",
                          .panel_named = false,
                          .first_update_lead = ""};
    o.ends.stopped = {};
    o.ends.lost_idle_work = {.line = "lost idle work ownership: ", .detail = true, .stamped_tag = true};
    o.ends.handover_failed = {.detail = true, .status = 1, .closes = false};
    o.ends.draw_failed = {.detail = true, .status = 1, .closes = false};
    return o;
}

void stop_service(UiState& state) {
    if (!state.service) return;
    auto h = std::move(*state.service);
    state.service.reset();
    stop_network(std::move(h));
}

std::optional<std::uint64_t> read_idle_seconds(const fs::path& conf) {
    std::ifstream in(conf, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return idle_seconds_of(ss.str());
}

}  // namespace

// A failure is logged and the app goes on without the hold; held is then false, so the power key,
// the cover and idling do not sleep the device.
void App::Hold::take() {
    auto r = inhibitor.take();
    if (!r) start.say("cannot take transfer power hold: " + r.error().text());
    held = r && *r;
}

void App::Hold::release() {
    if (auto r = inhibitor.release(); !r) start.say("cannot release transfer power hold: " + r.error().text());
    held = false;
}

// False ends the start-up. The window needs the platform, publish() needs the window and the
// panel's size, and connect() runs before publish() so that the first view already carries a
// status or the reason there is no connection.
bool App::start() {
    auto platform = start_.open_platform({.panel = options_.panel});
    if (!platform) return false;
    platform_ = std::move(*platform);

    dark_ = tk::AppStart::dark_mode({.card = options_.places.card, .mounts = options_.places.mounts});
    window_ = start_.window<ui::DozuvUrezWindow>(*platform_);
    if (!window_) return false;
    panel_w_ = static_cast<std::uint32_t>(platform_->width());
    panel_h_ = static_cast<std::uint32_t>(platform_->height());
    // The callback just queues the code; the state changes later, when actions() drains the queue.
    window_->on_action([this](int code) { actions_.push_back(code); });

    state_.places = options_.places;
    const AppPaths paths = app_paths(state_.places);
    state_.root = state_.folder = paths.books;
    connect(state_);
    publish();

    hold_.emplace(Hold{start_, orvell_platform::Inhibitor::from_env()});
    hold_->take();
    auto in = input::Input::open_watching(input::InputKind::PowerKey);
    if (!in) {
        start_.say(in.error().with_context("cannot read /dev/input").text());
        return false;
    }
    input_.emplace(std::move(*in));
    for (const int fd : open_lid_devices(options_.sys_input, options_.dev_input)) lids_.emplace_back(fd);
    const auto idle_seconds = read_idle_seconds(paths.power_conf);

    tk::AppLoopOptions loop_options{.tag = "velmar-dozuvurez",
                                    .swipe_threshold = velmar_ui::gesture::kSwipeTravel,
                                    .swipe_axes = velmar_ui::gesture::Axes::Vertical};
    if (idle_seconds && *idle_seconds != 0) loop_options.idle_after = std::chrono::seconds(*idle_seconds);
    loop_ = std::make_unique<tk::AppLoop>(*platform_, *input_, std::move(loop_options));
    wire(loop_->hooks);
    return true;
}

void App::publish() {
    WindowView v = render_view(state_, panel_h_);
    v.surface_width = static_cast<float>(panel_w_);
    v.surface_height = static_cast<float>(panel_h_);
    v.dark_mode = dark_;
    v.apply(*window_, shown_ ? &*shown_ : nullptr);
    shown_ = std::move(v);
}

// Can run twice, as when save() ran before a sleep and run() ends later: an empty service and a
// hold not held are skipped.
void App::leave() {
    stop_service(state_);
    if (hold_ && hold_->held) hold_->release();
}

// The sleep hand-over's save step.
void App::save() { leave(); }

// Drops codes still queued and starts the reconnect limit, 40 seconds by default. The connecting
// itself happens in pass_started(), since save() has stopped the service.
void App::resumed() {
    actions_.clear();
    reconnect_deadline_ = Clock::now() + options_.reconnect_limit;
    state_.status = Status{};
    state_.status.progress_count = state_.status.change_count = 0;
    state_.status.title = "Reconnecting after sleep\u2026";
    changed_ = true;
    start_.say("resumed page; full wake refresh");
}

// Every press may start a swipe; the screen is kept so that swipe_code can refuse one whose screen
// changed under the finger.
bool App::swipe_may_start(QPointF) {
    press_screen_ = state_.screen;
    return true;
}

void App::page_key(input::EventKind key, bool long_press) {
    actions_.push_back(long_press ? action::kBack
                                  : (key == input::EventKind::PageBack ? action::kPrevious : action::kNext));
}

// The power key and the cover sleep the device only while this app holds
// the power hold.
void App::power_key() {
    if (hold_->held) loop_->request_sleep();
}

bool App::may_idle_sleep() const { return hold_->held; }

void App::turned(int width, int height) {
    panel_w_ = static_cast<std::uint32_t>(width);
    panel_h_ = static_cast<std::uint32_t>(height);
    changed_ = true;
}

// The window is written when the state moved; the update is what the window
// drew differently (nothing, when nothing did).
tk::Update App::snapshot() {
    if (std::exchange(changed_, false)) publish();
    return tk::Update::Fast;
}

tk::WaitPlan App::wait() const {
    // The service gives no descriptor to wait on here, so the timeout bounds how long a new status
    // goes unseen: 500 ms during a request or transfer, else a second.
    const int ms = (state_.status.request_pending || state_.status.transferring) ? 500 : 1000;
    std::vector<int> lids;
    for (const auto& fd : lids_) lids.push_back(fd.get());
    return tk::WaitPlan{.timeout_ms = ms, .extra = std::move(lids), .may_idle = true};
}

void App::pass_started() {
    // Reconnect after a wake.
    if (reconnect_deadline_) {
        if (!state_.service) connect(state_);
        // leave() gave up the hold before the sleep. It is taken back once the service is ready or
        // time is up; after the limit, the last status or failure text stays on screen.
        if (state_.status.ready || Clock::now() >= *reconnect_deadline_) {
            hold_->take();
            reconnect_deadline_.reset();
        } else {
            // A service reporting this title is stopped so that the next pass connects afresh. The
            // text has to match the service's title exactly.
            if (state_.status.title == "DozuvUrez is unavailable") stop_service(state_);
            if (!state_.service) state_.status.title = "Reconnecting after sleep\u2026";
        }
        changed_ = true;
    }
    // The service's status.
    if (state_.service) {
        Status now;
        snapshot_status(*state_.service, now);
        if (!(now == state_.status)) {
            if (now.progress_count != state_.status.progress_count) loop_->note_activity();
            state_.status = std::move(now);
            changed_ = true;
        }
    }
    // The cover, while the hold is held.
    bool closed = false;
    // lid_closed stands left of the || so that each device is drained even after an earlier one
    // reported closed.
    if (hold_->held)
        for (const auto& fd : lids_) closed = lid_closed(fd.get()) || closed;
    if (closed) loop_->request_sleep();
}

bool App::swiped(const tk::Swipe& s) {
    const Point down{static_cast<float>(s.from.x()), static_cast<float>(s.from.y())};
    const Point up{static_cast<float>(s.to.x()), static_cast<float>(s.to.y())};
    auto code = swipe_code(state_, press_screen_, down, up, panel_w_, panel_h_);
    if (code) actions_.push_back(*code);
    return code.has_value();
}

// A code that leaves the app drops the codes after it. Otherwise the update is full, even when
// handle_action ignored the codes.
tk::Flow App::actions() {
    if (actions_.empty()) return {};
    const std::vector<std::int32_t> codes = std::exchange(actions_, {});
    for (auto code : codes)
        if (handle_action(state_, code)) return {.leave = true};
    changed_ = true;
    return {.update = tk::Update::Full};
}

int App::run() {
    if (auto started = loop_->start(); !started) {
        leave();
        start_.say(started.error().text());
        return 1;
    }
    const tk::AppLoop::End end = loop_->run();
    leave();
    return start_.ended(end).status;
}

int main_entry(Options options) { return App::main(start_options(), std::move(options)); }

}  // namespace velmar_dozuvurez
