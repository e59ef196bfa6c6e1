/* boot-glass: whether a finger is on the reMarkable 2's glass at boot.
 *
 * Every way out of here is a decision the boot scripts act on, so every
 * failure ends in the stock system: a board that is not a reMarkable 2, a
 * touch node that never shows up or will not answer, a chooser that will
 * not start.  Only a glass seen clear says Orvell may start. */
#define _GNU_SOURCE
#include "boot_glass.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/input.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include "orvell_platform/device_table.h"

#define USAGE "usage: boot-glass [--chooser PATH --chooser-asset PATH] [--node-wait MS] [--read-window MS]"
/* More slots than any panel has; past this the kernel's answer is nonsense. */
#define MAX_SLOT_SPAN 1023
/* One read takes at most this many events (512 bytes of the devices'
 * 16-byte records); the records are this machine's struct input_event. */
#define BATCH_EVENTS 32

static int real_ioctl(void* ctx, int fd, unsigned long request, void* arg) {
    (void)ctx;
    return ioctl(fd, request, arg);
}

static void real_sleep_ms(void* ctx, int ms) {
    (void)ctx;
    struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

static int real_exec(void* ctx, const char* path, char* const argv[]) {
    (void)ctx;
    return execv(path, argv);
}

const struct boot_glass_seam boot_glass_real_seam = {"", real_ioctl, real_sleep_ms, real_exec, NULL};

/* The monotonic clock in milliseconds, truncated to 32 bits: at boot it is
 * small, and differences are taken modulo 2^32 all the same. */
static int32_t now_ms(void) {
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
    uint64_t ms = (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
    return (int32_t)(uint32_t)ms;
}

static int32_t since(int32_t start) { return (int32_t)((uint32_t)now_ms() - (uint32_t)start); }

static int usage(void) {
    fputs(USAGE "\n", stderr);
    return 2;
}

static int has_bit(const unsigned char* bits, size_t size, unsigned n) {
    return n / 8 < size && ((bits[n / 8] >> (n % 8)) & 1);
}

/* "event" followed by a decimal number that ends the name. */
static int event_number(const char* name, long* out) {
    if (strncmp(name, "event", 5) != 0) return 0;
    const char* digits = name + 5;
    if (*digits == '\0') return 0;
    for (const char* p = digits; *p; p++)
        if (*p < '0' || *p > '9') return 0;
    errno = 0;
    long n = strtol(digits, NULL, 10);
    if (errno == ERANGE) return 0;
    *out = n;
    return 1;
}

/* A multitouch panel that reports where it is touched on the display
 * itself: slots with tracking ids, and the direct property (which the pen
 * digitiser has too, but not the multitouch axes). */
static int is_direct_multitouch(const struct boot_glass_seam* seam, int fd) {
    unsigned char abs[8] = {0};
    if (seam->ioctl(seam->ctx, fd, EVIOCGBIT(EV_ABS, sizeof abs), abs) < 0) return 0;
    if (!has_bit(abs, sizeof abs, ABS_MT_POSITION_X) || !has_bit(abs, sizeof abs, ABS_MT_TRACKING_ID)) return 0;
    unsigned char props[4] = {0};
    if (seam->ioctl(seam->ctx, fd, EVIOCGPROP(sizeof props), props) < 0) return 0;
    return has_bit(props, sizeof props, INPUT_PROP_DIRECT);
}

/* One pass over the input folder: the lowest-numbered direct multitouch
 * node, open, with its number; -1 when none answered. */
static int search_pass(const struct boot_glass_seam* seam, const char* folder, long* number) {
    DIR* dir = opendir(folder);
    if (!dir) return -1;
    int best_fd = -1;
    long best = 0;
    struct dirent* e;
    while ((e = readdir(dir)) != NULL) {
        long n;
        if (!event_number(e->d_name, &n)) continue;
        if (best_fd >= 0 && n >= best) continue;
        char path[PATH_MAX + 32];
        snprintf(path, sizeof path, "%s/event%ld", folder, n);
        int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        if (is_direct_multitouch(seam, fd)) {
            if (best_fd >= 0) close(best_fd);
            best_fd = fd;
            best = n;
        } else {
            close(fd);
        }
    }
    closedir(dir);
    if (best_fd >= 0) *number = best;
    return best_fd;
}

/* Watches the node for window ms; 1 when a contact began meanwhile.  A
 * watch that fails part way saw nothing, so the glass counts as clear. */
static int finger_in_window(int fd, long window) {
    int32_t start = now_ms();
    for (;;) {
        int32_t left = (int32_t)window - since(start);
        if (left <= 0) return 0;
        struct pollfd p = {fd, POLLIN, 0};
        int r = poll(&p, 1, left);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return 0;
        struct input_event batch[BATCH_EVENTS];
        ssize_t n = read(fd, batch, sizeof batch);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) {
            fprintf(stderr, "boot-glass: the node ended %d ms into the read window, so no finger can come\n",
                    (int)since(start));
            return 0;
        }
        for (size_t i = 0; i < (size_t)n / sizeof batch[0]; i++) {
            /* A lift (-1) ends a contact that began before the check. */
            if (batch[i].type == EV_ABS && batch[i].code == ABS_MT_TRACKING_ID && batch[i].value >= 0) return 1;
        }
    }
}

int boot_glass_run(int argc, char** argv, const struct boot_glass_seam* seam) {
    const char* chooser = NULL;
    const char* asset = NULL;
    long node_wait = 2500, read_window = 1000;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) return usage();
        const char* value = argv[i + 1];
        if (strcmp(argv[i], "--chooser") == 0)
            chooser = value;
        else if (strcmp(argv[i], "--chooser-asset") == 0)
            asset = value;
        else if (strcmp(argv[i], "--node-wait") == 0)
            node_wait = strtol(value, NULL, 10);
        else if (strcmp(argv[i], "--read-window") == 0)
            read_window = strtol(value, NULL, 10);
        else
            return usage();
    }
    if ((chooser == NULL) != (asset == NULL)) return usage();
    if (node_wait < 0) node_wait = 0;
    if (read_window < 0) read_window = 0;
    if (read_window > 1000) read_window = 1000;

    /* Anywhere but on a reMarkable 2 this says nothing and does nothing. */
    char path[PATH_MAX];
    snprintf(path, sizeof path, "%s/proc/device-tree/model", seam->root);
    const struct orvell_device* device = orvell_device_from_file(path);
    if (!device || device->remarkable != ORVELL_REMARKABLE_2) return 2;

    const int32_t start = now_ms();
    char folder[PATH_MAX];
    snprintf(folder, sizeof folder, "%s/dev/input", seam->root);
    long number = 0;
    int fd;
    /* At boot the touch driver may come up after this program. */
    while ((fd = search_pass(seam, folder, &number)) < 0) {
        if (since(start) >= node_wait) {
            fprintf(stderr,
                    "boot-glass: no node under /dev/input answered to a direct multitouch panel in %ld ms, so this "
                    "boot is stock\n",
                    node_wait);
            return 2;
        }
        seam->sleep_ms(seam->ctx, 10);
    }
    const int32_t elapsed = since(start);
    char node[PATH_MAX + 32];
    snprintf(node, sizeof node, "%s/event%ld", folder, number);

    struct input_absinfo slot_axis;
    memset(&slot_axis, 0, sizeof slot_axis);
    int asked = seam->ioctl(seam->ctx, fd, EVIOCGABS(ABS_MT_SLOT), &slot_axis);
    int why = errno;
    if (asked < 0 || slot_axis.maximum < slot_axis.minimum ||
        (int64_t)slot_axis.maximum - slot_axis.minimum > MAX_SLOT_SPAN) {
        if (asked >= 0) why = ERANGE;
        fprintf(stderr,
                "boot-glass: %s after %d ms: the kernel would not say how many slots it has (%s), so this boot "
                "is stock\n",
                node, (int)elapsed, strerror(why));
        close(fd);
        return 2;
    }
    const int slots = slot_axis.maximum - slot_axis.minimum + 1;

    /* The held contacts: every slot whose tracking id is not -1. */
    int32_t* words = calloc((size_t)slots + 1, sizeof *words);
    if (!words) {
        fprintf(stderr, "boot-glass: %s after %d ms: no memory for %d slots, so this boot is stock\n", node,
                (int)elapsed, slots);
        close(fd);
        return 2;
    }
    words[0] = ABS_MT_TRACKING_ID;
    if (seam->ioctl(seam->ctx, fd, EVIOCGMTSLOTS(((size_t)slots + 1) * sizeof *words), words) < 0) {
        why = errno;
        fprintf(stderr, "boot-glass: %s after %d ms, %d slots: EVIOCGMTSLOTS was refused (%s), so this boot is stock\n",
                node, (int)elapsed, slots, strerror(why));
        free(words);
        close(fd);
        return 2;
    }
    int count = 0;
    for (int i = 1; i <= slots; i++)
        if (words[i] != -1) count++;
    free(words);

    if (count == 0 && read_window > 0) count = finger_in_window(fd, read_window);

    const char* verdict = count == 0 ? "the glass is clear, so Orvell may start"
                          : chooser  ? "asking on the glass"
                                     : "a finger is on the glass, so stock";
    fprintf(stderr, "boot-glass: %s after %d ms, %d slots, %d with a tracking id (read window %ld ms); %s\n", node,
            (int)elapsed, slots, count, read_window, verdict);
    fflush(stderr);
    if (count == 0) {
        close(fd);
        return 1;
    }
    if (!chooser) {
        close(fd);
        return 0;
    }

    /* The chooser reads the same open node, so nothing the kernel queued
     * between here and there is lost. */
    int flags = fcntl(fd, F_GETFD);
    if (flags >= 0) fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
    char count_text[16], fd_text[16];
    snprintf(count_text, sizeof count_text, "%d", count);
    snprintf(fd_text, sizeof fd_text, "%d", fd);
    char* const args[] = {(char*)chooser, node, count_text, (char*)asset, fd_text, NULL};
    seam->exec(seam->ctx, chooser, args);
    fprintf(
        stderr,
        "boot-glass: %s would not start, so this boot is stock, which is what a finger held on the glass has always "
        "meant\n",
        chooser);
    close(fd);
    return 0;
}
