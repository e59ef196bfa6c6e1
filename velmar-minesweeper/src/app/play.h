// The minesweeper app without a screen: the clock, the window's requests,
// the press on the board and the saves. The app (app/app.h) feeds it
// touches, time and actions each pass, and the view (view/present.h) writes
// what it holds into the window.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/game.h"
#include "layout/layout.h"
#include "app/press.h"
#include "velmar_ui/panel/fb.h"

namespace velmar_minesweeper {

inline constexpr const char* save_failed_message = "Could not save this game";

// The rotation the panel shows a level in: the orientation file's when
// auto-rotation is on and it names one, else the current one; a Large board
// is forced to "landscape-buttons-down" when that is not landscape.
velmar_ui::fb::Rotation choose_rotation(game::Level level, bool auto_rotate, velmar_ui::fb::Rotation current,
                                        bool native_portrait);

// The window's requests, queued by its callbacks.
struct Action {
    enum Kind : std::uint8_t {
        Back,
        OpenLight,
        CloseLight,
        ApplyLight,
        ChooseLevel,
        AskNewGame,
        ToggleFlagMode,
        ConfirmNewGame,
        KeepPlaying,
    };
    Kind kind = Back;
    std::int32_t level = 0;            // ChooseLevel
    float brightness = 0, warmth = 0;  // ApplyLight: the levels the panel was let go at
};

struct Play {
    using Clock = std::chrono::steady_clock;

    game::Game game;
    std::filesystem::path save_path;
    // The window's state that the app owns.
    bool light_open = false, confirm_open = false, flag_mode = false;
    float brightness = 0, warmth = 0;
    game::Level next_level = 0;
    // A save failed: the message line says so until a save succeeds.
    bool save_failed = false;
    // The clock: play time in ms, whether it runs, its last update.
    std::uint64_t elapsed_ms = 0;
    bool clock_running = false;
    Clock::time_point last_update{};
    // The press on the board and whether the finger down is the board's.
    Press press;
    bool board_finger = false;
    layout::BoardGeometry geometry;

    Play(game::Game g, std::filesystem::path path, Clock::time_point now);

    // The clock brought up to now (folded into the board's time).
    void tick(Clock::time_point now);
    // Whether the clock should run now, and the switch of its state.
    bool clock_should_run() const;
    void settle_clock(Clock::time_point now);
    // The wait while the clock runs: up to the next second, at most 500 ms.
    int clock_wait_ms() const;

    // A touch in window points. touch_down answers whether the board takes
    // the finger (otherwise it is the window's); touch_up answers whether
    // the board changed.
    bool touch_down(std::uint32_t x, std::uint32_t y, Clock::time_point now);
    void touch_move(std::uint32_t x, std::uint32_t y);
    bool touch_up(std::uint32_t x, std::uint32_t y, Clock::time_point now);
    // A wake or a turn: whatever the finger was doing is over.
    void forget_press();

    struct Effect {
        bool leave = false;
        bool full = false;
        bool board_changed = false;
        bool apply_light = false;
    };
    // One window request; `seed` seeds a confirmed new game.
    Effect apply(const Action& action, std::uint64_t seed);

    // Writes the board; a failure is logged and shown. True when it saved.
    bool save();
    std::string message() const;
};

// The seed of a new game: wall-clock nanoseconds since the epoch (1 before it).
std::uint64_t clock_seed();

}  // namespace velmar_minesweeper
