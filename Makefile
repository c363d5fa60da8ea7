BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build test run install screenshots bench bench-quick bench-deps fuzz fuzz-deps clean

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

# `make install PREFIX=/usr DESTDIR=/tmp/stage`: the program, the engine with
# its header, the desktop entry, the icon and the AppStream metainfo.
PREFIX ?= /usr/local
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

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
	/usr/bin/python3 bench/staging.py --driver $(BUILD)/bench/dorv_stage_driver
	/usr/bin/python3 bench/huge_chunks.py --driver $(BUILD)/bench/dorv_stage_driver
	/usr/bin/python3 bench/resting.py --driver $(BUILD)/bench/dorv_rest_driver
	$(BUILD)/bench/dorv_paint_bench

bench-quick: build bench-deps
	/usr/bin/python3 bench/run.py --quick --driver $(BUILD)/bench/dorv_bench_driver

# libFuzzer targets under ASan and UBSan, each run FUZZ_SECONDS; never part
# of `make test`.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 180
FUZZ_TARGETS = fuzz_still fuzz_animation fuzz_remapper fuzz_pipeline

fuzz-deps:
	scripts/install-fuzz-deps

fuzz: deps fuzz-deps
	CC=clang-19 CXX=clang++-19 cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DDORV_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
