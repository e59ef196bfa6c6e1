/* The entry of velmar-powerd: the command line, the client verbs,
 * --dump-config, start-up, one pass of the main loop and the stop. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <getopt.h>
#include <linux/input.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "powerd.h"
#include "whole_file.h"

// Set to 1 by the signal handlers and acted on by powerd_pass, which clears the last three before
// acting on them, so a signal that lands during the work is kept for a later pass. Several signals
// of one kind before that count as one. The stop flag stays set until powerd_reset.
volatile sig_atomic_t powerd_flag_stop, powerd_flag_reload, powerd_flag_sleep, powerd_flag_activity;

// This is a printf format: usage() fills in the version and then the default config path, in that
// order. A literal percent sign added here has to be doubled.
static const char usage_text[] =
    "velmar-powerd %s - power management for velmar-linux\n"
    "\n"
    "usage: velmar-powerd [options]\n"
    "       velmar-powerd sleep|activity|reload [-p PIDFILE] [-n]\n"
    "\n"
    "  sleep     ask the running daemon to sleep the device now\n"
    "  activity  tell it somebody is using the device, which restarts\n"
    "            both idle timers. For a program whose work does not\n"
    "            reach an input device.\n"
    "  reload    tell it to reread power.conf, which is what a settings\n"
    "            page does after it writes one\n"
    "\n"
    "  -c FILE   power.conf to read (default %s)\n"
    "  -i DEV    an input device to watch; repeat for more\n"
    "  -l FILE   the power log to append to\n"
    "  -I FILE   the nosuspend hook file\n"
    "  -U FILE   the marker velmar-usb leaves while the card is a drive\n"
    "            on a computer; while it exists neither timer fires\n"
    "  -k FILE   the lock pm holds for the whole of a sleep; a sleep is\n"
    "            never started while another one holds it\n"
    "  -r DIR    prefix every sysfs and proc path with DIR (testing)\n"
    "  -P DIR    the power supply class directory\n"
    "  -b NAME   the battery supply name, used only when no node's type is Battery\n"
    "  -a NAME   the mains supply name\n"
    "  -u NAME   the usb supply name\n"
    "  -m CMD    the pm command suspend is asked of\n"
    "  -O CMD    the poweroff command a flat battery is stopped with\n"
    "  -w FILE   where a low battery publishes its percentage\n"
    "  -L NAME   the launcher process signalled with SIGUSR2 about it\n"
    "  -G FILE   where the kernel's learned charge_full is copied to on\n"
    "            the card, one line, rewritten only when it changes\n"
    "  -p FILE   write the pid here\n"
    "  -K        foreground session owns power-button actions\n"
    "            button events still count as activity\n"
    "  -B        fork into the background\n"
    "  -n        decide and log, but never suspend, draw or power off\n"
    "  -v        say what it is thinking on every poll\n"
    "  -V        print the version and exit\n"
    "  -h        this\n"
    "\n"
    "  --dump-config [FILE]   print the effective settings and exit\n"
    "\n"
    "SIGHUP rereads the config file and SIGUSR1 sleeps the device, which\n"
    "is what the reload and sleep verbs send. SIGCONT is the activity\n"
    "notice. SIGTERM and SIGINT stop cleanly.\n";

static void usage(FILE* to) { fprintf(to, usage_text, POWERD_VERSION, POWERD_DEFAULT_CONFIG); }

// A word the command line takes in place of options, and the signal it becomes. powerd_parse hands
// back a row's index in verbs, and powerd_client looks the row up again.
struct verb {
    const char* name;
    int sig;
    // Ends the sentence "asked velmar-powerd (pid 12, found by the pidfile) ...".
    const char* asks;
    // Logged when no daemon is running; NULL when there is nothing to suggest.
    const char* hint;
};

static const struct verb verbs[] = {
    {"sleep", SIGUSR1, "to sleep", "to sleep the device by hand from here, run: pm suspend"},
    {"activity", SIGCONT, "to restart its idle timers", NULL},
    {"reload", SIGHUP, "to reread its settings", NULL},
};

// Brings the global state to a known start and frees what an earlier run left, so it may be called
// repeatedly. It has to come before powerd_parse, which writes options over the defaults set here.
void powerd_reset(void) {
    // The device entries borrow their path from opt.inputs, so those strings are freed once,
    // through the options below.
    for (size_t i = 0; i < powerd.ndev; i++)
        if (powerd.devs && powerd.devs[i].fd >= 0) close(powerd.devs[i].fd);
    free(powerd.devs);
    for (size_t i = 0; i < powerd.opt.n_inputs; i++) free(powerd.opt.inputs[i]);
    free(powerd.opt.inputs);
    // Above 0 and not 0 or more: in a state that is still all zeroes, 0 means "never opened", and
    // closing it would close standard input.
    if (powerd.alarm_fd > 0) close(powerd.alarm_fd);
    if (powerd.epoll_fd > 0) close(powerd.epoll_fd);
    memset(&powerd, 0, sizeof powerd);
    options_defaults(&powerd.opt);
    paths_defaults(&powerd.paths);
    config_defaults(&powerd.cfg);
    powerd.first_pass = 1;
    // The memset left 0 here, which is a valid descriptor; -1 marks it as not open.
    powerd.alarm_fd = -1;
    powerd.epoll_fd = -1;
    powerd.alarm_delay_ms = -1;
    // Far in the past, yet only half of the minimum, so that subtracting it from a clock reading
    // does not overflow.
    powerd.holding_logged_at = INT64_MIN / 2;
    powerd.saved_charge_full = -1;
    powerd_flag_stop = powerd_flag_reload = powerd_flag_sleep = powerd_flag_activity = 0;
}

// Appends a copy of path, which powerd_reset frees. Returns 0, or -1 when memory runs out, in
// which case the list is still whole. The room grows 4, 8, 16 and so on.
int powerd_add_input(const char* path) {
    struct powerd_options* o = &powerd.opt;
    if (o->n_inputs == o->cap_inputs) {
        size_t cap = o->cap_inputs ? o->cap_inputs * 2 : 4;
        // Kept in its own variable: when realloc fails the old array is still allocated, and
        // o->inputs must go on pointing to it.
        char** grown = realloc(o->inputs, cap * sizeof *grown);
        if (!grown) return -1;
        o->inputs = grown;
        o->cap_inputs = cap;
    }
    char* copy = strdup(path);
    if (!copy) return -1;
    o->inputs[o->n_inputs++] = copy;
    return 0;
}

/* -1: go on; otherwise the exit status. *verb is the verb's index or -1. */
int powerd_parse(int argc, char** argv, int* verb) {
    *verb = -1;
    // Looked for at any position and before the other options, so it wins over them: a -c on the
    // same command line has no effect, and the file is the argument after --dump-config unless
    // that starts with "-".
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--dump-config") != 0) continue;
        const char* path = POWERD_DEFAULT_CONFIG;
        if (i + 1 < argc && argv[i + 1][0] != '-') path = argv[i + 1];
        struct power_config c;
        // Not verbose, so a missing file passes in silence and the defaults are printed. Rejected
        // lines are still reported.
        read_config(path, &c, 0);
        char buf[1024];
        if (dump_config(&c, buf, sizeof buf) != 0) {
            fprintf(stderr, "powerd: the config does not fit in the dump buffer\n");
            return 1;
        }
        fputs(buf, stdout);
        fflush(stdout);
        return 0;
    }
    if (argc >= 2 && argv[1][0] != '-') {
        for (size_t v = 0; v < sizeof verbs / sizeof verbs[0]; v++)
            if (strcmp(argv[1], verbs[v].name) == 0) *verb = (int)v;
        if (*verb < 0) {
            fprintf(stderr, "powerd: there is no verb called %s\n", argv[1]);
            usage(stderr);
            return 2;
        }
        // Drops the verb by moving the program name over it, since getopt starts looking after
        // argv[0]: "velmar-powerd sleep -n" is parsed as "velmar-powerd -n".
        argv[1] = argv[0];
        argv++;
        argc--;
    }
    // 0 rather than 1 makes the GNU getopt start afresh, forgetting where an earlier parse in the
    // same process stopped.
    optind = 0;
    int ch;
    while ((ch = getopt(argc, argv, "c:i:l:I:U:k:r:P:b:a:u:m:O:w:L:p:G:KBnvVh")) != -1) {
        struct powerd_options* o = &powerd.opt;
        const char** paths = powerd.paths.p;
        switch (ch) {
            case 'c':
                // Options keep the pointer into argv and no copy, so argv has to outlive them.
                // Only -i copies its argument.
                o->config_path = optarg;
                break;
            case 'i':
                if (powerd_add_input(optarg) != 0) {
                    fprintf(stderr, "powerd: out of memory adding %s\n", optarg);
                    return 1;
                }
                break;
            case 'l':
                o->log_path = optarg;
                break;
            case 'I':
                paths[PP_HOOK] = optarg;
                break;
            case 'U':
                paths[PP_CARD] = optarg;
                break;
            case 'k':
                paths[PP_LOCK] = optarg;
                break;
            case 'r':
                paths[PP_ROOT] = optarg;
                break;
            case 'P':
                paths[PP_SUPPLY_DIR] = optarg;
                break;
            case 'b':
                paths[PP_BATTERY] = optarg;
                break;
            case 'a':
                paths[PP_MAINS] = optarg;
                break;
            case 'u':
                paths[PP_USB] = optarg;
                break;
            case 'm':
                o->suspend_cmd = optarg;
                break;
            case 'O':
                o->poweroff_cmd = optarg;
                break;
            case 'w':
                o->low_path = optarg;
                break;
            case 'L':
                o->launcher = optarg;
                break;
            case 'p':
                o->pid_path = optarg;
                break;
            case 'G':
                o->gauge_path = optarg;
                break;
            case 'K':
                o->keys_owned = 1;
                break;
            case 'B':
                o->background = 1;
                break;
            case 'n':
                o->dry_run = 1;
                break;
            case 'v':
                o->verbose = 1;
                break;
            case 'V':
                printf("velmar-powerd %s\n", POWERD_VERSION);
                return 0;
            case 'h':
                usage(stdout);
                return 0;
            default:
                usage(stderr);
                return 2;
        }
    }
    // getopt moves words that are not options to the end, so whatever remains there was not
    // understood.
    if (optind < argc) {
        fprintf(stderr, "powerd: unexpected argument: %s\n", argv[optind]);
        usage(stderr);
        return 2;
    }
    return -1;
}

