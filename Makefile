BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build test run screenshots bench bench-quick bench-deps clean

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

run: build
	$(BUILD)/app/dorv

# The interface's main states as PNG files, drawn offscreen.
screenshots: build
	$(BUILD)/app/tests/dorv_screenshots $(BUILD)/screenshots

# Benchmarks against the standard tools of the field; never part of `make test`.
bench-deps:
	scripts/install-bench-deps

bench: build bench-deps
	$(BUILD)/bench/dorv_solve_bench
	$(BUILD)/bench/dorv_thumbnail_bench
	$(BUILD)/bench/dorv_browser_bench
	/usr/bin/python3 bench/run.py --driver $(BUILD)/bench/dorv_bench_driver

bench-quick: build bench-deps
	/usr/bin/python3 bench/run.py --quick --driver $(BUILD)/bench/dorv_bench_driver

clean:
	rm -rf $(BUILD)
