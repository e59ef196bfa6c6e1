// The reading mode: the book named by the launcher, opened and shown on the
// panel until the reader is asked to stop.
#pragma once

namespace velmar_reader::app {

// 0 for an orderly end, 1 for a start-up failure, 2 when there is no book.
int reading_mode();

}  // namespace velmar_reader::app
