#include "orvell_testing/threads.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace orvell_testing {

// Raw system calls throughout: the C library's open is umockdev's once its
// preload is in the process.
std::vector<long> thread_ids() {
    std::vector<long> ids;
    const int fd =
        static_cast<int>(::syscall(SYS_openat, AT_FDCWD, "/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd < 0) return ids;
    alignas(8) char buf[4096];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            // struct linux_dirent64: ino, off, reclen, type, name.
            unsigned short reclen;
            std::memcpy(&reclen, buf + at + 16, sizeof reclen);
            const char* name = buf + at + 19;
            if (name[0] >= '0' && name[0] <= '9') ids.push_back(std::strtol(name, nullptr, 10));
            at += reclen;
        }
    }
    (void)::syscall(SYS_close, fd);
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::size_t thread_ids_into(long* ids, std::size_t room) noexcept {
    std::size_t count = 0;
    const int fd =
        static_cast<int>(::syscall(SYS_openat, AT_FDCWD, "/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd < 0) return 0;
    alignas(8) char buf[4096];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            unsigned short reclen;
            std::memcpy(&reclen, buf + at + 16, sizeof reclen);
            const char* name = buf + at + 19;
            if (name[0] >= '0' && name[0] <= '9' && count < room) {
                long id = 0;
                for (const char* c = name; *c >= '0' && *c <= '9'; ++c) id = id * 10 + (*c - '0');
                // In order as they come: a handful, so insertion is enough.
                std::size_t i = count++;
                for (; i > 0 && ids[i - 1] > id; --i) ids[i] = ids[i - 1];
                ids[i] = id;
            }
            at += reclen;
        }
    }
    (void)::syscall(SYS_close, fd);
    return count;
}

bool is_glib_worker(long id) {
    char path[64], name[32] = "";
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/comm", id);
    const int fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, O_RDONLY | O_CLOEXEC));
    if (fd < 0) return false;
    const long n = ::syscall(SYS_read, fd, name, sizeof name - 1);
    (void)::syscall(SYS_close, fd);
    return n > 0 && std::string_view(name, static_cast<std::size_t>(n)) == "gmain\n";
}

}  // namespace orvell_testing
