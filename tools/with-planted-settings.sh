#!/usr/bin/env bash
# Runs a command (in CI: the first `make test` and `make test-hosting`) with
# a host's settings file planted where the package keeps it,
# /etc/morvex-apply/morvex-apply.conf, made to be noticed by any test that
# reads it: its on_arrival records every call in a file outside the tree,
# and its max_sessions = 1 and idle_seconds = 1 would hold up or hang up a
# test that took them. Fails when anything was recorded, and with the
# command's status when that failed. The planted file is taken away
# afterwards whatever happened, and a file that was there before is put
# back as it was. Needs root.
#
#   bash tools/with-planted-settings.sh make test
set -euo pipefail

[ $# -gt 0 ] || { echo "usage: $0 COMMAND..." >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "$0: planting /etc/morvex-apply needs root" >&2; exit 1; }

dir=/etc/morvex-apply
conf=$dir/morvex-apply.conf
aside=$(mktemp -d /tmp/morvex-planted-XXXXXX)
# The door runs on_arrival as whichever account it runs as.
chmod 0755 "$aside"
record=$aside/calls
made_dir=
kept=

# shellcheck disable=SC2317  # run by the traps below
put_back() {
  rm -f -- "$conf"
  if [ -n "$kept" ]; then
    mv -- "$aside/kept.conf" "$conf"
  elif [ -n "$made_dir" ]; then
    rmdir -- "$dir" 2>/dev/null || echo "$0: $dir is not empty, left in place" >&2
  fi
  rm -rf -- "$aside"
}
trap put_back EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ ! -d "$dir" ]; then
  mkdir -p "$dir"
  made_dir=1
fi
if [ -e "$conf" ] || [ -L "$conf" ]; then
  # mv keeps its owner, mode and times for the way back.
  mv -- "$conf" "$aside/kept.conf"
  kept=1
fi

: >"$record"
chmod 0666 "$record"
cat >"$aside/record" <<RECORD
#!/bin/sh
# A test's application reached the host's on_arrival.
printf '%s\n' "on_arrival ran for \$1 (session \${MORVEX_SESSION:-?})" >>"$record"
RECORD
chmod 0755 "$aside/record"
cat >"$conf" <<PLANTED
# Planted by tools/with-planted-settings.sh: no test may read this file.
on_arrival = $aside/record
max_sessions = 1
idle_seconds = 1
idle_warning_seconds = 0
board_name = Planted Host
PLANTED
chmod 0644 "$conf"
echo "with-planted-settings: $conf planted for: $*"

status=0
"$@" || status=$?

if [ -s "$record" ]; then
  echo "with-planted-settings: the tests ran the host's on_arrival from $conf:" >&2
  cat -- "$record" >&2
  [ "$status" -ne 0 ] || status=1
else
  echo "with-planted-settings: nothing read the planted $conf's on_arrival"
fi
exit "$status"
