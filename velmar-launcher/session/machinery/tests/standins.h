// Stand-ins for the outside programs the session runs (systemctl, nmcli,
// curl, the helpers and scripts): small shell scripts written by the test
// that record their arguments and answer as the test says.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvell_testing/env.h"
#include "orvell_testing/files.h"

namespace standins {

namespace fs = std::filesystem;

// Writes an executable shell script ("#!/bin/sh" and the body).
fs::path script(const fs::path& path, const std::string& body);

// A folder of stand-ins put first on PATH for the life of the object.
// Programs that must never run for real here (systemctl, systemd-run) are
// checked to resolve to the stand-in before a test goes on.
class OnPath {
public:
    explicit OnPath(const fs::path& folder);
    // A stand-in named name: its arguments, one per line, are appended to
    // folder/name.args (a line "--" ends each run), then the body runs.
    fs::path add(const std::string& name, const std::string& body = "exit 0");
    // The arguments of each run, in order.
    std::vector<std::vector<std::string>> runs(const std::string& name) const;
    // Where PATH finds the program now.
    std::optional<fs::path> resolves(const std::string& name) const;
    const fs::path folder;

private:
    std::unique_ptr<orvell_testing::ScopedEnv> path_;
};

// The process is gone (or a zombie nobody waits for), waited for with the
// suite's guard.
bool gone(pid_t pid);

// Reads a pid written by a stand-in, waiting for its whole line with the
// suite's guard.
std::optional<pid_t> read_pid(const fs::path& file);

}  // namespace standins
