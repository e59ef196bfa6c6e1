// The glue's tests run in a private mount namespace of their own (when they
// run as root, as CI does): /bin/date and /usr/sbin/hwclock are bound over
// by stand-ins that record their arguments, before any thread exists, so
// that the set-time callbacks can run their real jobs and this machine's
// clock is never touched. CLOCK_STANDINS then names the stand-ins' folder;
// without it, tests that would start a clock tool skip.
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "velmar_ui/device/clock.h"

namespace {

namespace fs = std::filesystem;

std::string standin(const fs::path& dir, const std::string& name) {
    return "#!/bin/sh\n# clock stand-in\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + dir.string() + "/" + name +
           ".args'; done\necho -- >> '" + dir.string() + "/" + name + ".args'\nexit 0\n";
}

bool is_standin(const fs::path& program) {
    std::ifstream in(program);
    std::stringstream body;
    body << in.rdbuf();
    return body.str().find("# clock stand-in") != std::string::npos;
}

// The stand-ins' folder, removed when the tests end (the bind mounts go with
// the process's own mount namespace).
fs::path g_standins;

void bind_clock_standins() {
    if (::geteuid() != 0) return;
    char templ[] = "/tmp/clock-standins-XXXXXX";
    if (!::mkdtemp(templ)) return;
    const fs::path dir = templ;
    g_standins = dir;
    if (::unshare(CLONE_NEWNS) != 0) return;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    for (const auto& [name, program] :
         {std::pair<std::string, std::string_view>{"date", velmar_ui::clock::date_program},
          {"hwclock", velmar_ui::clock::hwclock_program}}) {
        const fs::path file = dir / name;
        std::ofstream(file) << standin(dir, name);
        fs::permissions(file, fs::perms::owner_all);
        if (!fs::exists(program)) return;
        if (::mount(file.c_str(), std::string(program).c_str(), nullptr, MS_BIND, nullptr) != 0) return;
        if (!is_standin(program)) return;
    }
    ::setenv("CLOCK_STANDINS", dir.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
    bind_clock_standins();
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    std::error_code ignored;
    if (!g_standins.empty()) fs::remove_all(g_standins, ignored);
    return status;
}
