// The session's stop flag: set by its SIGTERM and SIGINT handler; a sleep
// and a child in front give up their waits when they see it.
#pragma once

#include <atomic>

namespace velmar_launcher::machinery {

std::atomic<bool>& stop_flag();

}  // namespace velmar_launcher::machinery
