/* velmar-powerd: the Kobo's sleep, transparent idle, power-off and
 * low-battery daemon.  Plain C11 on the C library: fixed-size records,
 * functions that return 0 or -1 with errno, and every decision written to
 * the power log as a whole sentence.
 *
 * The modules share one process-wide record (`powerd`), because the daemon
 * is one single-threaded process and the client verbs are the same program.
 * Tests drive the modules through the same record, with the clock and the
 * suspend itself replaced through the seam at the bottom of this file. */
#ifndef VELMAR_POWERD_H
#define VELMAR_POWERD_H

#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#include "orvell_platform/device_table.h"

#ifdef __cplusplus
extern "C" {
#endif

#define POWERD_VERSION "0.6.3+remarkable"
#define POWERD_DEFAULT_CONFIG ORVELL_CARD_ROOT "/velmar-linux/power.conf"
#define POWERD_DEFAULT_PIDFILE "/run/velmar-powerd.pid"
#define POWERD_LOG_LIMIT 262144
#define POWERD_UNSET INT64_MIN

/* ---- settings (power.conf) ---- */

struct power_config {
    int32_t idle_minutes;
    int32_t power_off_minutes;
    int32_t suspend_on_power;
    int32_t ssh_inhibits;
    int32_t ssh_port;
    int32_t low_battery_warn_percent;
    int32_t low_battery_off_percent;
    int32_t low_battery_off_max_voltage_uv;
    int32_t battery_log_minutes;
    int32_t long_press_ms;
    int32_t debounce_ms;
    int32_t resume_settle_ms;
    int32_t poll_seconds;
    int32_t wifi_on_suspend;
    int32_t cover_sleeps;
    int32_t use_state_extended;
    int32_t transparent_idle;
    int32_t transparent_idle_seconds;
};

struct config_counts {
    int lines;
    int applied;
    int rejected;
};

typedef void (*config_report_fn)(void* ctx, const char* text);

void config_defaults(struct power_config* c);
int parse_config(struct power_config* c, const char* text, size_t len, config_report_fn report, void* ctx,
                 struct config_counts* counts);
void read_config(const char* path, struct power_config* c, int verbose);
int dump_config(const struct power_config* c, char* buf, size_t size);
void describe_config(const struct power_config* c);

/* ---- options and paths ---- */

enum powerd_path {
    PP_ROOT,
    PP_SUPPLY_DIR,
    PP_BATTERY,
    PP_MAINS,
    PP_USB,
    PP_TCP4,
    PP_TCP6,
    PP_HOOK,
    PP_CARD,
    PP_PROC,
    PP_LOCK,
    PP_TOUCH_WAKE,
    PP_ACCEL_WAKE,
    PP_WAKE_IRQ,
    PP_INTERRUPTS,
    PP_ACCEL_IRQ,
    PP_RTC_ALARM,
    PP_RTC_SECONDS,
    PP_WAKEUP_COUNT,
    PP_SLEEP_STATE,
    PP_IDLE_WORK,
    PP_STATE_EXT,
    PP_COUNT
};

struct powerd_paths {
    const char* p[PP_COUNT];
};

struct powerd_options {
    const char* config_path;
    const char* log_path;
    const char* suspend_cmd;
    const char* poweroff_cmd;
    const char* pid_path;
    const char* low_path;
    const char* launcher;
    const char* gauge_path;
    char** inputs;
    size_t n_inputs;
    size_t cap_inputs;
    int keys_owned;
    int background;
    int dry_run;
    int verbose;
};

void paths_defaults(struct powerd_paths* p);
void options_defaults(struct powerd_options* o);
/* root prefix + path into out; -1 with ENAMETOOLONG when it needs 1024 bytes or more. */
int root_join(const struct powerd_paths* p, const char* path, char* out, size_t size);

/* ---- log and clocks ---- */

int log_open(const char* path);
void log_close(void);
void log_set_echo(int on);
void log_line(const char* text, int flush);
void log_message(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void log_message_at(long long ms, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
/* Messages of one kind (one format) are written at most POWERD_REPEAT_BURST
 * times in POWERD_REPEAT_WINDOW_MS; the rest are counted, and the count is
 * written once the window is over (at the next message, at
 * log_flush_repeats, or when the log closes) as "powerd: {n} more like this
 * in the last {s} s: {format}".  POWERD_REPEAT_KINDS formats are followed
 * at once; further ones in the same window share one count. */
#define POWERD_REPEAT_BURST 100
#define POWERD_REPEAT_WINDOW_MS 10000
#define POWERD_REPEAT_KINDS 32
/* Writes the counts whose window is over (all of them when all is set). */
void log_flush_repeats(int all);
void log_set_aside(void);
void log_flush(void);
void log_reset_for_tests(void);
int64_t now_ms(void);
int sample_clocks(int64_t* boot_ms, int64_t* mono_ms);

/* ---- snapshot ---- */

enum supply_source { SRC_NONE = 0, SRC_TYPE = 1, SRC_NAME = 2, SRC_UDC = 3 };
enum charge_state { CS_UNKNOWN, CS_CHARGING, CS_DISCHARGING, CS_FULL, CS_NOT_CHARGING };

struct supply_cache {
    int valid;
    int64_t last_scan;
    long scans;
    char name[3][256]; /* battery, mains, usb */
    int source[3];
};

struct power_snapshot {
    int32_t hook_active;
    int32_t hook_allows_transparent;
    int32_t card_shared;
    int32_t ssh_sessions;
    int32_t mains_online;
    int32_t usb_online;
    int32_t unknown_power;
    int32_t mains_source;
    int32_t usb_source;
    char mains_name[256];
    char usb_name[256];
    int32_t capacity;
    int32_t capacity_file;
    int32_t status;
    int32_t current_now;
    int32_t voltage_now;
    int32_t charge_full;
    int32_t battery_source;
    char battery_name[256];
};

const char* charge_state_text(int s);
int snapshot_on_power(const struct power_snapshot* s);
void sample_power(const struct powerd_paths* p, const struct power_config* c, struct power_snapshot* s,
                  struct supply_cache* cache, int64_t now);
int hook_active(const struct powerd_paths* p, int* allows_transparent);
int find_process(const struct powerd_paths* p, const char* name, int excluded);
int process_is(const struct powerd_paths* p, int pid, const char* name);
int count_ssh(const struct powerd_paths* p, int port);
void report_supplies(const struct power_snapshot* s);
void snapshot_reset_reports(void);

/* small readers shared by the modules */
int read_file_at(const char* full, char* buf, size_t size, size_t* got);
int read_root_file(const struct powerd_paths* p, const char* path, char* buf, size_t size);
long long supply_int(const struct powerd_paths* p, const char* supply, const char* attr);
int root_equals(const struct powerd_paths* p, const char* path, const char* text);
int root_exists(const struct powerd_paths* p, const char* path);

/* ---- policy engine ---- */

enum sleep_reason { SR_NONE, SR_BUTTON, SR_IDLE, SR_COVER, SR_REQUEST, SR_ALARM };

extern const char GATE_HOOK[];
extern const char GATE_CARD[];
extern const char GATE_SSH[];
extern const char GATE_UNKNOWN_POWER[];
extern const char GATE_POWER[];

struct policy_state {
    struct power_config cfg;
    int64_t last_activity;
    int32_t power_known;
    int32_t was_on_power;
    int32_t cable_is_activity;
    int64_t off_extra;
    int64_t last_battery_log;
    int64_t settle_end;
    int64_t last_sleep_decision;
    int32_t keys_owned;
    int32_t key_down;
    int64_t press_time;
    int32_t short_pending;
    int64_t pending_press_time;
    int64_t secondary_key_time;
    int32_t cover_known;
    int32_t cover_closed;
    int32_t cover_pending;
    int32_t request_pending;
    int32_t own_suspend;
    int64_t baseline;
    int64_t sleep_extra;
    int32_t other_suspend;
    int32_t woken_by_alarm;
    int32_t lowest_published;
    int32_t voltage_said;
    const char* last_gate;
    int64_t n_malformed, n_dropped_suspend, n_dropped_settle, n_events, n_button, n_idle, n_cover, n_request, n_alarm,
        n_activity, n_poweroff, n_turn;
};

struct policy_decision {
    int action;
    const char* gate;
    int gate_changed;
    int power_off_held;
    int power_off_now;
    int power_off_cause; /* 1 battery, 2 timer */
    int cable_went_in;
    int publish_lower;
    int back_above;
    int voltage_refusal;
    int battery_log_due;
    int64_t sleep_clock_s;
    int64_t off_clock_s;
};

const char* sleep_reason_text(int r);
void policy_init(struct policy_state* s, const struct power_config* c, int64_t now);
void policy_event(struct policy_state* s, unsigned type, unsigned code, int32_t value, int64_t now);
int policy_sleep_request(struct policy_state* s, int64_t now);
void policy_activity(struct policy_state* s, int64_t now);
void policy_turn_wake(struct policy_state* s, int64_t now);
void policy_add_asleep(struct policy_state* s, int64_t ms);
void policy_own_suspend_started(struct policy_state* s);
void policy_resumed(struct policy_state* s, int64_t now);
int policy_other_suspend(struct policy_state* s, int pid, int64_t now);
int64_t policy_foreign_sleep(struct policy_state* s, int64_t offset, int64_t now);
int64_t policy_quiet_sleep(struct policy_state* s, int64_t offset);
void policy_set_baseline(struct policy_state* s, int64_t offset);
void policy_woken_by_alarm(struct policy_state* s);
void policy_battery_logged(struct policy_state* s, int64_t now);
struct policy_decision policy_decide(struct policy_state* s, const struct power_snapshot* snap, int64_t now);
const char* suspend_gate(const struct policy_state* s, const struct power_snapshot* snap, int for_power_off);
long long power_off_wake_in(const struct policy_state* s, const struct power_snapshot* snap, int64_t now);

/* ---- sleep, power off, autosleep, deadline ---- */

int run_command(char* const argv[], int dry);
int suspend_lock_holder(const struct powerd_paths* p);
void sleep_now(int reason, int64_t now);
int power_off_now(const struct policy_decision* d, int64_t now);
void autosleep_probe(void);
void autosleep_alarm_fired(void);
void autosleep_plan(const struct policy_decision* d, int64_t now);
void observe_outside_sleeps(int have_sample, int sample_err, int64_t boot, int64_t mono, int64_t now);
void write_deadline(int64_t boot_ms, int64_t now);
void clear_stale_transparent_lock(void);

/* ---- transparent idle ---- */

struct wake_backoff {
    int64_t until;
    int failures;
};

struct transparent_plan {
    int enabled, supported, lease_tried, lease_held, something_holds, on_power;
    int64_t now, last_interaction, quiet, sleep_deadline, off_deadline;
};

struct transparent_verdict {
    int go;
    int64_t deadline;
    const char* reason;
};

const char* transparent_gate(const struct policy_state* s, const struct power_snapshot* snap,
                             const struct policy_decision* d);
struct transparent_verdict transparent_verdict(const struct transparent_plan* plan, const struct wake_backoff* b);
void backoff_update(struct wake_backoff* b, int64_t now, int failed);
struct transparent_files {
    char lock[1024], touch[1024], rtc_alarm[1024], rtc_seconds[1024], wakeup_count[1024], state[1024], accel[1024];
    int have_accel;
};
int transparent_suspend(const struct transparent_files* f, const int* fds, int nfds, long long alarm_seconds);
void transparent_round(const struct policy_decision* d, int64_t now);

/* ---- battery records ---- */

void battery_line(const struct powerd_paths* p, const char* battery, char* buf, size_t size);
void log_battery_line(const char* when);
void signal_launcher(void);
int gauge_parse(const char* line, int* charge_full, const char** reason);
void gauge_read_at_start(void);
void gauge_save(const struct power_snapshot* s);
void publish_low(int capacity);
void withdraw_low(int capacity);
void battery_log(const struct power_snapshot* s, int64_t now);

/* ---- the daemon ---- */

struct key_device {
    char* path;
    int fd;
    int reported;
    int given_up;
};

struct supply_report {
    int said;
    int source;
    char name[256];
    int unknown_said;
    int last_online;
};

struct powerd {
    struct powerd_options opt;
    struct powerd_paths paths;
    struct power_config cfg;
    struct policy_state pol;
    struct power_snapshot snap;
    struct supply_cache cache;
    struct key_device* devs;
    size_t ndev;
    int first_pass;
    int stop;
    /* this daemon wrote the -p pid file, which goes last at its end */
    int pid_written;
    /* input reports */
    int64_t dropped_reported;
    int64_t malformed_reported;
    int activity_said;
    /* sleep execution */
    long long last_armed_alarm;
    int no_boot_said;
    int sample_ok;
    int autosleep_active;
    int alarm_fd;
    int epoll_fd;
    int no_wake_alarm;
    long long alarm_delay_ms;
    int deadline_cached;
    int32_t deadline_minutes;
    long long deadline_value;
    /* power-off retries after a command that did not switch the device off */
    int poweroff_failures;
    int64_t poweroff_retry_at;
    /* transparent idle */
    struct wake_backoff backoff;
    const char* holding_reason;
    int64_t holding_logged_at;
    /* battery records */
    int saved_charge_full;
    int gauge_card_said;
    /* supply reports */
    struct supply_report rep_battery, rep_mains, rep_usb;
    int battery_no_percent_said;
    int battery_reported;
};

/* record.c holds it, below every module. */
extern struct powerd powerd;

/* The input devices (devices.c): the daemon's pass and the drain after a
 * sleep read them. */
int powerd_open_devices(void);
int powerd_read_device(struct key_device* d, int draining, int64_t now);
void powerd_close_devices(void);

void powerd_reset(void);
int powerd_add_input(const char* path);
int powerd_parse(int argc, char** argv, int* verb);
int powerd_client(int verb);
int powerd_start(void);
int powerd_pass(int wait_ms);
/* The wake pipe the pass's poll includes and the five handlers (each sets
 * its flag and writes the pipe); powerd_start calls it before the pidfile. */
void powerd_install_signals(void);
int powerd_stop(void);
int powerd_main(int argc, char** argv);
extern volatile sig_atomic_t powerd_flag_stop, powerd_flag_reload, powerd_flag_sleep, powerd_flag_activity;

/* ---- the seam for what this machine lacks ----
 * The clocks (so tests run the policy on a simulated clock) and the one
 * write that suspends the system.  The defaults are clock_gettime and a
 * plain whole write of the text to the sleep state file. */
struct powerd_seam {
    int (*clock_gettime)(clockid_t id, struct timespec* ts);
    /* write text (len bytes) to the kernel's sleep state file path: 0, or -1 with errno */
    int (*enter_sleep)(const char* path, const char* text, size_t len);
};
extern struct powerd_seam powerd_seam;
int write_whole_file(const char* path, const char* text, size_t len);

#ifdef __cplusplus
}
#endif

#endif
