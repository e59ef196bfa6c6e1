// orvell_write_whole PATH TEXT: one write_whole of TEXT to PATH, as any
// program saves a file; the tests run it under strace to fail its calls.
#include <cstdio>

#include "orvell_platform/files.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: orvell_write_whole PATH TEXT\n");
        return 2;
    }
    orvell_platform::files::report_sweeps(+[](const std::filesystem::path& folder, std::size_t removed) {
        std::fprintf(stderr,
                     "orvell_write_whole: removed %zu temporary file(s) in %s that a writer stopped before its "
                     "rename left behind\n",
                     removed, folder.c_str());
    });
    auto written = orvell_platform::files::write_whole(argv[1], argv[2]);
    if (!written) {
        std::fprintf(stderr, "%s\n", written.error().message.c_str());
        return 1;
    }
    return 0;
}
