// orvell-packages over the installation root given first:
//   orvell_packages_at_root ROOT VERB ARGS...
// Tests run it as a child process on a mocked device; the device check and
// systemctl are the real ones.
#include <cstdio>
#include <string>
#include <vector>

#include "orvell_packages/entry.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvell_packages_at_root ROOT VERB ARGS...\n");
        return 2;
    }
    orvell_packages::Entry entry;
    entry.root = argv[1];
    return orvell_packages::main(std::vector<std::string>(argv + 2, argv + argc), entry);
}
