# make run   installs what is missing, builds, and runs the instrument with the shipped data/
# make test  the same set-up, then every test
# make bench the same set-up, then the benchmarks

BUILD_DIR ?= build
JOBS ?= $(shell nproc)
XVFB := xvfb-run -a -s "-screen 0 1024x768x24"

.PHONY: deps build run test bench clean

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ]; then \
		echo "no display found: running the instrument under Xvfb (a virtual screen)"; \
		$(XVFB) ./$(BUILD_DIR)/lumenograph --data data; \
	else \
		./$(BUILD_DIR)/lumenograph --data data; \
	fi

test: build
	@bash scripts/run-tests.sh $(BUILD_DIR)

bench: build
	@$(XVFB) ./$(BUILD_DIR)/bench/lumen_bench

clean:
	rm -rf $(BUILD_DIR) build-*
