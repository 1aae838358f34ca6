# make run [ARGS="-h"]   build the release preset and run quilmet on the bundled machine
# make check             build with clang 19, AddressSanitizer and UndefinedBehaviorSanitizer
#                        (build/check), build the product code with GCC optimised for its warnings
#                        (build/optimised) and run every test; its three steps are check-build,
#                        check-optimised and check-tests
# make fuzz [FUZZ_SECONDS=30 | FUZZ_BUDGET=120]
#                        link the libFuzzer targets in build/check (the objects the tests link) and
#                        run them side by side over their corpora: each for FUZZ_SECONDS, or all
#                        within about FUZZ_BUDGET seconds; its two steps are fuzz-build and fuzz-run
# make bench             start-up of quilmet -VER against a minimal program (at most 1.5 times) and a
#                        generic entry point against a direct call through the table (at most 1.5 times)
# make entry-guard       CI's guard: the same entry point called, not inlined, beside the sanitizer
#                        tree (make check first), at most 2 times the direct call
JOBS ?= $(shell nproc)
ARGS ?=
FUZZ_SECONDS ?= 30
FUZZ_BUDGET ?=
MAKEFLAGS += --no-print-directory

.PHONY: deps run check check-build check-optimised check-tests fuzz fuzz-build fuzz-run bench entry-guard clean

deps:
	@./scripts/install-deps.sh

build/release/quilmet: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

run: build/release/quilmet
	@$$(cat build/release/runner) build/release/quilmet $(ARGS)

# One step after the other, also under make -j.
check: deps
	@$(MAKE) check-build
	@$(MAKE) check-optimised
	@$(MAKE) check-tests

check-build:
	cmake --preset check >/dev/null
	cmake --build --preset check -j $(JOBS)

# GCC warns where clang does not, and optimised where a debug build does not.
check-optimised:
	cmake --preset optimised >/dev/null
	cmake --build --preset optimised -j $(JOBS)

check-tests:
	ctest --preset batch -j $(JOBS)

fuzz: deps
	@$(MAKE) fuzz-build
	@$(MAKE) fuzz-run

fuzz-build:
	@JOBS=$(JOBS) ./scripts/fuzz.sh --build-only

fuzz-run:
	@JOBS=$(JOBS) FUZZ_BUDGET=$(FUZZ_BUDGET) ./scripts/fuzz.sh --no-build $(FUZZ_SECONDS)

bench: deps
	@cmake --preset release >/dev/null
	@cmake --build build/release -j $(JOBS) --target quilmet banner_baseline quilmet_bench
	@# Both measurements run; either one over its limit fails the target.
	@status=0; ./bench/startup.py build/release || status=1; ./bench/entry_point.py build/release || status=1; exit $$status

entry-guard:
	@cmake --build --preset check -j $(JOBS) --target entry_point_bench
	@./bench/entry_point.py build/check --program bench/entry_point_bench --limit 2.0

clean:
	rm -rf build
