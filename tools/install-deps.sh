#!/usr/bin/env bash
# Installs what building and testing need, when it is missing and we can.
# With no arguments, what `make test` uses (and `make build`: CMake, the
# compiler, pkg-config and inih); each argument adds what one
# other target needs: clang (make sanitize), ncurses and benchmark (make
# bench), ansilove (make screenshots), clang-rt (the fuzz programs), the
# linter of CI's shell scripts, shellcheck.
set -euo pipefail

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || command -v c++ >/dev/null || need+=(g++)
command -v pkg-config >/dev/null || need+=(pkg-config)
pkg-config --exists vterm 2>/dev/null || need+=(libvterm-dev)
# The host's settings file is read with inih.
pkg-config --exists inih 2>/dev/null || need+=(libinih-dev)
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
# The terminal table test reads real terminfo entries: screen, tmux, kitty ...
[ -e /usr/share/terminfo/k/kitty ] || need+=(ncurses-term)
# ... and kitty's own, xterm-kitty, which Debian packages apart.
[ -e /usr/share/terminfo/x/xterm-kitty ] || need+=(kitty-terminfo)
# Socket doors speak telnet to the caller through libtelnet.
pkg-config --exists libtelnet 2>/dev/null || need+=(libtelnet-dev)
# The man pages are linted with groff, and with mandoc where it is packaged.
command -v groff >/dev/null || need+=(groff-base)
if ! command -v mandoc >/dev/null && command -v apt-cache >/dev/null && apt-cache show mandoc >/dev/null 2>&1; then
  need+=(mandoc)
fi
for extra in "$@"; do
  case "$extra" in
    clang) command -v clang++ >/dev/null || need+=(clang) ;;
    ncurses) [ -e /usr/include/ncursesw/curses.h ] || [ -e /usr/include/curses.h ] || need+=(libncurses-dev) ;;
    benchmark) [ -e /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev) ;;
    ansilove) command -v ansilove >/dev/null || need+=(ansilove) ;;
    clang-rt)
      # The fuzzer's runtime of the clang on PATH, wherever its version keeps
      # it (clang names the bare file when it has none); Debian's default
      # clang and its runtime otherwise.
      if command -v clang++ >/dev/null; then
        case $(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a) in
          /*) ;;
          *) need+=("libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev") ;;
        esac
      else
        need+=(clang libclang-rt-dev)
      fi
      ;;
    shellcheck) command -v shellcheck >/dev/null || need+=(shellcheck) ;;
    *) echo "install-deps.sh: unknown extra '$extra'" >&2; exit 2 ;;
  esac
done

bash "$(dirname "$0")/apt-install.sh" ${need[@]+"${need[@]}"}
