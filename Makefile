# Wraps CMake: `make play` builds only the program and starts it, `make check` runs every test
# but the long matches, which `make matches` plays.
BUILD ?= build
SANBUILD ?= build-sanitize
TSANBUILD ?= build-tsan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=

.PHONY: all build play check matches sanitize tsan bench perft clean

all: build

build:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Only the program is built. In a terminal it runs as its own job (set -m): Ctrl-C reaches
# the program alone, which handles it, and make ends with the program's status.
play:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target pawnlore
	@if [ -t 0 ]; then set -m; fi; $(BUILD)/pawnlore $(ARGS); exit $$?

check: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE '^matches$$'

# The matches at real time controls, minutes each: measurements of the engine's play
# and clock handling, best run on a quiet machine.
matches: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L '^matches$$'

# The sanitizers, with the assertions kept: the board is checked around every move.
sanitize:
	@cmake -S . -B $(SANBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAWNLORE_SANITIZE=ON -DPAWNLORE_ASSERTS=ON >/dev/null
	@cmake --build $(SANBUILD) -j $(JOBS)
	cd $(SANBUILD) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) -LE '^matches$$'

# The thread sanitizer on the protocol programs searching with several threads: any
# race it finds ends the program, and the test that drove it fails.
tsan:
	@cmake -S . -B $(TSANBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAWNLORE_TSAN=ON -DPAWNLORE_PIE=ON >/dev/null
	@cmake --build $(TSANBUILD) -j $(JOBS) --target pawnlore-uci pawnlore-xboard pawnlore_tests
	TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
	PAWNLORE_THREADS_UCI=$(CURDIR)/$(TSANBUILD)/pawnlore-uci \
	PAWNLORE_THREADS_XBOARD=$(CURDIR)/$(TSANBUILD)/pawnlore-xboard \
	$(TSANBUILD)/pawnlore_tests --gtest_filter='Threads*'

perft: build
	./$(BUILD)/pawnlore-perft 5

clean:
	rm -rf $(BUILD) $(SANBUILD) $(TSANBUILD)
