// The steps of a pass that turn input into play: the table's selection,
// message and scroll; the actions the window's callbacks queue; the tap
// protocol; the following of a touch on the table; and the page keys.
// Qt-free: the app (app/app.cpp) gives it points and actions, and the view
// (view/present.h) writes what it holds into the window's view record.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "game/game.h"
#include "layout/layout.h"

namespace velmar_solitaire {

using game::Game;
using game::Spot;
using layout::Layout;

struct TableState {
    std::optional<Spot> selection;
    std::string message;
    std::uint32_t scroll = 0;
};

struct Action {
    enum Kind : std::uint8_t {
        Back,
        ShowLight,
        HideLight,
        ApplyLight,
        ToggleDraw,
        NewGame,
        Undo,
        ConfirmNewGame,
        KeepPlaying,
        Tap,
    };
    Kind kind = Back;
    Spot spot = {};                    // Tap
    float brightness = 0, warmth = 0;  // ApplyLight: the levels the panel committed
};

// The wall clock as nanoseconds since the epoch, wrapping; 1 before it.
std::uint64_t new_seed();

// The tap protocol on one spot; true when the hand changed.
bool tap(Game& game, TableState& table, const Spot& spot);

// What a queue of actions asked of the pass.
struct Outcome {
    bool changed = false;                          // the hand changed: save it
    bool full = false;                             // the next paint is full
    bool leave = false;                            // Back
    std::optional<std::pair<float, float>> light;  // levels to set on the front light
};

// Everything the loop keeps besides the platform.
struct Play {
    Game game;
    TableState table;
    std::uint32_t chosen_draw = 1;
    bool confirm_open = false;
    bool light_open = false;
    std::string confirm_text = "Start a new game?";
    float brightness = 0;
    float warmth = 0;
    std::uint64_t (*seed)() = new_seed;

    explicit Play(Game g) : game(std::move(g)), chosen_draw(game.draw_count) {}

    Outcome act(std::span<const Action> actions);

    // The touch on the table: whether a touch pressed at (x, y) is the
    // table's (else it goes to the window), and its lift. `travelled` says
    // the finger went further than 32 px from the press along an axis.
    bool takes_touch(const Layout& layout, double x, double y) const;
    struct Lift {
        std::optional<Spot> tap;  // a Tap to queue
        bool full = false;        // the table scrolled
    };
    Lift lift(const Layout& layout, double press_x, double press_y, double lift_x, double lift_y, bool travelled);
    // The page keys: true when the key was taken (the next paint is full).
    bool page(const Layout& layout, bool forward);
    // The scroll kept within 0 ... the layout's maximum.
    void clamp(const Layout& layout);
};

}  // namespace velmar_solitaire
