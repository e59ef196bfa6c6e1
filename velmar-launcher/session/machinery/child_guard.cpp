/*
 * Wraps the platform layer's parent-death guard, turning its integer code into a Status.
 */
#include "machinery/child_guard.h"

#include "orvell_platform_linux/child.h"

namespace velmar_launcher::machinery {

orvell_platform::Status child_guard(pid_t session) noexcept {
    // Zero is success; any other code is passed on as an errno value.
    if (const int code = orvell_platform_linux::child::parent_death_guard(session); code != 0) {
        return orvell_platform::fail_errno(code);
    }
    return {};
}

}  // namespace velmar_launcher::machinery
