/* The power snapshot: everything outside the daemon that bears on a
 * decision, read once a pass under the root prefix.  Also the process
 * lookup by name that the client verbs and the launcher signal use. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "powerd.h"

/* Collects the state a power decision rests on and logs what the supplies turned out to be.
   sample_power fills one snapshot per call: it refreshes the caller's supply cache when that is
   stale, then reads the hook, the supplies, the USB controller if neither supply gives an online
   state, and the SSH sessions. Configured paths go through root_join, so a copied tree can stand
   in for the real one, except where the hook's holder is looked up. Numbers that could not be read
   are -1, which is kept apart from 0. report_supplies then compares a snapshot with the record in
   powerd, so a fact is logged when it changes and not on every pass. */
void paths_defaults(struct powerd_paths* p) {
    static const char* defaults[PP_COUNT] = {
        [PP_ROOT] = "",
        [PP_SUPPLY_DIR] = "/sys/class/power_supply",
        [PP_BATTERY] = "battery",
        [PP_MAINS] = "ac",
        [PP_USB] = "usb",
        [PP_TCP4] = "/proc/net/tcp",
        [PP_TCP6] = "/proc/net/tcp6",
        [PP_HOOK] = "/run/velmar-nosuspend",
        [PP_CARD] = "/run/velmar-usb/syslog-off-card",
        [PP_PROC] = "/proc",
        [PP_LOCK] = "/run/velmar-pm.lock",
        [PP_TOUCH_WAKE] = "/sys/bus/i2c/devices/1-0010/power/wakeup",
        [PP_ACCEL_WAKE] = "/sys/bus/i2c/devices/0-001e/power/wakeup",
        [PP_WAKE_IRQ] = "/sys/power/pm_wakeup_irq",
        [PP_INTERRUPTS] = "/proc/interrupts",
        [PP_ACCEL_IRQ] = "0-001e-kx022a",
        [PP_RTC_ALARM] = "/sys/class/rtc/rtc1/wakealarm",
        [PP_RTC_SECONDS] = "/sys/class/rtc/rtc1/since_epoch",
        [PP_WAKEUP_COUNT] = "/sys/power/wakeup_count",
        [PP_SLEEP_STATE] = "/sys/power/state",
        [PP_IDLE_WORK] = "/run/velmar-idle.work",
        [PP_STATE_EXT] = "/sys/power/state-extended",
    };
    /* Only the pointers are copied. They point at string literals, so they stay valid for the
       whole run and must not be freed or written through. An index with no entry in the table
       becomes NULL, which is why many readers test for NULL as well as for an empty string. */
    for (int i = 0; i < PP_COUNT; i++) p->p[i] = defaults[i];
}

void options_defaults(struct powerd_options* o) {
    o->config_path = POWERD_DEFAULT_CONFIG;
    o->log_path = ORVELL_CARD_ROOT "/velmar-linux/log/power.log";
    o->suspend_cmd = "/usr/sbin/pm";
    o->poweroff_cmd = "/sbin/poweroff";
    o->pid_path = NULL;
    o->low_path = "/run/velmar-low-battery";
    o->launcher = "velmar-launcher2";
    o->gauge_path = ORVELL_CARD_ROOT "/velmar-linux/gauge.state";
    o->keys_owned = o->background = o->dry_run = o->verbose = 0;
}

/* Prefixes path with the root, a NULL root counting as empty. The result is refused and never cut
   short, so a caller cannot open a wrong, truncated path. A 6-character root and "/proc/net/tcp"
   need 19 characters, so size must be at least 20. The fixed limit of 1024 applies even to a
   larger buffer. */
