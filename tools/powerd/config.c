/* power.conf: key=value lines written by settings pages and announced with
 * the "reload" verb.  Every read starts again from the built-in defaults;
 * a bad line is reported with its number and skipped, the rest applies. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "conf_lines.h"
#include "powerd.h"

/* One row for a setting that holds a number. apply_setting finds the row by its key, checks the
   value against it and writes the result through field(), so a new number needs a row here, a
   value in config_defaults and a place in dump_config. */
struct int_row {
    const char* key;
    size_t offset;
    /* Both ends are allowed: ssh_port takes 1 and 65535, and refuses 0 and 65536. */
    int min, max;
    const char* unit;
    /* Nonzero lets the word "never" stand for 0. In the other rows that word goes on to
       power_conf_int and is refused as not a number. */
    int never;
};

/* The tables hold offsets rather than pointers, so the same constant rows serve whichever struct
   power_config the caller passes in. */
#define OFF(f) offsetof(struct power_config, f)

static const struct int_row int_rows[] = {
    {"idle_minutes", OFF(idle_minutes), 0, 100000, "minutes, or the word never", 1},
    {"power_off_minutes", OFF(power_off_minutes), 0, 100000, "minutes, or the word never", 1},
    {"ssh_port", OFF(ssh_port), 1, 65535, "TCP port", 0},
    {"low_battery_warn_percent", OFF(low_battery_warn_percent), 0, 100, "percent", 0},
    {"low_battery_off_percent", OFF(low_battery_off_percent), 0, 100, "percent", 0},
    {"low_battery_off_max_voltage_uv", OFF(low_battery_off_max_voltage_uv), 0, 5000000, "microvolts, 0 disables", 0},
    {"battery_log_minutes", OFF(battery_log_minutes), 0, 100000, "minutes, 0 disables", 0},
    {"long_press_ms", OFF(long_press_ms), 100, 60000, "milliseconds", 0},
    {"debounce_ms", OFF(debounce_ms), 0, 10000, "milliseconds", 0},
    {"resume_settle_ms", OFF(resume_settle_ms), 0, 60000, "milliseconds", 0},
    {"poll_seconds", OFF(poll_seconds), 1, 3600, "seconds", 0},
    {"transparent_idle_seconds", OFF(transparent_idle_seconds), 2, 3600, "seconds", 0},
};

/* A yes-or-no setting, stored as 1 or 0. It needs no range, because apply_setting accepts a fixed
   set of words and nothing else. */
struct flag_row {
    const char* key;
    size_t offset;
};

static const struct flag_row flag_rows[] = {
    {"suspend_on_power", OFF(suspend_on_power)}, {"ssh_inhibits", OFF(ssh_inhibits)},
    {"cover_sleeps", OFF(cover_sleeps)},         {"use_state_extended", OFF(use_state_extended)},
    {"transparent_idle", OFF(transparent_idle)},
};

/* Turns a table offset into a pointer to the field. The write through it is 32 bits wide, so a
   field named in either table has to be an int32_t: a narrower one would have its neighbour
   overwritten. */
static int32_t* field(struct power_config* c, size_t off) { return (int32_t*)((char*)c + off); }

/* Sets the eighteen settings that dump_config prints. These values do not pass through the ranges
   of int_rows, so a changed default has to be held against its row by hand. */
void config_defaults(struct power_config* c) {
    c->idle_minutes = 10;
    c->power_off_minutes = 60;
    c->suspend_on_power = 1;
    c->ssh_inhibits = 1;
    c->ssh_port = 22;
    c->low_battery_warn_percent = 5;
    c->low_battery_off_percent = 2;
    c->low_battery_off_max_voltage_uv = 3750000;
    c->battery_log_minutes = 5;
    c->long_press_ms = 2000;
    c->debounce_ms = 400;
    c->resume_settle_ms = 1000;
    c->poll_seconds = 5;
    /* 0 is written "down" in the file and 1 is written "keep"; apply_setting and dump_config share
       this coding. */
    c->wifi_on_suspend = 0;
    c->cover_sleeps = 1;
    c->use_state_extended = 0;
    c->transparent_idle = 1;
    c->transparent_idle_seconds = 15;
}

