/*
 * Decides when the device should sleep, power off or stay awake. Events and requests move the time
 * of last activity or set a pending flag; policy_decide then uses up the flags, compares two
 * clocks with their limits and asks suspend_gate what forbids the step. Both clocks run from the
 * last activity, but each has its own extra for time that must still count after a sleep.
 * policy_init comes first, and all times are milliseconds on one clock. A caller brackets its own
 * suspend with policy_own_suspend_started and policy_resumed, since input is dropped in between.
 */
#define _GNU_SOURCE
/* The policy engine: a plain state record that turns input events,
 * signals, clock readings and the power snapshot into one decision a
 * pass.  No input or output here: the pass feeds it and carries out what
 * it decides, so every rule can be driven on a simulated clock. */
#include <string.h>

#include "powerd.h"

/* Gates are compared by address in policy_decide, so code must hand on these arrays themselves and
   not copies of their text. */
const char GATE_HOOK[] = "the nosuspend hook file";
const char GATE_CARD[] = "the card being a drive on a computer";
const char GATE_SSH[] = "an ssh session";
const char GATE_UNKNOWN_POWER[] = "unknown external power";
const char GATE_POWER[] = "external power";

#define EV_SYN_ 0
#define EV_KEY_ 1
#define EV_SW_ 5
#define SW_LID_ 0
#define KEY_POWER_ 116
#define KEY_POWER2_ 356

const char* sleep_reason_text(int r) {
    static const char* texts[] = {"none", "button", "idle", "cover", "request", "alarm"};
    return r >= 0 && r <= SR_ALARM ? texts[r] : "none";
}

/* keys_owned and cable_is_activity are left at 0 here and set by no function below, so a caller
   that wants them sets them afterwards. A lowest_published of 101 is above any percentage, so the
   first low reading is published. */
void policy_init(struct policy_state* s, const struct power_config* c, int64_t now) {
    memset(s, 0, sizeof *s);
    s->cfg = *c;
    s->last_activity = now;
    s->last_battery_log = POWERD_UNSET;
    s->secondary_key_time = POWERD_UNSET;
    s->baseline = POWERD_UNSET;
    s->lowest_published = 101;
}

static void activity(struct policy_state* s, int64_t t) {
    s->last_activity = t;
    s->off_extra = 0;
    s->sleep_extra = 0;
    s->woken_by_alarm = 0;
}

/* Starts afresh after a sleep: the idle clock returns to zero and half-finished gestures are
   forgotten, but the off clock keeps its progress. With last_activity at 1000 and t at 61000,
   off_extra grows by 60000. */
static void rebase(struct policy_state* s, int64_t t) {
    s->own_suspend = 0;
    if (t > s->last_activity) s->off_extra += t - s->last_activity;
    s->last_activity = t;
    s->settle_end = t + s->cfg.resume_settle_ms;
    s->sleep_extra = 0;
    s->key_down = 0;
    s->press_time = 0;
    s->short_pending = 0;
    s->pending_press_time = 0;
    s->cover_pending = 0;
    s->request_pending = 0;
    s->woken_by_alarm = 0;
    s->last_gate = NULL;
}

/* A power-key or cover sleep this soon after the last sleep decision is the
 * same gesture bouncing. */
static int debounced(const struct policy_state* s, int64_t t) {
    /* A last_sleep_decision of 0 means there has been none yet. */
    return s->cfg.debounce_ms > 0 && s->last_sleep_decision > 0 && t - s->last_sleep_decision < s->cfg.debounce_ms;
}

void policy_event(struct policy_state* s, unsigned type, unsigned code, int32_t value, int64_t t) {
    s->n_events++;
    if (type > 31) {
        s->n_malformed++;
        return;
    }
    if (type == EV_SYN_) return;
    if (type == EV_SW_ && code == SW_LID_) {
        int closed = value != 0;
        if (s->cover_known && s->cover_closed == closed) return;
        s->cover_known = 1;
        s->cover_closed = closed;
        /* The cover's new state is recorded above even when the change is ignored here, so the
           next real change is not mistaken for a duplicate. */
        if (s->own_suspend || t < s->settle_end) return;
        if (!closed) {
            s->cover_pending = 0;
            activity(s, t);
        } else if (!s->cfg.cover_sleeps) {
            activity(s, t);
        } else if (!debounced(s, t)) {
            s->cover_pending = 1;
        }
        return;
    }
    if (s->own_suspend) {
        s->n_dropped_suspend++;
        return;
    }
    if (t < s->settle_end) {
        s->n_dropped_settle++;
        return;
    }
    /* Any event that gets this far is activity, including releases and a power key that something
       else owns. */
    activity(s, t);
    if (type != EV_KEY_ || s->keys_owned) return;
    if (code == KEY_POWER2_ && value == 1) {
        s->secondary_key_time = t;
    } else if (code == KEY_POWER_) {
        /* With the secondary key pressed at 10000, a power-key event at 12999 is ignored and one
           at 13000 is handled. */
        if (s->secondary_key_time != POWERD_UNSET && t - s->secondary_key_time < 3000) {
            s->key_down = 0;
            return;
        }
        if (value == 1) {
            s->key_down = 1;
            s->press_time = t;
        } else if (value == 0 && s->key_down) {
            s->key_down = 0;
            if (t - s->press_time < s->cfg.long_press_ms && !debounced(s, t)) {
                s->pending_press_time = t;
                s->short_pending = 1;
            }
        }
    }
}

