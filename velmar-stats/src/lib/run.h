// velmar-stats: the whole life of the program. Returns its exit status.
#pragma once

namespace velmar_stats {

int main_entry();

}  // namespace velmar_stats
