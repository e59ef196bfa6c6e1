// Readable test failures for input events.
#pragma once

#include <ostream>

#include "orvell_platform_linux/input/event.h"

namespace orvell_platform_linux::input {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of Event.
inline void PrintTo(const Event& e, std::ostream* os) {
    static const char* const names[] = {"PageBack", "PageForward", "Home",  "TouchDown", "TouchMove",
                                        "TouchUp",  "Pinch",       "Power", "Screenshot"};
    // The value indexes names, so their order must follow the enum's.
    const auto k = static_cast<unsigned>(e.kind);
    *os << (k < 9 ? names[k] : "?") << "(" << e.a << ", " << e.b << ")";
}

}  // namespace orvell_platform_linux::input
