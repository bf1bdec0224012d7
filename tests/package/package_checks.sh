#!/usr/bin/env bash
# Installs the packages named, checks what they made, reinstalls them over
# themselves, removes and purges them, and leaves the system as it found
# it, however the test ends. tools/test-package.sh runs it on this machine
# and in a throw-away Debian root.
#
# Usage: package_checks.sh dpkg|apt MORVEX_APPLY_DEB [MORVEX_APPLY_WEB_DEB]
#   dpkg installs with dpkg alone, so that nothing else is installed; apt
#   takes what the packages depend on from the archive.
#
# It refuses to start where the package, the account apply or its folders
# exist already: it would not know what to put back.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
start=$(date +%s)
installer=$1
main_deb=$2
web_deb=${3:-}

[ "$(id -u)" -eq 0 ] || { echo "package_checks: needs root (dpkg)" >&2; exit 1; }

SPOOL_PARENT=/var/lib/morvex-apply
SPOOL=$SPOOL_PARENT/applications
PACKAGES=(morvex-apply)
debs=("$main_deb")
if [ -n "$web_deb" ]; then
  PACKAGES=(morvex-apply-web morvex-apply)
  debs+=("$web_deb")
fi
install_debs() {
  case $installer in
    dpkg) dpkg -i "${debs[@]}" ;;
    apt) DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends --reinstall "${debs[@]}" ;;
  esac
}

for p in "${PACKAGES[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -qv 'not-installed'; then
    echo "package_checks: $p is installed (or left configured) here already; purge it first" >&2
    exit 1
  fi
done
for thing in "passwd apply" "group apply" "group morvex-review" "passwd morvex-reader" "passwd morvex-outsider"; do
  # shellcheck disable=SC2086 # the database and the name, two words
  if getent $thing >/dev/null; then
    echo "package_checks: the $thing exists here already" >&2
    exit 1
  fi
done
for dir in $SPOOL_PARENT /etc/morvex-apply /usr/share/morvex-apply /usr/lib/morvex-apply; do
  [ ! -e "$dir" ] || { echo "package_checks: $dir exists here already" >&2; exit 1; }
done

# What the machine looked like, to compare at the end: the account files
# and everything named after the package where dpkg and systemd keep state.
state() {
  cat /etc/passwd /etc/group /etc/shadow /etc/gshadow /var/lib/dpkg/statoverride | sha256sum
  find /etc /lib/systemd /usr/lib/systemd /var/lib/systemd /var/lib/dpkg/info \
    -name '*morvex*' 2>/dev/null | sort
}
before=$(state)
work=$(mktemp -d)
bridge=

cleanup() {
  status=$?
  set +e
  [ -n "$bridge" ] && kill "$bridge" 2>/dev/null && wait "$bridge" 2>/dev/null
  dpkg --purge "${PACKAGES[@]}" >/dev/null 2>&1
  getent passwd morvex-reader >/dev/null && userdel morvex-reader
  getent passwd morvex-outsider >/dev/null && userdel morvex-outsider
  getent group morvex-review >/dev/null && groupdel morvex-review
  rm -f /etc/pam.d/morvex-sshd "${ssh_copy:-/nonexistent}"
  [ -z "${sshd_pid:-}" ] || { kill "$sshd_pid"; wait "$sshd_pid"; } 2>/dev/null
  getent passwd apply >/dev/null && userdel apply
  getent group apply >/dev/null && groupdel apply
  dpkg-statoverride --quiet --remove $SPOOL_PARENT/archive 2>/dev/null
  [ -z "${made_run_sshd:-}" ] || rmdir /run/sshd
  rm -rf "$SPOOL_PARENT" /etc/morvex-apply "$work"
  after=$(state)
  if [ "$before" != "$after" ]; then
    echo "package_checks: the system differs from before the test:" >&2
    diff <(echo "$before") <(echo "$after") >&2
    status=1
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what" >&2
  fi
}
mode_of() { stat -c '%U:%G %a' "$1"; }
is() { [ "$1" = "$2" ] || { echo "  '$1' is not '$2'" >&2; return 1; }; }
gone() {
  if [ -e "$1" ] || [ -L "$1" ]; then
    echo "  $1 is still there" >&2
    return 1
  fi
}

echo "== install" >&2
install_debs

for p in "${PACKAGES[@]}"; do
  check "$p installed" is "$(dpkg-query -W -f='${Status}' "$p")" "install ok installed"
