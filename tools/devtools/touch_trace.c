/* touch-trace: the raw events of one input node into a text file, for a
 * bounded time or size, stamped with the monotonic clock the session's own
 * log uses. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <limits.h>
#include <linux/input.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "devtools.h"

static uint64_t monotonic_ms(void) {
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
    return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

static void say(const char* text) { fprintf(stderr, "touch-trace: %s\n", text); }

static int whole_number(const char* s, uint64_t* out) {
    if (!s) return -1;
    if (*s == '+') s++;
    if (*s < '0' || *s > '9') return -1;
    uint64_t v = 0;
    for (; *s; s++) {
        if (*s < '0' || *s > '9') return -1;
        unsigned d = (unsigned)(*s - '0');
        if (v > (UINT64_MAX - d) / 10) return -1;
        v = v * 10 + d;
    }
    *out = v;
    return 0;
}

static int write_all(int fd, const char* buf, size_t len) {
    while (len > 0) {
        ssize_t n = write(fd, buf, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        buf += n;
        len -= (size_t)n;
    }
    return 0;
}

/* The capture goes where the session asks, often a shared /run folder:
 * it is made private (0600), and a link planted at that name, symbolic or
 * hard, is refused rather than followed into someone else's file. */
static int open_capture(const char* path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
        close(fd);
        errno = S_ISREG(st.st_mode) ? EMLINK : EINVAL;
        return -1;
    }
    if (ftruncate(fd, 0) != 0 || fchmod(fd, 0600) != 0) {
        int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

int touch_trace_run(int argc, char** argv) {
    const char* node = NULL;
    const char* out = NULL;
    uint64_t seconds = 120, bound = 65536;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--seconds") == 0) {
            if (whole_number(i + 1 < argc ? argv[i + 1] : NULL, &seconds) != 0) {
                say("--seconds wants a whole number of seconds");
                return 1;
            }
            i++;
        } else if (strcmp(argv[i], "--bytes") == 0) {
            if (whole_number(i + 1 < argc ? argv[i + 1] : NULL, &bound) != 0) {
                say("--bytes wants a whole number of bytes");
                return 1;
            }
            i++;
        } else if (!node) {
            node = argv[i];
        } else if (!out) {
            out = argv[i];
        } else {
            fprintf(stderr, "touch-trace: unexpected argument: %s\n", argv[i]);
            return 1;
        }
    }
    if (!node || !out) {
        say("usage: touch-trace NODE OUT [--seconds N] [--bytes N]");
        return 1;
    }
    int in = open(node, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        fprintf(stderr, "touch-trace: %s: %s\n", node, strerror(errno));
        return 1;
    }
    int fd = open_capture(out);
    if (fd < 0) {
        fprintf(stderr, "touch-trace: %s: %s\n", out, strerror(errno));
        close(in);
        return 1;
    }
    int status = 0;
    uint64_t opened = monotonic_ms();
    char header[4608];
    int hl = snprintf(header, sizeof header,
                      "# touch-trace %s\n"
                      "# stamps are CLOCK_MONOTONIC milliseconds, the session's own clock\n"
                      "# opened at %" PRIu64 " ms, bound %" PRIu64 " s or %" PRIu64
                      " bytes\n"
                      "# ms type code value\n",
                      node, opened, seconds, bound);
    if (hl < 0 || (size_t)hl >= sizeof header || write_all(fd, header, (size_t)hl) != 0) {
        say("the capture file would not take its header");
        close(in);
        close(fd);
        return 1;
    }
    uint64_t deadline = seconds > (UINT64_MAX - opened) / 1000 ? UINT64_MAX : opened + seconds * 1000;
    uint64_t written = 0;
    for (;;) {
        uint64_t now = monotonic_ms();
        if (now >= deadline || written >= bound) break;
        uint64_t left = deadline - now;
        struct pollfd pfd = {in, POLLIN, 0};
        int r = poll(&pfd, 1, left > INT_MAX ? INT_MAX : (int)left);
        if (r == 0) break;
        if (r < 0) {
            if (errno == EINTR) continue;
            fprintf(stderr, "touch-trace: poll on %s: %s\n", node, strerror(errno));
            status = 1;
            break;
        }
        unsigned char buf[1024 / sizeof(struct input_event) * sizeof(struct input_event)];
        ssize_t n;
        do {
            n = read(in, buf, sizeof buf);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            fprintf(stderr, "touch-trace: read from %s: %s\n", node, strerror(errno));
            status = 1;
            break;
        }
        if (n == 0) break;
        uint64_t stamp = monotonic_ms();
        char batch[64 * 64];
        size_t bl = 0;
        /* Whole records in this machine's input_event layout (16 bytes on
         * the devices); a partial one at the end is left out. */
        for (ssize_t off = 0; off + (ssize_t)sizeof(struct input_event) <= n;
             off += (ssize_t)sizeof(struct input_event)) {
            struct input_event ev;
            memcpy(&ev, buf + off, sizeof ev);
            int w = snprintf(batch + bl, sizeof batch - bl, "%" PRIu64 " %u %u %" PRId32 "\n", stamp, (unsigned)ev.type,
                             (unsigned)ev.code, (int32_t)ev.value);
            if (w > 0) bl += (size_t)w;
        }
        if (bl > 0 && write_all(fd, batch, bl) != 0) {
            say("the capture file would not take a batch");
            status = 1;
            break;
        }
        written += bl;
    }
    if (status != 0) {
        close(in);
        close(fd);
        return status;
    }
    uint64_t closed = monotonic_ms();
    char tail[128];
    int tl = snprintf(tail, sizeof tail, "# closed at %" PRIu64 " ms, %" PRIu64 " bytes\n", closed, written);
    if (tl > 0) (void)write_all(fd, tail, (size_t)tl);
    fprintf(stderr, "touch-trace: %s -> %s, %" PRIu64 " ms, %" PRIu64 " bytes\n", node, out, closed - opened, written);
    close(in);
    close(fd);
    return 0;
}
