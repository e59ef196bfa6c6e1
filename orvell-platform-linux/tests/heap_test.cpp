#include "orvell_platform_linux/heap.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>

namespace {

std::size_t mapped_bytes() { return ::mallinfo2().hblkhd; }

// A block smaller than one the process freed before is still mapped on its
// own and goes back to the system when freed, where glibc alone would have
// raised its bound to the freed one's size and carved the next out of the
// heap. (Sizes of megabytes: a block the heap's free space can hold is
// taken from there whatever the bound.)
TEST(Heap, BigBlocksStayMappedAfterABiggerOneWasFreed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps no glibc statistics";
#endif
    orvell_platform_linux::heap::return_big_blocks();
    void* big = std::malloc(24 << 20);
    ASSERT_NE(big, nullptr);
    std::free(big);

    const std::size_t before = mapped_bytes();
    void* block = std::malloc(16 << 20);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(mapped_bytes(), before + (16 << 20));
    std::free(block);
    EXPECT_EQ(mapped_bytes(), before);
}

}  // namespace
