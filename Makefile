# make run [ARGS="-h"]   build the release preset and run quilmet on the bundled machine
# make check             build with AddressSanitizer and UndefinedBehaviorSanitizer (and the product
#                        code optimised, for its warnings) and run every test
# make fuzz [FUZZ_SECONDS=30 | FUZZ_BUDGET=120]
#                        build the libFuzzer targets (clang 19) and run them side by side over their
#                        corpora: each for FUZZ_SECONDS, or all within about FUZZ_BUDGET seconds
# make bench             start-up of quilmet -VER against a minimal program (at most 1.5 times) and a
#                        generic entry point against a direct call through the table (at most 1.5 times)
JOBS ?= $(shell nproc)
ARGS ?=
FUZZ_SECONDS ?= 30
FUZZ_BUDGET ?=
MAKEFLAGS += --no-print-directory

.PHONY: deps run check fuzz bench clean

deps:
	@./scripts/install-deps.sh

build/release/quilmet: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

run: build/release/quilmet
	@$$(cat build/release/runner) build/release/quilmet $(ARGS)

check: deps
	cmake --preset check >/dev/null
	cmake --build --preset check -j $(JOBS)
	@# The optimised build warns where the debug build does not.
	cmake --preset optimised >/dev/null
	cmake --build --preset optimised -j $(JOBS)
	ctest --preset check -j $(JOBS)

fuzz:
	@./scripts/install-deps.sh --fuzz
	@JOBS=$(JOBS) FUZZ_BUDGET=$(FUZZ_BUDGET) ./scripts/fuzz.sh $(FUZZ_SECONDS)

bench: deps
	@cmake --preset release >/dev/null
	@cmake --build build/release -j $(JOBS) --target quilmet banner_baseline quilmet_bench
	@# Both measurements run; either one over its limit fails the target.
	@status=0; ./bench/startup.py build/release || status=1; ./bench/entry_point.py build/release || status=1; exit $$status

clean:
	rm -rf build
