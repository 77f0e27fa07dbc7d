# Quick start: `make run` and `make test`. Both install missing Debian
# packages first (as root), then build in build/.
BUILD ?= build
JOBS ?= $(shell nproc)
SAMPLE ?= samples/phantom_small.data

.PHONY: setup build test run bench clean

setup:
	@bash tools/setup.sh

build: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@bash tools/run_tests.sh $(BUILD)

run: build
	@bash tools/run_app.sh $(BUILD) $(SAMPLE)

bench: build
	@bash tools/setup.sh --bench
	@bash tools/run_bench.sh $(BUILD)

clean:
	rm -rf $(BUILD)
