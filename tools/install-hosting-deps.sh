#!/usr/bin/env bash
# Installs what the hosting tests need besides the ordinary test tools: the
# real servers and clients they run (OpenSSH, inetutils telnet, a browser,
# systemd's unit checker), when missing and we can.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

need=()
[ -x /usr/sbin/sshd ] || need+=(openssh-server)
[ -x /usr/bin/ssh ] && [ -x /usr/bin/sftp ] && [ -x /usr/bin/scp ] || need+=(openssh-client)
[ -x /usr/sbin/telnetd ] || need+=(inetutils-telnetd)
command -v telnet >/dev/null || need+=(inetutils-telnet)
command -v chromium >/dev/null || need+=(chromium)
[ -x /usr/bin/systemd-analyze ] || need+=(systemd)

if [ ${#need[@]} -ne 0 ]; then
  if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
    echo "Please install: ${need[*]} (this needs root and apt-get)" >&2
    exit 1
  fi
  echo "Installing ${need[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
