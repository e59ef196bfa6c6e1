/* Carrying out the decisions: an ordinary sleep through pm, a power off,
 * the suspend lock shared with other programs that run pm, sleeps other
 * programs ran, the kernel's autosleep with its wake alarm, and the
 * power-off deadline file the reMarkable session reads. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include "powerd.h"
#include "whole_file.h"

/* Runs the command and blocks until it ends. argv[0] goes to execv, so it has to be a path (PATH
   is not searched), and the list must end in NULL. The result is the command's exit status, 0 to
   255, or -1 when it could not be forked or waited for or died of a signal. A dry run logs the
   joined words and reports 0, so callers carry on as after a success. */
int run_command(char* const argv[], int dry) {
    if (dry) {
        char joined[512];
        size_t n = 0;
        joined[0] = 0;
        for (int i = 0; argv[i]; i++) {
            int w = snprintf(joined + n, sizeof joined - n, "%s%s", i ? " " : "", argv[i]);
            /* snprintf returns the length it wanted to write, so a value that reaches the
               remaining space means the text was cut. The part that fitted is still terminated and
               gets logged. */
            if (w < 0 || (size_t)w >= sizeof joined - n) {
                n = sizeof joined - 1;
                break;
            }
            n += (size_t)w;
        }
        log_message("dry run, not running: %s", joined);
        return 0;
    }
    /* Pending log text goes out before the fork so that it stands ahead of anything the command
       prints itself. */
    log_flush();
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        log_message("fork failed: %s", strerror(errno));
        return -1;
    }
    if (pid == 0) {
        execv(argv[0], argv);
        fprintf(stderr, "powerd: exec %s failed: %s\n", argv[0], strerror(errno));
        /* _exit leaves the child without running the exit handlers or flushing the stdio buffers
           it copied from the daemon. The parent sees 127 as an ordinary failing status. */
        _exit(127);
    }
    int status;
    pid_t w;
    do {
        /* A signal to the daemon can interrupt the wait while the child still runs. Giving up
           there would report a failure too early and leave the child unreaped. */
        w = waitpid(pid, &status, 0);
    } while (w < 0 && errno == EINTR);
    if (w < 0) {
        log_message("waitpid failed: %s", strerror(errno));
        return -1;
    }
    if (WIFSIGNALED(status)) {
        log_message("%s was killed by signal %d", argv[0], WTERMSIG(status));
        return -1;
    }
    return WEXITSTATUS(status);
}

/* A process counts as alive when its directory exists below PP_PROC, so no signal has to be sent
   to it. */
static int proc_alive_under_root(const struct powerd_paths* p, long pid) {
    char rel[512];
    snprintf(rel, sizeof rel, "%s/%ld", p->p[PP_PROC], pid);
    return root_exists(p, rel);
}

/* The pid the lock names: leading blanks, digits, then the end or a blank. */
static long lock_pid(const char* text) {
    /* Returns 0 for text that names no usable pid. "  412 transparent" gives 412, while "412x",
       "-5" and an empty text give 0. */
    const char* s = text;
    while (*s == ' ' || *s == '\t') s++;
    /* strtol would itself accept a sign or a leading newline, so the first character is checked
       here to keep those out. */
    if (*s < '0' || *s > '9') return 0;
    char* end;
    /* strtol sets errno on overflow but does not clear it on success, so an older error would
       otherwise reject a good number. */
    errno = 0;
    long v = strtol(s, &end, 10);
    /* The INT_MAX bound is what lets suspend_lock_holder narrow the pid to int without changing
       it. */
    if (errno || v <= 0 || v > INT_MAX) return 0;
    if (*end && *end != ' ' && *end != '\t' && *end != '\r' && *end != '\n') return 0;
    return v;
}

/* Gives the pid of the live process that holds the lock, or 0. No configured lock, an unreadable
   file, a text without a pid and a dead holder all come out as 0, so a leftover lock does not hold
   back sleep_now. */
int suspend_lock_holder(const struct powerd_paths* p) {
    const char* lock = p->p[PP_LOCK];
    if (!lock || !*lock) return 0;
    char buf[256];
    if (read_root_file(p, lock, buf, sizeof buf) != 0) return 0;
    long pid = lock_pid(buf);
    if (pid <= 0) return 0;
    return proc_alive_under_root(p, pid) ? (int)pid : 0;
}