int policy_sleep_request(struct policy_state* s, int64_t now) {
    if (now < s->settle_end) return 0;
    s->request_pending = 1;
    return 1;
}

void policy_activity(struct policy_state* s, int64_t now) {
    activity(s, now);
    s->n_activity++;
}

void policy_turn_wake(struct policy_state* s, int64_t now) {
    activity(s, now);
    s->n_turn++;
}

void policy_add_asleep(struct policy_state* s, int64_t ms) {
    if (ms >= 1) s->off_extra += ms;
}

void policy_own_suspend_started(struct policy_state* s) { s->own_suspend = 1; }

void policy_resumed(struct policy_state* s, int64_t now) { rebase(s, now); }

/* Acts on the change from a positive pid to none: the first call without one restarts the clocks
   and returns 1, and later ones return 0. */
int policy_other_suspend(struct policy_state* s, int pid, int64_t now) {
    if (pid > 0) {
        s->other_suspend = 1;
        return 0;
    }
    if (s->other_suspend) {
        s->other_suspend = 0;
        rebase(s, now);
        return 1;
    }
    return 0;
}

/* The first call only stores the baseline. A growth of up to 10 ms is ignored and the baseline
   stays, so small steps add up: from 5000, an offset of 5010 gives 0 and 5011 gives 11. */
int64_t policy_foreign_sleep(struct policy_state* s, int64_t offset, int64_t now) {
    if (s->baseline == POWERD_UNSET) {
        s->baseline = offset;
        return 0;
    }
    int64_t jump = offset - s->baseline;
    if (jump < 11) return 0;
    s->baseline = offset;
    s->own_suspend = 0;
    s->off_extra += jump;
    rebase(s, now);
    return jump;
}

/* Unlike policy_foreign_sleep this does not rebase: pending flags and last activity stay, and the
   time asleep counts towards both idle sleep and power-off. */
int64_t policy_quiet_sleep(struct policy_state* s, int64_t offset) {
    if (s->baseline == POWERD_UNSET) {
        s->baseline = offset;
        return 0;
    }
    if (offset <= s->baseline || offset - s->baseline < 11) return 0;
    int64_t jump = offset - s->baseline;
    s->baseline = offset;
    s->off_extra += jump;
    s->sleep_extra += jump;
    return jump;
}

void policy_set_baseline(struct policy_state* s, int64_t offset) { s->baseline = offset; }

void policy_woken_by_alarm(struct policy_state* s) { s->woken_by_alarm = 1; }

void policy_battery_logged(struct policy_state* s, int64_t now) { s->last_battery_log = now; }

/* The first match names the reason. External power always holds a power-off, but holds a sleep
   only when suspend_on_power is off. */
const char* suspend_gate(const struct policy_state* s, const struct power_snapshot* snap, int for_power_off) {
    if (snap->hook_active) return GATE_HOOK;
    if (snap->card_shared) return GATE_CARD;
    if (s->cfg.ssh_inhibits && snap->ssh_sessions > 0) return GATE_SSH;
    if (snap->unknown_power) return GATE_UNKNOWN_POWER;
    if (snapshot_on_power(snap) && (for_power_off || !s->cfg.suspend_on_power)) return GATE_POWER;
    return NULL;
}

static void clear_pendings(struct policy_state* s) {
    s->short_pending = 0;
    s->cover_pending = 0;
    s->request_pending = 0;
}

static void count_reason(struct policy_state* s, int r) {
    switch (r) {
        case SR_BUTTON:
            s->n_button++;
            break;
        case SR_IDLE:
            s->n_idle++;
            break;
        case SR_COVER:
            s->n_cover++;
            break;
        case SR_REQUEST:
            s->n_request++;
            break;
        case SR_ALARM:
            s->n_alarm++;
            break;
        default:
            break;
    }
}

struct policy_decision policy_decide(struct policy_state* s, const struct power_snapshot* snap, int64_t t) {
    struct policy_decision d;
    memset(&d, 0, sizeof d);
    int woken = s->woken_by_alarm;
    /* The flag lasts for one decision, even when the low battery returns early below. */
    s->woken_by_alarm = 0;
    const char* gate = NULL;

    int64_t elapsed = t - s->last_activity;
    if (elapsed < 0) elapsed = 0;
    int64_t sleep_clock = elapsed + s->sleep_extra;
    int64_t off_clock = elapsed + s->off_extra;
    if (!snap->unknown_power) {
        if (snapshot_on_power(snap)) {
            /* The cable counts as going in only after a known reading without power, so starting
               up on power does not restart the clocks. */
            if (s->cable_is_activity && s->power_known && !s->was_on_power && t >= s->settle_end) {
                s->last_activity = t;
                s->off_extra = 0;
                s->sleep_extra = 0;
                sleep_clock = off_clock = 0;
                d.cable_went_in = 1;
            }
            s->was_on_power = 1;
            s->power_known = 1;
        } else {
            s->was_on_power = 0;
            s->power_known = 1;
        }
    }
    d.sleep_clock_s = sleep_clock / 1000;
    d.off_clock_s = off_clock / 1000;

