/*
 * Starts googletest after ensure_preload has received the unmodified argv.
 */
#include <gtest/gtest.h>

#include "orvell_testbed/testbed.h"

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
