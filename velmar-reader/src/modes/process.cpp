// Small facts of the running process: its priority and its memory.
#include <sys/resource.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "modes/app.h"
#include "orvell_platform/error.h"
#include "orvell_platform/files.h"
#include "orvell_platform/number.h"
#include "say.h"
#include "velmar_ui/device/memory.h"

namespace velmar_reader::app {

void renice(int nice) {
    // On Linux a priority belongs to a thread, and setpriority of this
    // process's id sets only the calling one: a parked start's renice to
    // 0 after the tap left the toolkit's loader thread at 19 for the whole
    // reading. So every thread of the process is set by its own id. A
    // thread started meanwhile copies the priority of the thread that
    // starts it, which may be one not yet set, so the list is read again
    // until a reading of it shows no thread left to set.
    std::set<unsigned long> set;
    std::optional<int> refused;
    for (int pass = 0; pass < 8; ++pass) {
        bool fresh = false;
        std::error_code ec;
        for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
            const auto tid = orvell_platform::number::parse_unsigned<unsigned long>(it->path().filename().string());
            if (!tid || !set.insert(*tid).second) continue;
            fresh = true;
            // A thread that ended since the list was read is not a refusal.
            if (::setpriority(PRIO_PROCESS, static_cast<id_t>(*tid), nice) != 0 && errno != ESRCH) refused = errno;
        }
        // Without /proc, the calling thread at least.
        if (ec && set.empty()) {
            if (::setpriority(PRIO_PROCESS, 0, nice) != 0) refused = errno;
            break;
        }
        if (!fresh) break;
    }
    if (refused)
        say("the kernel would not put this process at nice " + std::to_string(nice) + ": " +
            orvell_platform::os_error_text(*refused) + ". It carries on at whatever it was.");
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
