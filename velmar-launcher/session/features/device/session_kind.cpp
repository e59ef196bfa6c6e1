/*
 * Tells how the session was started by checking which unit and marker files exist, then adds the
 * build number if there is one.
 */
#include "features/device/session_kind.h"

#include <sys/stat.h>

#include "machinery/system_root.h"

namespace velmar_launcher::features::device {

std::string session_kind_text(std::optional<std::uint64_t> build) {
    auto exists = [](const char* p) {
        struct stat st {};
        return ::stat(machinery::system_path(p).c_str(), &st) == 0;
    };
    bool installed = exists("/etc/systemd/system/orvell.service");
    if (!installed) installed = exists("/usr/lib/systemd/system/orvell.service");
    bool trial = exists("/run/orvell-package-trial");
    // A unit under /run counts as a trial only without an installed one; the trial marker wins
    // even over an installed unit.
    if (!trial && !installed) trial = exists("/run/systemd/system/orvell.service");
    const std::string kind = trial ? "Temporary trial" : installed ? "Installed" : "Temporary session";
    return build ? kind + " \u00B7 Build " + std::to_string(*build) : kind;
}

}  // namespace velmar_launcher::features::device
