// velmar-fiveletters from start-up to the end: the word list, the day's
// round, the panel, the window and the one loop.
#pragma once

namespace velmar_fiveletters {

// The whole program; the exit status (0 after a normal close, 1 when
// start-up or the sleep hand-over fails).
int main();

}  // namespace velmar_fiveletters
