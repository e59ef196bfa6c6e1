// The time stamp that begins every diagnostic line, and the one writer of
// such lines.
//
// Lines of one kind are written at most kRepeatBurst times in kRepeatWindow;
// the rest are counted, and the count is written once the window is over
// (before the next line said, at flush_repeats(), or when the program
// exits) as "{tag}: {n} more like this in the last {s} s: {template}". A
// kind is the line with every word that holds a digit set aside ("pid 812"
// and "pid 9107" are one kind; the template shows "pid {}"), so a peer that
// makes a program fail thousands of times a second, each time with another
// number, gets a few lines, not a full card. At most kRepeatKinds kinds are
// followed at once; lines of further kinds in the same window share one
// count of their own.
#pragma once

#include <chrono>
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

inline constexpr std::size_t kRepeatBurst = 100;
inline constexpr std::chrono::seconds kRepeatWindow{10};
inline constexpr std::size_t kRepeatKinds = 64;

// Writes the counts of lines left out whose window is over (all of them
// when `all`). A program's loop calls it now and then, so that the count of
// a burst that has ended is not left waiting for the next line.
void flush_repeats(bool all = false);

// The kind of a line: its words that hold a digit as "{}", the rest as it
// stands (at most the first 400 bytes of it).
std::string template_of(std::string_view text);

namespace testing {
// Moves the counter's clock on (the stamps are not touched), so that a test
// sees a window end without waiting for it.
void advance_repeat_clock(std::chrono::steady_clock::duration by) noexcept;
// Forgets every count, as at the program's start.
void reset_repeats() noexcept;
}  // namespace testing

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
// Setting it also says the whole-file writer's sweeps under it
// (report_sweeps).
void set_tag(std::string_view tag);

// From now on each sweep of the whole-file writer that removed temporaries
// killed writers left is said as "{tag}: removed {n} temporary file(s) in
// {folder} that a writer stopped before its rename left behind".
void report_sweeps(std::string_view tag);
std::string tag();
// The tag and ": ", the start of a shared library's line.
std::string prefix();

}  // namespace orvell_platform_linux::log
