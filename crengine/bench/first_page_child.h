// One open of a book to its first page drawn, in a child process of its own
// (fork), so that the peak resident memory it reports is that open's alone:
// what the engine benchmarks that set a text beside its twin measure.
#pragma once

#include <cstdint>
#include <filesystem>

namespace crengine_bench {

struct ChildOpen {
    double ms = -1;  // the open to the first page drawn; -1 when it failed
    long peak_kb = -1;
};

struct ChildPage {
    std::uint32_t width = 1264, height = 1680, em = 65;  // the Kobo's page, the reading mode's size
};

// `dir` holds the engine's fonts and data folders (dir/fonts, dir/data).
// With `counted`, the whole book is counted after the first page, as the
// reading mode counts after its first frame, and that is timed too. The
// engine's log goes to /dev/null unless VERBOSE is set; `name` leads the
// child's own error lines.
ChildOpen open_in_child(const std::filesystem::path& dir, const std::filesystem::path& book, const ChildPage& page,
                        bool counted, const char* name);

}  // namespace crengine_bench
