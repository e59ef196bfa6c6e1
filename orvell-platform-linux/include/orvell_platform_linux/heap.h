// How a program's big buffers leave the heap.
//
// glibc's malloc maps a block of 128 KB or more on its own and unmaps it
// when freed, but raises that bound to the size of each such block freed
// (up to 32 MB): from then on the panel-sized buffers, pictures and decoded
// files a program makes and drops are carved out of the heap and the
// threads' arenas, whose freed pages stay resident and add to the peak
// beside the next ones. The reader calls this first thing, so that they
// keep going back to the system when freed. It costs a mapping and fresh
// pages for each such block: the session, whose start makes and drops
// many, drew its first frame later with it, and leaves it.
#pragma once

namespace orvell_platform_linux::heap {

// Blocks of 128 KB or more mapped and unmapped on their own, for good.
void return_big_blocks() noexcept;

}  // namespace orvell_platform_linux::heap
