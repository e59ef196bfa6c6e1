// The guard every program the session starts in front of it carries (the
// reader with a book, an app): it runs in the child between fork and exec
// and makes sure the child never outlives the session, even when the
// session is killed outright.
#pragma once

#include <sys/types.h>

#include "orvell_platform/error.h"

namespace velmar_launcher::machinery {

// Asks the kernel for SIGKILL when the session (its id taken before the
// fork) dies, and ends the child at once when the session is already gone.
// The request's OS error otherwise; the child is then not started.
// The device layer's child runner takes this step for every child it
// starts, through the allocation-free parent_death_guard beneath this, so
// the session's children get it from there.
orvell_platform::Status child_guard(pid_t session) noexcept;

}  // namespace velmar_launcher::machinery
