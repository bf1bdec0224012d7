#!/bin/sh
# shellcheck disable=SC2154 # door_lib, arrival_timeout, log_*: the wrapper and session-log.sh set them
# Word of each arrival: the host's on_arrival command, run once for each
# application a session saved, after the caller has gone. Sourced by
# morvex-door beside session-log.sh; it defines functions and does nothing
# of its own when read.
#
# The command runs detached from the caller (a session of its own, no
# descriptor of the caller's line), so that sshd, telnetd, the web bridge
# or a BBS close the connection the moment the session ends rather than
# waiting for it; it is killed after $arrival_timeout seconds (the
# wrapper's MORVEX_ARRIVAL_TIMEOUT, 60 unless set), and how it ended is
# logged. It never touches the application, which
# stays in the spool whatever the command does.
#
# No byte a caller typed reaches a shell command line: the command line is
# the host's own, the file's path (made by the wrapper and the program) is
# its argument, and the facts come in the environment, each checked
# against what the reader prints.

# Starts the word of the session's applications and returns at once. $1 is
# how the session ended; then five words for each application: its file,
# role, abbreviation, ending and the question it stopped at.
arrival_start() {
  [ -n "${arrival_command:-}" ] || return 0
  command -v setsid >/dev/null 2>&1 || {
    log_syslog warning "on_arrival not run for $session: setsid (util-linux) not found"
    return 0
  }
  # The descriptors from 3 to 9 may hold a seat or a BBS's socket: the
  # command gets none of them. setsid -f returns once it has forked, and
  # until its child has made a session of its own that child is still in
  # the caller's process group, where the hang-up of a terminal closed as
  # this script ends would kill it: it runs with SIGHUP ignored, as under
  # nohup, and so do the commands.
  trap '' HUP
  # shellcheck disable=SC2016 # expanded by the shell it starts
  setsid -f /bin/sh -c '. "$1" && . "$2" && shift 2 && arrival_run "$@"' arrival \
    "$door_lib/session-log.sh" "$door_lib/arrival.sh" \
    "$session" "$arrival_command" "$arrival_timeout" "$log_address" "$log_node" "$@" \
    </dev/null >/dev/null 2>&1 3<&- 4<&- 5<&- 6<&- 7<&- 8<&- 9<&-
}

# The detached part, a shell of its own: the session's directory, the
# command line, its time limit, the caller's address and node, how the
# session ended, then the applications as above; each application's command
# in turn, in an environment of its own.
arrival_run() {
  session=$1 arrival_command=$2 limit=$3 address=$4 node=$5 session_ending=$6
  shift 6
  # Nothing of the session's directory is held while the commands run.
  cd / || return 0
  while [ $# -ge 5 ]; do
    arrival_one "$1" "$2" "$3" "$4" "$5"
    shift 5
  done
}

# One application: file $1, role $2, abbreviation $3, ending $4, stopped at $5.
arrival_one() {
  output=$(mktemp "${TMPDIR:-/tmp}/morvex-arrival.XXXXXX") || {
    log_syslog warning "on_arrival not run for $1: no temporary file; the application stays in the spool"
    return 0
  }
  began=$(date +%s)
  # The command's own process group (timeout makes one), so that whatever
  # it started goes with it at the limit. Its "$1" is its own shell's.
  # shellcheck disable=SC2016
  env -i PATH="$PATH" ${HOME:+HOME="$HOME"} LANG=C.UTF-8 \
    ${MORVEX_SPOOL:+MORVEX_SPOOL="$MORVEX_SPOOL"} ${MORVEX_CONFIG:+MORVEX_CONFIG="$MORVEX_CONFIG"} \
    MORVEX_SESSION="$session" MORVEX_SESSION_ENDING="$session_ending" \
    MORVEX_ROLE="$2" MORVEX_ABBREVIATION="$3" MORVEX_ENDING="$4" MORVEX_CUT_SHORT_AT="$5" \
    MORVEX_CALLER_ADDRESS="$address" MORVEX_NODE="$node" \
    timeout -k 5 "$limit" /bin/sh -c "$arrival_command"' "$1"' on_arrival "$1" \
    </dev/null >"$output" 2>&1 &
  runner=$!
  wait "$runner"
  result=$?
  took=$(($(date +%s) - began))
  case $result in
    0) log_syslog info "on_arrival for $1: done, $took s" ;;
    124 | 137)
      kill -KILL "-$runner" 2>/dev/null
      log_syslog warning "on_arrival for $1: killed at its time limit of $limit s; the application stays in the spool"
      ;;
    126 | 127) log_syslog warning "on_arrival for $1: could not run (status $result); the application stays in the spool" ;;
    *) log_syslog warning "on_arrival for $1: failed with status $result after $took s; the application stays in the spool" ;;
  esac
  # What it said, a few lines of it, for the host to see why.
  if [ "$result" -ne 0 ] && [ -s "$output" ]; then
    head -n 5 "$output" | while IFS= read -r said || [ -n "$said" ]; do
      log_syslog warning "on_arrival for $1 said: $said"
    done
  fi
  rm -f -- "$output"
}
