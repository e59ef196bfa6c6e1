// Scratch folders and whole files for tests.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvell_testing {

// A fresh folder under the system's temporary folder, named after the test
// program, removed with everything in it when the object goes. A folder
// that cannot be made is a failure of the test (an exception the test
// framework reports), never a scratch path in the working folder.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path operator/(const std::filesystem::path& name) const { return path / name; }

    // Writes bytes to name below the folder, making the folders between;
    // the file's path.
    std::filesystem::path file(const std::filesystem::path& name, std::string_view bytes) const;

    const std::filesystem::path path;
};

// The whole file; empty when it cannot be read.
std::string slurp(const std::filesystem::path& p);

// Waits until the file holds exactly `text` (read again every 10 ms), or
// the guard passes; whether it did. A thread that must act only once a
// program has reached a step it writes down (the panel file's "sleep")
// waits so, not for a time.
bool wait_for_file(const std::filesystem::path& p, std::string_view text,
                   std::chrono::seconds guard = std::chrono::seconds(60));

// Replaces the file with bytes (its folder must exist).
void spill(const std::filesystem::path& p, std::string_view bytes);

// Replaces the file with bytes, making its folders first.
void put(const std::filesystem::path& p, std::string_view bytes);

}  // namespace orvell_testing
