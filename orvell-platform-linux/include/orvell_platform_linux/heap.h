// How a program's big buffers leave the heap.
//
// glibc's malloc maps a block of 128 KB or more on its own and unmaps it
// when freed, but raises that bound to the size of each such block freed
// (up to 32 MB): from then on the panel-sized buffers, pictures and decoded
// files a program makes and drops are carved out of the heap and the
// threads' arenas, whose freed pages stay resident and add to the peak
// beside the next ones. A program on a device with little RAM calls this
// first thing, so that they keep going back to the system when freed.
#pragma once

namespace orvell_platform_linux::heap {

// Blocks of 128 KB or more mapped and unmapped on their own, for good.
void return_big_blocks() noexcept;

}  // namespace orvell_platform_linux::heap
