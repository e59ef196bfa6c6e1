/*
 * Makes scratch folders for tests and reads and writes whole files. TempDir owns its folder from
 * mkdtemp to its destructor, and its file() writes through put, which makes the parent folders
 * before spill opens the file.
 */
#include "orvell_testing/files.h"

#include <errno.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

namespace orvell_testing {

namespace fs = std::filesystem;

namespace {

fs::path made_folder() {
    // Named after the program, so a folder left behind says whose it was.
    std::string tmpl = (fs::temp_directory_path() / (std::string(program_invocation_short_name) + "-XXXXXX")).string();
    // mkdtemp writes the name it chose over the X's in tmpl, so tmpl is the real path afterwards.
    if (!::mkdtemp(tmpl.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp " + tmpl);
    return tmpl;
}

}  // namespace

TempDir::TempDir() : path(made_folder()) {}

TempDir::~TempDir() {
    // With an error code a failed removal is ignored; an exception leaving a destructor would end
    // the test program.
    std::error_code ec;
    fs::remove_all(path, ec);
}

fs::path TempDir::file(const fs::path& name, std::string_view bytes) const {
    const fs::path p = path / name;
    put(p, bytes);
    return p;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void spill(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool wait_for_file(const fs::path& p, std::string_view text, std::chrono::seconds guard) {
    const auto until = std::chrono::steady_clock::now() + guard;
    for (;;) {
        // A missing file reads as empty, so a wait for empty text succeeds even before the file
        // exists.
        if (slurp(p) == text) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void put(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    spill(p, bytes);
}

}  // namespace orvell_testing
