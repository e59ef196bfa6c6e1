#include "app/app.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "orvell_platform/storage.h"
#include "velmar_ui/device/sysfs.h"
#include "view/present.h"

namespace velmar_solitaire {

namespace input = orvell_platform_linux::input;

namespace {

// The app's own lines besides its errors ("Solitaire save: ...",
// "solitaire: resumed game; ..."), each as it stands.
void line(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// Every error is "Solitaire: " and its text, with no time stamp; the lost
// idle-work lock is the one stamped line, and a stop says nothing.
tk::AppStartOptions start_options() {
    tk::AppStartOptions o{.tag = "velmar-solitaire",
                          .voice = {.prefix = "Solitaire: ", .stamped = false},
                          .stop_handlers_lead = "",
                          .panel_named = false,
                          .first_update_lead = "",
                          .input_lead = "",
                          .back_label = tk::BackLabel::WhenSet};
    o.ends.stopped = {};
    o.ends.lost_idle_work.stamped_tag = true;
    o.ends.handover_failed = {.detail = true, .status = 1, .closes = false};
    o.ends.draw_failed = {.detail = true, .status = 1};
    return o;
}

}  // namespace

fs::path save_path() { return orvell_platform::AppDirs::from_env().file("solitaire.save"); }

std::unique_ptr<App> App::open(Options options) { return AppBase::open(start_options(), std::move(options)); }

bool App::start() {
    path_ = save_path();
    auto opened = open_hand(path_, new_seed(), [](std::string_view text) { line(std::string(text)); });
    if (!opened) {
        start_.say(opened.error());
        return false;
    }
    play_.emplace(std::move(opened->game));
    auto platform = start_.open_platform(options_);
    if (!platform) return false;
    platform_ = std::move(*platform);
    // The panel turns before the table is laid out.
    (void)start_.follow_orientation(*platform_, {.quiet = true});
    relayout();

    window_ = start_.window<ui::SolitaireWindow>(*platform_);
    if (!window_) return false;
    view_.dark_mode = start_.dark_mode(options_);
    connect();
    if (auto back = start_.back_label()) view_.back_label = *back;
    view_.has_frontlight = start_.has_frontlight();
    const tk::AppStart::Light light = start_.light(options_);
    play_->brightness = light.brightness;
    play_->warmth = light.warmth;
    view_.light_has_warmth = light.has_warmth;

    // A test's own input; else the loop is made over an Input of no devices
    // and opens them once the first frame is up (run()): that frame needs
    // none of them.
    input_ = start_.loop_input(options_.input);
    if (!input_) return false;
    loop_ = std::make_unique<tk::AppLoop>(*platform_, *input_, tk::AppLoopOptions{.tag = "velmar-solitaire"});
    wire(loop_->hooks);
    show();
    return true;
}

// Each callback only queues its action.
void App::connect() {
    auto& w = *window_;
    const auto push = [this](Action::Kind kind) { return [this, kind] { queue_.push_back({.kind = kind}); }; };
    w.on_back_pressed(push(Action::Back));
    w.on_new_game_cancelled(push(Action::KeepPlaying));
    w.on_new_game_confirmed(push(Action::ConfirmNewGame));
    w.on_draw_pressed(push(Action::ToggleDraw));
    w.on_light_changed([this](float brightness, float warmth) {
        queue_.push_back({.kind = Action::ApplyLight, .brightness = brightness, .warmth = warmth});
    });
    w.on_light_closed(push(Action::HideLight));
    w.on_light_pressed(push(Action::ShowLight));
    w.on_new_game_pressed(push(Action::NewGame));
    w.on_undo_pressed(push(Action::Undo));
}

void App::relayout() {
    layout_ =
        Layout::make(static_cast<std::uint32_t>(platform_->width()), static_cast<std::uint32_t>(platform_->height()));
    play_->clamp(layout_);
}

void App::show() {
    present(*play_, layout_, view_);
    view_.apply(*window_, shown_ ? &*shown_ : nullptr);
    shown_ = view_;
}

void App::resumed() {
    queue_.clear();
    line("solitaire: resumed game; full wake refresh");
}

void App::page_key(input::EventKind key, bool) {
    if (play_->page(layout_, key == input::EventKind::PageForward)) full_ = true;
}

void App::save() {
    if (auto saved = save_hand(path_, play_->game); !saved) start_.say("save before sleep: " + saved.error().text());
}

// Touches on the table are the app's own: followed here from the press to
// the lift, a tap unless the finger went more than 32 px away.
bool App::touch(input::EventKind phase, QPointF at) {
    switch (phase) {
        case input::EventKind::TouchDown:
            if (!play_->takes_touch(layout_, at.x(), at.y())) return false;
            press_ = at;
            travelled_ = false;
            return true;
        case input::EventKind::TouchMove:
        case input::EventKind::TouchUp: {
            const QPointF d = at - press_;
            if (std::abs(d.x()) > kTravel || std::abs(d.y()) > kTravel) travelled_ = true;
            if (phase == input::EventKind::TouchMove) return true;
            const Play::Lift got = play_->lift(layout_, press_.x(), press_.y(), at.x(), at.y(), travelled_);
            if (got.tap) queue_.push_back({.kind = Action::Tap, .spot = *got.tap});
            if (got.full) full_ = true;
            return true;
        }
        default:
            return false;
    }
}

tk::Flow App::actions() {
    if (queue_.empty()) return {};
    const std::vector<Action> taken = std::exchange(queue_, {});
    const Outcome out = play_->act(taken);
    if (out.leave) return {.leave = true};
    if (out.full) full_ = true;
    if (out.light) {
        for (const auto& failure :
             velmar_ui::sysfs::apply_frontlight(options_.backlight, out.light->first, out.light->second))
            line("Solitaire light: " + failure);
    }
    relayout();
    if (out.changed) {
        if (auto saved = save_hand(path_, play_->game); !saved) {
            line("Solitaire save: " + saved.error().text());
            play_->table.message = "Could not save this hand.";
        }
        // Every twelfth saved change clears the panel's ghosting.
        if (++changes_ > 11) {
            changes_ = 0;
            full_ = true;
        }
    }
    return {};
}

void App::turned(int, int) {
    // A finger on the glass was measured in the old orientation.
    loop_->forget_touch();
    relayout();
    play_->table.scroll = 0;
    full_ = true;
}

tk::Update App::snapshot() {
    relayout();
    show();
    return std::exchange(full_, false) ? tk::Update::Full : tk::Update::Fast;
}

// The card area is painted in two tones while no dialog or panel covers it.
const velmar_ui::twotone::Zones* App::typing_zones() {
    if (play_->light_open || play_->confirm_open) return nullptr;
    zones_.clear();
    zones_.add({layout::margin, layout::row_top, layout_.width - 2 * layout::margin,
                layout_.height > 498 ? layout_.height - 498 : 0});
    return &zones_;
}

int App::finish(const tk::AppLoop::End& end) {
    const tk::Ended ended = start_.decide(end);
    // A failed update is said after the last save, which a failed save
    // ends before.
    if (end.why != tk::AppLoop::Ending::DrawFailed) start_.tell(end);
    if (!ended.closes) return ended.status;
    if (auto saved = save_hand(path_, play_->game); !saved) {
        start_.say("save: " + saved.error().text());
        return 1;
    }
    if (end.why == tk::AppLoop::Ending::DrawFailed) start_.tell(end);
    return ended.status;
}

int App::run() {
    if (options_.input) {
        if (auto started = loop_->start(); !started) {
            start_.say(started.error().text());
            return 1;
        }
    } else if (!start_.start_loop(*loop_)) {
        return 1;
    }
    return finish(loop_->run());
}

int main_entry(Options options) { return App::main(start_options(), std::move(options)); }

}  // namespace velmar_solitaire
