#include "app/play.h"

#include <algorithm>

#include <fmt/format.h>

#include "orvell_platform/storage.h"

namespace velmar_blocks {

using blockslayout::CapKind;
using Clock = std::chrono::steady_clock;

std::int64_t wall_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::filesystem::path save_path() { return orvell_platform::AppDirs::from_env().file("game.save"); }

Play::Play(blocksgame::Game g, blockslayout::Layout l, std::filesystem::path save, Log log, Clocks clocks)
    : game(std::move(g)),
      layout(std::move(l)),
      save_(std::move(save)),
      log_(std::move(log)),
      clocks_(std::move(clocks)) {}

void Play::started() {
    shown_ = blockspaint::Shown::of(game, layout, std::nullopt);
    take_snapshot();
    take_watch();
    renew_deadline();
}

void Play::renew_deadline() {
    deadline_ = clocks_.now() + std::chrono::milliseconds(blocksgame::fall_pace_ms(game.lines));
}

void Play::take_snapshot() { snapshot_ = {game.locks, game.games, game.paused, game.over}; }

void Play::take_watch() {
    watch_mono_ = clocks_.now();
    watch_wall_ = clocks_.wall();
}

std::optional<std::size_t> Play::control_of(CapKind kind) const {
    for (std::size_t i = 0; i < layout.controls.size(); ++i)
        if (layout.controls[i].kind == kind) return i;
    return std::nullopt;
}

void Play::press(std::int32_t number) {
    if (light_open) return;
    if (number < 0 || static_cast<std::size_t>(number) >= layout.controls.size()) {
        log_(fmt::format("cap {} is not on a page of {}", number, layout.controls.size()));
        return;
    }
    switch (layout.controls[static_cast<std::size_t>(number)].kind) {
        case CapKind::Left:
            game.shift(-1);
            break;
        case CapKind::Down:
            game.step_down();
            break;
        case CapKind::Right:
            game.shift(1);
            break;
        case CapKind::Hold:
            game.hold_piece();
            break;
        case CapKind::Pause:
            if (!game.over) game.paused = !game.paused;
            renew_deadline();
            break;
        case CapKind::NewGame:
            game.restart(clocks_.seed());
            renew_deadline();
            break;
        case CapKind::TurnLeft:
            game.turn(false);
            break;
        case CapKind::TurnRight:
            game.turn(true);
            break;
    }
    pressed_ = static_cast<std::size_t>(number);
    pressed_until_ = clocks_.now() + highlight_time;
}

bool Play::run(const std::vector<Queued>& commands) {
    for (const Queued& q : commands) {
        switch (q.command) {
            case Command::OpenLight:
                if (!game.over && !game.paused) game.paused = true;
                light_open = true;
                light_toggled_ = true;
                break;
            case Command::CloseLight:
                light_open = false;
                light_toggled_ = true;
                break;
            case Command::LightChanged:
                brightness = q.brightness;
                warmth = q.warmth;
                if (apply_light)
                    for (const std::string& refusal : apply_light(brightness, warmth))
                        log_("the frontlight refused: " + refusal);
                light_changed_ = true;
                break;
            case Command::Press:
                press(std::max(q.number, 0));
                break;
            case Command::Turn:
                if (!light_open) game.turn(true);
                break;
            case Command::Back:
                return true;
        }
    }
    return false;
}

void Play::drop() { game.hard_drop(); }

void Play::tick() {
    const Clock::time_point now = clocks_.now();
    if (pressed_ && now >= pressed_until_) pressed_.reset();

    const std::int64_t wall = clocks_.wall();
    const std::int64_t wall_since = wall - watch_wall_;
    const std::int64_t mono_since = std::chrono::duration_cast<std::chrono::milliseconds>(now - watch_mono_).count();
    if (wall_since - mono_since > sleep_margin_ms && !game.over && !game.paused) {
        game.paused = true;
        log_(fmt::format("the device slept for about {} s under this game, so it is paused.", wall_since / 1000));
    }
    watch_mono_ = now;
    watch_wall_ = wall;

    if (game.paused || game.over) {
        renew_deadline();
    } else if (now >= deadline_) {
        game.fall();
        renew_deadline();
    }

    const Snapshot current{game.locks, game.games, game.paused, game.over};
    if (!(current == snapshot_)) {
        save_now();
        snapshot_ = current;
    }
}

void Play::save_now() { save_game(save_, game, log_); }

void Play::save_for_sleep() {
    if (!game.over && !game.paused) game.paused = true;
    save_now();
}

void Play::woke() {
    take_watch();
    renew_deadline();
    take_snapshot();
    pressed_.reset();
    log_("resumed paused game; full wake refresh");
}

void Play::turned(blockslayout::Layout next) {
    layout = std::move(next);
    shown_ = blockspaint::Shown::of(game, layout, pressed_);
}

Refresh Play::refresh(bool wake_pending) {
    blockspaint::Shown now = blockspaint::Shown::of(game, layout, pressed_);
    const auto change = blockspaint::Shown::changes(shown_, now);
    Refresh r = Refresh::None;
    if (wake_pending || std::exchange(light_toggled_, false) || change.kind == blockspaint::Shown::Change::NewGame)
        r = Refresh::Full;
    else if (change.kind == blockspaint::Shown::Change::Partial || light_changed_)
        r = Refresh::Partial;
    light_changed_ = false;
    if (r != Refresh::None) shown_ = std::move(now);
    return r;
}

int Play::wait_ms() const {
    const Clock::time_point now = clocks_.now();
    if (pressed_) return static_cast<int>(highlight_time.count());
    if (game.paused || game.over) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now).count();
    return static_cast<int>(std::max<std::int64_t>(left, 1));
}

bool Play::may_idle() const { return (game.paused || game.over) && !pressed_; }

}  // namespace velmar_blocks