    /* Stays due on every pass until policy_battery_logged records the time. */
    d.battery_log_due =
        s->cfg.battery_log_minutes > 0 &&
        (s->last_battery_log == POWERD_UNSET || t - s->last_battery_log >= (int64_t)s->cfg.battery_log_minutes * 60000);

    if (snap->capacity != -1) {
        /* With a warning level of 15, readings of 15, 14, 14 and 16 publish, publish, do nothing
           and report back_above. */
        if (snap->capacity > s->cfg.low_battery_warn_percent) {
            if (s->lowest_published < 101) d.back_above = 1;
            s->lowest_published = 101;
            s->voltage_said = 0;
        } else if (snap->capacity < s->lowest_published) {
            d.publish_lower = 1;
            s->lowest_published = snap->capacity;
        }
        if (snap->capacity <= s->cfg.low_battery_off_percent && snap->status == CS_DISCHARGING) {
            /* A voltage above the limit overrules a low percentage. With no limit set or no
               voltage reading, the percentage alone decides. */
            if (s->cfg.low_battery_off_max_voltage_uv != 0 && snap->voltage_now != -1 &&
                snap->voltage_now > s->cfg.low_battery_off_max_voltage_uv) {
                if (!s->voltage_said) {
                    d.voltage_refusal = 1;
                    s->voltage_said = 1;
                }
            } else {
                /* This comes before every gate, so neither the hook file nor an ssh session holds
                   back a low-battery power-off. */
                d.power_off_now = 1;
                d.power_off_cause = 1;
                clear_pendings(s);
                d.gate = NULL;
                s->last_gate = NULL;
                return d;
            }
        }
    }

    int pending = s->request_pending ? SR_REQUEST
                  : s->cover_pending ? SR_COVER
                  : s->short_pending ? SR_BUTTON
                                     : SR_NONE;
    if (pending != SR_NONE) {
        /* Cleared before the hook test, so a request the hook refuses is dropped and does not fire
           once the hook goes away. */
        clear_pendings(s);
        /* Of all the gates only the hook stops a deliberate sleep; a button press works on
           external power or during an ssh session. */
        if (snap->hook_active) {
            gate = GATE_HOOK;
            goto alarm;
        }
        d.action = pending;
        count_reason(s, pending);
        s->last_sleep_decision = t;
        gate = NULL;
        goto done;
    }

    if (s->cfg.power_off_minutes > 0 && off_clock >= (int64_t)s->cfg.power_off_minutes * 60000) {
        gate = suspend_gate(s, snap, 1);
        if (gate) d.power_off_held = 1;
        /* External power alone goes on to the idle test, because suspend_on_power may still allow
           a sleep. The other gates would stop that too. */
        if (gate && gate != GATE_POWER) goto alarm;
        if (!gate) {
            d.power_off_now = 1;
            d.power_off_cause = 2;
            s->n_poweroff++;
            clear_pendings(s);
            goto done;
        }
    }

    if (s->cfg.idle_minutes > 0 && sleep_clock >= (int64_t)s->cfg.idle_minutes * 60000) {
        const char* g = suspend_gate(s, snap, 0);
        if (!g) {
            d.action = SR_IDLE;
            count_reason(s, SR_IDLE);
            s->last_sleep_decision = t;
        } else if (!gate) {
            gate = g;
        }
    }

alarm:
    /* After an alarm wake the device goes back to sleep without waiting for the idle limit, unless
       this pass already chose a sleep or a gate holds. */
    if (woken && d.action == SR_NONE) {
        const char* g = suspend_gate(s, snap, 0);
        if (!g) {
            d.action = SR_ALARM;
            count_reason(s, SR_ALARM);
            s->last_sleep_decision = t;
        } else if (!gate) {
            gate = g;
        }
    }

done:
    d.gate = gate;
    /* A change is flagged once, including the change back to no gate. */
    if (gate != s->last_gate) {
        d.gate_changed = 1;
        s->last_gate = gate;
    }
    return d;
}

/* Gives -1 when no wake is wanted, 0 when power-off is already due, and otherwise whole seconds.
   The conditions match suspend_gate for a power-off and must be kept in step with it. */
long long power_off_wake_in(const struct policy_state* s, const struct power_snapshot* snap, int64_t t) {
    if (s->cfg.power_off_minutes == 0 || snap->hook_active || snap->card_shared ||
        (s->cfg.ssh_inhibits && snap->ssh_sessions > 0) || snap->unknown_power || snapshot_on_power(snap))
        return -1;
    int64_t elapsed = t - s->last_activity;
    if (elapsed < 0) elapsed = 0;
    int64_t left = (int64_t)s->cfg.power_off_minutes * 60000 - (elapsed + s->off_extra);
    if (left < 1) return 0;
    /* Rounded up so that the wake does not come before the limit: 1500 ms left gives 2 s. */
    return (left + 999) / 1000;
}
