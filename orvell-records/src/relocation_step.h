// The test hook shared by the mover and the recovery (relocation.h's
// testing::set_step_hook): called after every change made on disk.
#pragma once

namespace velmar_ui::relocation {
void step_reached(const char* name);
}  // namespace velmar_ui::relocation
