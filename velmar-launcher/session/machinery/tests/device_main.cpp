// The tests that need a mocked device (/sys, /dev/input and the model under
// /proc come from the testbeds): umockdev's preload library is loaded first.
#include <gtest/gtest.h>

#include "orvell_testbed/testbed.h"

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
