/*
 * Scans a mount table line by line and reports whether the second whitespace-separated field of
 * some line, the mount point, equals the path exactly.
 */
#include "orvell_formats/mounts.h"

namespace orvell_formats::mounts {

bool is_mounted(std::string_view mounts, std::string_view path) {
    while (!mounts.empty()) {
        auto nl = mounts.find('\n');
        std::string_view line = mounts.substr(0, nl);
        mounts = nl == std::string_view::npos ? std::string_view{} : mounts.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        int field = 0;
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            if (i >= line.size()) break;
            std::size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
            // In "/dev/sdb1 /mnt/a vfat" only /mnt/a is compared; a path of /mnt or /mnt/a/ does
            // not match.
            if (++field == 2) {
                if (line.substr(start, i - start) == path) return true;
                break;
            }
        }
    }
    return false;
}

}  // namespace orvell_formats::mounts
