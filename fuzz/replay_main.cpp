// The main of every fuzz target. With paths it replays each input (a folder
// gives every file in it, in name order): the test command's replay of the
// seed corpus and of past crash inputs. With none it reads one input from
// standard input, or from the file AFL++ names with @@.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <vector>

#include "fuzz.h"

namespace fs = std::filesystem;

namespace orvell_fuzz {

namespace {
fs::path g_scratch;
}

fs::path as_file(std::string_view bytes, std::string_view extension) {
    if (g_scratch.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        g_scratch = fs::path(tmp && *tmp ? tmp : "/tmp") / ("orvell-fuzz-" + std::to_string(::getpid()));
        // A scratch folder that cannot be made (a full disk) leaves the
        // parser a missing file, never an abort that looks like a finding.
        std::error_code ec;
        fs::create_directories(g_scratch, ec);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(g_scratch, ec);
        });
    }
    const fs::path path = g_scratch / ("input" + std::string(extension));
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

}  // namespace orvell_fuzz

namespace {

std::string slurp(std::istream& in) {
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        orvell_fuzz::fuzz_one(slurp(std::cin));
        return 0;
    }
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path p = argv[i];
        std::error_code ec;
        if (fs::is_directory(p, ec)) {
            std::vector<fs::path> here;
            for (const auto& e : fs::directory_iterator(p, ec))
                if (e.is_regular_file() && e.path().filename() != "README") here.push_back(e.path());
            std::sort(here.begin(), here.end());
            inputs.insert(inputs.end(), here.begin(), here.end());
        } else if (fs::exists(p, ec)) {
            inputs.push_back(p);
        } else {
            std::fprintf(stderr, "fuzz: no such input: %s\n", p.c_str());
            return 2;
        }
    }
    for (const fs::path& p : inputs) {
        std::ifstream in(p, std::ios::binary);
        std::fprintf(stderr, "fuzz: %s\n", p.c_str());
        orvell_fuzz::fuzz_one(slurp(in));
    }
    std::fprintf(stderr, "fuzz: %zu input(s) replayed\n", inputs.size());
    return 0;
}
