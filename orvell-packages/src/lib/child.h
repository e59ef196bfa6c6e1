// How the package manager runs its two outside programs (the signature
// verifier, the service manager): through the tree's child runner, waited
// for, with only the exit status kept.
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

// Runs argv[0] with argv (looked up through PATH when it has no "/") and
// waits for it. A program that cannot be started is the start's system
// error ("No such file or directory (os error 2)").
orvell_platform::Result<Exit> run(const std::vector<std::string>& argv, Streams streams);

}  // namespace orvell_packages::child
