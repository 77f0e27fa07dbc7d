# Quick start: `make run` and `make test`. Both install missing Debian
# packages first (as root), then build in build/.
BUILD ?= build
JOBS ?= $(shell nproc)
SAMPLE ?= samples/phantom_small.data

# Sanitizer and fuzz builds: clang, each in a build folder of its own.
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
# Seconds each fuzz target runs in `make fuzz`.
FUZZ_SECONDS ?= 60
CLANG_CMAKE = CC=clang CXX=clang++ cmake -S . -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g"

.PHONY: setup build test run bench clean setup-sanitize test-sanitize fuzz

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

setup-sanitize: setup
	@bash tools/setup.sh --sanitize

# The whole test suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer; leaks of third-party libraries are suppressed
# by tools/lsan.supp (never our own code).
test-sanitize: setup-sanitize
	@$(CLANG_CMAKE) -B $(SANITIZE_BUILD) -DVARDEL_SANITIZE=ON -DVARDEL_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@LD_PRELOAD=$(CURDIR)/$(SANITIZE_BUILD)/libvardel_no_dlclose.so \
	 ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
	 LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp:print_suppressions=0 \
	 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	 bash tools/run_tests.sh $(SANITIZE_BUILD)

# libFuzzer targets for every reader of outside files (fuzz/), each run for
# FUZZ_SECONDS from the seeds in fuzz/corpus (FUZZ_JOBS=2 uses both cores,
# FUZZ_RUNS=K bounds each process by executions instead); never part of
# `make test`.
fuzz: setup-sanitize
	@$(CLANG_CMAKE) -B $(FUZZ_BUILD) -DVARDEL_BUILD_FUZZ=ON -DVARDEL_BUILD_APP=OFF \
	 -DVARDEL_BUILD_TESTS=OFF -DVARDEL_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	@bash tools/run_fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