/* A transparent suspend holds the lock only for its own length, so a lock
 * naming a dead daemon is one that died between arming the wake sources and
 * putting them back: left alone it would block every later transparent
 * suspend and keep the touch controller and the RTC alarm armed. */
void clear_stale_transparent_lock(void) {
    const struct powerd_paths* p = &powerd.paths;
    const char* lock = p->p[PP_LOCK];
    if (!lock || !*lock) return;
    char buf[256];
    if (read_root_file(p, lock, buf, sizeof buf) != 0) return;
    long pid = lock_pid(buf);
    /* A lock without the word " transparent" belongs to some other kind of sleep and is left in
       place, even when its process is dead. */
    if (pid <= 0 || !strstr(buf, " transparent")) return;
    /* A lock naming this very process is treated as stale too, without asking whether the pid is
       alive. This must therefore not be called while the process holds a transparent lock of its
       own. */
    if (pid != (long)getpid() && proc_alive_under_root(p, pid)) return;
    char full[1024];
    /* The lock goes first. If it cannot be removed, the wake sources stay as they are and a later
       call finds the same lock and tries again. */
    if (root_join(p, lock, full, sizeof full) != 0 || unlink(full) != 0) {
        log_message("a transparent-idle lock %s left by pid %ld could not be removed: %s", lock, pid, strerror(errno));
        return;
    }
    if (root_join(p, p->p[PP_TOUCH_WAKE], full, sizeof full) == 0) write_whole_file(full, "disabled\n", 9);
    /* The accelerometer entry is optional: it may be unset, empty or absent on the device, and is
       then skipped. */
    if (p->p[PP_ACCEL_WAKE] && *p->p[PP_ACCEL_WAKE] && root_exists(p, p->p[PP_ACCEL_WAKE]) &&
        root_join(p, p->p[PP_ACCEL_WAKE], full, sizeof full) == 0)
        write_whole_file(full, "disabled\n", 9);
    if (root_join(p, p->p[PP_RTC_ALARM], full, sizeof full) == 0) write_whole_file(full, "0\n", 2);
    log_message(
        "removed %s, a transparent-idle lock left by pid %ld, which is not running any more, and put back the "
        "wake sources and the RTC alarm it had armed",
        lock, pid);
}

/* Feeds queued events to the policy. sleep_now calls it between policy_own_suspend_started and
   policy_resumed, so the policy still considers itself inside its own sleep when it sees them. */
static void drain_devices(int64_t now) {
    for (size_t i = 0; i < powerd.ndev; i++)
        if (powerd.devs[i].fd >= 0) powerd_read_device(&powerd.devs[i], 1, now);
}

/* Runs one whole sleep and returns after the wake. `now` is the time before the sleep; everything
   after the command uses the clocks sampled again. The order of the policy calls matters: mark the
   sleep, run it, drain the input, add the time asleep, then report the resume and move the
   baseline. */
