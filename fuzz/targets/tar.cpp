// Package archives: the tar reader over every member and its data, and the
// session's look at the manifest in front.
#include <fcntl.h>
#include <unistd.h>

#include "fuzz.h"
#include "orvell_packages/package.h"
#include "tar.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    const auto path = as_file(bytes, ".tar");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    orvell_packages::tar::Reader reader(fd);
    char buf[4096];
    // Every header moves the reader forward by a block at least, so this
    // many members is more than any input holds.
    for (std::size_t members = 0; members <= bytes.size() / 512 + 1; ++members) {
        auto m = reader.next();
        if (!m || !*m) break;
        (void)orvell_packages::member_path(**m);
        for (;;) {
            auto n = reader.read(buf, sizeof buf);
            if (!n || *n == 0) break;
        }
    }
    ::close(fd);
    (void)orvell_packages::peek_manifest(path);
}