// Runs in the short-lived client process: finds the daemon, by pid file first and by a scan of
// /proc second, and sends it the verb's signal. Returns the exit status: 0 when the signal was
// sent or a dry run would have sent it, 1 otherwise.
int powerd_client(int v) {
    const struct verb* verb = &verbs[v];
    const struct powerd_paths* p = &powerd.paths;
    log_open(powerd.opt.log_path);
    const char* pidfile = powerd.opt.pid_path ? powerd.opt.pid_path : POWERD_DEFAULT_PIDFILE;
    int pid = -1;
    const char* how = NULL;
    FILE* f = fopen(pidfile, "re");
    if (f) {
        long n;
        // The number must be positive, because kill gives 0 and negative pids a meaning of their
        // own: they address groups of processes. The upper bound keeps the casts to int exact.
        if (fscanf(f, "%ld", &n) == 1 && n > 0 && n <= INT_MAX) {
            // Signal 0 only asks whether the pid exists. A failure other than ESRCH, such as
            // EPERM, still means that there is a process, so the name check decides.
            if (kill((pid_t)n, 0) != 0 && errno == ESRCH) {
                log_message("%s names pid %d, which is not running any more", pidfile, (int)n);
            } else if (!process_is(p, (int)n, "velmar-powerd")) {
                /* A stale pid file can name a pid the system has since given
                 * to another program: never signal what is not the daemon. */
                log_message("%s names pid %d, which is not velmar-powerd, so it is left alone", pidfile, (int)n);
            } else {
                pid = (int)n;
                how = "the pidfile";
            }
        }
        fclose(f);
    }
    if (pid <= 0) {
        // The client runs under the same name as the daemon, so its own pid is passed along to be
        // left out.
        pid = find_process(p, "velmar-powerd", (int)getpid());
        how = "a scan of /proc";
    }
    int status;
    if (pid <= 0) {
        log_message("no velmar-powerd is running, so there is nothing to ask");
        if (verb->hint) log_message("%s", verb->hint);
        status = 1;
    } else if (powerd.opt.dry_run) {
        log_message("dry run, not signalling: signal %d to velmar-powerd (pid %d, found by %s)", verb->sig, pid, how);
        status = 0;
    } else if (kill(pid, verb->sig) != 0) {
        log_message("could not signal velmar-powerd (pid %d, found by %s): %s", pid, how, strerror(errno));
        status = 1;
    } else {
        log_message("asked velmar-powerd (pid %d, found by %s) %s", pid, how, verb->asks);
        status = 0;
    }
    log_close();
    return status;
}

