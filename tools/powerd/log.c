/* The power log: one append-only file on the card, echoed to standard
 * error in the foreground, set aside once as ".1" when it grows past
 * 256 KiB.  Also the two clock readings every other module uses. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "powerd.h"

/* The path is kept because setting aside has to rename and reopen it. given_up stops further
   attempts in this process, and log_open does not clear it. */
static struct {
    FILE* f;
    long long bytes;
    char path[4096];
    int given_up;
    int echo;
} lg = {NULL, 0, "", 0, 1};

static int seam_clock(clockid_t id, struct timespec* ts) { return clock_gettime(id, ts); }

/* The messages of one format in its current window. */
struct repeat_kind {
    const char* fmt;
    int64_t start;
    long long written;
    long long left_out;
};

/* Slots fill in order of first use and are never removed, only taken over by another format once
   their window is over. */
static struct {
    struct repeat_kind kinds[POWERD_REPEAT_KINDS];
    size_t n;
    struct repeat_kind others; /* formats past the table, counted together */
} rep;

/* There is no O_CREAT, so a missing file is an error. The text goes out in one write, and a short
   write is reported as EIO instead of being continued, because the rest would arrive as a separate
   write. */
int write_whole_file(const char* path, const char* text, size_t len) {
    int fd;
    do {
        fd = open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    ssize_t n;
    do {
        n = write(fd, text, len);
    } while (n < 0 && errno == EINTR);
    /* close can change errno, so the write's own error is saved first. */
    int err = errno;
    close(fd);
    if (n < 0) {
        errno = err;
        return -1;
    }
    if ((size_t)n != len) {
        errno = EIO;
        return -1;
    }
    return 0;
}

struct powerd_seam powerd_seam = {seam_clock, write_whole_file};

void log_set_echo(int on) { lg.echo = on; }

void log_reset_for_tests(void) {
    log_close();
    lg.given_up = 0;
    lg.echo = 1;
    memset(&rep, 0, sizeof rep);
}

void log_flush(void) {
    if (lg.f) fflush(lg.f);
}

int log_open(const char* path) {
    if (!path || !*path) return 0;
    /* A path cut to 4095 characters here is later refused by length in log_set_aside, so the cut
       name is never renamed. */
    snprintf(lg.path, sizeof lg.path, "%s", path);
    lg.f = fopen(path, "ae");
    if (!lg.f) {
        if (lg.echo)
            fprintf(stderr, "powerd: cannot append to %s: %s - logging to stderr only\n", path, strerror(errno));
        return -1;
    }
    struct stat st;
    lg.bytes = 0;
    /* Only a regular file has a size worth counting; anything else starts from 0. */
    if (fstat(fileno(lg.f), &st) == 0 && S_ISREG(st.st_mode)) lg.bytes = st.st_size;
    if (lg.bytes >= POWERD_LOG_LIMIT) log_set_aside();
    return 0;
}

void log_close(void) {
    /* The held-back counts must be written while the file is still open, or they would reach
       standard error at most. */
    log_flush_repeats(1);
    if (lg.f) fclose(lg.f);
    lg.f = NULL;
}

static void local_stamp(char* out, size_t size) {
    time_t t = time(NULL);
    struct tm tm;
    if (t == (time_t)-1 || !localtime_r(&t, &tm) || strftime(out, size, "%Y-%m-%dT%H:%M:%S", &tm) == 0)
        snprintf(out, size, "0000-00-00T00:00:00");
}

void log_line(const char* text, int flush) {
    char stamp[64];
    local_stamp(stamp, sizeof stamp);
    if (lg.f) {
        int n = fprintf(lg.f, "%s %s\n", stamp, text);
        /* A failed fprintf returns a negative number, which must not shrink the count. A
           30-character text adds 51 bytes: 19 of stamp, a space, the text and a newline. */
        if (n > 0) lg.bytes += n;
        if (flush) fflush(lg.f);
    }
    if (lg.echo) fprintf(stderr, "%s %s\n", stamp, text);
}

/* The counter's clock; -1 when it cannot be read (then nothing is held back). */
static int64_t repeat_now(void) {
    struct timespec ts;
    if (powerd_seam.clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return -1;
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

/* Writes through log_line, not log_message, so the summary is not itself counted as a repeat. The
   format is printed as plain text, with its % signs unexpanded. */
static void repeat_written(struct repeat_kind* k, int64_t now, int others) {
    long long secs = (now - k->start) / 1000;
    if (secs < 1) secs = 1;
    char line[640];
    if (others)
        snprintf(line, sizeof line, "powerd: %lld more messages of other kinds in the last %lld s", k->left_out, secs);
    else
        snprintf(line, sizeof line, "powerd: %lld more like this in the last %lld s: %s", k->left_out, secs, k->fmt);
    log_line(line, 1);
    k->start = now;
    k->written = 0;
    k->left_out = 0;
}

void log_flush_repeats(int all) {
    int64_t now = repeat_now();
    if (now < 0) return;
    for (size_t i = 0; i < rep.n; i++) {
        struct repeat_kind* k = &rep.kinds[i];
        if (k->left_out > 0 && (all || now - k->start >= POWERD_REPEAT_WINDOW_MS)) repeat_written(k, now, 0);
    }
    if (rep.others.left_out > 0 && (all || now - rep.others.start >= POWERD_REPEAT_WINDOW_MS))
        repeat_written(&rep.others, now, 1);
}

/* Whether a message of this format is written now (0: it is counted). */
static int repeat_admit(const char* fmt) {
    int64_t now = repeat_now();
    if (now < 0) return 1;
    /* This runs before the lookup so that a finished window's count comes ahead of the new
       message, and so that a slot taken over below has no unwritten count to lose. */
    log_flush_repeats(0);
    struct repeat_kind* k = NULL;
    for (size_t i = 0; i < rep.n && !k; i++)
        if (rep.kinds[i].fmt == fmt) k = &rep.kinds[i];
    if (!k) {
        if (rep.n < POWERD_REPEAT_KINDS) {
            k = &rep.kinds[rep.n++];
        } else {
            /* A format whose window is over has had its count written. */
            for (size_t i = 0; i < rep.n && !k; i++)
                if (now - rep.kinds[i].start >= POWERD_REPEAT_WINDOW_MS) k = &rep.kinds[i];
        }
        if (k) {
            k->fmt = fmt;
            k->start = now;
            k->written = 0;
            k->left_out = 0;
        } else {
            k = &rep.others;
            if (k->written == 0 && k->left_out == 0) k->start = now;
        }
    }
    /* A window that began at 1000 with its 100 messages used still counts a message at 10999,
       while one at 11000 opens a new window and is written. */
    if (now - k->start >= POWERD_REPEAT_WINDOW_MS) {
        k->start = now;
        k->written = 0;
    }
    if (k->written < POWERD_REPEAT_BURST) {
        k->written++;
        return 1;
    }
    k->left_out++;
    return 0;
}

/* The admission test comes before any formatting, so a held-back message costs little. Text beyond
   511 characters is cut. */
static void vmessage(int stamped, long long ms, const char* fmt, va_list ap) {
    if (!repeat_admit(fmt)) return;
    char msg[512];
    vsnprintf(msg, sizeof msg, fmt, ap);
    char line[640];
    if (stamped) {
        /* 12345 ms gives 12 and 345, printed as "[    12.345]". */
        long long s = ms / 1000, frac = ms % 1000;
        if (frac < 0) frac = -frac;
        snprintf(line, sizeof line, "[%6lld.%03lld] powerd: %s", s, frac, msg);
    } else {
        snprintf(line, 600, "powerd: %s", msg);
    }
    log_line(line, 1);
}

void log_message(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vmessage(0, 0, fmt, ap);
    va_end(ap);
}

void log_message_at(long long ms, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vmessage(1, ms, fmt, ap);
    va_end(ap);
}

/* log_line does not call this, so the file can pass the limit until the next call here. A rename
   replaces an earlier ".1", which leaves at most one older log. */
void log_set_aside(void) {
    if (!lg.f || !lg.path[0] || lg.given_up || lg.bytes < POWERD_LOG_LIMIT) return;
    char name[4100];
    if (strlen(lg.path) + 2 >= 4096) {
        lg.given_up = 1;
        log_message("%s is too long a path to set aside, so this log now grows without a bound", lg.path);
        return;
    }
    snprintf(name, sizeof name, "%s.1", lg.path);
    fflush(lg.f);
    fclose(lg.f);
    int renamed = rename(lg.path, name);
    /* The reopening below can change errno, so the reason for a failed rename is kept for the
       message. */
    int rename_err = errno;
    /* After a successful rename this creates an empty file; after a failed one it opens the old
       file again and appending goes on. */
    lg.f = fopen(lg.path, "ae");
    if (!lg.f) {
        lg.given_up = 1;
        if (lg.echo) fprintf(stderr, "powerd: cannot reopen %s after setting it aside: %s\n", lg.path, strerror(errno));
        return;
    }
    if (renamed == 0) {
        /* Reset before the message, so that the new file's first line is counted. */
        lg.bytes = 0;
        log_message("power.log had reached %d bytes, so it is now %s", POWERD_LOG_LIMIT, name);
    } else {
        lg.given_up = 1;
        log_message(
            "%s has reached %d bytes and could not be set aside (%s) - is the card read only? It will keep "
            "being appended to, and this is said once",
            lg.path, POWERD_LOG_LIMIT, strerror(rename_err));
    }
}

/* now_ms has no value that means failure, so an unreadable clock ends the process. Otherwise 12 s
   and 345678901 ns become 12345 ms. */
static int64_t mono_or_die(void) {
    struct timespec ts;
    if (powerd_seam.clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
        fprintf(stderr, "powerd: clock_gettime(CLOCK_MONOTONIC) failed: %s\n", strerror(errno));
        exit(1);
    }
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

int64_t now_ms(void) { return mono_or_die(); }

/* Reads the boot clock between two monotonic readings, so the pair can be compared as if taken at
   one moment. On failure boot_ms is -1 but mono_ms still holds a usable time. */
int sample_clocks(int64_t* boot_ms, int64_t* mono_ms) {
    for (int i = 0; i < 5; i++) {
        int64_t m1 = mono_or_die();
        struct timespec ts;
        if (powerd_seam.clock_gettime(CLOCK_BOOTTIME, &ts) != 0) {
            int err = errno;
            *boot_ms = -1;
            *mono_ms = mono_or_die();
            errno = err;
            return -1;
        }
        int64_t b = (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
        int64_t m2 = mono_or_die();
        /* Readings of 1000 and 1001 around the boot clock are accepted; 1000 and 1002 mean the
           process was held up between them, and the sample is taken again, up to five times. */
        if (m2 - m1 < 2) {
            *boot_ms = b;
            *mono_ms = m2;
            return 0;
        }
        *mono_ms = m2;
    }
    *boot_ms = -1;
    errno = EAGAIN;
    return -1;
}
