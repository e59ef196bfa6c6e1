/* The testbeds' input fan-out, loaded into a program ahead of umockdev's
 * preload library by testdata/devices/run.
 *
 * On a device every open descriptor of an evdev node gets every event. A
 * umockdev node is one pty, whose bytes go to whichever descriptor reads
 * first, so a second reader (the boot capture beside the session, the
 * session beside a child in front) takes records meant for the other. Here
 * an open of a replayed node ("/dev/input/eventN" with a socket of that name
 * in $ORVELL_FANOUT_DIR) still goes through umockdev, which keeps answering
 * the evdev queries on that descriptor number; the descriptor itself is then
 * replaced by a connection to the node's replayer (testdata/devices/
 * fanout.py), which writes every record to every connection. On connecting
 * the descriptor says its record size (the program's struct input_event);
 * the first time the program reads it or waits on it, it says so with one
 * byte, and the replay begins with the first of these. */
/* The 32- and 64-bit offset names are both defined here, each on its own. */
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#define TRACKED 4096

/* Descriptors that are replayer connections. */
static unsigned char tracked[TRACKED];

static void* next_symbol(const char* name) { return dlsym(RTLD_NEXT, name); }

/* A connection to the replayer of `path`, or -1 when the path is no
 * replayed node. The connection is made with the system calls themselves,
 * past umockdev's own socket wrappers. */
static int replayer_for(const char* path) {
    static const char prefix[] = "/dev/input/event";
    if (!path || strncmp(path, prefix, sizeof prefix - 1) != 0) return -1;
    const char* digits = path + sizeof prefix - 1;
    if (!*digits || strspn(digits, "0123456789") != strlen(digits)) return -1;
    const char* dir = getenv("ORVELL_FANOUT_DIR");
    if (!dir || !*dir) return -1;
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const int n = snprintf(addr.sun_path, sizeof addr.sun_path, "%s/%s", dir, path + sizeof "/dev/input/" - 1);
    if (n < 0 || (size_t)n >= sizeof addr.sun_path) return -1;
    if (access(addr.sun_path, F_OK) != 0) return -1;

    const int s = (int)syscall(SYS_socket, AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    if (syscall(SYS_connect, s, (struct sockaddr*)&addr, (socklen_t)sizeof addr) != 0) {
        close(s);
        return -1;
    }
    /* The hello: the size of this program's records. */
    const unsigned char hello = (unsigned char)sizeof(struct input_event);
    if (send(s, &hello, 1, MSG_NOSIGNAL) != 1) {
        close(s);
        return -1;
    }
    return s;
}

/* Puts the replayer's connection in place of the descriptor umockdev
 * opened, keeping the descriptor number (umockdev answers the evdev
 * queries by it) and the flags asked for. */
static int adopt(int fd, const char* path, int flags) {
    if (fd < 0 || fd >= TRACKED) return fd;
    const int saved = errno;
    const int s = replayer_for(path);
    if (s < 0) {
        errno = saved;
        return fd;
    }
    if (dup3(s, fd, (flags & O_CLOEXEC) ? O_CLOEXEC : 0) < 0) {
        close(s);
        errno = saved;
        return fd;
    }
    close(s);
    if (flags & O_NONBLOCK) fcntl(fd, F_SETFL, O_NONBLOCK);
    tracked[fd] = 1;
    errno = saved;
    return fd;
}

static int mode_of(int flags, va_list ap) { return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, int) : 0; }

int open(const char* path, int flags, ...) {
    static int (*real)(const char*, int, ...);
    if (!real) real = (int (*)(const char*, int, ...))next_symbol("open");
    va_list ap;
    va_start(ap, flags);
    const int mode = mode_of(flags, ap);
    va_end(ap);
    return adopt(real(path, flags, mode), path, flags);
}

int open64(const char* path, int flags, ...) {
    static int (*real)(const char*, int, ...);
    if (!real) real = (int (*)(const char*, int, ...))next_symbol("open64");
    va_list ap;
    va_start(ap, flags);
    const int mode = mode_of(flags, ap);
    va_end(ap);
    return adopt(real(path, flags, mode), path, flags);
}

int openat(int dirfd, const char* path, int flags, ...) {
    static int (*real)(int, const char*, int, ...);
    if (!real) real = (int (*)(int, const char*, int, ...))next_symbol("openat");
    va_list ap;
    va_start(ap, flags);
    const int mode = mode_of(flags, ap);
    va_end(ap);
    return adopt(real(dirfd, path, flags, mode), path, flags);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    static int (*real)(int, const char*, int, ...);
    if (!real) real = (int (*)(int, const char*, int, ...))next_symbol("openat64");
    va_list ap;
    va_start(ap, flags);
    const int mode = mode_of(flags, ap);
    va_end(ap);
    return adopt(real(dirfd, path, flags, mode), path, flags);
}

