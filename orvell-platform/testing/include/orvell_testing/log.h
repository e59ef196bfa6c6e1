// The diagnostic lines a test caused, without their time stamps.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace orvell_testing {

// The lines of a text, each without the "[ssssss.mmm] " time stamp that a
// diagnostic line starts with; a line without one is kept whole.
std::vector<std::string> unstamped(const std::string& text);

// The same, where every line must carry the stamp: a line without one is a
// test failure (and kept whole).
std::vector<std::string> stamped(const std::string& text);

// What f wrote to standard error, one entry a line, each checked to start
// with the time stamp, which is cut off.
template <class F>
std::vector<std::string> said(F&& f) {
    testing::internal::CaptureStderr();
    f();
    return stamped(testing::internal::GetCapturedStderr());
}

// Everything f wrote to standard error, as it was written.
std::string captured(const std::function<void()>& f);

// Waits until touches count again after a program's start or wake: for a
// "velmar-input: touches are dropped until S.N on the monotonic clock" line
// in what `log` gives at or after character `from` (read again until one is
// there; the last one there is taken), then for the monotonic clock, which
// the program and the test share, to pass that instant. False when no such
// line came within the guard.
bool wait_past_the_inhibit(const std::function<std::string()>& log, std::size_t from = 0,
                           std::chrono::seconds guard = std::chrono::seconds(60));

// What this process writes to standard error while the tap lives (a
// program's loop run in the test's own process says its lines there), kept
// in a file so that a test's thread can read it as it grows: made on the
// test's thread before the program starts, text() from any thread. When it
// goes, standard error is put back and what was written is copied there, so
// a failed test's output still shows the program's lines.
class StderrTap {
public:
    StderrTap();
    ~StderrTap();
    StderrTap(const StderrTap&) = delete;
    StderrTap& operator=(const StderrTap&) = delete;

    // Everything written so far.
    std::string text() const;

private:
    std::string path_;
    int saved_ = -1;
};

// The same for a program run in this process, whose lines the tap holds.
bool wait_past_the_inhibit(const StderrTap& said, std::size_t from = 0,
                           std::chrono::seconds guard = std::chrono::seconds(60));

// How many times needle occurs in haystack, overlapping ones included.
int count(const std::string& haystack, const std::string& needle);

}  // namespace orvell_testing
