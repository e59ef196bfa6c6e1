// The signals a program answers, opened for the thread that waits on them.
//
// A program's handlers only run while its signals are unblocked in some
// thread. Code under the program can leave them blocked for good: the
// testbed's preload blocks every signal around each call it traps and
// restores a mask it saved in one global, so two threads that open files at
// once can each come back with the other's full mask, and the threads made
// after that inherit it. A stop signal blocked in every thread stays pending
// and the program waits on. So each loop opens its own signals right before
// it waits, and a signal held until then is taken at once and ends the wait.
#pragma once

#include <initializer_list>

// (Not a namespace named signals: Qt defines that word.)
namespace orvell_platform_linux::signal_mask {

// Unblocks these signals for the calling thread; the others stay as they are.
void open(std::initializer_list<int> which) noexcept;

}  // namespace orvell_platform_linux::signal_mask
