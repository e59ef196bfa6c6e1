// The one place the package manager starts a child program (the signature
// verifier, the service manager). It waits for the child and reports how
// it ended; the tree's shared runner takes its place once it exists.
#pragma once

#include <string>
#include <vector>

#include "orvell_platform/error.h"

namespace orvell_packages::child {

struct Exit {
    bool exited = false;  // false: ended by a signal
    int status = 0;       // the exit status, or the signal's number
};

enum class Streams {
    Null,     // standard input, output and error on /dev/null
    Inherit,  // those of this process
};

// Runs argv[0] with argv (looked up through PATH when it has no "/") in a
// process group of its own with a clean signal mask, and waits for it. A
// program that cannot be started is the start's system error.
orvell_platform::Result<Exit> run(const std::vector<std::string>& argv, Streams streams);

}  // namespace orvell_packages::child
