// A process that puts a testbed around itself, as the device tests do, run
// by testbed_start_test.cpp: exits 0 once the testbed of the device named
// is up.
#include <cstdio>

#include "orvell_testbed/testbed.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: testbed_start_probe DEVICE\n");
        return 2;
    }
    orvell_testbed::ensure_preload(argv);
    orvell_testbed::Testbed tb(argv[1]);
    if (!tb.ok()) {
        std::fprintf(stderr, "%s\n", tb.error().c_str());
        return 1;
    }
    return 0;
}