/* Lets the compiler check the arguments of each call against its format string. */
static void complain(config_report_fn report, void* ctx, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
/* Formats one complaint and hands it to the caller's callback; with no callback it is dropped. A
   quoted line can be longer than the buffer, in which case vsnprintf cuts the message at 319 bytes
   and still ends it with a NUL. */
static void complain(config_report_fn report, void* ctx, const char* fmt, ...) {
    char text[320];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (report) report(ctx, text);
}

/* One setting, key and value already cut out by the shared line grammar. */
static int apply_setting(struct power_config* c, int no, const char* key, const char* value, size_t value_len,
                         config_report_fn report, void* ctx) {
    /* Keys are compared exactly, so "Idle_Minutes" is an unknown setting. A key found in this
       table returns from inside the loop, whether its value is good or bad, and never reaches the
       tests further down. */
    for (size_t i = 0; i < sizeof int_rows / sizeof int_rows[0]; i++) {
        const struct int_row* r = &int_rows[i];
        if (strcmp(key, r->key) != 0) continue;
        /* Tested before the number is parsed, since power_conf_int takes digits only.
           "idle_minutes=never" and "idle_minutes=0" therefore store the same thing. */
        if (r->never && strcmp(value, "never") == 0) {
            *field(c, r->offset) = 0;
            return 0;
        }
        int v;
        /* Refuses whatever is not a plain integer within int, so the range test below works on a
           value that has not overflowed. "70000" for ssh_port passes here and fails there; "22x"
           fails here. */
        if (power_conf_int(value, value_len, &v) != 0) {
            complain(report, ctx, "power.conf line %d: %s wants a whole number (%s), got \"%s\" - keeping the default",
                     no, key, r->unit, value);
            return -1;
        }
        if (v < r->min || v > r->max) {
            complain(report, ctx, "power.conf line %d: %s = %d is outside %d..%d (%s) - keeping the default", no, key,
                     v, r->min, r->max, r->unit);
            return -1;
        }
        *field(c, r->offset) = v;
        /* A key given twice is applied twice: "idle_minutes=5" followed by "idle_minutes=20" ends
           at 20, and both lines count as applied. */
        return 0;
    }
    for (size_t i = 0; i < sizeof flag_rows / sizeof flag_rows[0]; i++) {
        if (strcmp(key, flag_rows[i].key) != 0) continue;
        /* The words are matched in lower case only, so "Yes" is refused like any other unknown
           word. */
        if (!strcmp(value, "yes") || !strcmp(value, "true") || !strcmp(value, "on") || !strcmp(value, "1")) {
            *field(c, flag_rows[i].offset) = 1;
            return 0;
        }
        if (!strcmp(value, "no") || !strcmp(value, "false") || !strcmp(value, "off") || !strcmp(value, "0")) {
            *field(c, flag_rows[i].offset) = 0;
            return 0;
        }
        complain(report, ctx, "power.conf line %d: %s wants yes or no, got \"%s\" - keeping the default", no, key,
                 value);
        return -1;
    }
    /* Handled apart from flag_rows because its two words are its own: "yes" and "no" are refused
       here. */
    if (strcmp(key, "wifi_on_suspend") == 0) {
        if (!strcmp(value, "down")) {
            c->wifi_on_suspend = 0;
            return 0;
        }
        if (!strcmp(value, "keep")) {
            c->wifi_on_suspend = 1;
            return 0;
        }
        complain(report, ctx,
                 "power.conf line %d: wifi_on_suspend wants down or keep, got \"%s\" - keeping the default", no, value);
        return -1;
    }
    /* Reached when neither table nor the test above knew the key. The line counts as rejected, so
       a misspelt key shows up in the totals. */
    complain(report, ctx, "power.conf line %d: no setting called \"%s\" - ignored", no, key);
    return -1;
}

/* Lays the lines of text over whatever c already holds, so the caller sets the defaults first. A
   rejected line does not stop the walk. The result is the number of rejected lines; counts may be
   NULL, and report may be too. */
int parse_config(struct power_config* c, const char* text, size_t len, config_report_fn report, void* ctx,
                 struct config_counts* counts) {
    struct config_counts n = {0, 0, 0};
    size_t pos = power_conf_start(text, len);
    int no = 0;
    while (pos < len) {
        struct power_conf_line line;
        power_conf_next_line(text, len, &pos, &line);
        /* Counted for each line, blank ones and comments included, so the number in a complaint is
           the one a text editor shows. */
        no++;
        n.lines++;
        /* Large enough for any line that is not POWER_CONF_TOO_LONG: at most 511 bytes and the
           NUL. The copies in this loop rest on that limit and do not check again. */
        char shown[POWER_CONF_LONGEST_LINE + 1];
        switch (line.kind) {
            case POWER_CONF_SKIPPED:
                /* Inside the switch, "continue" goes on to the next line of the file, while
                   "break" leaves the switch and applies the setting. Skipped lines count in
                   n.lines alone. */
                continue;
            case POWER_CONF_TOO_LONG:
                complain(report, ctx, "power.conf line %d is %lu bytes long, which is longer than any setting: ignored",
                         no, (unsigned long)(line.end - line.begin));
                n.rejected++;
                continue;
            case POWER_CONF_NO_EQUALS:
                /* The pieces of a line point into the text and have no NUL of their own, so they
                   are copied before they are used as strings. */
                memcpy(shown, line.text, line.text_len);
                shown[line.text_len] = 0;
                complain(report, ctx, "power.conf line %d has no '=' and is not a comment: \"%s\"", no, shown);
                n.rejected++;
                continue;
            case POWER_CONF_EMPTY_KEY:
                complain(report, ctx, "power.conf line %d has an empty key", no);
                n.rejected++;
                continue;
            case POWER_CONF_SETTING:
                break;
        }
        char key[POWER_CONF_LONGEST_LINE + 1], value[POWER_CONF_LONGEST_LINE + 1];
        memcpy(key, line.key, line.key_len);
        key[line.key_len] = 0;
        memcpy(value, line.value, line.value_len);
        value[line.value_len] = 0;
        if (apply_setting(c, no, key, value, line.value_len, report, ctx) == 0)
            n.applied++;
        else
            n.rejected++;
    }
    if (counts) *counts = n;
    return n.rejected;
}

/* The most of power.conf that is ever read.  Eighteen settings fit in a
 * few hundred bytes; the file is on the card, where anyone with the cable
 * can put gigabytes, and reading it holds the first pass and the power key. */
#define CONFIG_READ_LIMIT 65536
/* Complaints written one by one per read; the rest are only counted, so a
 * file of bad lines cannot fill the card through power.log. */
#define CONFIG_COMPLAINTS_LISTED 20

/* The state of one read, passed to report_to_log as its ctx. */
struct log_report {
    int listed;
    /* Complaints over the listed limit. With 25 bad lines, 20 are written out and 5 are held, and
       read_config reports those 5 in one line. */
    int held;
    int quiet; /* the same file was read and complained about before */
};

static void report_to_log(void* ctx, const char* text) {
    struct log_report* r = ctx;
    /* Returns before held is raised, so a quiet read does not announce unlisted lines either. */
    if (r->quiet) return;
    if (r->listed >= CONFIG_COMPLAINTS_LISTED) {
        r->held++;
        return;
    }
    r->listed++;
    log_message("%s", text);
}

/* What was last read and said about it: a reload of the same bytes (every
 * SIGHUP a settings page sends) says its complaints only once. */
static uint64_t said_digest;
/* 0 until a file has been read through, and again after one that was missing, irregular or
   unreadable, so the next good read states its complaints even if the bytes are the old ones. */
static int said_valid;

/* Mixes in each byte by exclusive or and a multiplication modulo 2^64, in the manner of FNV-1a,
   then the size in the same way. The cast keeps a byte of 128 or more from being sign-extended.
   The size tells apart two long files that agree in the part that was read. */
static uint64_t digest_of(const char* text, size_t len, long long size) {
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < len; i++) h = (h ^ (unsigned char)text[i]) * 1099511628211ull;
    return (h ^ (uint64_t)size) * 1099511628211ull;
}

