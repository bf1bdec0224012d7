#!/bin/sh
# The door wrapper's log: one line when a session starts and one when it
# ends, for the host and never for the caller. Sourced by morvex-door; it
# defines functions and does nothing of its own when read.
#
# Lines go to the system log through logger (tag morvex-door, facility
# daemon), so that journald and syslog have them, and to standard error as
# well when a BBS runs the wrapper and keeps a log of what its doors write
# there. Everything in a line that did not come from the wrapper itself (an
# address, a node, what the reader makes of a file) is checked or stripped
# to plain printable ASCII first: no byte a caller typed can end a line
# early or make one of its own.
#
#   session /spool/20261224T184500Z-4242 started: caller 192.0.2.7 port 52144, node 3
#   session /spool/20261224T184500Z-4242 ended: complete, status 0, 312 s, caller ...; writer ab complete

# ---------------------------------------------------------------- text

# A line's length at most: logger sends no more than 1 KiB with its header.
LOG_LINE_BYTES=900

# $1 as printable ASCII: every other byte a '?', $2 bytes at most (120).
log_clean() {
  printf '%s' "$1" | LC_ALL=C tr -c ' -~' '?' | LC_ALL=C cut -b "1-${2:-120}"
}

# Whether $1 is made of the characters $2 (a bracket expression's inside)
# and not empty.
log_only() {
  case $1 in
    '' | *[!$2]*) return 1 ;;
  esac
  return 0
}

# ---------------------------------------------------------------- where

# Whether this shell's descriptors $1 and $2 lead to one file (device and
# inode): test's -ef, which POSIX sh lacks. Read through /proc/$$/fd, since
# /dev/stdout in a command substitution would be the substitution's pipe.
same_fd() {
  first=$(stat -L -c %d:%i -- "/proc/$$/fd/$1" 2>/dev/null) || return 1
  second=$(stat -L -c %d:%i -- "/proc/$$/fd/$2" 2>/dev/null) || return 1
  [ "$first" = "$second" ]
}

# Whether standard error is a log of the host's rather than the caller's
# screen: not a terminal, not the caller's line on standard input or
# output, and not sshd's, which gives it to the caller even without a
# terminal. A BBS gives its doors a pipe or a file there.
log_stderr_is_hosts() {
  [ -z "${SSH_CLIENT:-}${SSH_CONNECTION:-}" ] || return 1
  [ -e /dev/stderr ] && ! [ -t 2 ] || return 1
  ! same_fd 2 1 && ! same_fd 2 0
}

# The peer of the established TCP connection that /proc/PID/fd/N ($1) is,
# as "ADDRESS PORT", or nothing. The kernel's own tables are read, so the address is the
# connection's, not a name from the DNS.
log_socket_peer() {
  log_link=$(readlink -- "$1" 2>/dev/null) || return 0
  case $log_link in
    'socket:['*']') ;;
    *) return 0 ;;
  esac
  log_inode=${log_link#socket:\[}
  log_inode=${log_inode%\]}
  # The tables print each 32-bit word of an address in the host's byte
  # order.
  log_little=0
  [ "$(printf '\001\000' | od -An -tu2 | tr -d ' ')" = 1 ] && log_little=1
  LC_ALL=C awk -v inode="$log_inode" -v little="$log_little" '
    function hex(s,   i, n) {
      n = 0
      for (i = 1; i <= length(s); i++) n = n * 16 + index("0123456789ABCDEF", toupper(substr(s, i, 1))) - 1
      return n
    }
    # One word of eight hex digits in network order.
    function word(w) {
      if (!little) return w
      return substr(w, 7, 2) substr(w, 5, 2) substr(w, 3, 2) substr(w, 1, 2)
    }
    function dotted(w) {
      return hex(substr(w, 1, 2)) "." hex(substr(w, 3, 2)) "." hex(substr(w, 5, 2)) "." hex(substr(w, 7, 2))
    }
    FNR > 1 && $4 == "01" && $10 == inode {
      split($3, part, ":")
      a = part[1]
      port = hex(part[2])
      if (length(a) == 8) { print dotted(word(a)), port; exit }
      a = word(substr(a, 1, 8)) word(substr(a, 9, 8)) word(substr(a, 17, 8)) word(substr(a, 25, 8))
      if (substr(a, 1, 24) == "00000000000000000000FFFF") { print dotted(substr(a, 25, 8)), port; exit }
      # The longest run of two or more zero groups written as "::".
      best = 0; run = 0
      for (g = 0; g < 8; g++) {
        group[g] = hex(substr(a, g * 4 + 1, 4))
        run = group[g] ? 0 : run + 1
        if (run > best) { best = run; from = g - run + 1 }
      }
      if (best < 2) from = 8
      text = ""
      for (g = 0; g < 8; g++) {
        if (g == from) { text = text "::"; g += best - 1; continue }
        text = text (text != "" && substr(text, length(text)) != ":" ? ":" : "") sprintf("%x", group[g])
      }
      print text, port
      exit
    }' /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

