/*
 * Writes the shell scripts that take the place of real programs, and watches the processes they
 * start. An OnPath object puts its folder at the front of PATH; scripts added there log their
 * arguments to a file, which runs() later splits back into separate calls. Processes end and files
 * fill at their own pace, so gone() and read_pid() poll every 10 milliseconds up to the suite's
 * guard rather than look once.
 */
#include "standins.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"

namespace standins {

fs::path script(const fs::path& path, const std::string& body) {
    fs::create_directories(path.parent_path());
    orvell_testing::spill(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

OnPath::OnPath(const fs::path& f) : folder(f) {
    fs::create_directories(folder);
    const char* old = std::getenv("PATH");
    // The old PATH stays behind the folder, so scripts still find sleep, head and the like; the
    // two system folders serve when PATH is not set at all.
    std::string path = folder.string() + ":" + (old ? old : "/usr/bin:/bin");
    path_ = std::make_unique<orvell_testing::ScopedEnv>("PATH", path.c_str());
}

fs::path OnPath::add(const std::string& name, const std::string& body) {
    const fs::path args = folder / (name + ".args");
    // The recording lines come before the body, so a run is logged even if the body exits or is
    // killed. The quoted "$@" keeps an argument with spaces on one line.
    std::string record = "for a in \"$@\"; do printf '%s\\n' \"$a\" >>'" + args.string() + "'; done\n" + "echo -- >>'" +
                         args.string() + "'\n";
    return script(folder / name, record + body);
}

std::vector<std::vector<std::string>> OnPath::runs(const std::string& name) const {
    std::vector<std::vector<std::string>> out;
    std::istringstream in(orvell_testing::slurp(folder / (name + ".args")));
    std::vector<std::string> run;
    for (std::string line; std::getline(in, line);) {
        // The marker closes a run, so a call without arguments still counts, as an empty list.
        if (line == "--") {
            out.push_back(run);
            run.clear();
        } else {
            run.push_back(line);
        }
    }
    return out;
}

std::optional<fs::path> OnPath::resolves(const std::string& name) const {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "";
    // Walks PATH from left to right as the shell does, and the first executable match wins. The
    // last folder has no colon after it, which ends the loop once it has been tried.
    while (true) {
        const auto colon = dirs.find(':');
        fs::path candidate = fs::path(std::string(dirs.substr(0, colon))) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        dirs.remove_prefix(colon + 1);
    }
}

namespace {
bool gone_now(pid_t pid) {
    // Signal 0 delivers nothing and only asks whether the pid can be signalled.
    if (::kill(pid, 0) != 0) return true;
    // It may end between the two looks: a stat that cannot be read is gone.
    const std::string all = orvell_testing::proc_file(pid, "stat").value_or("");
    // The program name stands in brackets and may itself hold a bracket, so the last one is
    // sought. In "42 (sh) Z 1" the state is two characters after it, and Z marks a zombie.
    const auto close = all.rfind(')');
    return close == std::string::npos || (close + 2 < all.size() && all[close + 2] == 'Z');
}
}  // namespace

bool gone(pid_t pid) {
    // A SIGKILL is delivered after kill() returns, and the end takes its
    // turn on a busy machine: wait for it.
    return orvell_testing::within(
        orvell_testing::kGuard, [&] { return gone_now(pid); }, std::chrono::milliseconds(10));
}

// The closing newline shows that the writer has finished; without it, "12" could be taken from a
// half-written "1234". Gives nothing if no full line comes in time.
std::optional<pid_t> read_pid(const fs::path& file) {
    std::string text;
    if (!orvell_testing::within(
            orvell_testing::kGuard,
            [&] {
                text = orvell_testing::slurp(file);
                return !text.empty() && text.back() == '\n';
            },
            std::chrono::milliseconds(10)))
        return std::nullopt;
    return static_cast<pid_t>(std::atol(text.c_str()));
}

}  // namespace standins
