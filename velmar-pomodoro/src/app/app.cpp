#include "app/app.h"

#include <utility>

#include "layout/layout.h"
#include "orvell_platform/files.h"
#include "orvell_platform/profile.h"
#include "orvell_records/prefs.h"
#include "velmar_ui/services/orient.h"
#include "velmar_ui/toolkit/typing_draw.h"

namespace velmar_pomodoro {

namespace input = orvell_platform_linux::input;
namespace fb = velmar_ui::fb;

namespace {

tk::AppStartOptions start_options() {
    tk::AppStartOptions o{.tag = "velmar-pomodoro",
                          // "velmar-pomodoro: " and the text on standard error, as the Controller says.
                          .voice = {.stamped = false},
                          .stop_handlers_lead = "",
                          .panel_named = false,
                          .back_label = tk::BackLabel::WhenSet};
    o.ends.stopped = {};
    o.ends.lost_idle_work = {.line = "lost idle work ownership: ", .detail = true, .stamped_tag = true};
    o.ends.handover_failed = {.detail = true, .status = 1, .closes = false};
    o.ends.draw_failed = {.detail = true, .status = 1, .closes = false};
    return o;
}

}  // namespace

bool send_update(tk::AppPlatform& p, Redraw kind, bool dark, bool settings_open) {
    auto& shell = p.shell();
    if (!shell.awake() || kind == Redraw::None) return false;
    if (kind == Redraw::Full) {
        if (auto rendered = p.host().render(); !rendered) return false;
        const auto& frame = p.frame();
        shell.panel_mut().paint(
            fb::UpdateSpec{.waveform = dark ? 9u : 2u, .mode = 1, .region = false},
            [&](fb::Paint& paint) { paint.frame(frame.data(), frame.size(), static_cast<std::size_t>(p.width())); });
        return true;
    }
    const auto zones =
        timer_zones(static_cast<std::uint32_t>(p.width()), static_cast<std::uint32_t>(p.height()), settings_open);
    return velmar_ui::typing::draw(p.host(), shell.panel_mut(),
                                   fb::UpdateSpec{.waveform = dark ? 10u : 257u, .mode = 0, .region = true}, zones,
                                   false)
        .has_value();
}

// The timer on the card; one that cannot be read starts fresh with a notice.
bool App::load_timer() {
    c_.path = timer::state_path();
    auto loaded = timer::load_timer(c_.path, now());
    if (!loaded) {
        start_.say(loaded.error());
        return false;
    }
    c_.timer = std::move(loaded->timer);
    if (loaded->rejected) {
        c_.message = kUnreadable;
        if (!loaded->aside_said.empty()) start_.say(loaded->aside_said);
    }
    return true;
}

bool App::start() {
    // The home preferences: the zone and dark mode.
    const auto prefs = tk::AppStart::home_prefs(options_);
    page_.zone = prefs.time_zone;
    dark_ = prefs.dark_mode;
    // The boot id, whole.
    auto boot_id = orvell_platform::files::read_whole("/proc/sys/kernel/random/boot_id", 4096);
    if (!boot_id) {
        start_.say(boot_id.error().text());
        return false;
    }
    boot_id_ = std::move(*boot_id);
    // The zone's offset now; a change of daylight saving is seen at the
    // next start.
    offset_ = page_.offset(Now::read(boot_id_, 0).wall);
    if (!load_timer()) return false;

    // The panel, through the life-cycle shell.
    auto platform = start_.open_platform(options_);
    if (!platform) return false;
    platform_ = std::move(*platform);
    // Auto-rotation: the panel turned before the window takes its size.
    rotation_watch_ = velmar_ui::orient::auto_rotate();
    orientation_seen_ = start_.follow_orientation(*platform_, {.quiet = true}).orientation.has_value();

    window_ = start_.window<ui::TimerWindow>(*platform_);
    if (!window_) return false;
    view_.dark_mode = dark_;
    if (auto label = start_.back_label()) view_.back_label = *label;
    view_.title = "Pomodoro";
    view_.ring_paths = ring_segment_paths();
    view_.surface_width = static_cast<float>(platform_->width());
    view_.surface_height = static_cast<float>(platform_->height());
    c_.fill(view_, now());
    view_.apply(*window_);
    shown_ = view_;
    // The one callback only queues.
    window_->on_action([this](int code) { c_.queue.push_back(code); });

    // The loop's Input, of no devices until the first frame is up.
    input_ = start_.loop_input();
    loop_ = std::make_unique<tk::AppLoop>(*platform_, *input_,
                                          tk::AppLoopOptions{.tag = "velmar-pomodoro", .auto_rotate = false});
    pass_now_ = now();
    wire(loop_->hooks);
    return true;
}

void App::save() {
    if (auto ok = timer::save_timer(c_.path, c_.timer); !ok) start_.say("save before sleep: " + ok.error().text());
}

void App::resumed() { c_.resumed(); }

void App::pass_started() {
    pass_now_ = now();
    c_.tick(*pass_now_);
}

// The loop's own draw is not used: this app sends its updates itself.
tk::Update App::snapshot() {
    const bool forced = std::exchange(platform_->shell().redraw, false);
    redraw(forced);
    return tk::Update::None;
}

tk::WaitPlan App::wait() const {
    const std::int64_t ms = c_.wait_ms(now(), orientation_seen_);
    return tk::WaitPlan{
        .timeout_ms = static_cast<int>(ms), .extra = {}, .may_idle = c_.timer.status != timer::Status::Running};
}

void App::paint(Redraw kind) {
    if (send_update(*platform_, kind, dark_, c_.settings_open) && kind == Redraw::Full) last_full_ = Clock::now();
}

// A pass's redraw: the kind of update, then the view and the paint.
void App::redraw(bool forced) {
    const bool minute = Clock::now() - last_full_ >= std::chrono::seconds(60);
    const Redraw kind = c_.choose(*pass_now_, minute, forced);
    if (kind == Redraw::None) return;
    view_.surface_width = static_cast<float>(platform_->width());
    view_.surface_height = static_cast<float>(platform_->height());
    c_.fill(view_, *pass_now_);
    view_.apply(*window_, &shown_);
    shown_ = view_;
    paint(kind);
}

tk::Flow App::actions() {
    if (c_.drain(*pass_now_)) return {.leave = true};
    c_.save_if_changed();
    if (rotation_watch_) {
        const tk::OrientationRead read = tk::follow_orientation_file(*platform_);
        orientation_seen_ = read.orientation.has_value();
        if (read.turned) {
            platform_->host().pointer_exit();
            loop_->inhibit().arm(input::Instant::clock::now());
            c_.dirty = c_.full = true;
        }
    }
    return {};
}

int App::run() {
    // The inhibit from now, the first (full) update, then the loop.
    loop_->inhibit().arm(input::Instant::clock::now());
    pass_now_ = now();
    redraw(true);
    if (auto read = loop_->open_input(input::InputKind::Basic); !read) {
        start_.say(start_.options().input_lead + read.error().text());
        return 1;
    }
    tk::AppLoop::End end{};
    if (!velmar_ui::appsleep::STOP_ASKED.load()) end = loop_->run();
    const tk::Ended ended = start_.ended(end);
    if (!ended.closes) return ended.status;
    // The way out: up to date, then saved.
    c_.timer.tick(now());
    if (auto ok = timer::save_timer(c_.path, c_.timer); !ok) {
        start_.say("save on exit: " + ok.error().text());
        return 1;
    }
    return 0;
}

// Every line says whose it is, the shared libraries' too: the
// preferences can have things to say before the platform opens.
int main_entry(Options options) { return App::main(start_options(), std::move(options)); }

}  // namespace velmar_pomodoro
