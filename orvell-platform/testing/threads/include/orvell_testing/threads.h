#pragma once
// The threads of this process, read from the kernel past any preload
// (umockdev's takes opens of its own paths over): for the checks that judge
// a test by the threads it started.
#include <vector>

namespace orvell_testing {

// Every thread's id, in order.
std::vector<long> thread_ids();

// GLib's worker thread ("gmain"), which the first testbed of a process
// starts and which stays, idle in its poll, for the process's life.
bool is_glib_worker(long id);

}  // namespace orvell_testing
