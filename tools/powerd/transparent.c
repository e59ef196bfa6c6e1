/* Transparent idle: between uses, suspend the system behind whatever the
 * panel shows, with the touch controller (and the accelerometer) armed as
 * wake sources and an RTC alarm for the next thing that falls due.  Other
 * programs hold it off with a shared lock on the idle-work file. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "powerd.h"

/* Decides whether the system may sleep behind the screen, does it, and judges the result.
   transparent_round builds a plan from the policy, the snapshot and the idle-work lease, and
   transparent_gate and transparent_verdict turn it into a yes or a reason to hold off.
   transparent_suspend then arms the wake sources, sleeps and puts them back. The lease is taken
   before the decision and kept until the round ends, so other programs cannot start work in
   between. The sleep's measured length feeds the backoff that the next verdict reads. */
const char* transparent_gate(const struct policy_state* s, const struct power_snapshot* snap,
                             const struct policy_decision* d) {
    if (snap->hook_active && !snap->hook_allows_transparent) return GATE_HOOK;
    if (d->gate != GATE_HOOK) return d->gate;
    /* The hook's holder allowed transparent idle: look again without it. */
    if (snap->card_shared) return GATE_CARD;
    /* The decision names a single gate, so with the hook at the front the others may never have
       been seen. They are tested here again one by one. */
    if (s->cfg.ssh_inhibits && snap->ssh_sessions > 0) return GATE_SSH;
    if (snap->unknown_power) return GATE_UNKNOWN_POWER;
    if (snapshot_on_power(snap) && (d->power_off_held || !s->cfg.suspend_on_power)) return GATE_POWER;
    return NULL;
}

/* Uses only its arguments, with no file or clock access, and all times are in milliseconds on one
   clock. The first test that fails gives the reason, so their order decides what is logged. On a
   yes, deadline is the moment to wake for, or -1 for none. */
struct transparent_verdict transparent_verdict(const struct transparent_plan* p, const struct wake_backoff* b) {
    struct transparent_verdict v = {0, -1, NULL};
    if (!p->enabled || !p->supported) {
        v.reason = "disabled or unsupported";
        return v;
    }
    if (!p->lease_tried || !p->lease_held) {
        v.reason = "work lease unavailable";
        return v;
    }
    if (p->something_holds) {
        v.reason = "input or work pending";
        return v;
    }
    /* Stricter than the gate: external power stops this kind of sleep even where suspend_on_power
       lets the gate pass. */
    if (p->on_power) {
        v.reason = "external power or unknown cable state";
        return v;
    }
    /* -1 means "no deadline", so only values below it are invalid. Ruling out negative and future
       times here keeps the subtractions below meaningful. */
    if (p->now < 0 || p->last_interaction < 0 || p->last_interaction > p->now || p->quiet < 0 ||
        p->sleep_deadline < -1 || p->off_deadline < -1) {
        v.reason = "invalid clock or deadline";
        return v;
    }
    if (p->now < b->until) {
        v.reason = "wake failure backoff";
        return v;
    }
    if (p->now - p->last_interaction < p->quiet) {
        v.reason = "recent interaction";
        return v;
    }
    /* Takes the earlier of the two deadlines, where -1 must not win as the smaller number. With
       sleep at 90000 and off at 70000 the result is 70000. */
    int64_t deadline = -1;
    if (p->sleep_deadline != -1) deadline = p->sleep_deadline;
    if (p->off_deadline != -1 && (deadline == -1 || p->off_deadline < deadline)) deadline = p->off_deadline;
    /* With less than two seconds left, sleeping is not worth it and the alarm could come too late.
       At 100000 a deadline of 101500 holds off, while 102000 still goes. */
    if (deadline != -1 && (p->now >= deadline || deadline - p->now < 2000)) {
        v.reason = "deadline due";
        return v;
    }
    v.go = 1;
    v.deadline = deadline;
    return v;
}

/* Doubles the pause with each failure in a row: 10, 20, 40, 80 and 160 seconds, then 300, since
   320 is over the cap. One success clears both fields. The bound on the exponent keeps the shift
   small however many failures there are. */
