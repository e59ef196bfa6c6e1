#!/bin/sh
# Rebuilds clock_table.cpp, the zone table compiled into every program, from
# the tzdata installed on this machine:
#   velmar-ui/device/src/clock_table.sh > velmar-ui/device/src/clock_table.cpp
# The table is kept in the tree rather than made at build time, so that every
# build of one version carries the same rules whatever tzdata the build
# machine has.
set -eu
zi=${ZONEINFO:-/usr/share/zoneinfo}
release=$(sed -n '1s/^# version //p' "$zi/tzdata.zi")

cat <<'HEAD'
// The zone table compiled into every program. Made by clock_table.sh from
// tzdata; do not edit by hand.
#include "velmar_ui/device/clock.h"

namespace velmar_ui::clock {

namespace {
constexpr std::string_view raw = R"zonetable(
HEAD
sed "s/@RELEASE@/$release/" <<'COMMENT'
# The time zones of the clock, one zone a line: its name, one TAB, its rule.
#
# A rule is written in the POSIX TZ notation that the C library reads from
# the TZ variable: the name of standard time, 3 letters or more or any
# text in angle brackets; its offset west of Greenwich, in hours with
# optional minutes and seconds after colons; then, only for a zone that
# keeps daylight saving, the name of daylight time, its offset when it is
# not one hour ahead of standard time, and the two changes, each after a
# comma. A change is "M" month "." week "." weekday (week 5 is the last
# one, weekday 0 is Sunday), or "J" and a day of the year 1 to 365 that
# never counts 29 February, or a bare day of the year 0 to 365 that does.
# A "/" and the local time of the change may follow; it may be below
# zero or past 24 hours, and it is 02:00 when it is left out. The start is
# read in standard time and the end in daylight time.
#
# The devices keep their clocks on UTC and carry no time-zone database, so
# every program turns UTC into local time with the rule of the chosen zone
# alone. A rule tells what a zone does now and from now on; it knows
# nothing of what the zone did before its last change of rule, so an
# older instant may be shown with an offset the zone no longer uses.
#
# The first line is UTC itself. After it comes one line for every zone
# named in the third column of the zone.tab file of one tzdata release,
# sorted by name, each with the TZ string that stands as the last line of
# that zone's compiled file in the same release. Links, the Etc zones and
# the old names are left out, so each place is named once.
#
# When a newer tzdata release changes a rule, the table is rebuilt from it
# by the same steps (clock_table.sh) and nothing else changes.
# Lines that start with "#" are comments; a line that cannot be read is
# reported and passed over.
#
# The home preferences store the name of the chosen zone; a name that is
# not in this table sets the clock to UTC.
#
# Areas: UTC, Africa, America, Antarctica, Arctic, Asia, Atlantic,
# Australia, Europe, Indian, Pacific.
#
# Release: tzdata @RELEASE@.
COMMENT
printf 'UTC\tUTC0\n'
grep -v '^#' "$zi/zone.tab" | cut -f3 | LC_ALL=C sort -u | while read -r zone; do
    rule=$(tail -n 1 "$zi/$zone")
    case $rule in
    "" | *"	"*) echo "clock_table.sh: $zone has no usable TZ string" >&2; exit 1 ;;
    esac
    printf '%s\t%s\n' "$zone" "$rule"
done
cat <<'TAIL'
)zonetable";
}  // namespace

// The raw string starts with the line end after its opening bracket.
std::string_view builtin_table() { return raw.substr(1); }

}  // namespace velmar_ui::clock
TAIL
