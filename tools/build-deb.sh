#!/usr/bin/env bash
# Builds the Debian packages morvex-apply and morvex-apply-web with Debian's
# own tools, out of a copy of the committed tree in build-deb/ (or
# DEB_BUILD), since dpkg-buildpackage writes beside the tree it builds. The
# .deb files, the .changes and lintian's report end up in that folder.
#
# DEB_FROM=worktree builds the files as they are in the work tree instead of
# HEAD (tracked and new ones, as git sees them), for trying changes before
# they are committed.
#
# VERSION_SUFFIX=+art1 (say) builds the packages as version 2.0+art1, for a
# host's own rebuild (new pictures, its own defaults): apt then takes it as
# newer than 2.0 and older than the next release. Only the packages get
# it, through a changelog entry of their own in the copy; the tree keeps
# its version.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${DEB_BUILD:-build-deb}
case $out in /*) ;; *) out=$root/$out ;; esac

# What an earlier run left goes first: a run that fails leaves no packages
# that look as if it had built them.
rm -f "$out"/*.deb "$out"/*.changes "$out"/*.buildinfo "$out"/lintian.txt

suffix=${VERSION_SUFFIX:-}
# After the project's version, + sorts newer and ~ older; letters, digits
# and . + ~ are what a Debian version may hold.
if [ -n "$suffix" ] && ! [[ $suffix =~ ^[+~][A-Za-z0-9.+~]+$ ]]; then
  echo "build-deb: VERSION_SUFFIX must be + or ~ and then letters, digits, . + or ~, as +art1; not '$suffix'" >&2
  exit 2
fi

# What debian/control's Build-Depends names and this machine lacks; the
# versions are dpkg-buildpackage's to check.
command -v dpkg-checkbuilddeps >/dev/null || bash tools/apt-install.sh dpkg-dev
# (It exits 1 when something is missing: that is the answer, not a failure.)
need=$({ dpkg-checkbuilddeps 2>&1 || true; } | sed -n 's/.*Unmet build dependencies: //p' | sed 's/([^)]*)//g; s/|[^ ]*//g')
command -v lintian >/dev/null || need+=" lintian"
# shellcheck disable=SC2086 # a list of package names
bash tools/apt-install.sh $need

# Every library the build finds with pkg-config must come from a package
# that Build-Depends names, or a fresh machine could not build the package.
build_depends=$(sed -n '/^Build-Depends:/,/^[A-Z][a-z-]*: /p' debian/control)
modules=$(find . -path './build*' -prune -o -path ./tests -prune -o -path ./bench -prune \
             -o -path ./web -prune -o -name CMakeLists.txt -print0 |
           xargs -0 sed -n 's/.*pkg_check_modules([A-Z_]* REQUIRED IMPORTED_TARGET \([a-z0-9_-]*\)).*/\1/p')
for module in $modules; do
  pc=$(pkg-config --variable=pcfiledir "$module")/$module.pc
  package=$(dpkg -S "$pc" | cut -d: -f1)
  if ! grep -qw -- "$package" <<<"$build_depends"; then
    echo "build-deb: the build uses $module ($package), which debian/control's Build-Depends does not name" >&2
    exit 1
  fi
done

# The version is CMake's project version; debian/changelog must agree.
version=$(sed -n 's/^project([a-z_]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
changelog=$(dpkg-parsechangelog -l debian/changelog -S Version)
if [ -z "$version" ] || [ "$changelog" != "$version" ]; then
  echo "build-deb: CMakeLists.txt says version '$version', debian/changelog '$changelog':" >&2
  echo "  add a debian/changelog entry for $version (dch -v $version) first" >&2
  exit 1
fi

src=$out/src/morvex-apply-$version
rm -rf "$out/src"
mkdir -p "$src"
if [ "${DEB_FROM:-HEAD}" = worktree ]; then
  git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
    [ -e "$f" ] && printf '%s\0' "$f"
  done | tar -c --null -T - | tar -x -C "$src"
else
  git archive HEAD | tar -x -C "$src"
fi

if [ -n "$suffix" ]; then
  # Above the release's entry, with its distribution and maintainer.
  top=$(dpkg-parsechangelog -l debian/changelog -S Distribution)
  maintainer=$(dpkg-parsechangelog -l debian/changelog -S Maintainer)
  {
    printf 'morvex-apply (%s%s) %s; urgency=medium\n\n' "$version" "$suffix" "$top"
    printf '  * A local rebuild of %s.\n\n' "$version"
    printf ' -- %s  %s\n\n' "$maintainer" "$(date -R)"
    cat debian/changelog
  } >"$src/debian/changelog"
fi

start=$(date +%s)
(cd "$src" && dpkg-buildpackage -b -us -uc -j"$(nproc)")
echo "build-deb: built in $(( $(date +%s) - start )) s" >&2

mv "$out"/src/*.deb "$out"/src/*.changes "$out"/src/*.buildinfo "$out"/
changes=$(ls "$out/morvex-apply_${version}${suffix}_"*.changes)
# Errors and warnings fail the build; what is overridden says why in
# debian/*.lintian-overrides.
lintian --fail-on error,warning --display-info --tag-display-limit 0 "$changes" | tee "$out/lintian.txt"
for deb in "$out"/*.deb; do
  echo "build-deb: $(basename "$deb"): $(stat -c %s "$deb") bytes, $(dpkg-deb -f "$deb" Installed-Size) KiB installed" >&2
done