done
IFS=: read -r _ _ uid gid _ home shell < <(getent passwd apply)
check "apply is a system account" test "$uid" -lt 1000
check "apply's group is apply" is "$(getent group "$gid" | cut -d: -f1)" apply
check "apply's home is the spool's parent" is "$home" $SPOOL_PARENT
check "apply's shell is the door" is "$shell" /usr/bin/morvex-door
check "the door is no shell su -s takes" sh -c '! grep -qx /usr/bin/morvex-door /etc/shells'
check "apply's password is locked, not empty" is "$(passwd -S apply | cut -d' ' -f2)" L
check "the reviewers' group is a system group" test "$(getent group morvex-review | cut -d: -f3)" -lt 1000
check "the spool's parent is root's" is "$(mode_of $SPOOL_PARENT)" "root:root 755"
check "the spool is apply's and the reviewers'" is "$(mode_of $SPOOL)" "apply:morvex-review 2770"
check "the archive beside it too" is "$(mode_of $SPOOL_PARENT/archive)" "apply:morvex-review 2770"
check "the settings file is a conffile" \
  grep -q '^ /etc/morvex-apply/morvex-apply.conf ' <(dpkg-query -W -f='${Conffiles}\n' morvex-apply)
for f in /usr/bin/morvex-apply /usr/bin/morvex-door /usr/bin/morvex-review \
         /usr/libexec/morvex-apply/morvex-telnet-guard; do
  check "$f is an executable of root's" is "$(mode_of "$f")" "root:root 755"
done
for page in morvex-apply morvex-door morvex-review; do
  check "man $page" test -f /usr/share/man/man1/$page.1.gz
done
check "the README.Debian" sh -c "test -f /usr/share/doc/morvex-apply/README.Debian || test -f /usr/share/doc/morvex-apply/README.Debian.gz"
check "the ssh drop-in is shipped" test -f /usr/share/morvex-apply/ssh/morvex-apply.conf
check "the ssh drop-in is not active" gone /etc/ssh/sshd_config.d/morvex-apply.conf
check "the inetd line is shipped" test -f /usr/share/morvex-apply/telnet/inetd.conf
units=(morvex-apply-telnet.socket morvex-apply-telnet@.service)
[ -n "$web_deb" ] && units+=(morvex-apply-web.service morvex-web@.service)
for unit in "${units[@]}"; do
  check "$unit installed" test -f "/lib/systemd/system/$unit"
done
check "no unit enabled" is "$(find /etc/systemd -name 'morvex*' 2>/dev/null)" ""
check "the recipes name the installed paths" \
  is "$(grep -rl /usr/local/ /usr/share/morvex-apply/ssh /usr/share/morvex-apply/telnet/ /lib/systemd/system/morvex-apply*)" ""
# Every program a recipe runs is there.
grep -ho '/usr/[a-z/_@.-]*' /usr/share/morvex-apply/ssh/morvex-apply.conf \
  /usr/share/morvex-apply/telnet/inetd.conf /lib/systemd/system/morvex-apply* |
  grep -v -e '^/usr/sbin/telnetd$' | sort -u >"$work/recipe-paths"
while IFS= read -r path; do
  check "$path, named by a recipe, exists" test -e "$path"
done <"$work/recipe-paths"
[ -z "$web_deb" ] || check "the web unit's folder has the bridge" test -f "$(sed -n 's/^WorkingDirectory=//p' /lib/systemd/system/morvex-apply-web.service)/server.js"
if command -v systemd-analyze >/dev/null; then
  for unit in "${units[@]}"; do
    case $unit in *@.service) continue ;; esac
    check "systemd-analyze verify $unit" systemd-analyze verify "/lib/systemd/system/$unit"
  done
fi

