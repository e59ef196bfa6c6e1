/*
 * Keeps the state of a running game and turns touches and window actions into changes of it, and
 * turns a game into the texts and cells to draw. A touch passes through touch_down, touch_move and
 * touch_up, which find cells by the shared geometry, so that must be filled in first. An action
 * goes through apply, whose Effect tells the caller what to redraw, save or send to the light.
 * Play time builds up in elapsed_ms by tick, while settle_clock starts and stops the counting.
 */
#include "lib/app.h"

#include <cstdio>
#include <limits>

#include "lib/save.h"
#include "orvell_platform/text.h"
#include "velmar_ui/orient.h"

namespace velmar_minesweeper {

namespace fb = velmar_ui::fb;
namespace orient = velmar_ui::orient;
using game::Outcome;

std::string clock_text(std::uint64_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%02llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

std::string mines_text(std::int32_t left) { return orvell_platform::text::counted(left, "mine", "mines") + " left"; }

std::string outcome_message(Outcome outcome) {
    switch (outcome) {
    case Outcome::Waiting: return "Tap a square to begin";
    case Outcome::Won: return "Board cleared";
    case Outcome::Lost: return "A mine \u2014 try again";
    case Outcome::Playing: break;
    }
    return {};
}

// The geometry must be of this game's level: its column count splits each index into column and
// row, and 0 columns would divide by zero.
std::vector<CellView> cell_views(const game::Game& g, const layout::BoardGeometry& geo) {
    const Outcome outcome = g.outcome();
    const bool over = outcome == Outcome::Won || outcome == Outcome::Lost;
    std::vector<CellView> out;
    out.reserve(g.cells.size());
    const auto size = static_cast<float>(geo.size);
    for (std::size_t i = 0; i < g.cells.size(); ++i) {
        const game::Cell& c = g.cells[i];
        CellView v;
        v.size = size;
        v.x = static_cast<float>(geo.left) + size * static_cast<float>(i % geo.columns);
        v.y = static_cast<float>(geo.top) + size * static_cast<float>(i / geo.columns);
        if (!c.mine && c.revealed)
            if (const std::uint32_t n = g.adjacent_mines(i); n > 0) v.label = std::to_string(n);
        v.flagged = c.flagged;
        v.mine_shown = c.mine && over;
        v.revealed = c.revealed;
        v.wrong_flag = !c.mine && c.flagged && over;
        out.push_back(std::move(v));
    }
    return out;
}

fb::Rotation choose_rotation(game::Level level, bool auto_rotate, fb::Rotation current, bool native_portrait) {
    fb::Rotation r = current;
    if (auto_rotate) {
        // A file that cannot be read, or names nothing, keeps the rotation.
        if (auto read = orient::read(orient::file_path()); read && *read) r = orient::rotation_for(**read, native_portrait);
    }
    const bool quarter = r == fb::Rotation::Cw90 || r == fb::Rotation::Cw270;
    // A quarter turn is landscape on a natively portrait panel, and no quarter turn is landscape
    // on a natively landscape one. Cw90 with native_portrait true gives true == true, so
    // landscape.
    const bool landscape = quarter == native_portrait;
    if (level == 2 && !landscape) r = orient::rotation_for(orient::LandscapeButtonsDown, native_portrait);
    return r;
}

// next_level reads the member game, not the moved-from g, so the class must declare game before
// next_level.
App::App(game::Game g, std::filesystem::path path, Clock::time_point now)
    : game(std::move(g)), save_path(std::move(path)), next_level(game.level), last_update(now) {
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    // A saved time too large to hold in milliseconds becomes the maximum instead of wrapping round
    // to a small one.
    elapsed_ms = game.time > most / 1000 ? most : game.time * 1000;
}

// The milliseconds are kept in elapsed_ms and game.time gets whole seconds only: 61,900 ms shows
// 61, and 100 ms more shows 62. last_update moves even while the clock is stopped.
void App::tick(Clock::time_point now) {
    if (clock_running && now > last_update) {
        const auto ms = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now - last_update).count());
        elapsed_ms = ms > std::numeric_limits<std::uint64_t>::max() - elapsed_ms
                         ? std::numeric_limits<std::uint64_t>::max()
                         : elapsed_ms + ms;
        game.time = elapsed_ms / 1000;
    }
    last_update = now;
}

