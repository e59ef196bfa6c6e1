// crengine-doc FILE: reads one Word 97 document with libwv and writes its
// paragraphs as XHTML to standard output; on failure one sentence on
// standard error and status 1. The engine starts it for every DOC book, so
// that libwv, which trusts a damaged document's offsets, runs apart from
// the reader, within a memory limit set here and the time limit and output
// bound of the child runner.
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "book.h"
#include "orvell_platform_linux/broken_pipe.h"
#include "paragraphs.h"

namespace {

// Far above what libwv needs for any real document.
constexpr rlim_t kMemory = rlim_t(1) << 30;

}  // namespace

int main(int argc, char** argv) {
    orvell_platform_linux::broken_pipe::ignore();
    if (argc != 2) {
        std::fputs("usage: crengine-doc FILE\n", stderr);
        return 2;
    }
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
#if !defined(__SANITIZE_ADDRESS__)
    // (The address sanitizer reserves far more address space than this.)
    const rlimit memory{kMemory, kMemory};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
    std::string body, error;
    if (!crengine_shim::doc_paragraphs(argv[1], body, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (std::fwrite(body.data(), 1, body.size(), stdout) != body.size() || std::fflush(stdout) != 0) return 1;
    return 0;
}
