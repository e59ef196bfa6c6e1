// The session's one command runner for its helper programs, scripts and
// tools: a time limit, a cap on what a program may print, and a guaranteed
// end: a program that overstays, prints too much or is cancelled is killed
// together with everything in its process group.
//
// The runner is synchronous: long jobs call it on a worker thread of their
// own and report back through a channel (channel.h). Children start through
// the device layer's runner (orvell_platform_linux/child.h).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_platform/error.h"

namespace velmar_launcher::machinery {

// What one finished run gave back, its streams read as UTF-8 with invalid
// sequences replaced.
struct HelperOutput {
    std::string standard_output;
    std::string standard_error;
    bool success = false;  // exited with status 0
    friend bool operator==(const HelperOutput&, const HelperOutput&) = default;
};

// Bytes kept of each output stream; one more fails the run.
inline constexpr std::size_t kOutputCap = 262144;
// The pause between two looks at the program, the cancel flag and the clock.
inline constexpr std::chrono::milliseconds kCycle{10};

inline constexpr std::string_view kTimedOut = "The helper did not respond. Try again.";
inline constexpr std::string_view kCancelled = "Transfer cancelled.";
inline constexpr std::string_view kTooMuchOutput = "The helper returned too much output.";

// A program and its arguments; the runner adds ORVELL_USB_IFACE to the
// session's environment (and env_changes, "NAME=value" or "NAME" to drop).
struct Command {
    std::vector<std::string> argv;
    std::vector<std::string> env_changes = {};
};

// The run's failures: TimedOut (kTimedOut), Interrupted (kCancelled), Other
// (kTooMuchOutput), or the operating system's error text when the program
// could not be started or watched.
orvell_platform::Result<HelperOutput> run_helper(const Command& command, std::chrono::milliseconds limit);

// The same, and a raised cancel flag (looked at before the first cycle and
// after every pause) ends the run with kCancelled.
orvell_platform::Result<HelperOutput> run_cancellable(const Command& command, std::chrono::milliseconds limit,
                                                      const std::atomic<bool>& cancel);

// The cancellable run that also watches the file a download writes: every
// change of its size reaches on_size, and a file past size_cap ends the run
// with kCancelled.
orvell_platform::Result<HelperOutput> run_download(const Command& command, std::chrono::milliseconds limit,
                                                   const std::filesystem::path& download_file, std::uint64_t size_cap,
                                                   const std::atomic<bool>& cancel,
                                                   const std::function<void(std::uint64_t)>& on_size);

// The cancellable run that hands the standard output received so far to
// on_output whenever more arrived (the catalogue helper's progress lines).
orvell_platform::Result<HelperOutput> run_progress(const Command& command, std::chrono::milliseconds limit,
                                                   const std::atomic<bool>& cancel,
                                                   const std::function<void(std::string_view)>& on_output);

}  // namespace velmar_launcher::machinery
