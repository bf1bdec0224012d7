#!/usr/bin/env bash
# Installs what the hosting tests need besides the ordinary test tools, when
# missing and we can: the real servers and clients they run (OpenSSH,
# inetutils telnet, headless Chromium, systemd's unit checker), Node and the
# tools node-pty is built with, and the web bridge's npm packages at the
# versions its lock file pins.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

need=()
[ -x /usr/sbin/sshd ] || need+=(openssh-server)
[ -x /usr/bin/ssh ] && [ -x /usr/bin/sftp ] && [ -x /usr/bin/scp ] || need+=(openssh-client)
[ -x /usr/sbin/telnetd ] || need+=(inetutils-telnetd)
command -v telnet >/dev/null || need+=(inetutils-telnet)
[ -x /usr/bin/chromium ] || need+=(chromium)
[ -x /usr/bin/systemd-analyze ] || need+=(systemd)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
# node-pty has no prebuilt binary for Linux: npm builds it.
command -v make >/dev/null || need+=(make)
command -v g++ >/dev/null || need+=(g++)
command -v python3 >/dev/null || need+=(python3)

bash tools/apt-install.sh ${need[@]+"${need[@]}"}

# Again whenever the lock file has changed since the last install.
if [ ! -f web/node_modules/.package-lock.json ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  echo "Installing the web bridge's npm packages" >&2
  (cd web && npm ci --no-audit --no-fund)
fi
