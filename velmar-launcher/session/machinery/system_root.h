// Where the session finds the system's own files outside its install root
// and outside /sys and /proc: "/usr/bin/csl", the stock-updates marker, the
// systemd unit files, "/run/orvell-package-trial".
//
// On the device the root is "/" and every path stays as written. A test
// points the root at a folder of its own (this is the one seam for those
// paths; /sys and /proc come from the device testbeds instead).
#pragma once

#include <filesystem>
#include <string_view>

namespace velmar_launcher::machinery {

// The root the fixed paths are taken under: "/" unless a test changed it.
std::filesystem::path system_root();

// An absolute path of the system ("/usr/bin/csl") under system_root().
std::filesystem::path system_path(std::string_view absolute);

namespace testing {
// Points every later system_path at root (an empty path puts "/" back).
void set_system_root(const std::filesystem::path& root);

// The system's paths under root for the life of the object, "/" after it.
class SystemRootScope {
public:
    explicit SystemRootScope(const std::filesystem::path& root) { set_system_root(root); }
    ~SystemRootScope() { set_system_root({}); }
    SystemRootScope(const SystemRootScope&) = delete;
    SystemRootScope& operator=(const SystemRootScope&) = delete;
};
}  // namespace testing

}  // namespace velmar_launcher::machinery
