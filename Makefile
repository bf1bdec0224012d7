# Quick start: `make run` builds and starts the program, `make test` sets up,
# builds and runs every test.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
BENCH_BUILD ?= build-bench
JOBS ?= $(shell nproc)
# Tests at once: most of a test's time is the program's own pauses and
# waits for it, not work, so four a core keep the cores busy.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 4 )))
CMAKE_FLAGS ?=
BENCH_FLAGS ?=

.PHONY: all build run test test-hosting web web-screenshot sanitize bench deps install uninstall deb test-package screenshots clean

all: build

deps:
	@bash tools/install-deps.sh

# What the tests need is looked for once a build directory, and again when
# the list of it changes; `make deps` looks again at any time.
$(BUILD)/.deps-checked: tools/install-deps.sh tools/apt-install.sh
	@bash tools/install-deps.sh
	@mkdir -p $(BUILD) && touch $@

build:
	@{ command -v cmake && pkg-config --exists inih; } >/dev/null 2>&1 || bash tools/install-deps.sh
	cmake -S . -B $(BUILD) -DMORVEX_TESTS=OFF $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target morvex-apply morvex-door morvex-review

run: build
	./$(BUILD)/morvex-apply

test: $(BUILD)/.deps-checked
	cmake -S . -B $(BUILD) -DMORVEX_TESTS=ON -DMORVEX_HOSTING_TESTS=OFF -DMORVEX_WERROR=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(TEST_JOBS)

# The program served as hosts serve it, end to end with real servers and
# clients (sshd and ssh, telnetd and a BBS terminal, the web page in headless Chromium):
# tests/hosting. Installs those servers and clients when missing; prints the
# figures the tests measured at the end.
test-hosting: $(BUILD)/.deps-checked
	@bash tools/install-hosting-deps.sh
	cmake -S . -B $(BUILD) -DMORVEX_TESTS=ON -DMORVEX_HOSTING_TESTS=ON -DMORVEX_WERROR=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) -L hosting --output-on-failure -j $(JOBS)
	@grep -h '^FIGURE ' $(BUILD)/Testing/Temporary/LastTest.log | sort || true

# The web page on this machine alone, for a try-out: the bridge on
# 127.0.0.1 (MORVEX_WEB_PORT, 8023 unless set), running the door wrapper
# from the build, with a spool under the build directory.
web: build
	@[ -d web/node_modules ] || (cd web && npm ci --no-audit --no-fund)
	mkdir -p $(BUILD)/web-spool
	@echo "Applications go to $(abspath $(BUILD))/web-spool; open the address below in a browser, Ctrl-C stops the server."
	MORVEX_WEB_HOST=127.0.0.1 MORVEX_WEB_DOOR=$(abspath $(BUILD))/morvex-door \
	  MORVEX_SPOOL=$(abspath $(BUILD))/web-spool node web/server.js

# Regenerates docs/screenshots/web-menu.png: the browser test takes it.
web-screenshot: test-hosting
	cp $(BUILD)/web-menu.png docs/screenshots/web-menu.png

# The tests again under AddressSanitizer and UndefinedBehaviorSanitizer, with clang.
sanitize:
	@bash tools/install-deps.sh clang
	CXX=clang++ cmake -S . -B $(SANITIZE_BUILD) -DMORVEX_TESTS=ON -DMORVEX_SANITIZE=ON -DMORVEX_WERROR=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# The benchmarks (bench/README.md): bytes against ncurses and the floor, then
# CPU, scale and timing of the real binary on pseudo-terminals, then the cost
# of syncing each record of an application file. A Release
# build of its own, every benchmark in it; no part of `make test`.
# BENCH_FLAGS=--short runs each briefly, as CI does: the figures printed,
# nothing timed to any length worth reading.
bench:
	@bash tools/install-deps.sh ncurses benchmark
	cmake -S . -B $(BENCH_BUILD) -DMORVEX_BENCH=ON -DMORVEX_TESTS=OFF -DMORVEX_WERROR=ON -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target benchmarks
	./$(BENCH_BUILD)/bench/session_bytes_bench $(BENCH_FLAGS)
	./$(BENCH_BUILD)/bench/pty_sessions_bench $(BENCH_FLAGS)
	./$(BENCH_BUILD)/bench/door_sessions_bench $(BENCH_FLAGS)
	./$(BENCH_BUILD)/bench/record_sync_bench $(BENCH_FLAGS)

# Installs bin/morvex-apply, bin/morvex-door, bin/morvex-review and their man pages under CMAKE_INSTALL_PREFIX
# (/usr/local unless configured otherwise); PREFIX=... overrides it for this
# install, DESTDIR=... stages it for a package.
install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

# Takes back what `make install` put in place, as the build's install
# manifest lists it (DESTDIR=... as for the install), with the web bridge's
# npm packages and the folders left empty. The host's settings in
# /etc/morvex-apply, the account, the spool and the archive stay.
uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "$(BUILD)/install_manifest.txt: nothing was installed from this build"; exit 1; }
	@grep -v '^/etc/morvex-apply/' $(BUILD)/install_manifest.txt | while IFS= read -r file; do \
	  file="$(DESTDIR)$$file"; \
	  case $$file in */share/morvex-apply/web/server.js) rm -rf -- "$${file%/server.js}/node_modules" ;; esac; \
	  if [ -e "$$file" ] || [ -h "$$file" ]; then rm -f -- "$$file" && echo "removed $$file"; fi; \
	done
	@sed -n 's|^\(/.*/morvex-apply\)/.*|\1|p' $(BUILD)/install_manifest.txt | grep -v '^/etc/' | sort -u | \
	  while IFS= read -r top; do [ ! -d "$(DESTDIR)$$top" ] || find "$(DESTDIR)$$top" -depth -type d -empty -delete; done

# The Debian packages morvex-apply and morvex-apply-web, built with
# dpkg-buildpackage out of a copy of HEAD in build-deb/ (DEB_FROM=worktree:
# the work tree as it is), then checked by lintian. The packages of an
# earlier run go first. VERSION_SUFFIX=+art1: version 2.0+art1, for a
# host's own rebuild.
VERSION_SUFFIX ?=
deb:
	VERSION_SUFFIX="$(VERSION_SUFFIX)" bash tools/build-deb.sh

# Builds them, then installs, reinstalls, removes and purges them, checking
# each step: morvex-apply in a throw-away Debian root (mmdebstrap), both on
# this machine with dpkg, which is put back as it was. Needs root.
test-package: deb
	VERSION_SUFFIX="$(VERSION_SUFFIX)" bash tools/test-package.sh

# Regenerates docs/screenshots/*.png from the program's own screens.
screenshots:
	@bash tools/install-deps.sh ansilove
	cmake -S . -B $(BUILD) -DMORVEX_SCREENSHOTS=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target screenshots

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(BENCH_BUILD)