if [ -x /usr/sbin/sshd ] && command -v ssh-keygen >/dev/null; then
  # The drop-in as the sysop's copy will be read: sshd takes it, and the
  # account apply gets the installed wrapper and nothing else.
  # sshd checks for its privilege separation folder even in a test.
  made_run_sshd=
  [ -d /run/sshd ] || { mkdir -m 0755 /run/sshd && made_run_sshd=1; }
  ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
  printf 'HostKey %s\nInclude /usr/share/morvex-apply/ssh/morvex-apply.conf\n' "$work/host_key" >"$work/sshd_config"
  check "sshd takes the drop-in" /usr/sbin/sshd -t -f "$work/sshd_config"
  check "sshd runs the installed wrapper for apply" \
    grep -qx 'forcecommand /usr/bin/morvex-door' <(/usr/sbin/sshd -T -f "$work/sshd_config" -C user=apply,host=caller,addr=127.0.0.1)
  # A second board's drop-in, as the README has it copied: its account
  # gets its own settings and spool, and everything else of the first's.
  sed 's/BOARD/second/g' /usr/share/morvex-apply/ssh/morvex-apply-BOARD.conf >"$work/morvex-apply-second.conf"
  printf 'HostKey %s\nInclude %s %s\n' "$work/host_key" "$work/morvex-apply-second.conf" \
    /usr/share/morvex-apply/ssh/morvex-apply.conf >"$work/sshd_boards"
  /usr/sbin/sshd -T -f "$work/sshd_boards" -C user=apply-second,host=caller,addr=127.0.0.1 >"$work/sshd_boards.out" 2>&1 || true
  check "a second board's account runs the door on its own settings and spool" \
    grep -qx 'forcecommand /usr/bin/morvex-door --config /etc/morvex-apply/second.conf --spool /var/lib/morvex-apply/second/applications' "$work/sshd_boards.out"
  check "a second board's account has them in its environment too" \
    sh -c "grep -qx 'setenv MORVEX_CONFIG=/etc/morvex-apply/second.conf' '$work/sshd_boards.out' &&
           grep -qx 'setenv MORVEX_SPOOL=/var/lib/morvex-apply/second/applications' '$work/sshd_boards.out'"
  check "a second board's account is as shut in as the first's" grep -qx 'disableforwarding yes' "$work/sshd_boards.out"
  [ "$failed" -eq 0 ] || sed 's/^/  sshd -T: /' "$work/sshd_boards.out" >&2
  [ -z "$made_run_sshd" ] || { rmdir /run/sshd && made_run_sshd=; }
fi

echo "== the programs run" >&2
# With its input at an end the program draws its first screen and ends
# with status 1, as a caller who hung up.
set +e
/usr/bin/morvex-apply </dev/null >"$work/apply.out" 2>"$work/apply.err"
apply_status=$?
(cd / && runuser -u apply -- /usr/bin/morvex-door </dev/null >"$work/door.out" 2>"$work/door.err")
door_status=$?
leftover=$(find $SPOOL -mindepth 1 -maxdepth 1 ! -name .seats ! -name .sessions)
# A caller of the door, as apply: the first role, the abbreviation and a
# name, then the line drops. Keys typed ahead wait for their screens.
{ printf '\rab\rAnn Other\r'; sleep 1; } |
  (cd / && runuser -u apply -- /usr/bin/morvex-door >"$work/caller.out" 2>"$work/caller.err")
caller_status=$?
runuser -u apply -- /usr/bin/morvex-review list >"$work/review.out" 2>"$work/review.err"
review_status=$?
runuser -u apply -- /usr/bin/morvex-review list --json >"$work/review.json" 2>&1
set -e
application=$(find $SPOOL -mindepth 2 -maxdepth 2 -name 'ab-art.app')
check "morvex-apply ends as input ends" is "$apply_status" 1
check "morvex-apply drew its screen" test "$(stat -c %s "$work/apply.out")" -gt 1000
check "morvex-door, as apply, runs the program" is "$door_status" 1
check "morvex-door drew the program's screen" test "$(stat -c %s "$work/door.out")" -gt 1000
# Its standard error a file of its own, as a BBS gives a door: the
# wrapper's two log lines of the session go there (the installed helpers
# found in libexec), and nothing else.
check "morvex-door said nothing wrong" is "$(grep -v '^morvex-door: session [^ ]* \(started\|ended\): ' "$work/door.err")" ""
check "morvex-door logged its session's start and end" is "$(grep -c '^morvex-door: session [^ ]* \(started\|ended\): ' "$work/door.err")" 2
check "morvex-door made its seats, apply's" is "$(stat -c %U "$SPOOL/.seats")" apply
check "morvex-door left no empty session" is "$leftover" ""
check "a caller's answers saved, though the line dropped" is "$caller_status" 1
check "one application in one session" test "$(printf '%s\n' "$application" | grep -c .)" -eq 1
application=$(printf '%s\n' "$application" | head -n 1)
if [ -n "$application" ]; then
  check "the application is apply's, read by the reviewers" is "$(mode_of "$application")" "apply:morvex-review 640"
  check "its session is apply's, the reviewers' to archive" is "$(mode_of "$(dirname "$application")")" "apply:morvex-review 2770"