bool App::clock_should_run() const {
    return game.placed && game.outcome() == Outcome::Playing && !light_open && !confirm_open;
}

void App::settle_clock(Clock::time_point now) {
    const bool run = clock_should_run();
    // Only a change moves last_update, and it adds nothing to elapsed_ms; running time not yet
    // passed to tick is dropped here.
    if (run != clock_running) {
        // Time spent stopped is not counted.
        clock_running = run;
        last_update = now;
    }
}

// Wakes at the next full second, but after 500 ms at most: 61,800 ms elapsed waits 200, 61,300
// waits 500 rather than 700. The result is never 0.
int App::clock_wait_ms() const { return static_cast<int>(std::min<std::uint64_t>(1000 - elapsed_ms % 1000, 500)); }

bool App::touch_down(std::uint32_t x, std::uint32_t y, Clock::time_point now) {
    board_finger = false;
    if (light_open || confirm_open) return false;
    const auto cell = geometry.cell_at(x, y);
    if (!cell) return false;
    press.begin(*cell, x, y, now);
    board_finger = true;
    return true;
}

void App::touch_move(std::uint32_t x, std::uint32_t y) {
    if (board_finger) press.move(geometry, x, y);
}

bool App::touch_up(std::uint32_t x, std::uint32_t y, Clock::time_point now) {
    if (!board_finger) return false;
    // Cleared before the gesture is judged, so one press acts once. A hold flags in either mode; a
    // tap flags only in flag mode.
    board_finger = false;
    const auto [cell, gesture] = press.release(geometry, x, y, now);
    if (gesture == Gesture::Hold || (gesture == Gesture::Tap && flag_mode)) return game.toggle_flag(cell);
    if (gesture == Gesture::Tap) return game.tap(cell);
    return false;
}

void App::forget_press() {
    press = Press{};
    board_finger = false;
}

App::Effect App::apply(const Action& a, std::uint64_t seed) {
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
        // The level arrives as a plain int, so it is checked before the cast; one out of range
        // opens no question.
        if (a.level < 0 || a.level >= game::level_count) break;
        next_level = static_cast<game::Level>(a.level);
        confirm_open = true;
        e.full = true;
        break;
    case Action::AskNewGame:
        // Set again because a refused level choice leaves its level behind: choose 2, keep
        // playing, then ask for a new game, and the current level is used, not 2.
        next_level = game.level;
        confirm_open = true;
        e.full = true;
        break;
    case Action::ToggleFlagMode:
        if (confirm_open || light_open) break;
        flag_mode = !flag_mode;
        break;
    case Action::ConfirmNewGame:
        // A second confirmation queued behind the first finds the question closed and does not
        // replace the new board.
        if (!confirm_open) break;
        game = game::Game::make(next_level, seed);
        // Without this the next counted tick would write the old game's time into the new one.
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

// A failure is remembered until a later save succeeds, and message() shows it in place of the
// outcome meanwhile.
bool App::save() {
    if (auto ok = write_save(save_path, game); !ok) {
        std::fprintf(stderr, "Minesweeper: save failed: %s\n", ok.error().text().c_str());
        save_failed = true;
        return false;
    }
    save_failed = false;
    return true;
}

std::string App::message() const { return save_failed ? save_failed_message : outcome_message(game.outcome()); }

std::uint64_t clock_seed() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // A system clock set at or before 1970 gives 1, so the seed is never 0 or a wrapped negative.
    return ns <= 0 ? 1 : static_cast<std::uint64_t>(ns);
}

}  // namespace velmar_minesweeper
