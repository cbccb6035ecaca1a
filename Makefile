# make run   installs what is missing, builds the instrument alone, and runs it with the shipped data/
# make test  the same set-up, then every test
# make check the same set-up, then the layer check and the unit and end-to-end tests of the normal build only
# make soak  the same set-up, then the instrument unattended for an hour under a heavy load (not run by make test);
#            SOAK_SECONDS sets another length, LUMEN_SOAK_ARGS adds instrument arguments
# make bench the same set-up, then the benchmarks, ending with build/bench-summary.md and build/bench-frame-time.png

BUILD_DIR ?= build
JOBS ?= $(shell nproc)
XVFB := xvfb-run -a -s "-screen 0 1024x768x24"

.PHONY: deps configure instrument build run test check soak bench clean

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
	@bash scripts/run-tests.sh $(BUILD_DIR)

check: build
	@bash scripts/check-layers.sh
	@LUMEN_REQUIRE_DISPLAY=1 $(XVFB) ctest --test-dir $(BUILD_DIR) --output-on-failure --timeout 600

SOAK_SECONDS ?= 3600
soak: instrument
	@cd tests/e2e && LUMENOGRAPH=$(CURDIR)/$(BUILD_DIR)/lumenograph LUMEN_REPO=$(CURDIR) \
		LUMEN_UNATTENDED_SOAK_SECONDS=$(SOAK_SECONDS) /usr/bin/python3 -m unittest -v soak_unattended

bench: build
	@$(XVFB) ./$(BUILD_DIR)/bench/lumen_bench --benchmark_out=$(BUILD_DIR)/bench-results.json --benchmark_out_format=json
	@/usr/bin/python3 scripts/bench-summary.py $(BUILD_DIR)/bench-results.json $(BUILD_DIR)/bench-summary.md $(BUILD_DIR)/bench-frame-time.png

clean:
	rm -rf $(BUILD_DIR) build-*
