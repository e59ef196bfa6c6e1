// A short summary of what the panel shows, taken after every pass: equal
// summaries need no paint, a change within one round a fast one, a new
// round or mode a full one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/fivegame.h"
#include "layout/fiveview.h"
#include "velmar_ui/services/keyboard.h"

namespace velmar_fiveletters::fivepaint {

enum class Refresh : std::uint8_t { None, Fast, Full };

struct Frame {
    std::string board;  // 30 cells: the letter (or a blank) and M, E, R or "."
    std::string keys;   // a to z: "." unused, else the best mark
    std::string status;
    std::string mode;  // "daily DAY ANSWER" or "practice ANSWER"
    std::vector<std::string> action_labels;
    std::vector<std::string> key_labels;
    int pressed_action = -1, pressed_key = -1;
    bool operator==(const Frame&) const = default;

    static Frame capture(const fivegame::Game& game, const std::vector<fiveview::ActionCap>& actions,
                         const std::vector<velmar_ui::keyboard::Cap>& caps, int pressed_action, int pressed_key);
    static Refresh refresh_needed(const Frame& kept, const Frame& now);
};

}  // namespace velmar_fiveletters::fivepaint