/* Returns no status: on any failure c simply holds the defaults. The file is read whole before
   parsing begins, so a read error halfway cannot leave some of its settings applied. */
void read_config(const char* path, struct power_config* c, int verbose) {
    config_defaults(c);
    /* Opened without waiting: a pipe put where the file belongs would hold
     * the daemon until someone wrote to it.  Only a regular file is read. */
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (verbose) log_message("no %s, using the built-in defaults", path);
        said_valid = 0;
        return;
    }
    struct stat st;
    /* Asks about the open descriptor and not the path, so what is checked is what gets read even
       if the path is replaced meanwhile. */
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        log_message("cannot read %s: %s - using the built-in defaults", path, "not a regular file");
        close(fd);
        said_valid = 0;
        return;
    }
    /* One byte past the limit tells a file that goes on from one that ends
     * there, whatever its size said a moment ago. */
    char* buf = malloc((size_t)CONFIG_READ_LIMIT + 2);
    if (!buf) {
        log_message("out of memory reading %s - using the built-in defaults", path);
        close(fd);
        return;
    }
    size_t got = 0;
    /* read may return less than was asked, so the loop goes on until the end of the file or one
       byte past the limit. */
    while (got < (size_t)CONFIG_READ_LIMIT + 1) {
        ssize_t n = read(fd, buf + got, (size_t)CONFIG_READ_LIMIT + 1 - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            log_message("cannot read %s: %s - using the built-in defaults", path, strerror(errno));
            free(buf);
            close(fd);
            said_valid = 0;
            return;
        }
        if (n == 0) break;
        got += (size_t)n;
    }
    close(fd);
    const int cut = got > (size_t)CONFIG_READ_LIMIT;
    long long size = (long long)st.st_size;
    if (cut) {
        /* The file may have grown since fstat. If that said 60000 but 65537 bytes arrived, the
           size is raised to 65537 so that the message below does not contradict itself. */
        if (size <= CONFIG_READ_LIMIT) size = CONFIG_READ_LIMIT + 1;
        /* The line the limit falls inside is not all there: it is left out
         * rather than applied half. */
        got = CONFIG_READ_LIMIT;
        while (got > 0 && buf[got - 1] != '\n') got--;
    }
    /* There is room: got is at most 65536 here and the buffer has 65538 bytes. If the first 65536
       bytes of a cut file hold no newline, got is 0 and no setting is applied. */
    buf[got] = 0;
    /* Taken before parsing, because report.quiet has to be known by the first complaint. A file
       read whole passes -1, as its bytes already say how long it is. */
    const uint64_t digest = digest_of(buf, got, cut ? size : -1);
    struct log_report report = {0, 0, said_valid && said_digest == digest};
    if (cut && !report.quiet)
        log_message("%s is %lld bytes, longer than any settings file: only its first %d bytes are read", path, size,
                    CONFIG_READ_LIMIT);
    struct config_counts n;
    parse_config(c, buf, got, report_to_log, &report, &n);
    /* The parsed settings are plain numbers, so nothing in c points into the buffer. */
    free(buf);
    if (report.held > 0) log_message("%d more rejected line(s) of %s are not listed one by one", report.held, path);
    if (verbose || n.rejected > 0)
        log_message("read %s: %d setting(s) applied, %d line(s) rejected", path, n.applied, n.rejected);
    if (report.quiet && (n.rejected > 0 || cut))
        log_message("%s has not changed since it was last read, so what was said about it is not repeated", path);
    said_digest = digest;
    said_valid = 1;
}

