// velmar-notes: the program's whole life, from the card check to "closing.".
#pragma once

namespace velmar_notes {

// The exit status: 0 after "closing.", 1 when start-up fails or the sleep
// hand-over does.
int main_entry();

}  // namespace velmar_notes
