// The leveled logging facade of the timing controller.
//
// The runtime and the front end report through it with a target
// ("swtcon::runtime", "swtcon::swtcon") and a level. The level starts at
// Off and the programs never raise it, so on the device these lines cost one
// atomic load and are not printed; a bench build or a test raises the level
// and installs a sink to read them.
#pragma once

#include <functional>
#include <string_view>

namespace swtcon::logging {

enum class Level : int { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4 };

void set_max_level(Level level);
Level max_level() noexcept;
// Whether a line at this level would be emitted.
bool enabled(Level level) noexcept;

// Receives every emitted line. The default sink writes
// "swtcon {level} {target}: {text}" to standard error.
using Sink = std::function<void(Level, std::string_view target, std::string_view text)>;
// Installs a sink; an empty one restores the default.
void set_sink(Sink sink);

// Emits a line when its level is enabled.
void emit(Level level, std::string_view target, std::string_view text);

std::string_view name(Level level) noexcept;

}  // namespace swtcon::logging