void sleep_now(int reason, int64_t now) {
    struct policy_state* pol = &powerd.pol;
    const struct powerd_options* o = &powerd.opt;
    /* Checked before anything is logged or changed, so a dropped request leaves the policy state
       untouched. */
    int holder = suspend_lock_holder(&powerd.paths);
    if (holder > 0) {
        log_message_at(now,
                       "a sleep is already on its way, pid %d holds %s, so this %s is dropped and no second %s is run. "
                       "(one pm at a time: it takes that lock before it draws anything and drops it on every path "
                       "out, and two of them racing is two suspends, two resumes and two restores for one press)",
                       holder, powerd.paths.p[PP_LOCK], sleep_reason_text(reason), o->suspend_cmd);
        return;
    }
    if (reason == SR_BUTTON)
        log_message_at(pol->pending_press_time,
                       "the power key came back up inside %d ms, so this is a short press and a sleep starts here",
                       pol->cfg.long_press_ms);
    log_message("suspending, reason %s", sleep_reason_text(reason));
    log_battery_line("before the sleep");
    if (powerd.snap.card_shared)
        log_message(
            "The card is a drive on a computer, and this sleep takes it away from them. (a suspend drops the "
            "device off the USB bus; anything half copied will be half copied)");
    if (powerd.snap.ssh_sessions > 0 && reason != SR_IDLE)
        log_message(
            "%d ssh session(s) are open and will be dropped: the USB gadget re-enumerates across a suspend, so "
            "the link comes back but this connection does not",
            powerd.snap.ssh_sessions);

    int64_t boot_before, mono_before, boot_after, mono_after;
    int ok_before = sample_clocks(&boot_before, &mono_before) == 0;
    /* Saved at once because the calls that follow may overwrite errno, and the message that needs
       it comes after the wake. */
    int err_before = errno;
    /* Seconds until the device should wake to power off. Zero or less means that no alarm is
       passed to the command. */
    long long wake = power_off_wake_in(pol, &powerd.snap, now);

    char seconds[32];
    /* Room for four words and the closing NULL. Without an alarm argv[2] stays NULL and ends the
       list after "suspend". */
    char* argv[5] = {(char*)o->suspend_cmd, (char*)"suspend", NULL, NULL, NULL};
    if (wake > 0) {
        snprintf(seconds, sizeof seconds, "%lld", wake);
        argv[2] = (char*)"--wake-in";
        argv[3] = seconds;
        powerd.last_armed_alarm = wake;
        /* The minutes are rounded up: 60 seconds read as 1 minute and 61 seconds as 2. */
        log_message(
            "The device will wake itself in %lld minutes to switch off, unless somebody comes back to it "
            "first. (power_off_minutes=%d, so pm arms rtc1 at the deadline and this sleep ends there or at a "
            "press, the cover or the cable)",
            (wake + 59) / 60, pol->cfg.power_off_minutes);
    } else {
        /* Cleared so that power_off_now, which picks its explanation by this value, does not speak
           of an alarm from an earlier sleep. */
        powerd.last_armed_alarm = 0;
        if (pol->cfg.power_off_minutes > 0 && snapshot_on_power(&powerd.snap))
            log_message(
                "The device will not switch itself off while it is on a cable, so no alarm was armed and this "
                "sleep lasts until somebody ends it. (power_off_minutes=%d, and external power holds the "
                "power-off timer with no key to turn that off)",
                pol->cfg.power_off_minutes);
    }

    policy_own_suspend_started(pol);
    /* The counter runs on across sleeps, so its value is kept here and subtracted after the wake
       to get the events dropped in this sleep. */
    int64_t dropped_before = pol->n_dropped_suspend;
    log_message_at(now, "running %s suspend, which is the next thing this process does", o->suspend_cmd);
    log_flush();
    int status = run_command(argv, o->dry_run);

    int ok_after = sample_clocks(&boot_after, &mono_after) == 0;
    int err_after = errno;
    /* The press that ended the sleep may be waiting in the device queues. It has to be read before
       policy_resumed below, or it would miss the count of events dropped during this sleep. */
    drain_devices(mono_after);

    int64_t asleep = 0;
    if (ok_before && ok_after) {
        /* The boot clock runs on through a suspend and the monotonic clock stands still, so the
           difference of their advances is the time asleep. If boot moved 605000 ms and monotonic
           5000 ms, the device slept 600000 ms, or 10 minutes. A negative result becomes 0, so it
           cannot shorten the idle time. */
        asleep = (boot_after - boot_before) - (mono_after - mono_before);
        if (asleep < 0) asleep = 0;
    } else if (!powerd.no_boot_said) {
        /* observe_outside_sleeps shares this flag, so the missing clock is reported once by
           whichever of the two meets it first. */
        powerd.no_boot_said = 1;
        log_message(
            "This kernel has no boot clock, so time spent asleep does not count towards powering off. "
            "(clock_gettime(CLOCK_BOOTTIME) failed: %s)",
            strerror(ok_before ? err_after : err_before));
    }
    log_battery_line("after the wake");
    if (status != 0)
        log_message("%s suspend exited %d - the device did not sleep", o->suspend_cmd, status);
    else
        log_message(
            "awake again after %lld ms awake inside pm suspend, the teardown and the wake and not the sleep "
            "itself",
            (long long)(mono_after - mono_before));
    int64_t dropped = pol->n_dropped_suspend - dropped_before;
    if (dropped > 0)
        log_message_at(mono_after,
                       "%lld input event(s) arrived while %s suspend was running and were dropped: that is the press "
                       "which ended this sleep, coming back to us. (the power key is ignored for the whole of a sleep "
                       "this daemon runs and for the %d ms after it returns, which is the window a sleep somebody "
                       "else ran has had since round 14l; acting on it here starts a second sleep while the launcher "
                       "is still drawing the wake)",
                       (long long)dropped, o->suspend_cmd, pol->cfg.resume_settle_ms);
    if (asleep != 0)
        log_message(
            "The device was asleep for %lld minutes, and that time counts towards powering off. (%lld ms of "
            "boot clock with the monotonic clock stopped)",
            (long long)(asleep / 60000), (long long)asleep);
    policy_add_asleep(pol, asleep);
    policy_resumed(pol, mono_after);
    /* The gap between the clocks has just grown by this sleep. Taking it as the new baseline keeps
       observe_outside_sleeps from seeing the same growth as a sleep run by another program. */
    if (ok_after) policy_set_baseline(pol, boot_after - mono_after);
    /* A sleep that ends up to 3 seconds short of the alarm still counts as ended by it: with wake
       at 600, 597000 ms asleep is enough. */
    if (wake > 0 && asleep + 3000 >= wake * 1000) policy_woken_by_alarm(pol);
}