fi
check "morvex-review lists the spool" is "$review_status" 0
check "morvex-review said nothing wrong" is "$(cat "$work/review.err")" ""
check "morvex-review reads the application" grep -q 'artist  *ab  *Ann Other' "$work/review.out"
check "morvex-review's JSON" grep -q '"abbreviation": "ab"' "$work/review.json"
kept_sum=$(sha256sum <"$application" 2>/dev/null || echo "no application")

echo "== who reads the applications" >&2
# A local user outside the reviewers' group, and one the README's one
# command has made a reviewer.
useradd --no-create-home --shell /bin/sh morvex-outsider
useradd --no-create-home --shell /bin/sh morvex-reader
adduser --quiet morvex-reader morvex-review
session=$(basename "$(dirname "$application")")
# The door's first screen says it is the application, not a shell.
drew_application() { [ "$(stat -c %s "$1")" -gt 1000 ] && ! grep -q -e 'Ann Other' -e reached "$1"; }
set +e
runuser -u morvex-outsider -- /usr/bin/morvex-review list >"$work/outsider.out" 2>&1
outsider_status=$?
runuser -u morvex-outsider -- ls "$SPOOL" "$SPOOL/$session" >/dev/null 2>&1
outsider_ls=$?
runuser -u morvex-outsider -- cat "$application" >/dev/null 2>&1
outsider_cat=$?
# su and login as Debian's PAM has them, an empty password typed at the
# prompt (script gives them the terminal they ask it on).
printf '\n' | (cd / && timeout 30 runuser -u morvex-outsider -- script -qec "su apply -c 'echo su reached'" /dev/null) >"$work/su.out" 2>&1
printf '\n\n\n' | (cd / && timeout 60 script -qec "login apply" /dev/null) >"$work/login.out" 2>&1
# Root needs no password: su gets the account's shell, the door.
(cd / && su apply -c '/usr/bin/morvex-review list; echo shell reached' </dev/null >"$work/su-root.out" 2>&1)
(cd / && su - apply </dev/null >"$work/su-login.out" 2>&1)
runuser -u morvex-reader -- /usr/bin/morvex-review list >"$work/reader.out" 2>&1
reader_status=$?
runuser -u morvex-reader -- /usr/bin/morvex-review archive "$session" >"$work/archive.out" 2>&1
archive_status=$?
set -e
check "an outsider cannot list the spool" test "$outsider_status" -ne 0
check "the outsider was told nothing of it" sh -c "! grep -q 'Ann Other' '$work/outsider.out'"
check "an outsider cannot look into the spool" test "$outsider_ls" -ne 0
check "an outsider cannot read an application" test "$outsider_cat" -ne 0
check "su apply takes no empty password" sh -c "grep -q 'Authentication failure' '$work/su.out' && ! grep -q 'su reached' '$work/su.out'"
check "login apply takes no empty password" sh -c "grep -q 'Login incorrect' '$work/login.out' && ! grep -q 'A P P L' '$work/login.out'"
check "su apply -c COMMAND reaches the application, never a shell" drew_application "$work/su-root.out"
check "su - apply reaches the application" drew_application "$work/su-login.out"
check "a reviewer lists the spool" is "$reader_status" 0
check "a reviewer reads the application" grep -q 'artist  *ab  *Ann Other' "$work/reader.out"
check "a reviewer archives" is "$archive_status" 0
[ "$archive_status" -eq 0 ] || sed 's/^/  archive: /' "$work/archive.out" >&2
if [ -f "$SPOOL_PARENT/archive/$session/ab-art.app" ]; then
  application=$SPOOL_PARENT/archive/$session/ab-art.app
fi
check "the session is in the archive, the reviewers'" is "$(mode_of "$SPOOL_PARENT/archive/$session" 2>&1)" "apply:morvex-review 2770"
check "the application came along, unchanged" is "$(sha256sum <"$application")" "$kept_sum"