/* The handlers' wake pipe, which the pass's poll includes: a signal that
 * comes after the pass looked at the flags, before its poll began, still
 * ends the poll at once instead of after poll_seconds. */
static int wake_pipe[2] = {-1, -1};

// Called from signal handlers, so it uses nothing but write, which is allowed there. errno is put
// back because the handler may have interrupted code that was about to read it.
static void poke(void) {
    int saved = errno;
    if (wake_pipe[1] >= 0) {
        char byte = 1;
        ssize_t n = write(wake_pipe[1], &byte, 1);
        (void)n; /* a full pipe wakes the poll all the same */
    }
    errno = saved;
}

// Empties the pipe, however many signals wrote to it. Its read end does not block, so the loop
// ends with an error once nothing is left.
static void drain_wake(void) {
    char buf[64];
    if (wake_pipe[0] < 0) return;
    while (read(wake_pipe[0], buf, sizeof buf) > 0) {
    }
}

// The handlers only note the request and wake the poll. Logging, reading files and sleeping are
// left to powerd_pass, since a handler may interrupt the very code it would call.
static void on_stop(int sig) {
    (void)sig;
    powerd_flag_stop = 1;
    poke();
}
static void on_reload(int sig) {
    (void)sig;
    powerd_flag_reload = 1;
    poke();
}
static void on_sleep(int sig) {
    (void)sig;
    powerd_flag_sleep = 1;
    poke();
}
static void on_activity(int sig) {
    (void)sig;
    powerd_flag_activity = 1;
    poke();
}

