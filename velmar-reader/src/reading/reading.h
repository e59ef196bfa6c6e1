// The reading mode: the book named by the launcher, opened and shown on the
// panel until the reader is asked to stop.
#pragma once

#include <optional>

namespace velmar_reader::app {

struct Reading;

// Start-up, from the environment to the first frame with input open: none
// when the loop may begin, else the exit status (everything logged).
std::optional<int> start_reading(Reading& r);

// 0 for an orderly end, 1 for a start-up failure, 2 when there is no book.
int reading_mode();

}  // namespace velmar_reader::app
