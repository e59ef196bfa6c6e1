/*
 * Turns touches and queued window requests into moves on the board, and keeps play time beside it
 * in milliseconds. A finger runs from touch_down through touch_move to touch_up, where Press names
 * the gesture and Game answers whether anything changed. apply alters only the state held here and
 * hands back in Effect what is left to the caller. light_open and confirm_open tie these together:
 * while either is set, the clock should stand still and the board takes no new finger.
 */
#include "app/play.h"

#include <cstdio>
#include <limits>

#include "game/save.h"
#include "view/cells.h"
#include "velmar_ui/services/orient.h"

namespace velmar_minesweeper {

namespace fb = velmar_ui::fb;
namespace orient = velmar_ui::orient;
using game::Outcome;

fb::Rotation choose_rotation(game::Level level, bool auto_rotate, fb::Rotation current, bool native_portrait) {
    fb::Rotation r = current;
    if (auto_rotate) {
        // A file that cannot be read, or names nothing, keeps the rotation.
        if (auto read = orient::read(orient::file_path()); read && *read)
            r = orient::rotation_for(**read, native_portrait);
    }
    // A quarter turn swaps the panel's sides. On a native portrait panel Cw90 compares true with
    // true, which is landscape; with no turn it compares false with true, which is portrait.
    const bool quarter = r == fb::Rotation::Cw90 || r == fb::Rotation::Cw270;
    const bool landscape = quarter == native_portrait;
    if (level == 2 && !landscape) r = orient::rotation_for(orient::LandscapeButtonsDown, native_portrait);
    return r;
}

// next_level reads the member game, which is declared earlier and so already holds the board moved
// out of g.
Play::Play(game::Game g, std::filesystem::path path, Clock::time_point now)
    : game(std::move(g)), save_path(std::move(path)), next_level(game.level), last_update(now) {
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    // The parser accepts any 64-bit time, so a huge one is held at the maximum instead of wrapping
    // round to a short game.
    elapsed_ms = game.time > most / 1000 ? most : game.time * 1000;
}

void Play::tick(Clock::time_point now) {
    if (clock_running && now > last_update) {
        const auto ms = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now - last_update).count());
        elapsed_ms = ms > std::numeric_limits<std::uint64_t>::max() - elapsed_ms
                         ? std::numeric_limits<std::uint64_t>::max()
                         : elapsed_ms + ms;
        // Whole seconds only: 2999 ms is stored as 2, and a resumed board starts again from 2000
        // ms.
        game.time = elapsed_ms / 1000;
    }
    last_update = now;
}

bool Play::clock_should_run() const {
    return game.placed && game.outcome() == Outcome::Playing && !light_open && !confirm_open;
}

// Call tick with the same time first: a change of state moves last_update, so running time not yet
// folded in would be lost.
void Play::settle_clock(Clock::time_point now) {
    const bool run = clock_should_run();
    if (run != clock_running) {
        // Time spent stopped is not counted.
        clock_running = run;
        last_update = now;
    }
}

// At 2300 ms the next second is 700 ms off, so the wait is 500; at 2800 ms it is 200. The result
// is never 0.
int Play::clock_wait_ms() const { return static_cast<int>(std::min<std::uint64_t>(1000 - elapsed_ms % 1000, 500)); }

bool Play::touch_down(std::uint32_t x, std::uint32_t y, Clock::time_point now) {
    board_finger = false;
    if (light_open || confirm_open) return false;
    const auto cell = geometry.cell_at(x, y);
    if (!cell) return false;
    press.begin(*cell, x, y, now);
    board_finger = true;
    return true;
}

void Play::touch_move(std::uint32_t x, std::uint32_t y) {
    if (board_finger) press.move(geometry, x, y);
}

bool Play::touch_up(std::uint32_t x, std::uint32_t y, Clock::time_point now) {
    if (!board_finger) return false;
    board_finger = false;
    const auto [cell, gesture] = press.release(geometry, x, y, now);
    // A hold flags in either mode, a tap only in flag mode. Revealed cells refuse flags, so
    // clearing around a number needs flag mode off.
    if (gesture == Gesture::Hold || (gesture == Gesture::Tap && flag_mode)) return game.toggle_flag(cell);
    if (gesture == Gesture::Tap) return game.tap(cell);
    return false;
}

void Play::forget_press() {
    press = Press{};
    board_finger = false;
}

Play::Effect Play::apply(const Action& a, std::uint64_t seed) {
    Effect e;
    switch (a.kind) {
        case Action::Back:
            e.leave = true;
            break;
        case Action::OpenLight:
            if (confirm_open) break;
            light_open = true;
            e.full = true;
            break;
        case Action::CloseLight:
            light_open = false;
            e.full = true;
            break;
        case Action::ApplyLight:
            brightness = a.brightness;
            warmth = a.warmth;
            e.apply_light = true;
            break;
        case Action::ChooseLevel:
            // Checked before the narrowing to Level, where 256 would turn into 0. The current
            // board stays until the choice is confirmed.
            if (a.level < 0 || a.level >= game::level_count) break;
            next_level = static_cast<game::Level>(a.level);
            confirm_open = true;
            e.full = true;
            break;
        case Action::AskNewGame:
            next_level = game.level;
            confirm_open = true;
            e.full = true;
            break;
        case Action::ToggleFlagMode:
            if (confirm_open || light_open) break;
            flag_mode = !flag_mode;
            break;
        case Action::ConfirmNewGame:
            if (!confirm_open) break;
            game = game::Game::make(next_level, seed);
            // The milliseconds must go with the old board, or the next running tick would write
            // its time into the new one.
            elapsed_ms = 0;
            e.board_changed = true;
            confirm_open = false;
            flag_mode = false;
            e.full = true;
            break;
        case Action::KeepPlaying:
            confirm_open = false;
            e.full = true;
            break;
    }
    return e;
}

bool Play::save() {
    if (auto ok = write_save(save_path, game); !ok) {
        std::fprintf(stderr, "Minesweeper: save failed: %s\n", ok.error().text().c_str());
        save_failed = true;
        return false;
    }
    save_failed = false;
    return true;
}

std::string Play::message() const { return save_failed ? save_failed_message : outcome_message(game.outcome()); }

std::uint64_t clock_seed() {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return ns <= 0 ? 1 : static_cast<std::uint64_t>(ns);
}

}  // namespace velmar_minesweeper