// No SA_RESTART is set, so a blocking call that a signal interrupts may return EINTR; its callers
// have to expect that, as powerd_pass does for poll.
static void install(int sig, void (*fn)(int)) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = fn;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, NULL);
}

void powerd_install_signals(void) {
    // A pipe from an earlier call is kept. Both ends are non-blocking: the handler must not wait
    // on a full pipe, nor drain_wake on an empty one. Without a pipe the flags still work, only
    // later.
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        log_message("cannot make the signal wake pipe: %s - a signal is seen when the next poll ends", strerror(errno));
        wake_pipe[0] = wake_pipe[1] = -1;
    }
    install(SIGTERM, on_stop);
    install(SIGINT, on_stop);
    install(SIGHUP, on_reload);
    install(SIGUSR1, on_sleep);
    install(SIGCONT, on_activity);
    // Writing to a pipe whose reader has gone then fails with EPIPE instead of ending the daemon.
    signal(SIGPIPE, SIG_IGN);
}

/* The folder of a file this daemon writes through whole_file_write; 0 when
 * there is none or it does not fit. */
static int folder_of(const char* prefix, const char* path, char* out, size_t size) {
    if (!path || !*path) return 0;
    int n = snprintf(out, size, "%s%s", prefix, path);
    if (n < 0 || (size_t)n >= size) return 0;
    char* slash = strrchr(out, '/');
    if (!slash)
        snprintf(out, size, ".");
    else if (slash == out)
        out[1] = 0;
    else
        *slash = 0;
    return 1;
}

/* Each folder this daemon writes its files in (the pid file, the
 * low-battery marker, the gauge file, the power-off deadline beside the
 * suspend lock) loses the temporaries that a daemon killed mid-write left,
 * once, before anything is written there. */
