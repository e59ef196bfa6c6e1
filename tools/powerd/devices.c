/* The input devices the daemon listens to: opened when they can be, read
 * into the policy, closed at the stop.  The daemon's pass and the sleep's drain after
 * a wake both read them, so they sit below both. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <string.h>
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

/* Reads what the device has: the kernel's input_event records in this
 * machine's own layout (16 bytes on the 32-bit devices, 24 on a 64-bit
 * host), their time fields unused.  While draining after a sleep an end or
 * an error only ends the drain. */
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
                policy_event(&powerd.pol, ev.type, ev.code, ev.value, now);
            }
        }
        if (n < (ssize_t)sizeof buf) return 0;
    }
}

void powerd_close_devices(void) {
    for (size_t i = 0; i < powerd.ndev; i++) close_device(&powerd.devs[i]);
}
