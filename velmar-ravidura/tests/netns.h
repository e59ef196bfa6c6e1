// A private network namespace for tests that broadcast on calibre's ports:
// when this process may make one, only its own loopback device exists there.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "orvell_testing/process.h"

namespace velmar_ravidura::testing {

inline bool can_unshare_network() {
    static const bool can =
        ::geteuid() == 0 && orvell_testing::run("unshare -n ip link set lo up >/dev/null 2>&1").has_value();
    return can;
}

// Words to put before a command so that it runs in such a namespace with
// its loopback device up; none where that cannot be done (the command then
// runs on the host's loopback).
inline std::vector<std::string> namespace_words() {
    if (!can_unshare_network()) return {};
    return {"unshare", "-n", "sh", "-c", "ip link set lo up && exec \"$@\"", "sh"};
}

inline std::string namespace_prefix() {
    std::string out;
    for (const auto& w : namespace_words()) out += orvell_testing::sh(w) + " ";
    return out;
}

}  // namespace velmar_ravidura::testing