static void sweep_temporaries(void) {
    const struct powerd_options* o = &powerd.opt;
    const char* root = powerd.paths.p[PP_ROOT] ? powerd.paths.p[PP_ROOT] : "";
    char folders[4][4096];
    // Only the lock's path is put behind the -r prefix; the other three are used as they were
    // given.
    int have[4] = {folder_of("", o->pid_path, folders[0], sizeof folders[0]),
                   folder_of("", o->low_path, folders[1], sizeof folders[1]),
                   folder_of("", o->gauge_path, folders[2], sizeof folders[2]),
                   folder_of(root, powerd.paths.p[PP_LOCK], folders[3], sizeof folders[3])};
    for (int i = 0; i < 4; i++) {
        if (!have[i]) continue;
        int seen = 0;
        // Two files often share a folder. Only earlier entries are compared, so the first of equal
        // names is swept and the later ones are passed over.
        for (int j = 0; j < i && !seen; j++) seen = have[j] && strcmp(folders[i], folders[j]) == 0;
        if (seen) continue;
        int removed = whole_file_sweep(folders[i]);
        if (removed > 0)
            log_message("removed %d temporary file(s) in %s that a writer stopped before its rename left behind",
                        removed, folders[i]);
    }
}

// Makes the process ready for powerd_pass. Returns -1 to go on, otherwise the exit status, and
// powerd_main then cleans up. The steps are ordered: the fork comes before anything that belongs
// to one process, such as the pid in the pid file.
int powerd_start(void) {
    struct powerd_options* o = &powerd.opt;
    if (o->n_inputs == 0) {
        static const char* defaults[] = {"/dev/input/event0", "/dev/input/event3", "/dev/input/event4"};
        for (int i = 0; i < 3; i++)
            if (powerd_add_input(defaults[i]) != 0) {
                fprintf(stderr, "powerd: out of memory adding %s\n", defaults[i]);
                return 1;
            }
    }
    if (o->background) {
        pid_t pid = fork();
        if (pid < 0) {
            fprintf(stderr, "powerd: fork failed: %s\n", strerror(errno));
            return 1;
        }
        // The parent's part ends here, with success, before the child has opened its devices, so a
        // later failure shows in the log and not in this status.
        if (pid > 0) exit(0);
        if (setsid() < 0) fprintf(stderr, "powerd: setsid failed: %s\n", strerror(errno));
        // Standard output and error are about to go to /dev/null, so the log stops echoing to
        // them.
        log_set_echo(0);
        int in = open("/dev/null", O_RDONLY);
        int out = open("/dev/null", O_WRONLY);
        if (in >= 0) dup2(in, 0);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        // If the daemon was started with one of the standard descriptors closed, open may have
        // returned that very number, and closing it would undo the work above.
        if (in > 2) close(in);
        if (out > 2) close(out);
    }
    log_open(o->log_path);
    // The pidfile is how "velmar-powerd sleep" and the launcher find us:
    // the handlers go in first, or a signal sent the moment it appears
    // would end the daemon with the signal's default action.
    powerd_install_signals();
    sweep_temporaries();
    if (o->pid_path) {
        // Written whole: a client never reads a half-written number.
        char text[32];
        int n = snprintf(text, sizeof text, "%ld\n", (long)getpid());
        int err = whole_file_write(o->pid_path, text, (size_t)n, 0644, NULL);
        if (err) log_message("cannot write the pidfile %s: %s", o->pid_path, strerror(err));
        // Remembered so that remove_pidfile deletes only a file this process wrote.
        powerd.pid_written = !err;
    }
    log_message("velmar-powerd %s starting%s", POWERD_VERSION,
                o->dry_run ? " in dry-run mode: it will decide but never act" : "");
    // Comes before policy_init, which takes the settings from powerd.cfg.
    read_config(o->config_path, &powerd.cfg, 1);
    describe_config(&powerd.cfg);
    log_message("a low battery is published to %s and signalled to %s with SIGUSR2", o->low_path, o->launcher);
    if (powerd.paths.p[PP_CARD] && *powerd.paths.p[PP_CARD])
        log_message(
            "Neither timer runs while the card is a drive on a computer. (%s is what velmar-usb leaves behind "
            "while it is)",
            powerd.paths.p[PP_CARD]);
    gauge_read_at_start();
    clear_stale_transparent_lock();

    powerd.devs = calloc(o->n_inputs, sizeof *powerd.devs);
    if (!powerd.devs) {
        log_message("out of memory setting up %lu input device(s)", (unsigned long)o->n_inputs);
        return 1;
    }
    powerd.ndev = o->n_inputs;
    for (size_t i = 0; i < powerd.ndev; i++) {
        powerd.devs[i].path = o->inputs[i];
        // calloc left 0, a valid descriptor; -1 makes powerd_pass and powerd_reset pass over a
        // device that has not been opened.
        powerd.devs[i].fd = -1;
    }
    // One device is enough to go on. The same call ends a pass that goes on, so the others are
    // tried again later.
    if (powerd_open_devices() == 0) {
        log_message(
            "not one of the %lu input device(s) could be opened - there is no power key and no idle clock, so "
            "there is nothing to do",
            (unsigned long)powerd.ndev);
        return 1;
    }
    policy_init(&powerd.pol, &powerd.cfg, now_ms());
    powerd.pol.keys_owned = o->keys_owned;
    return -1;
}