void backoff_update(struct wake_backoff* b, int64_t now, int failed) {
    if (!failed) {
        b->failures = 0;
        b->until = 0;
        return;
    }
    int exponent = b->failures < 5 ? b->failures : 5;
    b->failures = b->failures + 1 < 6 ? b->failures + 1 : 6;
    int64_t pause = (int64_t)10000 << exponent;
    if (pause > 300000) pause = 300000;
    b->until = now + pause;
}

/* Reads a small file whole, trailing CR and LF cut. */
static int read_small(const char* path, char* buf, size_t size) {
    size_t n;
    if (read_file_at(path, buf, size, &n) != 0) {
        if (errno == EFBIG) errno = EOVERFLOW;
        return -1;
    }
    while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n')) buf[--n] = 0;
    return 0;
}

/* Looks without waiting and without reading, so a waiting event stays for the normal input loop.
   It returns -1 for pending input as well as for errors, with errno telling which: EBUSY is input
   and ENODEV a descriptor that is not open. */
static int input_pending(const int* fds, int nfds) {
    for (int i = 0; i < nfds; i++) {
        struct pollfd pfd = {fds[i], POLLIN, 0};
        int r;
        do {
            r = poll(&pfd, 1, 0);
        } while (r < 0 && errno == EINTR);
        if (r < 0) return -1;
        if (pfd.revents & POLLNVAL) {
            errno = ENODEV;
            return -1;
        }
        if (r > 0 && (pfd.revents & POLLIN)) {
            errno = EBUSY;
            return -1;
        }
    }
    return 0;
}

static int put_text(const char* path, const char* text) { return write_whole_file(path, text, strlen(text)); }

/* Performs one sleep and returns after the wake, 0 on success or -1 with errno. The first failure
   is kept in err, which makes the later steps fall through to the common cleanup. alarm_seconds of
   0 means no alarm. */
int transparent_suspend(const struct transparent_files* f, const int* fds, int nfds, long long alarm_seconds) {
    if (!f || alarm_seconds < 0) {
        errno = EINVAL;
        return -1;
    }
    if (input_pending(fds, nfds) != 0) return -1;
    int lock;
    do {
        /* The file's existence is the lock. O_EXCL makes the creation fail if anyone else has it,
           and then nothing has been changed yet. */
        lock = open(f->lock, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } while (lock < 0 && errno == EINTR);
    if (lock < 0) return -1;
    int err = 0;
    char line[64];
    int n = snprintf(line, sizeof line, "%ld transparent\n", (long)getpid());
    if (write(lock, line, (size_t)n) != n) err = errno ? errno : EIO;

    int use_accel = 0, armed = 0, alarm_set = 0;
    char buf[64];
    if (!err) {
        /* Only a source found "disabled" is armed. That makes writing "disabled" afterwards a true
           restore, and leaves alone a source that something else has enabled. */
        if (read_small(f->touch, buf, 32) != 0)
            err = errno;
        else if (strcmp(buf, "disabled") != 0)
            err = EBUSY;
    }
    if (!err && f->have_accel) {
        struct stat st;
        if (stat(f->accel, &st) == 0) {
            use_accel = 1;
            if (read_small(f->accel, buf, 32) != 0)
                err = errno;
            else if (strcmp(buf, "disabled") != 0)
                err = EBUSY;
        }
    }
    if (!err) {
        /* An alarm already set belongs to someone else. It is neither overwritten nor cleared, and
           the sleep is given up. */
        if (read_small(f->rtc_alarm, buf, 64) != 0)
            err = errno;
        else if (buf[0])
            err = EBUSY;
    }
    if (!err && alarm_seconds > 0) {
        char* end;
        if (read_small(f->rtc_seconds, buf, 64) != 0) {
            err = errno;
        } else {
            errno = 0;
            long long now = strtoll(buf, &end, 10);
            /* The alarm is an absolute time on the RTC's own clock: 1000 now and 90 seconds give
               1090. The last test rules out an overflow in that sum. */
            if (end == buf || *end || errno || now < 0 || now > LLONG_MAX - alarm_seconds) {
                err = EINVAL;
            } else {
                char when[32];
                snprintf(when, sizeof when, "%lld\n", now + alarm_seconds);
                if (put_text(f->rtc_alarm, when) != 0)
                    err = errno;
                else
                    alarm_set = 1;
            }
        }
    }
    if (!err) {
        if (put_text(f->touch, "enabled\n") != 0) {
            err = errno;
        } else if (use_accel && put_text(f->accel, "enabled\n") != 0) {
            err = errno;
            /* armed is still 0 on this path, so the cleanup below would skip the touch controller.
               It has to be undone here. */
            put_text(f->touch, "disabled\n");
        } else {
            armed = 1;
        }
    }
    if (!err) {
        char count[64];
        /* Linux refuses this count when it is written back after a further wake event, and once it
           is accepted, a new event aborts the sleep. Input is polled after the read and again
           after the write, so a touch that arrives while getting ready is not slept through. */
        if (read_small(f->wakeup_count, count, 64) != 0 || input_pending(fds, nfds) != 0)
            err = errno;
        else {
            size_t cl = strlen(count);
            /* The newline takes the place of the terminating NUL, so count is no string from here
               on and its length is passed along. */
            count[cl] = '\n';
            if (write_whole_file(f->wakeup_count, count, cl + 1) != 0 || input_pending(fds, nfds) != 0)
                err = errno;
            else if (powerd_seam.enter_sleep(f->state, "mem\n", 4) != 0)
                err = errno;
        }
    }
    /* Runs after a wake and after a failed attempt alike. The alarm has its own flag, as it may be
       set although the arming failed. */
    if (armed) {
        put_text(f->touch, "disabled\n");
        if (use_accel) put_text(f->accel, "disabled\n");
    }
    if (alarm_set) put_text(f->rtc_alarm, "0\n");
    close(lock);
    unlink(f->lock);
    if (err) {
        /* The cleanup calls may have changed errno, so the first error is put back for the
           caller's message. */
        errno = err;
        return -1;
    }
    return 0;
}

/* The exclusive side of the idle-work lease: a regular file with one link,
 * ours, reached without a symbolic link. */
static int take_lease(const char* path, int* held) {
    *held = 0;
    int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st;
    /* The checks are made on the open descriptor, so they apply to the very file that gets locked,
       even if the path is replaced meanwhile. */
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != geteuid()) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    int r;
    do {
        /* Does not wait. A holder of the shared lock leaves held at 0 with a valid descriptor,
           which the caller must still release. */
        r = flock(fd, LOCK_EX | LOCK_NB);
    } while (r < 0 && errno == EINTR);
    *held = r == 0;
    return fd;
}

