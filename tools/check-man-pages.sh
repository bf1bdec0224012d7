#!/usr/bin/env bash
# The man pages render without a warning, as man shows them in a UTF-8 and
# in a C locale: groff with every warning on, for its default device and for
# UTF-8 and ASCII terminals, and mandoc's lint (its warnings, not its style
# hints) where mandoc is installed. Any message fails.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
failed=0
complain() {
  [ -z "$2" ] && return
  printf '%s:\n%s\n' "$1" "$2" >&2
  failed=1
}
command -v groff >/dev/null || { echo "check-man-pages.sh: groff is missing" >&2; exit 1; }
for page in docs/*.1; do
  complain "groff -man -ww -z $page" "$(groff -man -ww -z "$page" 2>&1)"
  for device in utf8 ascii; do
    complain "groff -man -ww -z -T$device $page" "$(groff -man -ww -z -T"$device" "$page" 2>&1)"
  done
  if command -v mandoc >/dev/null; then
    complain "mandoc -T lint -W warning $page" "$(mandoc -T lint -W warning "$page" 2>&1)"
  fi
done
exit $failed
