#pragma once
// The threads of this process, read from the kernel past any preload
// (umockdev's takes opens of its own paths over): for the checks that judge
// a test by the threads it started.
#include <cstddef>
#include <vector>

namespace orvell_testing {

// Every thread's id, in order.
std::vector<long> thread_ids();

// The same into `ids`, at most `room` of them, allocating nothing: for a
// forked child of a process with threads, where an allocator's lock another
// thread held at the fork stays held. The count written.
std::size_t thread_ids_into(long* ids, std::size_t room) noexcept;

// GLib's worker thread ("gmain"), which the first testbed of a process
// starts and which stays, idle in its poll, for the process's life.
bool is_glib_worker(long id);

}  // namespace orvell_testing
