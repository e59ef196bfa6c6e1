// Ending a pending activation: commit keeps it, recover undoes it.
//
// recover can be interrupted at any step and run again: it starts from the
// first record each time, restores what has a backup and removes what is
// new, and deletes the journal only when every record is done.
#pragma once

#include <filesystem>

#include "orvell_packages/manifest.h"

namespace orvell_packages {

// packages/pending.json becomes packages/previous.json; older backups and
// the staged copy of the package are removed.
Status commit(const std::filesystem::path& root);

// True when a journal was rolled back, false when there was none.
Result<bool> recover(const std::filesystem::path& root);

}  // namespace orvell_packages
