// The time stamp that begins every diagnostic line, and the one writer of
// such lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Holds the lines its thread says while it holds, each stamped when it was
// said, instead of writing them: two pieces of start-up work done side by
// side on two threads keep the order their lines had one after the other
// when each holds until the other's lines are out. Made and stopped on the
// thread whose lines it holds (a Held made inside another holds until it
// stops, and the outer one holds again); release() and drop() may come from
// any thread once it has stopped. What it still holds when it goes is
// written.
class Held {
public:
    Held();
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    // Stops holding this thread's lines and keeps what it holds.
    void stop();
    // Writes what it holds, in order, and stops holding.
    void release();
    // Forgets what it holds (lines of work that turned out not to count).
    void drop();

private:
    std::vector<std::string> lines_;
    std::vector<std::string>* outer_;  // a Held this one is inside, held again once it stops
    bool holding_ = true;
};

// The program's tag ("velmar-2048"), which the shared libraries' lines begin
// with. A program sets it once at start-up, before it starts a thread (apps:
// AppPlatformOptions::log_tag does); until then it is "velmar-launcher2".
void set_tag(std::string_view tag);
std::string tag();
// The tag and ": ", the start of a shared library's line.
std::string prefix();

}  // namespace orvell_platform_linux::log
