# Quick start: `make run` builds and starts the program, `make test` sets up,
# builds and runs every test.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
BENCH_BUILD ?= build-bench
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build run test sanitize bench deps install screenshots clean

all: build

deps:
	@bash tools/install-deps.sh

build:
	@command -v cmake >/dev/null || bash tools/install-deps.sh
	cmake -S . -B $(BUILD) -DMORVEX_TESTS=OFF $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target morvex-apply

run: build
	./$(BUILD)/morvex-apply

test: deps
	cmake -S . -B $(BUILD) -DMORVEX_TESTS=ON -DMORVEX_WERROR=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The tests again under AddressSanitizer and UndefinedBehaviorSanitizer, with clang.
sanitize:
	@bash tools/install-deps.sh clang
	CXX=clang++ cmake -S . -B $(SANITIZE_BUILD) -DMORVEX_TESTS=ON -DMORVEX_SANITIZE=ON -DMORVEX_WERROR=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# The benchmarks (bench/README.md): bytes against ncurses and the floor, then
# CPU, scale and timing of the real binary on pseudo-terminals, then the cost
# of syncing each record of an application file. A Release
# build of its own; no part of `make test`.
bench:
	@bash tools/install-deps.sh ncurses benchmark
	cmake -S . -B $(BENCH_BUILD) -DMORVEX_BENCH=ON -DMORVEX_TESTS=OFF -DMORVEX_WERROR=ON -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target session_bytes_bench pty_sessions_bench record_sync_bench
	./$(BENCH_BUILD)/bench/session_bytes_bench
	./$(BENCH_BUILD)/bench/pty_sessions_bench
	./$(BENCH_BUILD)/bench/record_sync_bench

# Installs bin/morvex-apply and its man page under CMAKE_INSTALL_PREFIX
# (/usr/local unless configured otherwise); PREFIX=... overrides it for this
# install, DESTDIR=... stages it for a package.
install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

# Regenerates docs/screenshots/*.png from the program's own screens.
screenshots:
	@bash tools/install-deps.sh ansilove
	cmake -S . -B $(BUILD) -DMORVEX_SCREENSHOTS=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target screenshots

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(BENCH_BUILD)
