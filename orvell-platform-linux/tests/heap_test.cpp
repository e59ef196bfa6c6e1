#include "orvell_platform_linux/heap.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace {

std::size_t mapped_bytes() { return ::mallinfo2().hblkhd; }

// A block of a size the process has freed before is still mapped on its own
// and goes back to the system when freed, where glibc alone would have
// raised its bound and carved it out of the heap.
TEST(Heap, BigBlocksStayMappedAfterABiggerOneWasFreed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps no glibc statistics";
#endif
    orvell_platform_linux::heap::return_big_blocks();
    void* big = std::malloc(8 << 20);
    ASSERT_NE(big, nullptr);
    std::memset(big, 1, 8 << 20);
    std::free(big);

    const std::size_t before = mapped_bytes();
    void* block = std::malloc(1 << 20);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, 1 << 20);
    EXPECT_GE(mapped_bytes(), before + (1 << 20));
    std::free(block);
    EXPECT_EQ(mapped_bytes(), before);
}

}  // namespace
