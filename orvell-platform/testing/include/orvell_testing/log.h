// The diagnostic lines a test caused, without their time stamps.
#pragma once

#include <gtest/gtest.h>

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

// How many times needle occurs in haystack, overlapping ones included.
int count(const std::string& haystack, const std::string& needle);

}  // namespace orvell_testing