/* Closing the descriptor also drops its flock. -1 is accepted, so a failed take_lease needs no
   separate way out. */
static void release(int fd) {
    if (fd >= 0) close(fd);
}

/* Finds the row of the waking interrupt and checks whether the accelerometer is among its names.
   If so, the policy is told of a turn. Any doubt on the way returns quietly, as the wake then just
   counts as an ordinary one. */
static void wake_reason(void) {
    const struct powerd_paths* p = &powerd.paths;
    char buf[64];
    if (read_root_file(p, p->p[PP_WAKE_IRQ], buf, sizeof buf) != 0) return;
    char* end;
    errno = 0;
    long irq = strtol(buf, &end, 10);
    if (end == buf || errno || irq <= 0) return;
    for (; *end; end++)
        if (*end != ' ' && *end != '\t' && *end != '\n') return;
    char full[1024];
    if (root_join(p, p->p[PP_INTERRUPTS], full, sizeof full) != 0) return;
    FILE* f = fopen(full, "re");
    if (!f) return;
    char line[1024];
    int turned = 0;
    while (fgets(line, sizeof line, f)) {
        char* s = line;
        while (*s == ' ' || *s == '\t') s++;
        char* e;
        long n = strtol(s, &e, 10);
        if (e == s || n != irq || *e != ':') continue;
        char* save;
        /* Devices sharing an interrupt are listed with commas between them, so the comma splits
           words too. Whole words are compared, not parts of a name. */
        for (char* w = strtok_r(e + 1, " \t\r\n,", &save); w; w = strtok_r(NULL, " \t\r\n,", &save))
            if (p->p[PP_ACCEL_IRQ] && strcmp(w, p->p[PP_ACCEL_IRQ]) == 0) turned = 1;
        break;
    }
    fclose(f);
    if (turned) {
        policy_turn_wake(&powerd.pol, now_ms());
        log_message(
            "transparent idle: woken by a turn of the device, so the idle clock starts again and the page has "
            "time to follow the turn");
    }
}

