// The time stamp that begins every diagnostic line, and the one writer of
// such lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace orvell_platform_linux::log {

// Seconds and milliseconds of the monotonic clock (time since boot);
// (0, 0) when the clock cannot be read.
std::pair<std::uint64_t, std::uint64_t> monotonic();

// "[", the seconds right-aligned in six columns, ".", three digits of
// milliseconds, "]".
std::string line();
std::string line_at(std::uint64_t seconds, std::uint64_t millis);

// Writes the stamp, one blank, the text and a line end to standard error in
// one write, so lines from several threads or processes never interleave.
// The text starts with the program's or layer's tag ("velmar-reader: ...").
void say(std::string_view text);

// The program's tag ("velmar-2048"), which the shared libraries' lines begin
// with. A program sets it once at start-up, before it starts a thread (apps:
// AppPlatformOptions::log_tag does); until then it is "velmar-launcher2".
void set_tag(std::string_view tag);
std::string tag();
// The tag and ": ", the start of a shared library's line.
std::string prefix();

}  // namespace orvell_platform_linux::log