static const char* online_word(int v) { return v == -1 ? "unknown" : v ? "yes" : "no"; }

/* One pass; 1 when the daemon is to stop.  wait_ms below 0 waits as the
 * settings say; tests pass 0 so that no pass waits on the wall clock. */
int powerd_pass(int wait_ms) {
    // The policy keeps a copy of the settings in pol->cfg, apart from powerd.cfg. A reload has to
    // refresh both, or the poll interval and the decisions would follow different files.
    struct policy_state* pol = &powerd.pol;
    if (powerd_flag_stop) return 1;
    if (powerd_flag_reload) {
        powerd_flag_reload = 0;
        log_message("SIGHUP: rereading %s", powerd.opt.config_path);
        read_config(powerd.opt.config_path, &powerd.cfg, 1);
        pol->cfg = powerd.cfg;
        describe_config(&powerd.cfg);
    }
    // Two places more than there are devices, for the alarm and the wake pipe. Because closed
    // devices are left out, which[] gives the device behind a slot: with devices 0 and 2 open,
    // slot 1 is device 2.
    struct pollfd fds[powerd.ndev + 2];
    size_t which[powerd.ndev + 2];
    nfds_t n = 0;
    for (size_t i = 0; i < powerd.ndev; i++) {
        if (powerd.devs[i].fd < 0) continue;
        fds[n].fd = powerd.devs[i].fd;
        fds[n].events = POLLIN;
        fds[n].revents = 0;
        which[n++] = i;
    }
    autosleep_probe();
    // -1 means that this pass does not watch it. The slot numbers are kept because which[] is not
    // set for these two, so the device loop has to step over them.
    int alarm_slot = -1;
    if (powerd.autosleep_active && powerd.epoll_fd >= 0) {
        fds[n].fd = powerd.epoll_fd;
        fds[n].events = POLLIN;
        fds[n].revents = 0;
        alarm_slot = (int)n++;
    }
    int wake_slot = -1;
    if (wake_pipe[0] >= 0) {
        fds[n].fd = wake_pipe[0];
        fds[n].events = POLLIN;
        fds[n].revents = 0;
        wake_slot = (int)n++;
    }
    // In milliseconds; the largest poll_seconds, 3600, gives 3600000, which fits an int.
    int timeout = powerd.cfg.poll_seconds * 1000;
    // Events were dropped after a resume and not yet reported, so the poll ends no later than that
    // window. With 400 ms left and a 5 second interval it waits 400 ms. At least 1 is used, since
    // a negative timeout would make poll wait without end.
    if (pol->n_dropped_settle > powerd.dropped_reported) {
        int64_t left = pol->settle_end - now_ms();
        if (left < 1) left = 1;
        if (left < timeout) timeout = (int)left;
    }
    if (wait_ms >= 0 && wait_ms < timeout) timeout = wait_ms;
    int r = poll(fds, n, timeout);
    if (r < 0 && errno != EINTR) {
        log_message("poll failed: %s", strerror(errno));
        return 1;
    }
    // A signal ended the poll. The array is not relied on after a failed call, so every slot is
    // marked idle and the pass goes on, which lets the sleep and activity flags be handled at
    // once.
    if (r < 0) {
        for (nfds_t i = 0; i < n; i++) fds[i].revents = 0;
    }
    /* A burst of messages that has ended gets its count written now, not at
     * whatever message comes next. */
    log_flush_repeats(0);
    if (alarm_slot >= 0 && (fds[alarm_slot].revents & POLLIN)) autosleep_alarm_fired();
    // Emptied before the sleep and activity flags are read. The other way round, a signal landing
    // between the two would have its byte thrown away and its flag left waiting for a whole poll.
    if (wake_slot >= 0) drain_wake();

    int64_t boot, mono;
    int ok = sample_clocks(&boot, &mono) == 0;
    // Copied at once, before another call can change errno.
    int err = errno;
    int64_t now = mono;
    observe_outside_sleeps(ok, err, boot, mono, now);

    for (nfds_t i = 0; i < n; i++) {
        // Any event bit counts, not just POLLIN: poll also reports errors and hang-ups, and the
        // reader has to see those or each later poll would return at once.
        if ((int)i == alarm_slot || (int)i == wake_slot || !fds[i].revents) continue;
        struct key_device* d = &powerd.devs[which[i]];
        if (d->fd >= 0) powerd_read_device(d, 0, now);
    }

    // Both counters only grow, and their difference is what is new: 5 dropped with 3 already
    // reported logs 2. Waiting for the window to end gives one line instead of one for each event.
    if (now >= pol->settle_end && pol->n_dropped_settle > powerd.dropped_reported) {
        log_message_at(now,
                       "%lld input event(s) inside the %d ms after a resume were dropped: the press that ended the "
                       "sleep reaches this daemon as well as the app in front, and reading it as a new one would sleep "
                       "the device again",
                       (long long)(pol->n_dropped_settle - powerd.dropped_reported), pol->cfg.resume_settle_ms);
        powerd.dropped_reported = pol->n_dropped_settle;
    }
    if (pol->n_malformed > powerd.malformed_reported) {
        log_message(
            "%lld input event(s) had a type outside the kernel's range - if this keeps climbing, the 16-byte "
            "input_event assumption is wrong for this kernel",
            (long long)pol->n_malformed);
        powerd.malformed_reported = pol->n_malformed;
    }

    if (powerd_flag_sleep) {
        powerd_flag_sleep = 0;
        // A result of 0 means that the request fell inside the window after a resume and was
        // dropped; it is not kept for later.
        if (policy_sleep_request(pol, now))
            log_message("SIGUSR1: a sleep was asked for");
        else
            log_message(
                "SIGUSR1: a sleep was asked for inside the %d ms after a resume, so it was dropped. (the "
                "window swallows the press that ended the last sleep, and the app in front owns that key too "
                "while it holds the hook file, so a request this early is that one press arriving twice; ask "
                "again once the window has passed)",
                pol->cfg.resume_settle_ms);
    }
    if (powerd_flag_activity) {
        powerd_flag_activity = 0;
        policy_activity(pol, now);
        // Only the first notice is logged, since a program may send them steadily. The total is
        // written when the daemon stops.
        if (!powerd.activity_said) {
            powerd.activity_said = 1;
            log_message(
                "Something told the device somebody is using it, so both idle timers start again. (SIGCONT, "
                "which is what \"velmar-powerd activity\" sends; later ones are counted rather than written "
                "out)");
        } else if (powerd.opt.verbose) {
            log_message("activity notice %lld", (long long)pol->n_activity);
        }
    }

    // Comes after the events and flags and before policy_decide, so that the decision uses a fresh
    // snapshot and this pass's input together.
    sample_power(&powerd.paths, &pol->cfg, &powerd.snap, &powerd.cache, now);
    report_supplies(&powerd.snap);
    if (powerd.first_pass) {
        powerd.first_pass = 0;
        log_battery_line("at start");
    }
    // The deadline is computed from both clocks, so it is left alone when they could not be read.
    if (ok) write_deadline(boot, now);

    // Both are taken before policy_decide, which may settle the pending press; the message further
    // down needs them as they were.
    int short_before = pol->short_pending;
    int64_t press_at = pol->pending_press_time;
    struct policy_decision d = policy_decide(pol, &powerd.snap, now);
    const struct power_snapshot* s = &powerd.snap;
    if (d.cable_went_in)
        log_message(
            "the cable went in, which on this board counts as somebody using the device, as on stock: the "
            "sleep and power-off timers start again from here");
    autosleep_plan(&d, now);
    gauge_save(s);
    // A short press was waiting, no sleep came of it and something holds the gate, so the log says
    // why the key seemed to do nothing. The line carries the time of the press, not of this pass.
    if (short_before && d.action == SR_NONE && d.gate)
        log_message_at(press_at,
                       "the power key came back up inside %d ms, so this is a short press, and this daemon stood down: "
                       "%s is held, so the app in front owns this key and runs its own sleep. (nothing was started "
                       "here)",
                       pol->cfg.long_press_ms, d.gate);
    if (powerd.opt.verbose)
        log_message(
            "idle %ds, away %ds, card shared %d, battery %s %d%% %s, ssh %d, mains %s %s, usb %s %s, on power "
            "%s, hook %d, charge_full %d",
            (int)d.sleep_clock_s, (int)d.off_clock_s, s->card_shared, s->battery_name[0] ? s->battery_name : "-",
            s->capacity, charge_state_text(s->status), s->ssh_sessions, s->mains_name[0] ? s->mains_name : "-",
            online_word(s->mains_online), s->usb_name[0] ? s->usb_name : "-", online_word(s->usb_online),
            snapshot_on_power(s) ? "yes" : "no", s->hook_active, s->charge_full);
    // The battery's log line and the low-battery notices go out before any power off or sleep
    // below, while there is still time to write them.
    if (d.battery_log_due) battery_log(s, now);
    if (d.publish_lower) publish_low(s->capacity);
    if (d.back_above) withdraw_low(s->capacity);
    if (d.voltage_refusal)
        log_message(
            "battery: capacity says %d%% but voltage_now is %d uV, which is not a flat pack, so the gauge is "
            "wrong and this daemon is not powering off on it",
            s->capacity, s->voltage_now);
    // Nonzero ends the main loop. On 0 the pass goes on, but transparent_round is then left out,
    // as a power off is still due.
    if (d.power_off_now && power_off_now(&d, now)) return 1;
    // Logged when the gate changes and not on each pass, or a long hold would fill the log.
    if (d.gate_changed && d.gate)
        log_message("%s is due but held off by %s", d.power_off_held ? "a power off" : "suspend", d.gate);
    if (d.action != SR_NONE)
        sleep_now(d.action, now);
    else if (!d.power_off_now && pol->cfg.transparent_idle)
        transparent_round(&d, now);
    // Done last, so that a device opened now is part of the next pass's poll.
    powerd_open_devices();
    return 0;
}

