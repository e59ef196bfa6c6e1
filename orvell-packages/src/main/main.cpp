// orvell-packages: checks, stages, installs, commits and recovers packages
// of the reMarkable installation under its one fixed root.
#include <string>
#include <vector>

#include "orvell_packages/entry.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return orvell_packages::main(args);
}
