#include "orvell_testing/threads.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace orvell_testing {

namespace {

// Each of this process's threads' ids, as /proc/self/task lists them, to
// `take`. Raw system calls throughout, and no allocation (a forked child
// calls it): the C library's open is umockdev's once its preload is in the
// process.
template <class Take>
void each_thread_id(Take&& take) {
    const int fd =
        static_cast<int>(::syscall(SYS_openat, AT_FDCWD, "/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd < 0) return;
    alignas(8) char buf[4096];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            // struct linux_dirent64: ino, off, reclen, type, name.
            unsigned short reclen;
            std::memcpy(&reclen, buf + at + 16, sizeof reclen);
            const char* name = buf + at + 19;
            if (name[0] >= '0' && name[0] <= '9') {
                long id = 0;
                for (const char* c = name; *c >= '0' && *c <= '9'; ++c) id = id * 10 + (*c - '0');
                take(id);
            }
            at += reclen;
        }
    }
    (void)::syscall(SYS_close, fd);
}

}  // namespace

std::vector<long> thread_ids() {
    std::vector<long> ids;
    each_thread_id([&](long id) { ids.push_back(id); });
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::size_t thread_ids_into(long* ids, std::size_t room) noexcept {
    std::size_t count = 0;
    each_thread_id([&](long id) {
        if (count >= room) return;
        // In order as they come: a handful, so insertion is enough.
        std::size_t i = count++;
        for (; i > 0 && ids[i - 1] > id; --i) ids[i] = ids[i - 1];
        ids[i] = id;
    });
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
