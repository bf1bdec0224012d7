#!/usr/bin/env bash
# Installs the Debian packages named, with root and apt-get; elsewhere names
# them and fails, so that the user knows what to install.
set -euo pipefail
[ $# -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
  echo "Please install: $* (this needs root and apt-get)" >&2
  exit 1
fi
echo "Installing $*" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "$@" >/dev/null
