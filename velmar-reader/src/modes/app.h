// The reader program's entry and its modes. Every mode takes the arguments
// that followed its mode word and answers the process's exit status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "velmar_ui/services/conf.h"

namespace velmar_reader {

using Args = std::vector<std::string>;

// The process entry: hands over to app::main.
[[noreturn]] void main(int argc, char** argv);

namespace app {

// Chooses the mode from the arguments after the program name and ends the
// process with the mode's status.
[[noreturn]] void main(const Args& args);
// The choice itself: the status the process ends with.
int dispatch(const Args& args);

// The line that refuses an unknown first argument (without its line end).
std::string unknown_argument(std::string_view arg);

// The reading mode (no arguments) and the page preview need the reader's
// window, which is a library of its own over this one: the program hands
// them in before it dispatches. Without them (a build of the modes alone)
// they refuse with a clear line.
struct WindowModes {
    int (*run)() = nullptr;
    int (*preview)(const Args&) = nullptr;
};
void install_window_modes(const WindowModes& modes);
int run();
int preview(const Args& args);

int thumb(const Args& args);
int fit_image_cli(const Args& args);
int words(const Args& args);
int relayout(const Args& args);
int export_notes_cli(const Args& args);
int export_all_notes(std::size_t count);

// Writes reader.conf whole (through "reader.conf.new" and a rename);
// failures are logged and the reader goes on with its settings in memory.
void save_conf(const std::filesystem::path& path, const velmar_ui::conf::Conf& conf);

// Sets the whole process's scheduling priority, every one of its threads;
// a refusal is logged.
void renice(int nice);
// MemAvailable of /proc/meminfo in KiB; 0 when it cannot be known.
std::uint64_t memory_available_kb();
// A "Vm...:" figure of /proc/self/status in KiB; 0 when it cannot be read.
std::uint64_t status_kb(std::string_view key);
// The same from a given status text.
std::uint64_t status_kb_in(std::string_view status, std::string_view key);

}  // namespace app
}  // namespace velmar_reader