/* 1 when the daemon is to stop: the command ran and said it did its job.
 * A power-off command that fails leaves the device running on a battery
 * that is flat or a timer that is due: it is said, and asked again after
 * a growing pause, rather than ending the daemon as if it had worked. */
int power_off_now(const struct policy_decision* d, int64_t now) {
    struct policy_state* pol = &powerd.pol;
    /* After a failed attempt the requests that come before the retry time are passed over
       silently, without repeating the log lines or the command. */
    if (powerd.poweroff_failures > 0 && now < powerd.poweroff_retry_at) return 0;
    log_battery_line("before the power off");
    /* Cause 2 is the idle timer; the other branch reports a low battery. */
    if (d->power_off_cause == 2) {
        log_message(
            "Nobody has used this device for %lld minutes, so it is switching off. (power_off_minutes=%d, and "
            "the idle clock reads %lld seconds counting the time it spent asleep)",
            (long long)(d->off_clock_s / 60), pol->cfg.power_off_minutes, (long long)d->off_clock_s);
        /* The power-off clock includes time asleep, so when it is ahead of the sleep clock, a
           sleep lay in the idle stretch and the log says how it ended. */
        if (d->off_clock_s > d->sleep_clock_s) {
            if (powerd.last_armed_alarm > 0)
                log_message(
                    "It woke itself at the deadline to do this, so the switch off happened while nobody was "
                    "here. (the alarm pm armed on rtc1 for %lld seconds before the sleep, "
                    "docs/power/sleep.md 15)",
                    powerd.last_armed_alarm);
            else
                log_message(
                    "No alarm was armed for this sleep, so the switch off waited for whatever woke the device. "
                    "(the power off was being held when it went down, most likely by a cable, and pm arms "
                    "nothing it cannot act on)");
        }
    } else {
        log_message(
            "battery is at %d%% and discharging - powering off cleanly while there is still charge to do it "
            "with",
            powerd.snap.capacity);
    }
    log_flush();
    /* Writes cached file data to storage before the command can cut the power. */
    sync();
    char* argv[2] = {(char*)powerd.opt.poweroff_cmd, NULL};
    int status = run_command(argv, powerd.opt.dry_run);
    /* A dry run reports success without switching off, so it must return before the status is
       looked at, or the daemon would stop. */
    if (powerd.opt.dry_run) return 0;
    if (status == 0) return 1;
    /* The pause doubles from 10 seconds: 10, 20, 40, 80, 160, then 320 cut to 300, where it stays.
       The exponent is held at 5 and the counter at 6, so neither grows with a long run of
       failures. */
    int exponent = powerd.poweroff_failures < 5 ? powerd.poweroff_failures : 5;
    if (powerd.poweroff_failures < 6) powerd.poweroff_failures++;
    int64_t pause = (int64_t)10000 << exponent;
    if (pause > 300000) pause = 300000;
    powerd.poweroff_retry_at = now + pause;
    log_message(
        "%s did not switch the device off (it gave %d), so this daemon keeps running and asks again in %lld "
        "seconds",
        powerd.opt.poweroff_cmd, status, (long long)(pause / 1000));
    return 0;
}

/* Finds out whether the kernel's autosleep is in use and, if so, arms the wake alarm with the
   delay autosleep_plan last stored. The timer is created once and kept, while the epoll instance
   is made again after autosleep_alarm_fired has closed it. */