void transparent_round(const struct policy_decision* d, int64_t now) {
    const struct powerd_paths* p = &powerd.paths;
    const struct policy_state* pol = &powerd.pol;
    const struct power_snapshot* snap = &powerd.snap;
    struct transparent_plan plan;
    memset(&plan, 0, sizeof plan);
    plan.enabled = 1;
    /* Without any one of these the sleep cannot be prepared or ended properly. The accelerometer
       is not listed, as touch and alarm do without it. */
    const int need[] = {PP_LOCK, PP_TOUCH_WAKE, PP_RTC_ALARM, PP_RTC_SECONDS, PP_WAKEUP_COUNT, PP_SLEEP_STATE};
    plan.supported = 1;
    for (size_t i = 0; i < sizeof need / sizeof need[0]; i++)
        if (!p->p[need[i]] || !*p->p[need[i]]) plan.supported = 0;
    plan.now = now;
    plan.last_interaction = now - d->sleep_clock_s * 1000;
    if (plan.last_interaction < 0) plan.last_interaction = 0;
    plan.quiet = (int64_t)pol->cfg.transparent_idle_seconds * 1000;
    /* Zero idle_minutes means no sleep deadline. Otherwise it counts from the last interaction: 10
       minutes give that time plus 600000. */
    plan.sleep_deadline = pol->cfg.idle_minutes ? plan.last_interaction + (int64_t)pol->cfg.idle_minutes * 60000 : -1;
    long long wake = power_off_wake_in(pol, snap, now);
    plan.off_deadline = wake >= 0 ? now + wake * 1000 : -1;

    char work[1024];
    struct stat st;
    /* The work file must already be there. If it is missing or no regular file, the round ends
       without a log line. */
    if (root_join(p, p->p[PP_IDLE_WORK], work, sizeof work) != 0 || lstat(work, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    int held = 0;
    int lease = take_lease(work, &held);
    plan.lease_tried = 1;
    plan.lease_held = held;
    const char* gate = transparent_gate(pol, snap, d);
    plan.something_holds = gate != NULL;
    plan.on_power = snapshot_on_power(snap);
    struct transparent_verdict v = transparent_verdict(&plan, &powerd.backoff);
    if (!v.go) {
        const char* reason = v.reason;
        if (strcmp(reason, "input or work pending") == 0 && gate) reason = gate;
        /* Logs a new reason only, and at most one a minute. The stored reason changes only when it
           is logged, so one that comes up too early still gets its turn if it lasts. */
        if ((!powerd.holding_reason || strcmp(reason, powerd.holding_reason) != 0) &&
            now - powerd.holding_logged_at >= 60000) {
            log_message("transparent idle: holding off: %s", reason);
            powerd.holding_reason = reason;
            powerd.holding_logged_at = now;
        }
        release(lease);
        return;
    }
    powerd.holding_reason = NULL;

    char wlan[1024];
    if (root_join(p, "/sys/class/net/wlan0", wlan, sizeof wlan) == 0) {
        if (lstat(wlan, &st) == 0) {
            if (pol->cfg.wifi_on_suspend == 1) {
                log_message(
                    "transparent idle: holding off, wifi_on_suspend is keep and a held link makes this cost "
                    "ten times more. (stock drops the link and sleeps at 1.96 mA; holding it up costs 19.7)");
            } else {
                /* An interface that is present ends this round even when the command succeeds. A
                   later round goes on once wlan0 is gone. */
                char* argv[] = {(char*)"/usr/sbin/velmar-wifi", (char*)"idle-off", NULL};
                if (run_command(argv, powerd.opt.dry_run) == 0)
                    log_message(
                        "transparent idle: the radio is down and the switch still says on, which is the state "
                        "stock sits in between uses: Wi-Fi enabled, icon crossed out. It comes back when "
                        "somebody opens the Wi-Fi drop-down, not on the next page turn.");
            }
            release(lease);
            return;
        }
        if (errno != ENOENT && errno != ENOTDIR) {
            log_message(
                "transparent idle: holding off, the radio's state could not be read and an unknown radio is "
                "an unknown drain");
            release(lease);
            return;
        }
    }

    int fds[32];
    int nfds = 0;
    for (size_t i = 0; i < powerd.ndev && nfds < 32; i++)
        if (powerd.devs[i].fd >= 0) fds[nfds++] = powerd.devs[i].fd;
    /* With no input device open, a touch during the preparation could not be noticed, so there is
       no sleep. */
    if (nfds == 0) {
        release(lease);
        return;
    }
    struct transparent_files files;
    memset(&files, 0, sizeof files);
    if (root_join(p, p->p[PP_LOCK], files.lock, sizeof files.lock) != 0 ||
        root_join(p, p->p[PP_TOUCH_WAKE], files.touch, sizeof files.touch) != 0 ||
        root_join(p, p->p[PP_RTC_ALARM], files.rtc_alarm, sizeof files.rtc_alarm) != 0 ||
        root_join(p, p->p[PP_RTC_SECONDS], files.rtc_seconds, sizeof files.rtc_seconds) != 0 ||
        root_join(p, p->p[PP_WAKEUP_COUNT], files.wakeup_count, sizeof files.wakeup_count) != 0 ||
        root_join(p, p->p[PP_SLEEP_STATE], files.state, sizeof files.state) != 0) {
        release(lease);
        return;
    }
    if (p->p[PP_ACCEL_WAKE] && *p->p[PP_ACCEL_WAKE]) {
        if (root_join(p, p->p[PP_ACCEL_WAKE], files.accel, sizeof files.accel) != 0) {
            release(lease);
            return;
        }
        files.have_accel = 1;
    }
    long long alarm = 0;
    if (v.deadline != -1) {
        int64_t left = v.deadline - now;
        /* Rounds up to whole seconds, as the alarm knows nothing finer: 2500 ms left becomes 3
           seconds. */
        alarm = left < 1 ? 1 : (left + 999) / 1000;
    }
    /* Stands after all checks and before the first write to the system's power files, so a dry run
       reports a real decision. */
    if (powerd.opt.dry_run) {
        log_message("transparent idle: would suspend behind the screen now%s (dry run)",
                    alarm ? ", with an alarm" : ", waking on touch only");
        release(lease);
        return;
    }
    if (p->p[PP_STATE_EXT] && *p->p[PP_STATE_EXT]) {
        char ext[1024];
        if (root_join(p, p->p[PP_STATE_EXT], ext, sizeof ext) == 0) {
            int fd = open(ext, O_WRONLY | O_CLOEXEC);
            if (fd >= 0) {
                ssize_t w;
                do {
                    w = write(fd, "0\n", 2);
                } while (w < 0 && errno == EINTR);
                if (w != 2)
                    log_message(
                        "transparent idle: could not ask for the shallow suspend tier (%s); going on, because "
                        "a tier that will not move is a kernel that has none",
                        w < 0 ? strerror(errno) : "a short write");
                close(fd);
            }
        }
    }
    if (transparent_suspend(&files, fds, nfds, alarm) != 0) {
        log_message("transparent idle: did not suspend (%s). Backing off before the next attempt.", strerror(errno));
        backoff_update(&powerd.backoff, now, 1);
        release(lease);
        return;
    }
    int64_t boot, mono;
    if (sample_clocks(&boot, &mono) != 0) {
        /* Without the clocks the sleep cannot be measured. The suspend itself worked, so it counts
           as a success. */
        backoff_update(&powerd.backoff, now, 0);
        release(lease);
        return;
    }
    int64_t jump = policy_quiet_sleep(&powerd.pol, boot - mono);
    if (jump >= 1)
        log_message(
            "transparent idle: asleep for %lld ms behind the screen, and the idle clock kept running, so a "
            "sleep somebody set still falls due on time",
            (long long)jump);
    else
        log_message(
            "transparent idle: suspended behind the screen and came back; this one set the clock baseline, so "
            "its length is not reported. The next one is measured.");
    /* A sleep of 1000 ms or less counts as a failure, so a source that wakes the system at once
       leads to longer pauses and not to a tight loop. A jump of 800 adds a failure and 5000 clears
       them. The pause starts from the time after the wake. */
    backoff_update(&powerd.backoff, mono, jump < 1001);
    wake_reason();
    release(lease);
}
