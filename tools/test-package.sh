#!/usr/bin/env bash
# Tests the packages that tools/build-deb.sh built, twice:
#  - morvex-apply in a throw-away Debian 12 root made by mmdebstrap from
#    Debian's archive, installed with apt: what it depends on must be enough
#    on a system that has nothing else;
#  - both packages on this machine, installed with dpkg alone, the web
#    bridge served and used: Debian 12's archive has no Node.js 20 for it,
#    so a root made from the archive cannot install morvex-apply-web.
# tests/package/package_checks.sh does the checks, and puts either system
# back as it found it however it ends; the throw-away root is thrown away.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${DEB_BUILD:-build-deb}
case $out in /*) ;; *) out=$root/$out ;; esac
start=$(date +%s)

[ "$(id -u)" -eq 0 ] || { echo "test-package: needs root (dpkg, mmdebstrap)" >&2; exit 1; }
# The version as make deb built it, VERSION_SUFFIX and all.
version=$(dpkg-parsechangelog -l debian/changelog -S Version)${VERSION_SUFFIX:-}
arch=$(dpkg --print-architecture)
main_deb=$out/morvex-apply_${version}_${arch}.deb
web_deb=$out/morvex-apply-web_${version}_${arch}.deb
if [ ! -f "$main_deb" ] || [ ! -f "$web_deb" ]; then
  echo "test-package: no packages in $out: run make deb" >&2
  exit 1
fi
command -v mmdebstrap >/dev/null || bash tools/apt-install.sh mmdebstrap
for deb in "$main_deb" "$web_deb"; do
  built=$(dpkg-deb -f "$deb" Version)
  [ "$built" = "$version" ] || { echo "test-package: $deb is version $built, not $version" >&2; exit 1; }
done

# A build that fails leaves no packages behind that look new: one that
# stops at once (a suffix that is no version) has removed an earlier run's.
stale=$(mktemp -d "$out/stale.XXXXXX")
touch "$stale/morvex-apply_0.1_$arch.deb" "$stale/morvex-apply_0.1_$arch.changes"
if DEB_BUILD=$stale VERSION_SUFFIX='+no version' bash tools/build-deb.sh 2>/dev/null; then
  echo "test-package: build-deb.sh took a suffix that is no version" >&2
  exit 1
fi
if [ -n "$(find "$stale" -name 'morvex-apply_0.1_*')" ]; then
  echo "test-package: a failed build-deb.sh left an earlier run's packages in place" >&2
  exit 1
fi
rm -rf "$stale"

# shellcheck source=/dev/null # the host's own, read for its codename
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
echo "== morvex-apply in a fresh Debian $suite root" >&2
fresh_start=$(date +%s)
# The root goes to /dev/null: mmdebstrap removes it when the hook is done.
mkdir -p "$out/tmp"
# shellcheck disable=SC2016 # the hooks' $1 is mmdebstrap's, not this script's
TMPDIR=$out/tmp mmdebstrap --variant=minbase --mode=root --quiet \
  --customize-hook='mkdir "$1/tmp/package"' \
  --customize-hook="copy-in $main_deb tests/package/package_checks.sh /tmp/package" \
  --customize-hook="chroot \"\$1\" bash /tmp/package/package_checks.sh apt /tmp/package/$(basename "$main_deb")" \
  "$suite" /dev/null
fresh=$(( $(date +%s) - fresh_start ))

echo "== both packages on this machine" >&2
here_start=$(date +%s)
bash tests/package/package_checks.sh dpkg "$main_deb" "$web_deb"
echo "test-package: $(basename "$main_deb") $(stat -c %s "$main_deb") bytes, $(basename "$web_deb") $(stat -c %s "$web_deb") bytes; fresh root ${fresh} s, this machine $(( $(date +%s) - here_start )) s, $(( $(date +%s) - start )) s in all" >&2