void autosleep_probe(void) {
    const struct powerd_paths* p = &powerd.paths;
    char buf[32];
    int active = 0;
    /* Three characters are compared because the file's text may end in a newline. The wake_lock
       file must exist too, since autosleep_alarm_fired needs it to hold the device awake. */
    if (read_root_file(p, "/sys/power/autosleep", buf, sizeof buf) == 0 && strncmp(buf, "off", 3) != 0)
        active = root_exists(p, "/sys/power/wake_lock");
    powerd.autosleep_active = active;
    powerd.pol.cable_is_activity = active;
    if (!active || powerd.no_wake_alarm) return;
    if (powerd.alarm_fd < 0) {
        powerd.alarm_fd = timerfd_create(CLOCK_BOOTTIME_ALARM, TFD_NONBLOCK | TFD_CLOEXEC);
        if (powerd.alarm_fd < 0) {
            log_message(
                "autosleep: no wake alarm here (timerfd on CLOCK_BOOTTIME_ALARM: %s), so a sleep or power off "
                "that falls due while autosleep has the device asleep waits for the next wake",
                strerror(errno));
            /* Remembered so that later probes neither try the timer again nor repeat the message. */
            powerd.no_wake_alarm = 1;
            return;
        }
    }
    if (powerd.epoll_fd < 0) {
        powerd.epoll_fd = epoll_create1(EPOLL_CLOEXEC);
        /* EPOLLWAKEUP keeps the system from suspending between the alarm's event and its handling.
           Without it autosleep could put the device down again before the daemon has acted. */
        struct epoll_event ev = {.events = EPOLLIN | EPOLLWAKEUP, .data.fd = powerd.alarm_fd};
        if (powerd.epoll_fd < 0 || epoll_ctl(powerd.epoll_fd, EPOLL_CTL_ADD, powerd.alarm_fd, &ev) != 0) {
            /* Undone completely, so the next probe starts over with a new epoll instance. */
            if (powerd.epoll_fd >= 0) close(powerd.epoll_fd);
            powerd.epoll_fd = -1;
            return;
        }
    }
    struct itimerspec its;
    /* An all-zero value disarms the timer, so a delay of -1 cancels an alarm set earlier. The zero
       interval makes it fire once. */
    memset(&its, 0, sizeof its);
    if (powerd.alarm_delay_ms >= 0) {
        /* Splits milliseconds into seconds and nanoseconds: 90500 becomes 90 s and 500000000 ns. A
           delay of 0 is raised to 1 ns, because zero would disarm the timer instead of firing at
           once. */
        its.it_value.tv_sec = powerd.alarm_delay_ms / 1000;
        its.it_value.tv_nsec = (powerd.alarm_delay_ms % 1000) * 1000000;
        if (its.it_value.tv_sec == 0 && its.it_value.tv_nsec == 0) its.it_value.tv_nsec = 1;
    }
    timerfd_settime(powerd.alarm_fd, 0, &its, NULL);
}

void autosleep_alarm_fired(void) {
    char full[1024];
    if (root_join(&powerd.paths, "/sys/power/wake_lock", full, sizeof full) == 0) {
        /* The number after the lock's name is a timeout in nanoseconds, here 60 seconds, after
           which the kernel drops the lock by itself. It is taken before the epoll instance is
           closed, as closing ends the hold that EPOLLWAKEUP gave. */
        static const char lock[] = "orvell-powerd 60000000000";
        (void)write_whole_file(full, lock, sizeof lock - 1);
    }
    uint64_t ticks;
    /* The timer is non-blocking, so the read clears the expiry and the next one fails and ends the
       loop. */
    while (read(powerd.alarm_fd, &ticks, sizeof ticks) > 0) {
    }
    close(powerd.epoll_fd);
    powerd.epoll_fd = -1;
    log_message("autosleep: woke at a deadline to act on it, and holds the device awake while it does");
}

void autosleep_plan(const struct policy_decision* d, int64_t now) {
    /* -1 stands for no alarm and is set first, so a plan left from an earlier pass does not
       survive when autosleep is off. */
    powerd.alarm_delay_ms = -1;
    if (!powerd.autosleep_active) return;
    long long wake = power_off_wake_in(&powerd.pol, &powerd.snap, now);
    long long best = -1;
    if (wake > 0) best = wake * 1000;
    /* The idle sleep is a candidate when it is configured, nothing gates it and no sleep is being
       started in this pass. */
    if (powerd.pol.cfg.idle_minutes > 0 && !d->gate && d->action == SR_NONE) {
        /* With 10 idle minutes and a sleep clock at 540 seconds, 60000 ms remain. The nearer of
           this and the power-off wake becomes the delay. */
        long long idle = (long long)powerd.pol.cfg.idle_minutes * 60000 - d->sleep_clock_s * 1000;
        if (idle >= 1 && (best < 0 || idle < best)) best = idle;
    }
    powerd.alarm_delay_ms = best;
}

