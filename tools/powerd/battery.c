/* Battery records: readable battery lines in the power log, the
 * low-battery marker the Kobo launcher reads (SIGUSR2 is the doorbell),
 * and gauge.state, the card's copy of the capacity the kernel learned. */
#define _GNU_SOURCE
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "powerd.h"
#include "whole_file.h"

static const char* attrs[] = {"status",      "capacity",    "capacity_hires", "charge_now", "charge_counter",
                              "charge_full", "voltage_now", "voltage_ocv",    "current_now"};

void battery_line(const struct powerd_paths* p, const char* battery, char* buf, size_t size) {
    if (!battery || !*battery) {
        snprintf(buf, size, "no battery node");
        return;
    }
    size_t n = 0;
    buf[0] = 0;
    int pairs = 0;
    for (size_t i = 0; i < sizeof attrs / sizeof attrs[0]; i++) {
        char rel[1024], v[64];
        snprintf(rel, sizeof rel, "%s/%s/%s", p->p[PP_SUPPLY_DIR], battery, attrs[i]);
        if (read_root_file(p, rel, v, sizeof v) != 0) continue;
        size_t l = strlen(v);
        while (l > 0 && (v[l - 1] == ' ' || v[l - 1] == '\t' || v[l - 1] == '\n' || v[l - 1] == '\r')) v[--l] = 0;
        if (!l) continue;
        for (char* c = v; *c; c++)
            if (*c == ' ') *c = '_';
        int w = snprintf(buf + n, size - n, "%s%s=%s", pairs ? " " : "", attrs[i], v);
        if (w < 0 || (size_t)w >= size - n) {
            buf[n] = 0;
            break;
        }
        n += (size_t)w;
        pairs++;
    }
    if (!pairs) snprintf(buf, size, "%s offers no readings", battery);
}

void log_battery_line(const char* when) {
    char line[512];
    battery_line(&powerd.paths, powerd.snap.battery_name, line, sizeof line);
    log_message("battery %s: %s", when, line);
}

void signal_launcher(void) {
    const char* name = powerd.opt.launcher;
    if (!name || !*name) return;
    int pid = find_process(&powerd.paths, name, -1);
    if (pid <= 0) {
        log_message("no %s is running, so nothing was signalled; the state file is there for whoever starts next",
                    name);
        return;
    }
    if (powerd.opt.dry_run) {
        log_message("dry run, not signalling: SIGUSR2 to %s (pid %d)", name, pid);
        return;
    }
    if (kill(pid, SIGUSR2) == 0)
        log_message("SIGUSR2 sent to %s (pid %d)", name, pid);
    else
        log_message("could not send SIGUSR2 to %s (pid %d): %s", name, pid, strerror(errno));
}

/* Writes text whole through a temporary of its own and a rename; each
 * failure says what went wrong and leaves no temporary behind. */
static int write_atomically(const char* path, const char* text) {
    enum whole_file_step step;
    int err = whole_file_write(path, text, strlen(text), 0644, &step);
    if (err == ENAMETOOLONG) {
        log_message("%s is too long a path to write atomically", path);
        return -1;
    }
    if (err && step == WHOLE_FILE_RENAME) {
        log_message("cannot put %s in place: %s", path, strerror(err));
        return -1;
    }
    if (err) {
        log_message("cannot write %s: %s", path, strerror(err));
        return -1;
    }
    return 0;
}

int gauge_parse(const char* line, int* charge_full, const char** reason) {
    if (!line || !*line) {
        *reason = "empty";
        return -1;
    }
    const char* nl = strchr(line, '\n');
    size_t len = nl ? (size_t)(nl - line) : strlen(line);
    if (len > 127) {
        *reason = "line too long";
        return -1;
    }
    char buf[128];
    memcpy(buf, line, len);
    buf[len] = 0;
    while (len > 0 && (buf[len - 1] == ' ' || buf[len - 1] == '\t' || buf[len - 1] == '\r')) buf[--len] = 0;
    char* fields[9];
    int nf = 0;
    char* save;
    for (char* w = strtok_r(buf, " \t", &save); w; w = strtok_r(NULL, " \t", &save)) {
        if (nf == 8) {
            *reason = "more than five fields";
            return -1;
        }
        fields[nf++] = w;
    }
    if (nf < 5) {
        *reason = "fewer than five fields, probably a torn write";
        return -1;
    }
    if (nf > 5) {
        *reason = "more than five fields";
        return -1;
    }
    if (strcmp(fields[0], "velmar-gauge") != 0) {
        *reason = "not a velmar-gauge line";
        return -1;
    }
    if (strcmp(fields[1], "1") != 0) {
        *reason = "not version 1";
        return -1;
    }
    char* end;
    errno = 0;
    long cf = strtol(fields[2], &end, 10);
    if (end == fields[2] || *end || errno || cf < 750000 || cf > 1950000) {
        *reason = "charge_full is not a whole number of uAh between 750000 and 1950000";
        return -1;
    }
    errno = 0;
    long check = strtol(fields[4], &end, 10);
    if (end == fields[4] || *end || errno || check != 9999999 - cf) {
        *reason = "the check field does not match charge_full";
        return -1;
    }
    *charge_full = (int)cf;
    return 0;
}

