#include "machinery/system_root.h"

#include <mutex>

namespace velmar_launcher::machinery {

namespace {

std::mutex& root_mutex() {
    static std::mutex m;
    return m;
}

std::filesystem::path& root_cell() {
    static std::filesystem::path root = "/";
    return root;
}

}  // namespace

std::filesystem::path system_root() {
    std::lock_guard lock(root_mutex());
    return root_cell();
}

std::filesystem::path system_path(std::string_view absolute) {
    while (!absolute.empty() && absolute.front() == '/') absolute.remove_prefix(1);
    return system_root() / std::filesystem::path(absolute);
}

void machinery::testing::set_system_root(const std::filesystem::path& root) {
    std::lock_guard lock(root_mutex());
    root_cell() = root.empty() ? std::filesystem::path("/") : root;
}

}  // namespace velmar_launcher::machinery
