// The falling-blocks game between the window and the loop: the commands the
// window's callbacks queue and what each does to the game, the pressed
// control's 250 ms highlight, the fall on its deadline (renewed while the
// game is paused or over), a wall clock that ran ahead of the monotonic one
// (the device slept under the game) pausing it, the save after each lock,
// pause and new game, the light sheet, and the choice of no, a partial or a
// full update from what the screen showed. Qt-free; the clocks are given,
// so tests can move them.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/blocksgame.h"
#include "layout/blockslayout.h"
#include "view/blockspaint.h"
#include "game/savegame.h"

namespace velmar_blocks {

// Milliseconds since the Unix epoch on the wall clock.
std::int64_t wall_ms();
// "game.save" in VELMAR_DATA_DIR, else in VELMAR_STATE_DIR, else here.
std::filesystem::path save_path();

enum class Command : std::uint8_t { OpenLight, CloseLight, LightChanged, Press, Turn, Back };

struct Queued {
    Command command = Command::Press;
    std::int32_t number = 0;  // Press: the control's number
    float brightness = 0;     // LightChanged: the levels let go at
    float warmth = 0;
};

struct Clocks {
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
    std::function<std::int64_t()> wall = [] { return wall_ms(); };
    std::function<std::uint64_t()> seed = [] { return clock_seed(); };
};

// What a pass asks of the screen.
enum class Refresh : std::uint8_t { None, Partial, Full };

inline constexpr std::chrono::milliseconds highlight_time{250};
inline constexpr std::int64_t sleep_margin_ms = 5000;

class Play {
public:
    Play(blocksgame::Game game, blockslayout::Layout layout, std::filesystem::path save, Log log, Clocks clocks = {});

    blocksgame::Game game;
    blockslayout::Layout layout;
    bool light_open = false;
    float brightness = 0, warmth = 0;
    // Sets the front light; the refusals.
    std::function<std::vector<std::string>(float, float)> apply_light;

    // What start-up records once the first frame is out: the shown screen,
    // the save snapshot, the sleep watch and the fall deadline.
    void started();

    // The queued commands in order; true when Back asked to leave.
    bool run(const std::vector<Queued>& commands);
    // A drop swipe's hard drop, once after the pass's input.
    void drop();
    // Highlight end, sleep detection, fall and save, in this order.
    void tick();
    // The sleep hand-over's save step: pauses a running game and saves it.
    void save_for_sleep();
    // After a wake: a new watch, deadline and snapshot; no control pressed.
    void woke();
    void save_now();
    // A turn was accepted: the new layout; the screen is redrawn whole.
    void turned(blockslayout::Layout next);

    // What this pass sends; keeps the new shown screen when it sends.
    Refresh refresh(bool wake_pending);
    // The wait's time-out (-1: none) and whether the idle-work lock may go.
    int wait_ms() const;
    bool may_idle() const;

    // The control pressed by the first or the second page key.
    std::optional<std::size_t> control_of(blockslayout::CapKind kind) const;
    std::optional<std::size_t> pressed() const { return pressed_; }
    std::chrono::steady_clock::time_point deadline() const { return deadline_; }
    const blockspaint::Shown& shown() const { return shown_; }

private:
    void press(std::int32_t number);
    void renew_deadline();
    void take_snapshot();
    void take_watch();

    std::filesystem::path save_;
    Log log_;
    Clocks clocks_;
    std::optional<std::size_t> pressed_;
    std::chrono::steady_clock::time_point pressed_until_{};
    std::chrono::steady_clock::time_point deadline_{};
    std::chrono::steady_clock::time_point watch_mono_{};
    std::int64_t watch_wall_ = 0;
    struct Snapshot {
        std::uint32_t locks = 0, games = 0;
        bool paused = false, over = false;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    } snapshot_;
    blockspaint::Shown shown_;
    bool light_toggled_ = false;
    bool light_changed_ = false;
};

}  // namespace velmar_blocks
