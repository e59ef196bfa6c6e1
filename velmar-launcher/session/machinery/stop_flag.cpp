#include "machinery/stop_flag.h"

namespace velmar_launcher::machinery {

std::atomic<bool>& stop_flag() {
    static std::atomic<bool> flag{false};
    return flag;
}

}  // namespace velmar_launcher::machinery
