#!/bin/sh
# velmar-powerd on the mocked Kobo Libra 2: its power key node replays a
# short push, the daemon reads the battery and the charger from the
# testbed's sysfs and sleeps the device through a stand-in pm, which ends
# the daemon so that the run does not wait on a clock.
#   powerd_on_testbed.sh RUN_SCRIPT VELMAR_POWERD
set -eu
run=$1
powerd=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat > "$dir/pm" <<PM
#!/bin/sh
echo "\$*" >> "$dir/pm.calls"
kill -TERM \$PPID
PM
chmod +x "$dir/pm"
echo "transparent_idle=no" > "$dir/power.conf"
status=0
timeout 30 "$run" kobo-libra2 --play power=power -- "$powerd" -i /dev/input/event1 \
    -c "$dir/power.conf" -l "$dir/power.log" -m "$dir/pm" -I "$dir/hook" -U "$dir/card" -k "$dir/lock" \
    -G "$dir/gauge.state" -w '' -L '' 2>/dev/null || status=$?
[ "$status" -eq 77 ] && exit 77
fail() { echo "FAIL: $*"; cat "$dir/power.log"; exit 1; }
[ "$status" -eq 0 ] || fail "the daemon ended with $status"
[ "$(cat "$dir/pm.calls")" = "suspend --wake-in 3600" ] || fail "pm was asked: $(cat "$dir/pm.calls" 2>/dev/null)"
grep -q "powerd: battery: reading bd71827_bat, the node whose type is Battery" "$dir/power.log" || fail "battery"
grep -q "powerd: mains: reading bd71828_ac, the node whose type is Mains" "$dir/power.log" || fail "mains"
grep -q "powerd: battery at start: status=Discharging capacity=76 charge_now=1140000 charge_full=1500000 voltage_now=3951000 current_now=-182000" "$dir/power.log" || fail "battery line"
grep -q "so this is a short press and a sleep starts here" "$dir/power.log" || fail "short press"
grep -q "powerd: stopping after 4 event(s), 0 activity notice(s), 1 button suspend(s)" "$dir/power.log" || fail "stop line"
[ "$(cut -d' ' -f1-3 "$dir/gauge.state")" = "velmar-gauge 1 1500000" ] || fail "gauge.state"
echo "velmar-powerd slept the mocked Kobo on its power key"