void gauge_read_at_start(void) {
    const char* path = powerd.opt.gauge_path;
    powerd.saved_charge_full = -1;
    if (!path || !*path) return;
    FILE* f = fopen(path, "re");
    if (!f) {
        log_message(
            "gauge: no gauge.state at %s yet, so the first charge_full the kernel publishes will be written "
            "there",
            path);
        return;
    }
    char buf[160];
    size_t n = fread(buf, 1, 159, f);
    fclose(f);
    buf[n] = 0;
    int cf;
    const char* reason = NULL;
    if (gauge_parse(buf, &cf, &reason) == 0) {
        log_message("gauge: gauge.state holds %d uAh", cf);
        powerd.saved_charge_full = cf;
    } else {
        log_message(
            "gauge: gauge.state is unreadable (%s), ignored; it will be rewritten when the kernel says a figure",
            reason ? reason : "no reason");
    }
}

void gauge_save(const struct power_snapshot* s) {
    const char* path = powerd.opt.gauge_path;
    if (s->charge_full == -1 || s->charge_full == powerd.saved_charge_full || !path || !*path) return;
    if (s->card_shared) {
        if (!powerd.gauge_card_said)
            log_message("gauge: charge_full %d uAh not saved, the card is shared; it will be once the card is back",
                        s->charge_full);
        powerd.gauge_card_said = 1;
        return;
    }
    powerd.gauge_card_said = 0;
    if (powerd.opt.dry_run) {
        log_message("dry run, not writing: %s = %d", path, s->charge_full);
        powerd.saved_charge_full = s->charge_full;
        return;
    }
    char stamp[32];
    time_t t = time(NULL);
    struct tm tm;
    if (t == (time_t)-1 || !localtime_r(&t, &tm) || strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm) == 0)
        snprintf(stamp, sizeof stamp, "0000-00-00T00:00:00");
    char line[160];
    snprintf(line, sizeof line, "velmar-gauge 1 %d %s %d\n", s->charge_full, stamp, 9999999 - s->charge_full);
    if (write_atomically(path, line) != 0) return;
    if (powerd.saved_charge_full == -1)
        log_message("gauge charge_full %d uAh saved to %s", s->charge_full, path);
    else
        log_message("gauge charge_full %d uAh (was %d) saved", s->charge_full, powerd.saved_charge_full);
    powerd.saved_charge_full = s->charge_full;
}

void publish_low(int capacity) {
    const char* path = powerd.opt.low_path;
    log_message("battery is at %d%%", capacity);
    if (!path || !*path) return;
    if (powerd.opt.dry_run) {
        log_message("dry run, not writing: %s = %d", path, capacity);
        signal_launcher();
        return;
    }
    char text[32];
    snprintf(text, sizeof text, "%d\n", capacity);
    if (write_atomically(path, text) != 0) return;
    log_message("wrote %d to %s", capacity, path);
    signal_launcher();
}

void withdraw_low(int capacity) {
    const char* path = powerd.opt.low_path;
    log_message("battery is back to %d%%, above the warning threshold", capacity);
    if (!path || !*path) return;
    if (powerd.opt.dry_run) {
        log_message("dry run, not removing: %s", path);
        signal_launcher();
        return;
    }
    if (unlink(path) == 0 || errno == ENOENT) {
        log_message("removed %s", path);
        signal_launcher();
    } else {
        log_message("cannot remove %s: %s", path, strerror(errno));
    }
}

void battery_log(const struct power_snapshot* s, int64_t now) {
    char cap[16], cur[16], volt[16], status[32];
    if (s->capacity == -1)
        snprintf(cap, sizeof cap, "?");
    else
        snprintf(cap, sizeof cap, "%d", s->capacity);
    if (s->current_now == -1)
        snprintf(cur, sizeof cur, "?");
    else
        snprintf(cur, sizeof cur, "%d", s->current_now);
    if (s->voltage_now == -1)
        snprintf(volt, sizeof volt, "?");
    else
        snprintf(volt, sizeof volt, "%d", s->voltage_now);
    snprintf(status, sizeof status, "%s", charge_state_text(s->status));
    for (char* c = status; *c; c++)
        if (*c == ' ') *c = '_';
    char line[160];
    snprintf(line, sizeof line, "%s %s %s %s", cap, status, cur, volt);
    log_set_aside();
    log_line(line, 0);
    policy_battery_logged(&powerd.pol, now);
}
