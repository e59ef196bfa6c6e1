#include "orvell_platform_linux/heap.h"

#include <malloc.h>

namespace orvell_platform_linux::heap {

void return_big_blocks() noexcept {
    // Setting the bound at all is what stops glibc from raising it.
    (void)::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

}  // namespace orvell_platform_linux::heap
