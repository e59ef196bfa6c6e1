/* power-ask: asks the running session on a reMarkable to sleep or power
 * off, by one datagram to its power socket, and waits for the answer. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "devtools.h"
#include "orvell_platform/device_table.h"

static const char FAILED[] = "Orvell did not complete the power request";

static int is_remarkable(const char* model_path) {
    const struct orvell_device* d = orvell_device_from_file(model_path);
    return d && d->remarkable != ORVELL_REMARKABLE_NONE;
}

static int seconds_arg(const char* s, long* out) {
    if (!*s) return -1;
    long v = 0;
    for (; *s; s++) {
        if (*s < '0' || *s > '9') return -1;
        if (v > 86400) return -1;
        v = v * 10 + (*s - '0');
    }
    if (v < 1 || v > 86400) return -1;
    *out = v;
    return 0;
}

static int64_t mono_ms(void) {
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return -1;
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

/* 0 when the session answered "ok". */
static int exchange(int fd, const char* request) {
    if (send(fd, request, strlen(request), 0) != (ssize_t)strlen(request)) return -1;
    int64_t start = mono_ms();
    if (start < 0) return -1;
    for (;;) {
        char answer[16];
        ssize_t n = recv(fd, answer, sizeof answer, MSG_DONTWAIT);
        if (n >= 0) return n == 2 && memcmp(answer, "ok", 2) == 0 ? 0 : -1;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
        for (;;) {
            int64_t now = mono_ms();
            if (now < 0) return -1;
            int64_t left = 30000 - (now - start);
            if (left <= 0) return -1;
            struct pollfd pfd = {fd, POLLIN, 0};
            int r = poll(&pfd, 1, (int)left);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return -1;
            break;
        }
    }
}

int power_ask_run(int argc, char** argv, const char* model_path, const char* client_template, const char* dev_root) {
    if (!is_remarkable(model_path)) return 2;
    char request[32];
    long n;
    if (argc == 2 && (!strcmp(argv[1], "sleep") || !strcmp(argv[1], "suspend"))) {
        snprintf(request, sizeof request, "sleep");
    } else if (argc == 2 && !strcmp(argv[1], "off")) {
        snprintf(request, sizeof request, "off");
    } else if (argc == 4 && (!strcmp(argv[1], "sleep") || !strcmp(argv[1], "suspend")) &&
               !strcmp(argv[2], "--wake-in")) {
        if (seconds_arg(argv[3], &n) != 0) return 2;
        snprintf(request, sizeof request, "%s %ld", !strcmp(argv[1], "sleep") ? "sleep" : "sleep-off", n);
    } else {
        fprintf(stderr, "usage: power-ask sleep|suspend [--wake-in SECONDS] | off\n");
        return 2;
    }

    char dir[256];
    snprintf(dir, sizeof dir, "%s", client_template);
    if (!mkdtemp(dir)) return 1;
    int status = 1;
    int fd = -1;
    struct sockaddr_un me, server;
    memset(&me, 0, sizeof me);
    memset(&server, 0, sizeof server);
    me.sun_family = server.sun_family = AF_UNIX;
    const char* root = getenv("ORVELL_REMARKABLE_ROOT");
    if (!root || !*root) root = dev_root;
    int reply_made = 0;
    int bound_ok = 0;
    if (root[0] == '/') {
        int a = snprintf(me.sun_path, sizeof me.sun_path, "%s/reply", dir);
        int b = snprintf(server.sun_path, sizeof server.sun_path, "%s/run/power.sock", root);
        fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        bound_ok = a > 0 && (size_t)a < sizeof me.sun_path && b > 0 && (size_t)b < sizeof server.sun_path && fd >= 0;
    }
    if (bound_ok) {
        if (bind(fd, (struct sockaddr*)&me, sizeof me) == 0) {
            reply_made = 1;
            if (connect(fd, (struct sockaddr*)&server, sizeof server) == 0 && exchange(fd, request) == 0) status = 0;
        }
    }
    if (status != 0) fprintf(stderr, "%s\n", FAILED);
    if (fd >= 0) close(fd);
    if (reply_made) unlink(me.sun_path);
    rmdir(dir);
    return status;
}