/* The pid file's going is how the session, a client or a test knows this
 * daemon is done: it goes last, once the log (with the counts of the lines
 * it held back) is written and closed and nothing else is left to do. */
static void remove_pidfile(void) {
    if (powerd.opt.pid_path && powerd.pid_written) unlink(powerd.opt.pid_path);
    // Cleared so that a second call cannot delete a file that another daemon has written since.
    powerd.pid_written = 0;
}

// Writes the totals while the log is still open, then lets go of the devices, the log and the pid
// file in that order. A stop asked for by a signal therefore exits with status 0.
int powerd_stop(void) {
    const struct policy_state* p = &powerd.pol;
    log_message(
        "stopping after %lld event(s), %lld activity notice(s), %lld button suspend(s), %lld cover "
        "suspend(s), %lld requested suspend(s), %lld idle suspend(s), %lld alarm resuspend(s), %lld timer "
        "poweroff(s)",
        (long long)p->n_events, (long long)p->n_activity, (long long)p->n_button, (long long)p->n_cover,
        (long long)p->n_request, (long long)p->n_idle, (long long)p->n_alarm, (long long)p->n_poweroff);
    powerd_close_devices();
    log_close();
    remove_pidfile();
    return 0;
}

// Runs either a client verb or the daemon. The steps that return -1 mean "go on", and 0 or more is
// the exit status, so --dump-config, -V and -h end here with 0 before any log or pid file is
// touched.
int powerd_main(int argc, char** argv) {
    powerd_reset();
    int verb;
    int status = powerd_parse(argc, argv, &verb);
    if (status >= 0) return status;
    if (verb >= 0) return powerd_client(verb);
    status = powerd_start();
    if (status >= 0) {
        /* A start that failed after the pid file was written (no input
         * device, no memory) leaves no pid file naming a dead daemon. */
        log_close();
        remove_pidfile();
        return status;
    }
    // -1 lets each pass wait as long as the settings say.
    while (!powerd_pass(-1)) {
    }
    return powerd_stop();
}
