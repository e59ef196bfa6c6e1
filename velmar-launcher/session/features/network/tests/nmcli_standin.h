// nmcli as the Wi-Fi pages use it, a script for a test's PATH: the options
// every run starts with, terse output with escaping, the password on
// standard input after "--ask". It answers from files the test writes in
// $NMCLI_DIR ("radio", "list", "state", "connections", "ssid-UUID") and
// records its locale ("env") and the password it read ("password"). With
// "hang" it hangs; "connect-status" is a join's exit status, "undeletable-
// UUID" a connection it will not forget, and with "secrets" a join without
// a password is refused as nmcli refuses it.
#pragma once

namespace nmcli_standin {

inline constexpr const char* kScript = R"(dir=$NMCLI_DIR
echo "${LC_ALL-unset}|${LANGUAGE-unset}|$LC_MESSAGES|$LC_NUMERIC|$LC_COLLATE|$LC_CTYPE" >>$dir/env
[ -f $dir/hang ] && exec sleep 60
[ "$1 $2 $3 $4" = "--wait 20 --colors no" ] || exit 99
shift 4
if [ "$1" = --ask ]; then shift; IFS= read -r pw; printf '%s' "$pw" >$dir/password; fi
case "$*" in
  "-t -f WIFI general") cat $dir/radio ;;
  "-t --escape yes -f IN-USE,SSID,SIGNAL,SECURITY device wifi list ifname wlan0 --rescan no") cat $dir/list ;;
  "-g GENERAL.STATE device show wlan0") cat $dir/state ;;
  "-t --escape yes -f UUID,TYPE connection") cat $dir/connections ;;
  "-g 802-11-wireless.ssid connection show uuid "*) cat "$dir/ssid-$6" ;;
  "device wifi list ifname wlan0 --rescan yes") ;;
  "device wifi connect "*) if [ -f $dir/secrets ] && [ ! -f $dir/password ]; then
      echo "Secrets were required, but not provided." >&2; exit 4; fi
    exit $(cat $dir/connect-status 2>/dev/null || echo 0) ;;
  "device disconnect wlan0"|"radio wifi on"|"radio wifi off") ;;
  "connection delete uuid "*) [ -f "$dir/undeletable-$4" ] && exit 10 ;;
  *) exit 2 ;;
esac
exit 0)";

}  // namespace nmcli_standin