if [ -x /usr/sbin/sshd ] && command -v ssh >/dev/null; then
  echo "== an ssh caller, through Debian's PAM" >&2
  # The README's PAM line first, before Debian's own stack, in a service
  # of the test's own: sshd's PAM service is the name it runs under.
  { grep '^auth' /usr/share/morvex-apply/ssh/pam-sshd.line; cat /etc/pam.d/sshd; } >/etc/pam.d/morvex-sshd
  ln -s /usr/sbin/sshd "$work/morvex-sshd"
  [ -d /run/sshd ] || { mkdir -m 0755 /run/sshd && made_run_sshd=1; }
  [ -f "$work/host_key" ] || ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
  port=$(( 20000 + $$ % 20000 ))
  printf 'HostKey %s\nPort %s\nListenAddress 127.0.0.1\nUsePAM yes\nPidFile none\nInclude /usr/share/morvex-apply/ssh/morvex-apply.conf\n' \
    "$work/host_key" "$port" >"$work/sshd_live"
  "$work/morvex-sshd" -D -e -f "$work/sshd_live" 2>"$work/sshd.log" &
  sshd_pid=$!
  for _ in $(seq 100); do grep -q 'Server listening' "$work/sshd.log" && break; sleep 0.1; done
  set +e
  (cd / && timeout 30 ssh -T -p "$port" -o BatchMode=yes -o PubkeyAuthentication=no -o StrictHostKeyChecking=no \
     -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR apply@127.0.0.1 '/usr/bin/morvex-review list; echo shell reached' \
     </dev/null >"$work/ssh.out" 2>"$work/ssh.err")
  set -e
  check "an ssh caller gets in without a password, to the application" drew_application "$work/ssh.out"
  kill "$sshd_pid" 2>/dev/null || true
  wait "$sshd_pid" 2>/dev/null || true
  sshd_pid=
  [ "$failed" -eq 0 ] || sed 's/^/  sshd: /' "$work/sshd.log" "$work/ssh.err" >&2
  rm -f /etc/pam.d/morvex-sshd
  [ -z "${made_run_sshd:-}" ] || { rmdir /run/sshd && made_run_sshd=; }
fi

# The installed wrapper reads the host's settings where the package put
# them: a line it does not know stops it before a caller is let in.
conf=/etc/morvex-apply/morvex-apply.conf
cp -p $conf "$work/conf"
echo 'no_such_key = 1' >>$conf
set +e
(cd / && runuser -u apply -- /usr/bin/morvex-door </dev/null >/dev/null 2>"$work/bad-settings.err")
bad_status=$?
set -e
cp -p "$work/conf" $conf
check "a wrong settings file stops the wrapper" is "$bad_status" 2
check "the wrapper names the settings file's line" grep -q "^morvex-door: $conf:[0-9]*: unknown key" "$work/bad-settings.err"

if [ -n "$web_deb" ]; then
  echo "== the web bridge, as its unit runs it" >&2
  # The unit's own settings, but on a free port.
  # shellcheck disable=SC2046 # one word for each of the unit's NAME=VALUE settings
  runuser -u apply -- env -i PATH=/usr/bin:/bin \
    $(sed -n 's/^Environment=//p' /lib/systemd/system/morvex-apply-web.service) MORVEX_WEB_PORT=0 \
    sh -c 'cd /usr/lib/morvex-apply/web && exec node server.js' >"$work/web.log" 2>&1 &
  bridge=$!
  url=
  for _ in $(seq 100); do
    url=$(sed -n 's/^listening on \(http:[^ ]*\).*/\1/p' "$work/web.log" 2>/dev/null || true)
    [ -n "$url" ] && break
    sleep 0.1
  done
  check "the bridge listens" test -n "$url"
  if [ -n "$url" ]; then
    # Given on standard input: the account need not be able to read the
    # folder this test runs from (a clone under a mktemp -d is root's alone).
    check "a browser's session gets the program" runuser -u apply -- node - "$url" <"$here/web_session.js"
  fi
  if kill "$bridge"; then wait "$bridge" 2>/dev/null || true; fi
  bridge=
  check "the bridge logged the session" grep -q 'start' "$work/web.log"
  [ "$failed" -eq 0 ] || sed 's/^/  bridge: /' "$work/web.log" >&2
fi

