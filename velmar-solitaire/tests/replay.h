// The play the kill tests record: from a hand, step i is a tap on the stock,
// or an Undo at every fourth step, or a send-up on the clubs' foundation at
// every seventh, as the loop's actions carry them out.
#pragma once

#include "game/play.h"

namespace solitaire_replay {

using velmar_solitaire::Action;
using velmar_solitaire::Spot;

inline Action step(int i) {
    if (i % 7 == 6) return {.kind = Action::Tap, .spot = Spot::foundation(3)};
    if (i % 4 == 3) return {.kind = Action::Undo};
    return {.kind = Action::Tap, .spot = Spot::stock()};
}

}  // namespace solitaire_replay