# Where the caller is, into $log_caller ("caller ADDRESS port PORT", or
# "caller unknown", and ", node N" under a BBS that said), $log_address and
# $log_node: sshd's SSH_CLIENT; MORVEX_CALLER_ADDRESS, which the web
# bridge sets (a BBS may too); else the TCP connection on this script's
# standard input, or on its parent's, which is telnetd's, or a socket door's
# on a descriptor from 3 to 9.
log_caller_address() {
  log_peer=
  if [ -n "${SSH_CLIENT:-}" ]; then
    log_peer=$SSH_CLIENT
  elif [ -n "${SSH_CONNECTION:-}" ]; then
    log_peer=$SSH_CONNECTION
  elif [ -n "${MORVEX_CALLER_ADDRESS:-}" ]; then
    log_peer=$MORVEX_CALLER_ADDRESS
  else
    for log_fd in "$$/fd/0" "$PPID/fd/0" "$$/fd/3" "$$/fd/4" "$$/fd/5" "$$/fd/6" "$$/fd/7" "$$/fd/8" "$$/fd/9"; do
      log_peer=$(log_socket_peer "/proc/$log_fd")
      [ -z "$log_peer" ] || break
    done
  fi
  log_address=${log_peer%% *}
  log_port=${log_peer#"$log_address"}
  log_port=${log_port# }
  log_port=${log_port%% *}
  if log_only "$log_address" '0-9A-Fa-f.:'; then
    log_caller="caller $log_address"
    log_only "$log_port" '0-9' && log_caller="$log_caller port $log_port"
  elif [ -n "$log_address" ]; then
    log_address=
    log_caller='caller ?'
  else
    log_caller='caller unknown'
  fi
  # The BBS's node, when it said one.
  log_node=
  if log_only "${MORVEX_NODE:-}" '0-9'; then
    log_node=$MORVEX_NODE
    log_caller="$log_caller, node $log_node"
  fi
}

# ---------------------------------------------------------------- lines

# $2 in the system log at priority $1 (info, warning). A host without a
# system log loses the line, and nothing else: logger's complaint would
# reach the caller's screen.
log_syslog() {
  command -v logger >/dev/null 2>&1 || return 0
  if [ -n "${MORVEX_LOG_SOCKET:-}" ]; then
    logger -t morvex-door --id=$$ -p "daemon.$1" -u "$MORVEX_LOG_SOCKET" -- "$(log_clean "$2" "$LOG_LINE_BYTES")"
  else
    logger -t morvex-door --id=$$ -p "daemon.$1" -- "$(log_clean "$2" "$LOG_LINE_BYTES")"
  fi </dev/null >/dev/null 2>&1
}

# $2 in the system log and, under a BBS, on standard error.
log_line() {
  log_syslog "$1" "$2"
  [ -n "${log_to_stderr:-}" ] || return 0
  printf 'morvex-door: %s\n' "$(log_clean "$2" "$LOG_LINE_BYTES")" >&2
}

# The reader's facts of one application file $1, into $fact_role,
# $fact_abbreviation, $fact_ending (complete, no essay, cut short) and
# $fact_cut_short_at (the question it stopped at, or empty). The first line
# of `show --json` holds them; each value is checked against what the
# reader can print, so that a name typed to look like JSON stays a name.
log_facts() {
  log_summary=$("$review" show --json "$1" 2>/dev/null | sed -n 1p)
  fact_role=$(printf '%s\n' "$log_summary" | sed -n 's/.*"role": "\([a-z ]*\)".*/\1/p')
  fact_abbreviation=$(printf '%s\n' "$log_summary" | sed -n 's/.*"abbreviation": "\([a-z]*\)".*/\1/p')
  fact_cut_short_at=$(printf '%s\n' "$log_summary" | sed -n 's/.*"cut_short_at": "\([^"\\]*\)".*/\1/p')
  case $(printf '%s\n' "$log_summary" | sed -n 's/.*"ending": "\([a-z_]*\)".*/\1/p') in
    saved) fact_ending=complete ;;
    no_essay) fact_ending='no essay' ;;
    cut_short) fact_ending='cut short' ;;
    *) fact_ending=unreadable ;;
  esac
  log_only "$fact_role" 'a-z ' || fact_role=unknown
  log_only "$fact_abbreviation" 'a-z' || fact_abbreviation=xx
  fact_cut_short_at=$(log_clean "$fact_cut_short_at")
}