/* The result is either a constant or buf itself, so two calls in one argument list need two
   buffers, as a and b in the callers. */
static const char* minutes_word(int v, char* buf, size_t size) {
    if (v == 0) return "never";
    snprintf(buf, size, "%d", v);
    return buf;
}

static const char* yn(int v) { return v ? "yes" : "no"; }

/* Writes the settings in the form parse_config reads, so its output can serve as a power.conf.
   Returns 0, or -1 when buf was too small. */
int dump_config(const struct power_config* c, char* buf, size_t size) {
    char a[16], b[16];
    int n = snprintf(buf, size,
                     "idle_minutes=%s\npower_off_minutes=%s\nsuspend_on_power=%s\nssh_inhibits=%s\nssh_port=%d\n"
                     "low_battery_warn_percent=%d\nlow_battery_off_percent=%d\nlow_battery_off_max_voltage_uv=%d\n"
                     "battery_log_minutes=%d\nlong_press_ms=%d\ndebounce_ms=%d\nresume_settle_ms=%d\npoll_seconds=%d\n"
                     "wifi_on_suspend=%s\ncover_sleeps=%s\nuse_state_extended=%s\ntransparent_idle=%s\n"
                     "transparent_idle_seconds=%d\n",
                     minutes_word(c->idle_minutes, a, sizeof a), minutes_word(c->power_off_minutes, b, sizeof b),
                     yn(c->suspend_on_power), yn(c->ssh_inhibits), c->ssh_port, c->low_battery_warn_percent,
                     c->low_battery_off_percent, c->low_battery_off_max_voltage_uv, c->battery_log_minutes,
                     c->long_press_ms, c->debounce_ms, c->resume_settle_ms, c->poll_seconds,
                     c->wifi_on_suspend == 1 ? "keep" : "down", yn(c->cover_sleeps), yn(c->use_state_extended),
                     yn(c->transparent_idle), c->transparent_idle_seconds);
    /* snprintf returns the length it wanted without the NUL, so n equal to size already means that
       the last byte was lost. */
    if (n < 0 || (size_t)n >= size) return -1;
    return 0;
}

