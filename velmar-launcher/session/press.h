// Where a press started: the loop keeps it from the finger's landing to its
// lift, and the dispatch decides a swipe or a tap from it.
#pragma once

#include <string>

namespace velmar_launcher::slate_session {

// Where a press started, in whole logical pixels, and on which page.
struct PressOrigin {
    int x = 0;
    int y = 0;
    std::string page;
};

}  // namespace velmar_launcher::slate_session
