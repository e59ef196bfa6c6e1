// Small facts of the running process: its priority and its memory.
#include <sys/resource.h>

#include <cerrno>

#include "modes/app.h"
#include "orvell_platform/error.h"
#include "orvell_platform/files.h"
#include "orvell_platform/number.h"
#include "say.h"
#include "velmar_ui/device/memory.h"

namespace velmar_reader::app {

void renice(int nice) {
    if (::setpriority(PRIO_PROCESS, 0, nice) != 0) {
        say("the kernel would not put this process at nice " + std::to_string(nice) + ": " +
            orvell_platform::os_error_text(errno) + ". It carries on at whatever it was.");
    }
}

std::uint64_t memory_available_kb() {
    auto text = orvell_platform::files::read_whole("/proc/meminfo", 1u << 20);
    if (!text) return 0;
    auto kb = velmar_ui::memory::available_kb(*text);
    return kb ? *kb : 0;
}

std::uint64_t status_kb_in(std::string_view status, std::string_view key) {
    std::size_t pos = 0;
    while (pos < status.size()) {
        const std::size_t nl = status.find('\n', pos);
        std::string_view line = status.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? status.size() : nl + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.size() < 6 || line.substr(0, 6) != key) continue;
        std::string_view rest = line.substr(6);
        const std::size_t b = rest.find_first_not_of(" \t");
        if (b == std::string_view::npos) return 0;
        rest.remove_prefix(b);
        return orvell_platform::number::parse_unsigned<std::uint64_t>(rest.substr(0, rest.find_first_of(" \t")))
            .value_or(0);
    }
    return 0;
}

std::uint64_t status_kb(std::string_view key) {
    auto text = orvell_platform::files::read_whole("/proc/self/status", 1u << 20);
    if (!text) return 0;
    return status_kb_in(*text, key);
}

}  // namespace velmar_reader::app