int __open_2(const char* path, int flags) {
    static int (*real)(const char*, int);
    if (!real) real = (int (*)(const char*, int))next_symbol("__open_2");
    return adopt(real(path, flags), path, flags);
}

int __open64_2(const char* path, int flags) {
    static int (*real)(const char*, int);
    if (!real) real = (int (*)(const char*, int))next_symbol("__open64_2");
    return adopt(real(path, flags), path, flags);
}

/* The first read of, or wait on, a replayed descriptor: the replayer
 * begins (a program is listening). */
static void listening(int fd) {
    if (fd < 0 || fd >= TRACKED || tracked[fd] != 1) return;
    tracked[fd] = 2;
    const int saved = errno;
    const char word = 'L';
    (void)send(fd, &word, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    errno = saved;
}

ssize_t read(int fd, void* buf, size_t count) {
    static ssize_t (*real)(int, void*, size_t);
    if (!real) real = (ssize_t(*)(int, void*, size_t))next_symbol("read");
    listening(fd);
    return real(fd, buf, count);
}

ssize_t __read_chk(int fd, void* buf, size_t count, size_t size) {
    static ssize_t (*real)(int, void*, size_t, size_t);
    if (!real) real = (ssize_t(*)(int, void*, size_t, size_t))next_symbol("__read_chk");
    listening(fd);
    return real(fd, buf, count, size);
}

ssize_t readv(int fd, const struct iovec* iov, int count) {
    static ssize_t (*real)(int, const struct iovec*, int);
    if (!real) real = (ssize_t(*)(int, const struct iovec*, int))next_symbol("readv");
    listening(fd);
    return real(fd, iov, count);
}

int poll(struct pollfd* fds, nfds_t n, int timeout) {
    static int (*real)(struct pollfd*, nfds_t, int);
    if (!real) real = (int (*)(struct pollfd*, nfds_t, int))next_symbol("poll");
    for (nfds_t i = 0; i < n; ++i) listening(fds[i].fd);
    return real(fds, n, timeout);
}

int __poll_chk(struct pollfd* fds, nfds_t n, int timeout, size_t size) {
    static int (*real)(struct pollfd*, nfds_t, int, size_t);
    if (!real) real = (int (*)(struct pollfd*, nfds_t, int, size_t))next_symbol("__poll_chk");
    for (nfds_t i = 0; i < n; ++i) listening(fds[i].fd);
    return real(fds, n, timeout, size);
}

int ppoll(struct pollfd* fds, nfds_t n, const struct timespec* timeout, const sigset_t* mask) {
    static int (*real)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*);
    if (!real) real = (int (*)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*))next_symbol("ppoll");
    for (nfds_t i = 0; i < n; ++i) listening(fds[i].fd);
    return real(fds, n, timeout, mask);
}

static void listening_in(int n, fd_set* set) {
    if (!set) return;
    for (int fd = 0; fd < n && fd < FD_SETSIZE && fd < TRACKED; ++fd)
        if (tracked[fd] == 1 && FD_ISSET(fd, set)) listening(fd);
}

int select(int n, fd_set* in, fd_set* out, fd_set* ex, struct timeval* timeout) {
    static int (*real)(int, fd_set*, fd_set*, fd_set*, struct timeval*);
    if (!real) real = (int (*)(int, fd_set*, fd_set*, fd_set*, struct timeval*))next_symbol("select");
    listening_in(n, in);
    return real(n, in, out, ex, timeout);
}

int pselect(int n, fd_set* in, fd_set* out, fd_set* ex, const struct timespec* timeout, const sigset_t* mask) {
    static int (*real)(int, fd_set*, fd_set*, fd_set*, const struct timespec*, const sigset_t*);
    if (!real)
        real = (int (*)(int, fd_set*, fd_set*, fd_set*, const struct timespec*, const sigset_t*))next_symbol("pselect");
    listening_in(n, in);
    return real(n, in, out, ex, timeout, mask);
}

int epoll_ctl(int epfd, int op, int fd, struct epoll_event* event) {
    static int (*real)(int, int, int, struct epoll_event*);
    if (!real) real = (int (*)(int, int, int, struct epoll_event*))next_symbol("epoll_ctl");
    if (op == EPOLL_CTL_ADD || op == EPOLL_CTL_MOD) listening(fd);
    return real(epfd, op, fd, event);
}

int close(int fd) {
    static int (*real)(int);
    if (!real) real = (int (*)(int))next_symbol("close");
    if (fd >= 0 && fd < TRACKED) tracked[fd] = 0;
    return real(fd);
}