int root_join(const struct powerd_paths* p, const char* path, char* out, size_t size) {
    const char* root = p->p[PP_ROOT] ? p->p[PP_ROOT] : "";
    size_t need = strlen(root) + strlen(path);
    if (need >= 1024 || need >= size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    snprintf(out, size, "%s%s", root, path);
    return 0;
}

/* Reads the file whole into buf (NUL-terminated); a file that fills the
 * buffer is too big. */
int read_file_at(const char* full, char* buf, size_t size, size_t* got) {
    int fd;
    /* A signal can interrupt open or read without anything being wrong, so both are tried again on
       EINTR. */
    do {
        fd = open(full, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    size_t n = 0;
    for (;;) {
        ssize_t r = read(fd, buf + n, size - 1 - n);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            /* close may change errno, so the read's own error is kept across it for the caller. */
            int e = errno;
            close(fd);
            errno = e;
            return -1;
        }
        if (r == 0) break;
        n += (size_t)r;
        /* A file that exactly reaches the limit cannot be told from a longer one, so both give
           EFBIG. With a 64-byte buffer the longest file accepted is 62 bytes. No caller ever works
           on the first part of a file. */
        if (n >= size - 1) {
            close(fd);
            errno = EFBIG;
            return -1;
        }
    }
    close(fd);
    buf[n] = 0;
    if (got) *got = n;
    return 0;
}

int read_root_file(const struct powerd_paths* p, const char* path, char* buf, size_t size) {
    char full[1024];
    if (root_join(p, path, full, sizeof full) != 0) return -1;
    return read_file_at(full, buf, size, NULL);
}

/* The result is still without the root. read_root_file or root_exists adds it, so joining the root
   here too would apply it twice. */
static void supply_attr_path(const struct powerd_paths* p, const char* supply, const char* attr, char* out,
                             size_t size) {
    snprintf(out, size, "%s/%s/%s", p->p[PP_SUPPLY_DIR], supply, attr);
}

/* Reads one attribute as a whole decimal number. -1 stands for no supply name, an unreadable file,
   no digits, or anything but white space after the number, so "85\n" gives 85 and "85%" gives -1.
   A file that really holds -1 looks the same as a failure. Other negative values pass, as a
   current may need. */
long long supply_int(const struct powerd_paths* p, const char* supply, const char* attr) {
    if (!supply || !*supply) return -1;
    char rel[1024], buf[64];
    supply_attr_path(p, supply, attr, rel, sizeof rel);
    if (read_root_file(p, rel, buf, sizeof buf) != 0) return -1;
    char* s = buf;
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r') s++;
    if (!*s) return -1;
    char* end;
    /* strtoll reports overflow only through errno, so errno has to be cleared first or an old
       error would reject a good number. */
    errno = 0;
    long long v = strtoll(s, &end, 10);
    if (end == s || errno) return -1;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') end++;
    if (*end) return -1;
    /* Callers store the result in 32-bit fields. A value outside that range is treated as
       unreadable, so the cast cannot turn it into a different number. */
    if (v < INT32_MIN || v > INT32_MAX) return -1;
    return v;
}

/* Compares the whole file with text after cutting newlines and NUL bytes from its end. Spaces are
   kept and count as a difference. A file that cannot be read, or is too long for the buffer, is
   simply not equal, so a 0 does not prove that the file holds something else. */
int root_equals(const struct powerd_paths* p, const char* path, const char* text) {
    char buf[128];
    size_t n;
    char full[1024];
    if (root_join(p, path, full, sizeof full) != 0) return 0;
    if (read_file_at(full, buf, sizeof buf, &n) != 0) return 0;
    while (n > 0 && (buf[n - 1] == 0 || buf[n - 1] == '\n')) buf[--n] = 0;
    return strcmp(buf, text) == 0;
}

/* Follows symbolic links, so a dangling link does not exist here. Any other failure of stat also
   gives 0. */
int root_exists(const struct powerd_paths* p, const char* path) {
    char full[1024];
    struct stat st;
    if (root_join(p, path, full, sizeof full) != 0) return 0;
    return stat(full, &st) == 0;
}

const char* charge_state_text(int s) {
    switch (s) {
        case CS_CHARGING:
            return "Charging";
        case CS_DISCHARGING:
            return "Discharging";
        case CS_FULL:
            return "Full";
        case CS_NOT_CHARGING:
            return "Not charging";
        default:
            return "Unknown";
    }
}

/* An unknown state (-1) does not count as power. Callers that must tell "unknown" from "off" look
   at the fields themselves or at unknown_power. */
int snapshot_on_power(const struct power_snapshot* s) { return s->mains_online == 1 || s->usb_online == 1; }

/* Leaves an empty string when the type cannot be read. That matches none of the slot types, so a
   node that has vanished needs no error path of its own. */
static void read_type(const struct powerd_paths* p, const char* supply, char* out, size_t size) {
    char rel[1024];
    supply_attr_path(p, supply, "type", rel, sizeof rel);
    if (read_root_file(p, rel, out, size) != 0) {
        out[0] = 0;
        return;
    }
    size_t n = strlen(out);
    while (n > 0 && (out[n - 1] == ' ' || out[n - 1] == '\t' || out[n - 1] == '\n' || out[n - 1] == '\r')) out[--n] = 0;
}

/* The index is shared by the cache's name and source arrays and by the fallback list: 0 is the
   battery, 1 the mains and 2 USB. The order must be the same in all of them. */
static const char* slot_types[3] = {"Battery", "Mains", "USB"};

/* Rebuilds all three slots from nothing. Nodes are matched by their type file first, and only a
   slot still empty afterwards takes its configured name. */
static void scan_supplies(const struct powerd_paths* p, struct supply_cache* c, int64_t now) {
    memset(c->name, 0, sizeof c->name);
    memset(c->source, 0, sizeof c->source);
    c->last_scan = now;
    c->scans++;
    /* Set before the directory is opened, so a scan that finds nothing still counts as done. The
       next one then waits for the time limit in cache_stale and does not run on every pass. */
    c->valid = 1;
    const char* dir = p->p[PP_SUPPLY_DIR];
    if (dir && *dir) {
        char full[1024];
        DIR* d = root_join(p, dir, full, sizeof full) == 0 ? opendir(full) : NULL;
        if (d) {
            struct dirent* e;
            while ((e = readdir(d))) {
                if (e->d_name[0] == '.' || strlen(e->d_name) >= 256) continue;
                char type[64];
                read_type(p, e->d_name, type, sizeof type);
                for (int i = 0; i < 3; i++) {
                    if (strcmp(type, slot_types[i]) != 0) continue;
                    /* readdir gives no fixed order, so among nodes of one type the lowest name
                       wins. With "bat1" and "bat0" the slot ends up with "bat0" whichever is read
                       first, and the choice does not flip between scans. */
                    if (!c->name[i][0] || strcmp(e->d_name, c->name[i]) < 0) {
                        snprintf(c->name[i], sizeof c->name[i], "%s", e->d_name);
                        c->source[i] = SRC_TYPE;
                    }
                }
            }
            closedir(d);
        }
    }
    const char* fallback[3] = {p->p[PP_BATTERY], p->p[PP_MAINS], p->p[PP_USB]};
    for (int i = 0; i < 3; i++) {
        /* The fallback name is taken without checking that such a node exists. If it does not, its
           files fail to read and the values come out as -1. */
        if (c->name[i][0] || !fallback[i] || !*fallback[i] || strlen(fallback[i]) >= 256) continue;
        snprintf(c->name[i], sizeof c->name[i], "%s", fallback[i]);
        c->source[i] = SRC_NAME;
    }
}

/* Decides whether the cached names still hold. The age test comes first because it costs no file
   access. After that, each slot found by type has its type file read again, so an unplugged or
   renamed node forces a scan at once. */
static int cache_stale(const struct powerd_paths* p, const struct supply_cache* c, int64_t now) {
    /* A clock behind the last scan would make the age negative and keep the cache fresh for too
       long, so it counts as stale. */
    if (!c->valid || now < c->last_scan) return 1;
    /* A battery known by type can rest for 60 seconds. Otherwise the limit is 5 seconds, so that a
       driver that registers late is picked up soon: last scanned at 10000, the cache is stale from
       15000 on. */
    int64_t limit = c->source[0] == SRC_TYPE ? 60000 : 5000;
    if (now - c->last_scan >= limit) return 1;
    for (int i = 0; i < 3; i++) {
        if (c->source[i] != SRC_TYPE) continue;
        char type[64];
        read_type(p, c->name[i], type, sizeof type);
        if (strcmp(type, slot_types[i]) != 0) return 1;
    }
    return 0;
}

static int online_of(const struct powerd_paths* p, const char* supply) {
    long long v = supply_int(p, supply, "online");
    if (v < 0 && v == -1) {
        /* -1 is also what an unreadable file gives; an online file never holds a negative number */
        return -1;
    }
    /* Any other value than 0 counts as online, so a file that reads 2 gives 1. */
    return v == 0 ? 0 : 1;
}

static int is_pid_text(const char* s) {
    if (!*s) return 0;
    for (; *s; s++)
        if (*s < '0' || *s > '9') return 0;
    return 1;
}

/* Returns 1 while the hook holds off suspend. Doubt counts as held: a path too long, an unreadable
   or empty file and a text without a valid pid all give 1. It gives 0 when no hook is configured,
   the file is missing, or the process it names is gone. "1234 transparent-idle" holds as long as
   pid 1234 exists and also sets allows_transparent. */
int hook_active(const struct powerd_paths* p, int* allows_transparent) {
    *allows_transparent = 0;
    const char* hook = p->p[PP_HOOK];
    if (!hook || !*hook) return 0;
    char full[1024];
    if (root_join(p, hook, full, sizeof full) != 0) return 1;
    struct stat st;
    /* Only a file that is surely missing means no hook. Any other error, such as a denied
       permission, leaves the question open and so holds. */
    if (stat(full, &st) != 0) return errno == ENOENT || errno == ENOTDIR ? 0 : 1;
    char buf[256];
    if (read_file_at(full, buf, sizeof buf, NULL) != 0 || !buf[0]) return 1;
    /* strtol would skip leading blanks and take a sign, so the first character is checked to be a
       digit beforehand. */
    if (buf[0] < '0' || buf[0] > '9') return 1;
    char* end;
    errno = 0;
    long pid = strtol(buf, &end, 10);
    if (errno || pid <= 0 || pid > INT_MAX) return 1;
    const char* w = end;
    int allows = 0;
    if (*w == ' ' || *w == '\t') {
        while (*w == ' ' || *w == '\t') w++;
        char word[64];
        size_t n = strlen(w);
        while (n > 0 && (w[n - 1] == '\r' || w[n - 1] == '\n')) n--;
        /* A word of 64 characters or more cannot be the one looked for, so it is not copied and
           gives no permission. */
        if (n < sizeof word) {
            memcpy(word, w, n);
            word[n] = 0;
            allows = strcmp(word, "transparent-idle") == 0;
        }
    }
    /* The holder's liveness is asked of the real /proc: the hook names a
     * process of this system, never one of the copied tree. */
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/%ld", pid);
    /* A holder that has exited no longer counts, so a hook file left behind does not block suspend
       for good. allows_transparent stays 0 on this way out. */
    if (stat(proc, &st) != 0) return 0;
    *allows_transparent = allows;
    return 1;
}

/* The base name of a process's first command-line word, under the root. */
static int process_name(const struct powerd_paths* p, const char* pid, char* out, size_t size) {
    char rel[512], buf[512];
    snprintf(rel, sizeof rel, "%s/%s/cmdline", p->p[PP_PROC], pid);
    char full[1024];
    if (root_join(p, rel, full, sizeof full) != 0) return -1;
    int fd = open(full, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    ssize_t n;
    /* A single read is enough, as only the first word matters. The words in cmdline are separated
       by NUL bytes, so the string calls below stop at the end of the first: "/usr/sbin/pm"
       followed by its arguments gives "pm". */
    do {
        n = read(fd, buf, sizeof buf - 1);
    } while (n < 0 && errno == EINTR);
    close(fd);
    /* Kernel threads have an empty cmdline, so they have no name here and never match. */
    if (n <= 0) return -1;
    buf[n] = 0;
    const char* base = strrchr(buf, '/');
    base = base ? base + 1 : buf;
    if (strlen(base) >= 256 || strlen(base) >= size) return -1;
    snprintf(out, size, "%s", base);
    return 0;
}

/* Returns the pid of the first match in directory order, or -1 when nothing matches or the process
   directory cannot be opened. A process that exits during the walk just fails to give a name and
   is passed over. The excluded pid lets a caller leave out a process it already knows, such as
   itself. */
int find_process(const struct powerd_paths* p, const char* name, int excluded) {
    char full[1024];
    if (root_join(p, p->p[PP_PROC], full, sizeof full) != 0) return -1;
    DIR* d = opendir(full);
    if (!d) return -1;
    struct dirent* e;
    int found = -1;
    while ((e = readdir(d))) {
        if (!is_pid_text(e->d_name)) continue;
        char base[256];
        if (process_name(p, e->d_name, base, sizeof base) != 0) continue;
        if (strcmp(base, name) != 0) continue;
        long pid = strtol(e->d_name, NULL, 10);
        if (pid <= 0 || pid > INT_MAX || pid == excluded) continue;
        found = (int)pid;
        break;
    }
    closedir(d);
    return found;
}

/* Checks a pid that is already known. A pid can be reused by another program, so its existence
   alone would not prove that it is still the named process. */
int process_is(const struct powerd_paths* p, int pid, const char* name) {
    char id[32], base[256];
    snprintf(id, sizeof id, "%d", pid);
    return process_name(p, id, base, sizeof base) == 0 && strcmp(base, name) == 0;
}

/* Counts the established connections whose local port is the given one. A table that cannot be
   opened counts as 0, which is normal for the IPv6 table on a kernel without IPv6. */
static int count_table(const struct powerd_paths* p, const char* table, int port) {
    char full[1024];
    if (root_join(p, table, full, sizeof full) != 0) return 0;
    FILE* f = fopen(full, "re");
    if (!f) return 0;
    char line[512];
    int count = 0, first = 1;
    while (fgets(line, sizeof line, f)) {
        size_t n = strlen(line);
        int whole = n > 0 && line[n - 1] == '\n';
        /* fgets stopped at the buffer's size, not at a line's end. Without skipping the remainder,
           the next call would return the middle of this line as if it were a new row. */
        if (!whole && !feof(f)) {
            /* longer than any table line: skip the rest of it */
            int ch;
            while ((ch = fgetc(f)) != EOF && ch != '\n') {
            }
            first = 0;
            continue;
        }
        /* The first line holds the column titles and is not a connection. */
        if (first) {
            first = 0;
            continue;
        }
        char* save;
        char* sl = strtok_r(line, " \t\n", &save);
        char* local = sl ? strtok_r(NULL, " \t\n", &save) : NULL;
        char* remote = local ? strtok_r(NULL, " \t\n", &save) : NULL;
        char* state = remote ? strtok_r(NULL, " \t\n", &save) : NULL;
        if (!state) continue;
        /* The address and port are written in hexadecimal with a colon between them, in both
           tables. Port 22 appears as ":0016", so the text after the last colon is read in base 16. */
        char* colon = strrchr(local, ':');
        if (!colon) continue;
        char* end;
        unsigned long lp = strtoul(colon + 1, &end, 16);
        if (end == colon + 1 || *end) continue;
        unsigned long st = strtoul(state, &end, 16);
        if (end == state || *end) continue;
        /* State 1 is an established connection in the kernel's table. Listening sockets and those
           closing down have other numbers and are left out. */
        if ((int)lp == port && st == 1) count++;
    }
    fclose(f);
    return count;
}

/* Both tables are needed, as a listener open to both protocols shows its IPv4 clients in the IPv6
   table. A connection stands in one of the two, so the sum counts none twice. */
int count_ssh(const struct powerd_paths* p, int port) {
    return count_table(p, p->p[PP_TCP4], port) + count_table(p, p->p[PP_TCP6], port);
}

/* Matches the kernel's words exactly, capitals included, after cutting white space at both ends of
   a private copy. Any other text is CS_UNKNOWN. */
static int parse_status(const char* text) {
    char buf[512];
    snprintf(buf, sizeof buf, "%s", text);
    char* s = buf;
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\v' || *s == '\f') s++;
    size_t n = strlen(s);
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\n' || s[n - 1] == '\r' || s[n - 1] == '\v' ||
                     s[n - 1] == '\f'))
        s[--n] = 0;
    if (!strcmp(s, "Full")) return CS_FULL;
    if (!strcmp(s, "Charging")) return CS_CHARGING;
    if (!strcmp(s, "Discharging")) return CS_DISCHARGING;
    if (!strcmp(s, "Not charging")) return CS_NOT_CHARGING;
    return CS_UNKNOWN;
}

/* Whether this device has no charger node and tells a cable by its USB
 * device controller's state (the device table's quirk). */
static int cable_from_usb_controller(const struct powerd_paths* p) {
    char full[1024];
    if (root_join(p, "/proc/device-tree/model", full, sizeof full) != 0) return 0;
    const struct orvell_device* d = orvell_device_from_file(full);
    return d && d->cable == ORVELL_CABLE_USB_CONTROLLER;
}

/* The cache belongs to the caller and must be kept between calls, as it carries the chosen names
   and the time of the last scan. The snapshot is overwritten in full. */
void sample_power(const struct powerd_paths* p, const struct power_config* c, struct power_snapshot* s,
                  struct supply_cache* cache, int64_t now) {
    memset(s, 0, sizeof *s);
    /* Zero is a real reading for these fields, so the cleared memory is not enough and each starts
       as unknown. */
    s->mains_online = s->usb_online = s->capacity = s->current_now = s->voltage_now = s->charge_full = -1;

    if (cache_stale(p, cache, now)) scan_supplies(p, cache, now);

    int allows;
    s->hook_active = hook_active(p, &allows);
    s->hook_allows_transparent = allows;
    s->card_shared = p->p[PP_CARD] && *p->p[PP_CARD] && root_exists(p, p->p[PP_CARD]);

    s->mains_source = cache->source[1];
    snprintf(s->mains_name, sizeof s->mains_name, "%s", cache->name[1]);
    s->usb_source = cache->source[2];
    snprintf(s->usb_name, sizeof s->usb_name, "%s", cache->name[2]);
    if (s->mains_name[0]) s->mains_online = online_of(p, s->mains_name);
    if (s->usb_name[0]) s->usb_online = online_of(p, s->usb_name);

    s->battery_source = cache->source[0];
    snprintf(s->battery_name, sizeof s->battery_name, "%s", cache->name[0]);
    if (s->battery_name[0]) {
        char rel[1024], buf[512];
        supply_attr_path(p, s->battery_name, "capacity", rel, sizeof rel);
        /* Kept apart from the value, so that report_supplies can tell a kernel without a capacity
           file from a file that does not hold a number. */
        s->capacity_file = root_exists(p, rel);
        s->capacity = (int32_t)supply_int(p, s->battery_name, "capacity");
        s->current_now = (int32_t)supply_int(p, s->battery_name, "current_now");
        s->voltage_now = (int32_t)supply_int(p, s->battery_name, "voltage_now");
        s->charge_full = (int32_t)supply_int(p, s->battery_name, "charge_full");
        supply_attr_path(p, s->battery_name, "status", rel, sizeof rel);
        s->status = read_root_file(p, rel, buf, sizeof buf) == 0 ? parse_status(buf) : CS_UNKNOWN;
    }

    /* The controller is asked only when neither supply gave an online state. One readable supply
       is enough to settle the question without it. */
    if (s->mains_online == -1 && s->usb_online == -1 && cable_from_usb_controller(p)) {
        static const char* attached[] = {"powered", "default", "addressed", "configured", "suspended"};
        const char* state = "/sys/class/udc/ci_hdrc.0/state";
        for (size_t i = 0; i < 5; i++)
            if (root_equals(p, state, attached[i])) s->usb_online = 1;
        /* "Off the cable" needs more proof than "on" does. The controller must also be suspended,
           and the state is read again afterwards, so a cable plugged in between the two reads is
           not taken for absent. Whatever falls between the two cases stays -1 and sets
           unknown_power. */
        if (s->usb_online != 1 && root_equals(p, state, "not attached") &&
            root_equals(p, "/sys/bus/platform/devices/ci_hdrc.0/power/runtime_status", "suspended") &&
            root_equals(p, state, "not attached"))
            s->usb_online = 0;
        snprintf(s->usb_name, sizeof s->usb_name, "ci_hdrc.0");
        s->usb_source = SRC_UDC;
        if (s->usb_online == -1) s->unknown_power = 1;
    }

    /* The tables are not read when SSH does not inhibit, so 0 here can also mean "not counted". */
    s->ssh_sessions = c->ssh_inhibits ? count_ssh(p, c->ssh_port) : 0;
}

/* Forgets what has been logged, so the next report_supplies states every supply again as if for
   the first time. */
void snapshot_reset_reports(void) {
    memset(&powerd.rep_battery, 0, sizeof powerd.rep_battery);
    memset(&powerd.rep_mains, 0, sizeof powerd.rep_mains);
    memset(&powerd.rep_usb, 0, sizeof powerd.rep_usb);
    powerd.battery_no_percent_said = 0;
    powerd.battery_reported = 0;
}

/* Logs the choice of node once per change of source or name, and the unknown state once per spell.
   Online values of -1, -1, 1 on one node give one message for the unknown state and one when it
   reads 1. A plain change between 0 and 1 is not logged here. */
static void report_one(struct supply_report* r, const char* label, const char* type, int source, const char* name,
                       int online) {
    if (!r->said || r->source != source || strcmp(r->name, name) != 0) {
        r->said = 1;
        r->source = source;
        snprintf(r->name, sizeof r->name, "%s", name);
        /* A different node starts with a clean slate, so its own unknown state is reported even if
           the previous node's already was. */
        r->unknown_said = 0;
        switch (source) {
            case SRC_TYPE:
                log_message("%s: reading %s, the node whose type is %s", label, name, type);
                break;
            case SRC_NAME:
                log_message("%s: no power supply reports type %s, so falling back to the configured name %s", label,
                            type, name);
                break;
            case SRC_UDC:
                log_message("%s: reading %s attachment and runtime power state", label, name);
                break;
            default:
                log_message("%s: there is no %s node to read and no name to fall back to", label, type);
                break;
        }
    }
    if (online == -1) {
        if (!r->unknown_said) {
            r->unknown_said = 1;
            if (source == SRC_UDC)
                log_message("%s: controller state is unknown; automatic timers are held", label);
            else
                log_message(
                    "%s: nothing here has a readable online file, so the %s state is UNKNOWN and not \"off "
                    "the cable\" - whether the device is on power is decided by the supplies that can be read",
                    label, label);
        }
    } else if (r->unknown_said) {
        r->unknown_said = 0;
        log_message("%s: %s reads online %d now", label, name, online);
    }
}

void report_supplies(const struct power_snapshot* s) {
    struct supply_report* b = &powerd.rep_battery;
    if (!b->said || b->source != s->battery_source || strcmp(b->name, s->battery_name) != 0) {
        b->said = 1;
        b->source = s->battery_source;
        snprintf(b->name, sizeof b->name, "%s", s->battery_name);
        powerd.battery_no_percent_said = 0;
        if (s->battery_source == SRC_TYPE)
            log_message("battery: reading %s, the node whose type is Battery", s->battery_name);
        else if (s->battery_source == SRC_NAME)
            log_message("battery: no power supply reports type Battery, so falling back to the configured name %s",
                        s->battery_name);
        else
            log_message(
                "battery: there is no battery node to read and no name to fall back to, so there is no "
                "percentage and no low-battery action on this device");
    }
    /* The battery's counterpart of the unknown state in report_one: said once, then withdrawn by a
       message when a percentage comes back. The three texts separate no node, no capacity file and
       an unreadable one. */
    if (s->capacity == -1) {
        if (!powerd.battery_no_percent_said) {
            powerd.battery_no_percent_said = 1;
            if (!s->battery_name[0])
                log_message(
                    "battery: no percentage, so nothing will warn at low_battery_warn_percent and nothing "
                    "will power off at low_battery_off_percent");
            else if (!s->capacity_file)
                log_message(
                    "battery: %s has no capacity file, so this kernel offers no percentage at all - nothing "
                    "will warn at low_battery_warn_percent and nothing will power off at "
                    "low_battery_off_percent",
                    s->battery_name);
            else
                log_message(
                    "battery: %s has a capacity file that does not read as a number - nothing will warn at "
                    "low_battery_warn_percent and nothing will power off at low_battery_off_percent",
                    s->battery_name);
        }
    } else if (powerd.battery_no_percent_said) {
        powerd.battery_no_percent_said = 0;
        log_message("battery: %s reads %d%% now, so the low-battery actions are live again", s->battery_name,
                    s->capacity);
    }
    report_one(&powerd.rep_mains, "mains", "Mains", s->mains_source, s->mains_name, s->mains_online);
    report_one(&powerd.rep_usb, "usb", "USB", s->usb_source, s->usb_name, s->usb_online);
}
