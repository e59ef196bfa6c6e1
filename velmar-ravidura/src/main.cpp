/*
 * Passes the arguments after the program name to velmar_ravidura::main and returns its result.
 */
#include <string>
#include <vector>

#include "lib.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return velmar_ravidura::main(args);
}