# ---------------------------------------------------------------- hooks

# Before the session's program starts: what the end line needs, and the
# start line. $session is the session's directory.
session_started() {
  log_started=$(date +%s)
  # The directory's time: a file made and removed again (an application
  # left with Esc) changes it and leaves it empty.
  log_mtime=$(stat -c %.9Y -- "$session" 2>/dev/null)
  if log_stderr_is_hosts; then log_to_stderr=1; else log_to_stderr=; fi
  log_caller_address
  log_line info "session $session started: $log_caller"
}

# A caller over the cap, who gets no session.
session_busy() {
  if log_stderr_is_hosts; then log_to_stderr=1; else log_to_stderr=; fi
  log_caller_address
  log_line info "busy: every seat of $spool is taken, status $BUSY, $log_caller"
}

# Once the program has ended with status $1, before an empty session
# directory goes: the end line, then the word of each application saved,
# which runs on its own once this script has ended.
session_ended() {
  log_status=$1
  # A BBS that has closed its end of standard error must not end the
  # script half way through.
  trap '' PIPE
  log_seconds=$(($(date +%s) - ${log_started:-0}))
  log_applications=
  log_last=
  set --
  for log_file in "$session"/*.app; do
    [ -f "$log_file" ] && [ ! -h "$log_file" ] || continue
    log_facts "$log_file"
    log_last=$fact_ending
    log_one="$fact_role $fact_abbreviation $fact_ending"
    [ -n "$fact_cut_short_at" ] && log_one="$log_one at $fact_cut_short_at"
    log_applications="$log_applications${log_applications:+, }$log_one"
    set -- "$@" "$log_file" "$fact_role" "$fact_abbreviation" "$fact_ending" "$fact_cut_short_at"
  done
  case $log_status in
    0)
      if [ -n "$log_last" ]; then
        log_how=$log_last
      elif [ "$(stat -c %.9Y -- "$session" 2>/dev/null)" != "$log_mtime" ]; then
        log_how=abandoned
      else
        log_how='nothing saved'
      fi
      ;;
    1 | 129 | 13[0-9] | 14[0-9]) log_how='hung up' ;;
    2) log_how='settings error' ;;
    3) log_how=idle ;;
    4) log_how='time limit' ;;
    *) log_how=failed ;;
  esac
  log_line info "session $session ended: $log_how, status $log_status, $log_seconds s, $log_caller; ${log_applications:-no application}"
  # The host's command gets SIGPIPE as commands do.
  trap - PIPE
  [ $# -eq 0 ] || arrival_start "$log_how" "$@"
}