/* Puts the settings into sentences for the log, at start and after each reload. It changes
   nothing, so a new behaviour elsewhere needs its wording brought along here. */
void describe_config(const struct power_config* c) {
    /* 0 means never for both, which is what the four cases below tell apart. */
    int idle = c->idle_minutes, off = c->power_off_minutes;
    if (idle && off)
        log_message(
            "The device sleeps after %d minutes with nobody using it, and switches off after %d. (both counted "
            "from the last thing a person did, and the second one counts the time it spends asleep)",
            idle, off);
    else if (idle)
        log_message(
            "The device sleeps after %d minutes with nobody using it, and never switches itself off. "
            "(power_off_minutes=never)",
            idle);
    else if (off)
        log_message(
            "The device never sleeps on its own, and switches off after %d minutes with nobody using it. "
            "(idle_minutes=never)",
            off);
    else
        log_message(
            "The device neither sleeps nor switches off on its own, so only the power key and the cover do. "
            "(idle_minutes=never power_off_minutes=never)");
    if (off)
        log_message(
            "The switch off happens while you are away, not at your next press: before each sleep the device "
            "arms an RTC alarm for whatever is left of the %d minutes. (power_off_minutes less the time "
            "already spent away, rounded up to the second; nothing is armed while the device is on a cable, "
            "because the power off does not fire there)",
            off);
    if (idle && off) {
        log_message(
            "On a cable it keeps sleeping on the %d minute timer once those %d minutes have passed, rather "
            "than standing awake waiting to switch off. (a charger stops the power off and nothing else)",
            idle, off);
        /* Equal counts too: with both at 10 minutes this message is written. */
        if (off <= idle)
            log_message(
                "This device will switch off rather than sleep, because it is set to power off no later than "
                "it sleeps. (power_off_minutes=%d is not greater than idle_minutes=%d)",
                off, idle);
    }
    char a[16], b[16];
    log_message(
        "idle_minutes=%s power_off_minutes=%s suspend_on_power=%s ssh_inhibits=%s ssh_port=%d warn=%d%% "
        "off=%d%% wifi_on_suspend=%s transparent_idle=%s transparent_idle_seconds=%d",
        minutes_word(idle, a, sizeof a), minutes_word(off, b, sizeof b), yn(c->suspend_on_power), yn(c->ssh_inhibits),
        c->ssh_port, c->low_battery_warn_percent, c->low_battery_off_percent, c->wifi_on_suspend == 1 ? "keep" : "down",
        yn(c->transparent_idle), c->transparent_idle_seconds);
    if (c->transparent_idle)
        log_message(
            "Transparent idle is on: after %d seconds of quiet this device suspends behind whatever is on the "
            "screen and the first tap brings it back. That happens whatever \"Sleep after\" says, including "
            "Never, which is what stock does. (transparent_idle_seconds)",
            c->transparent_idle_seconds);
    else
        log_message(
            "Transparent idle is off, so this device stays awake between uses and only the timers above put "
            "it to sleep. (transparent_idle=no)");
    if (c->low_battery_off_max_voltage_uv > 0)
        log_message(
            "The power off at %d%% is refused while voltage_now is above %d uV, and the refusal is written "
            "here, because a percentage is the gauge's opinion and a flat pack is a voltage. "
            "(low_battery_off_max_voltage_uv; 0 disables the gate)",
            c->low_battery_off_percent, c->low_battery_off_max_voltage_uv);
    else
        log_message("low_battery_off_max_voltage_uv is 0, so the power off at %d%% trusts the percentage alone",
                    c->low_battery_off_percent);
}