/* Notices sleeps this daemon did not run in two ways: by growth of the gap between the clocks, and
   by the suspend lock being let go. boot and mono are used only when have_sample is set. */
void observe_outside_sleeps(int have_sample, int sample_err, int64_t boot, int64_t mono, int64_t now) {
    struct policy_state* pol = &powerd.pol;
    if (have_sample) {
        if (powerd.autosleep_active) {
            /* Under autosleep the kernel suspends the device by itself, so the growth goes to the
               policy without a message or a reported foreign sleep. */
            policy_quiet_sleep(pol, boot - mono);
        } else {
            int64_t jump = policy_foreign_sleep(pol, boot - mono, now);
            if (jump > 0)
                log_message(
                    "The device has just come back from a sleep this daemon did not run, so the power key is "
                    "ignored for %d ms and a sleep asked for inside that window is dropped. (%lld ms of boot "
                    "clock with the monotonic clock stopped, which is a suspend; the launcher runs \"pm "
                    "suspend\" itself for a sleep that came from a book)",
                    pol->cfg.resume_settle_ms, (long long)jump);
        }
    } else if (sample_err != EAGAIN && !powerd.no_boot_said) {
        powerd.no_boot_said = 1;
        log_message(
            "This kernel has no boot clock, so a sleep some other program runs cannot be seen here and the "
            "press that ends one may sleep the device again. (clock_gettime(CLOCK_BOOTTIME) failed: %s)",
            strerror(sample_err));
    }
    /* This does not depend on the clock sample, so a sleep run under the lock can be noticed even
       without a boot clock. */
    if (policy_other_suspend(pol, suspend_lock_holder(&powerd.paths), now))
        log_message_at(now,
                       "a sleep another program was running has finished and let go of %s, so the power key is "
                       "ignored for %d ms exactly as it is after a sleep this daemon ran itself. (the press that "
                       "ended that sleep reaches this daemon too, and the app in front does not take the key back "
                       "until it retakes the hook file)",
                       powerd.paths.p[PP_LOCK], pol->cfg.resume_settle_ms);
}

void write_deadline(int64_t boot_ms, int64_t now) {
    /* The deadline is worked out on a copy with the hook and the ssh sessions cleared, so those
       two do not affect the published time and the real snapshot stays unchanged. */
    struct power_snapshot copy = powerd.snap;
    copy.hook_active = 0;
    copy.ssh_sessions = 0;
    long long wake = power_off_wake_in(&powerd.pol, &copy, now);
    long long deadline = 0;
    /* The deadline is in seconds of the boot clock, rounded up: at 12345 ms with 60 seconds to go
       it is 73. When there is none it stays 0. */
    if (wake != -1) deadline = (boot_ms + wake * 1000 + 999) / 1000;
    int32_t minutes = powerd.pol.cfg.power_off_minutes;
    if (powerd.deadline_cached && minutes == powerd.deadline_minutes) {
        if (deadline == powerd.deadline_value) return;
        long long diff = deadline - powerd.deadline_value;
        if (diff < 0) diff = -diff;
        /* Rounding can shift the result by a second between passes, so a shift that small is not
           written. A deadline that appears, disappears or moves further is, and so is a change of
           the configured minutes. */
        if (!(powerd.deadline_value < 1 || deadline == 0 || diff > 1)) return;
    }
    const char* lock = powerd.paths.p[PP_LOCK];
    if (!lock || !*lock) return;
    char file[4096];
    const char* root = powerd.paths.p[PP_ROOT] ? powerd.paths.p[PP_ROOT] : "";
    if (strlen(root) + strlen(lock) + strlen(".deadline") >= sizeof file) return;
    snprintf(file, sizeof file, "%s%s.deadline", root, lock);
    char text[64];
    int n = snprintf(text, sizeof text, "%ld %lld %d\n", (long)getpid(), deadline, minutes);
    if (n < 0 || (size_t)n >= sizeof text) return;
    if (whole_file_write(file, text, (size_t)n, 0644, NULL) != 0) return;
    /* The cache is updated after the write has succeeded, so a failed write is tried again on the
       next call. */
    powerd.deadline_cached = 1;
    powerd.deadline_minutes = minutes;
    powerd.deadline_value = deadline;
}