echo "== reinstall over itself" >&2
# The caller's application, a host's own setting, and a spool whose mode
# went wrong: the first two stay, the last is put right.
echo "# this host's own line" >>/etc/morvex-apply/morvex-apply.conf
chmod 0777 "$SPOOL"
# An administrator's own mode, told to dpkg, is left as it is.
dpkg-statoverride --add apply apply 0770 $SPOOL_PARENT/archive
chown apply:apply $SPOOL_PARENT/archive
chmod 00770 $SPOOL_PARENT/archive
# A session as 2.0's door made it: the group apply's, which reviewers are not in.
old=$SPOOL/20261201T000000Z-100
install -d -o apply -g apply -m 0750 "$old"
install -o apply -g apply -m 0640 /dev/null "$old/cd-art.app"
install_debs 2>&1 | tee "$work/reinstall.out"
check "the account kept its number" is "$(id -u apply)" "$uid"
check "the spool's mode put right" is "$(mode_of $SPOOL)" "apply:morvex-review 2770"
check "a mode set with dpkg-statoverride kept" is "$(mode_of $SPOOL_PARENT/archive)" "apply:apply 770"
dpkg-statoverride --remove $SPOOL_PARENT/archive
check "the upgrade says the old sessions are not the reviewers'" grep -q "older version are the group apply's" "$work/reinstall.out"
# README.Debian's command for them, as the sysop runs it.
handover=$(zcat -f /usr/share/doc/morvex-apply/README.Debian* | sed -n 's/^    \(runuser -u apply -G .*\)/\1/p')
check "README.Debian has the command" test -n "$handover"
sh -c "$handover"
check "after it, a reviewer reads the old session" runuser -u morvex-reader -- test -r "$old/cd-art.app"
check "the old session is the reviewers' to archive" is "$(mode_of "$old")" "apply:morvex-review 2770"
rm -r "$old"
check "the application kept" is "$(sha256sum <"$application")" "$kept_sum"
check "the host's settings kept" grep -q "this host's own line" /etc/morvex-apply/morvex-apply.conf
check "still no unit enabled" is "$(find /etc/systemd -name 'morvex*' 2>/dev/null)" ""

echo "== remove" >&2
# The sysop's copy of the SSH drop-in, which remove leaves to them.
made_sshd_config_d=
[ -d /etc/ssh/sshd_config.d ] || { mkdir -p /etc/ssh/sshd_config.d && made_sshd_config_d=1; }
ssh_copy=/etc/ssh/sshd_config.d/morvex-apply.conf
[ ! -e $ssh_copy ] || { echo "package_checks: $ssh_copy exists here already" >&2; ssh_copy=; exit 1; }
cp /usr/share/morvex-apply/ssh/morvex-apply.conf $ssh_copy
dpkg -r "${PACKAGES[@]}" 2>&1 | tee "$work/remove.out"
rm -f $ssh_copy
[ -z "$made_sshd_config_d" ] || rmdir /etc/ssh/sshd_config.d /etc/ssh 2>/dev/null || true
check "remove names the copied drop-in that runs the removed door" grep -q "$ssh_copy still runs /usr/bin/morvex-door" "$work/remove.out"
for f in /usr/bin/morvex-apply /usr/bin/morvex-door /usr/bin/morvex-review /usr/libexec/morvex-apply \
         /usr/share/morvex-apply /usr/lib/morvex-apply /lib/systemd/system/morvex-apply-telnet.socket \
         /lib/systemd/system/morvex-apply-telnet@.service /lib/systemd/system/morvex-apply-web.service \
         /lib/systemd/system/morvex-web@.service; do
  check "$f removed" gone "$f"
done
check "the application kept on remove" is "$(sha256sum <"$application")" "$kept_sum"
check "the account kept on remove" sh -c "getent passwd apply >/dev/null"
check "the settings kept on remove" test -f /etc/morvex-apply/morvex-apply.conf

echo "== purge" >&2
# A member of the group, as the README has the sysop make one, does not
# keep the group from going.
dpkg -P "${PACKAGES[@]}" 2>&1 | tee "$work/purge.out"
check "the reader is left without the group" is "$(id -Gn morvex-reader)" morvex-reader
check "the reviewers' group purged" sh -c '! getent group morvex-review'
check "purge says where the applications are kept" grep -q "kept in $SPOOL_PARENT" "$work/purge.out"
check "purge says how to remove them" grep -q "rm -r $SPOOL_PARENT" "$work/purge.out"
userdel morvex-reader
userdel morvex-outsider
check "the account purged" sh -c '! getent passwd apply'
check "the group purged" sh -c '! getent group apply'
check "the settings purged" gone /etc/morvex-apply
check "the application kept on purge" is "$(sha256sum <"$application")" "$kept_sum"
check "the spool kept on purge" test -d "$SPOOL"
check "dpkg keeps nothing of them" sh -c "! dpkg-query -W -f='\${Status}\n' ${PACKAGES[*]} 2>/dev/null | grep -v not-installed"

echo "package_checks: ${PACKAGES[*]} with $installer, $(( $(date +%s) - start )) s" >&2
echo "package_checks: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
