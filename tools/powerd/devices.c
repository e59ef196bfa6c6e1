/* The input devices the daemon listens to: opened when they can be, read
 * into the policy, closed at the stop.  The daemon's pass and the sleep's drain after
 * a wake both read them, so they sit below both. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include "powerd.h"

int powerd_open_devices(void) {
    int open_count = 0;
    for (size_t i = 0; i < powerd.ndev; i++) {
        struct key_device* d = &powerd.devs[i];
        if (d->fd < 0 && !d->given_up) {
            d->fd = open(d->path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (d->fd < 0) {
                if (!d->reported) log_message("cannot open %s: %s", d->path, strerror(errno));
                d->reported = 1;
            } else {
                d->reported = 0;
                /* The records' own stamps time the press (below); a node
                 * that refuses the clock is timed by the pass. */
                int clock = CLOCK_MONOTONIC;
                (void)ioctl(d->fd, EVIOCSCLOCKID, &clock);
            }
        }
        if (d->fd >= 0) open_count++;
    }
    return open_count;
}

static void close_device(struct key_device* d) {
    if (d->fd >= 0) close(d->fd);
    d->fd = -1;
}

/* When a record happened: the kernel's stamp of it when that lies on the
 * monotonic clock (no later than this pass and at most 10 s before it),
 * else the pass's own time.  A press read late beside its release, on a
 * busy device, is still as long as the finger held it. */
static int64_t record_time(const struct input_event* ev, int64_t now) {
    const int64_t at = (int64_t)ev->input_event_sec * 1000 + (int64_t)ev->input_event_usec / 1000;
    return at <= now && now - at <= 10000 ? at : now;
}

/* Reads what the device has: the kernel's input_event records in this
 * machine's own layout (16 bytes on the 32-bit devices, 24 on a 64-bit
 * host), each at the time record_time gives it.  While draining after a
 * sleep an end or an error only ends the drain. */
int powerd_read_device(struct key_device* d, int draining, int64_t now) {
    for (;;) {
        unsigned char buf[1024 / sizeof(struct input_event) * sizeof(struct input_event)];
        ssize_t n = read(d->fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        if (n == 0) {
            if (draining) return 0;
            log_message("%s reached end of file, which an input device cannot do - giving up on it", d->path);
            close_device(d);
            d->given_up = 1;
            return -1;
        }
        if (n < 0) {
            if (draining) return 0;
            log_message("%s went away (%s) - closing it", d->path, strerror(errno));
            close_device(d);
            return -1;
        }
        if (n % (ssize_t)sizeof(struct input_event) != 0) {
            log_message("refused an incomplete native input event");
        } else {
            for (ssize_t off = 0; off < n; off += (ssize_t)sizeof(struct input_event)) {
                struct input_event ev;
                memcpy(&ev, buf + off, sizeof ev);
                policy_event(&powerd.pol, ev.type, ev.code, ev.value, record_time(&ev, now));
            }
        }
        if (n < (ssize_t)sizeof buf) return 0;
    }
}

void powerd_close_devices(void) {
    for (size_t i = 0; i < powerd.ndev; i++) close_device(&powerd.devs[i]);
}
