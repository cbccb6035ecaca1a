# make run   installs what is missing, builds the instrument alone, and runs it with the shipped data/
# make test  the same set-up, then every test
# make check the same set-up, then the layer check and the unit and end-to-end tests of the normal build only,
#            but for the two soaks
# make soak  the same set-up, then the instrument unattended for an hour under a heavy load (not run by make test);
#            SOAK_SECONDS sets another length, LUMEN_SOAK_ARGS adds instrument arguments
# make bench the same set-up, then the benchmarks, ending with build/bench-summary.md and build/bench-frame-time.png
# make bench-split  a render in two pieces against the whole (build/bench-render-split.json, shown by make bench)
# make package the same set-up, then the Debian package of the instrument, build/lumenograph_VERSION_ARCH.deb
# make bench-latency, make bench-pacing [PACING_SECONDS=600]  the live instrument measured from outside

BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Tests at once (see scripts/run-tests.sh).
TEST_JOBS ?= 2
XVFB := xvfb-run -a -s "-screen 0 1024x768x24"

.PHONY: deps configure instrument build run test check bench bench-split bench-latency bench-pacing package soak clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# The instrument alone, for `make run`: no tests or benchmarks to wait for, and no make chatter.
instrument: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target lumenograph -- --no-print-directory

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) -- --no-print-directory

run: instrument
	@if [ -z "$$DISPLAY" ]; then \
		echo "no display found: running the instrument headless (no window; frames are still published)"; \
		./$(BUILD_DIR)/lumenograph --data data --headless; \
	else \
		./$(BUILD_DIR)/lumenograph --data data; \
	fi

test: build
	@bash scripts/check-layers.sh
	@TEST_JOBS=$(TEST_JOBS) bash scripts/run-tests.sh $(BUILD_DIR)

check: build
	@bash scripts/check-layers.sh
	@LUMEN_REQUIRE_DISPLAY=1 $(XVFB) ctest --test-dir $(BUILD_DIR) --output-on-failure --timeout 600 -j $(TEST_JOBS) --label-exclude soak

SOAK_SECONDS ?= 3600
soak: instrument
	@cd tests/e2e && LUMENOGRAPH=$(CURDIR)/$(BUILD_DIR)/lumenograph LUMEN_REPO=$(CURDIR) \
		LUMEN_UNATTENDED_SOAK_SECONDS=$(SOAK_SECONDS) /usr/bin/python3 -m unittest -v soak_unattended

bench: build
	@$(XVFB) ./$(BUILD_DIR)/bench/lumen_bench --benchmark_out=$(BUILD_DIR)/bench-results.json --benchmark_out_format=json
	@/usr/bin/python3 scripts/bench-summary.py $(BUILD_DIR)/bench-results.json $(BUILD_DIR)/bench-summary.md $(BUILD_DIR)/bench-frame-time.png

bench-split: instrument
	@/usr/bin/python3 scripts/bench-render-split $(BUILD_DIR)

# Only what the package holds is built: the instrument, its manual page and its changelog.
package: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target lumenograph lumenograph_man lumenograph_changelog -- --no-print-directory
	@cd $(BUILD_DIR) && cpack -G DEB

# The live instrument measured from outside (not part of make test): input-to-frame latency, and pacing under load
# for PACING_SECONDS (ten minutes unless given). Each leaves its JSON beside the benchmarks' for the summary.
PACING_SECONDS ?= 600
bench-latency: build
	@$(XVFB) /usr/bin/python3 bench/latency.py --out $(BUILD_DIR)/bench-latency.json

bench-pacing: build
	@$(XVFB) /usr/bin/python3 bench/pacing.py --duration $(PACING_SECONDS) --out $(BUILD_DIR)/bench-pacing.json

clean:
	rm -rf $(BUILD_DIR) build-*
