// velmar-2048 from start-up to leaving: the game on the app platform's one
// loop. Returns the exit status (0 after an orderly leave, 1 when start-up
// or the sleep hand-over fails).
#pragma once

namespace velmar_2048 {

int main_entry();

}  // namespace velmar_2048
