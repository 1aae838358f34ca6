#!/usr/bin/env bash
# Builds the fuzz targets (in the tree the tests run from, build/check, whose
# objects they link) and runs them side by side, as many at a time as there
# are cores (JOBS), each over its seed corpus for a bounded time.
#
#   scripts/fuzz.sh [seconds per target, default 30] [target ...]
#   FUZZ_BUDGET=60 scripts/fuzz.sh    all targets within about 60 seconds,
#                                     each for at least 3
#   scripts/fuzz.sh --build-only      build them, run none
#   scripts/fuzz.sh --no-build ...    run them as last built
#
# The targets are those the build finds (fuzz/CMakeLists.txt's list and every
# family folder's, fuzz/<family>/*.cpp). The corpora are copied to a
# temporary folder, so new inputs never land in the repository; that folder is
# removed at the end. A target that crashes, times out or runs out of memory
# fails the run: its input is kept in a folder that is printed, with a hex
# dump.
set -euo pipefail
cd "$(dirname "$0")/.."

build=yes
case "${1:-}" in
  --build-only) build=only; shift ;;
  --no-build) build=no; shift ;;
esac
seconds=${1:-30}
shift || true
targets=("$@")
case "$seconds" in '' | *[!0-9]*) echo "fuzz.sh: seconds must be a number, not '$seconds'" >&2; exit 2 ;; esac
budget=${FUZZ_BUDGET:-}
case "$budget" in *[!0-9]*) echo "fuzz.sh: FUZZ_BUDGET must be a number of seconds, not '$budget'" >&2; exit 2 ;; esac

work=$(mktemp -d "${TMPDIR:-/tmp}/quilmet-fuzz-XXXXXX")
# The targets' own temporary files (their machines' folders and sandboxes) go
# on a memory file system where there is one: a program run replaces and
# removes files at every input, and on a disk each of those can wait for the
# device, longer than the run itself.
scratch=""
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  scratch=$(mktemp -d /dev/shm/quilmet-fuzz-XXXXXX 2>/dev/null) || scratch=""
fi
trap 'rm -rf "$work" ${scratch:+"$scratch"}' EXIT

jobs=${JOBS:-$(nproc)}
[ "$jobs" -ge 1 ] 2>/dev/null || jobs=1
if [ "$build" != no ]; then
  echo "== building the fuzz targets (build/check)"
  if ! { cmake --preset check && cmake --build --preset fuzz -j "$jobs"; } >"$work/build.log" 2>&1; then
    tail -n 60 "$work/build.log"
    echo "fuzz.sh: the build failed" >&2
    exit 1
  fi
  [ "$build" != only ] || exit 0
fi

repo=$(pwd)
bin="$repo/build/check/fuzz"
if [ ! -f "$bin/targets.txt" ]; then
  echo "fuzz.sh: the fuzz targets are not built (scripts/fuzz.sh --build-only builds them)" >&2
  exit 2
fi
# Each target's folder (fuzz/ or a family's fuzz/<family>/), whose corpus/<target>/ holds its seeds.
declare -A folder_of=()
while read -r name folder; do
  [ -z "$name" ] || folder_of[$name]=$folder
done <"$bin/targets.txt"
[ ${#targets[@]} -gt 0 ] || mapfile -t targets < <(cut -d ' ' -f 1 "$bin/targets.txt")
for target in "${targets[@]}"; do
  if [ ! -x "$bin/fuzz_$target" ] || [ -z "${folder_of[$target]:-}" ] || [ ! -d "${folder_of[$target]}/corpus/$target" ]; then
    echo "fuzz.sh: no target '$target'" >&2
    exit 2
  fi
done
# Within a budget: as many rounds as the cores need, each target at least 3 s.
if [ -n "$budget" ]; then
  rounds=$(( (${#targets[@]} + jobs - 1) / jobs ))
  seconds=$(( budget / rounds ))
  [ "$seconds" -ge 3 ] || seconds=3
fi
runner=$(cat build/check/runner)
realdata="$repo/../shared/realdata/smbios"

# Under qemu the leak checker cannot stop the world; a smaller quarantine
# keeps memory flat over a long run. The 32-bit sanitizer knows memory up to
# 0xbfffffff only and stops on a block that ends at the very top, so qemu's
# address space ends a little below that.
export QEMU_RESERVED_VA=0xbfff0000
export ASAN_OPTIONS="detect_leaks=0:quarantine_size_mb=16:malloc_context_size=20:handle_abort=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for symbolizer in llvm-symbolizer-19 llvm-symbolizer; do
  if command -v "$symbolizer" >/dev/null 2>&1; then
    ASAN_SYMBOLIZER_PATH=$(command -v "$symbolizer")
    export ASAN_SYMBOLIZER_PATH
    break
  fi
done

# The description targets share one dictionary.
dictionary() {
  case "$1" in
    description | description_run) echo "$repo/fuzz/description.dict" ;;
    lspci) echo "$repo/fuzz/lspci.dict" ;;
  esac
}

# Extra seeds from the real captures kept beside the checkout, when present:
# the dumps whole, and their tables (at 0x20) for the walk, under -VERBOSE.
add_real_seeds() {
  local target=$1 corpus=$2 file n=0
  [ -d "$realdata" ] || return 0
  for file in "$realdata"/*.bin; do
    [ -f "$file" ] || continue
    n=$((n + 1))
    case "$target" in
      smbios_dump) cp "$file" "$corpus/real-$n" ;;
      smbios_walk) { printf '\001'; tail -c +33 "$file"; } >"$corpus/real-$n" ;;
    esac
  done
}

# Runs one target in its own folder; its exit status goes to $dir/status.
run_target() {
  local target=$1 dir="$work/$1" seeds dict status=0
  local tmp="$dir/tmp"
  [ -z "$scratch" ] || tmp="$scratch/$1"
  mkdir -p "$dir/seeds" "$dir/corpus" "$dir/run" "$tmp" "$dir/artifacts"
  cp "${folder_of[$target]}/corpus/$target"/* "$dir/seeds/"
  add_real_seeds "$target" "$dir/seeds"
  # The seeds go by name: a 32-bit program under qemu cannot list a folder
  # on every file system. New inputs go to the (empty) corpus folder.
  seeds=$(printf '%s,' "$dir"/seeds/*)
  # Descriptions name their files relative to the folder they run in.
  cp fuzz/corpus/smbios_dump/sm_2_8.bin "$dir/run/table.bin"
  cp fuzz/corpus/lspci/two_functions.lspci "$dir/run/device.lspci"

  # A bounded run spends its time where it finds most: an input's share of
  # the mutations shrinks as it takes longer, so a target whose inputs range
  # from a fraction of a millisecond to tens of them (a whole flash bank read
  # a byte at a time) still tries many inputs rather than replaying its
  # slowest ones.
  #
  # The per-input timeout is long enough that its alarm never rings during
  # the run: libFuzzer checks for a hung input on a SIGALRM every half
  # timeout, and a signal delivered under qemu-i386 can leave the x87
  # registers of the code it interrupts corrupt (the fuzzer's own scheduler
  # draws inputs with long double arithmetic and then divides by zero). The
  # first alarm comes a minute after the run should have ended, so it only
  # ever interrupts an input that has run past the end. An input still running
  # at twice the run's length and two minutes is kept as a timeout.
  local args=(-max_total_time="$seconds" -timeout=$((2 * seconds + 120)) -rss_limit_mb=2048 -detect_leaks=0 -print_final_stats=1
              -entropic_scale_per_exec_time=1 -artifact_prefix="$dir/artifacts/" -seed_inputs="${seeds%,}")
  dict=$(dictionary "$target")
  [ -z "$dict" ] || args+=(-dict="$dict")
  (cd "$dir/run" && TMPDIR="$tmp" $runner "$bin/fuzz_$target" "${args[@]}" "$dir/corpus") >"$dir/log" 2>&1 ||
    status=$?
  echo "$status" >"$dir/status"
}

echo "== ${#targets[@]} targets, ${seconds}s each, $jobs at a time"
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$target" &
done
wait

kept=""
passed=0
failed=0
summary=()
for target in "${targets[@]}"; do
  dir="$work/$target"
  status=$(cat "$dir/status" 2>/dev/null || echo "?")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/log" | tail -n 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)
  peak=$(sed -n 's/^stat::peak_rss_mb: *//p' "$dir/log" | tail -n 1)
  loaded=$(sed -n 's/^INFO: seed corpus: files: \([0-9]*\).*/\1/p' "$dir/log" | head -n 1)
  line=$(printf '%-16s %8s exec/s  %10s runs  %5s MB peak  %4s seeds' "$target" "${rate:-?}" "${runs:-?}" "${peak:-?}" "${loaded:-0}")
  findings=$(find "$dir/artifacts" -type f ! -name 'slow-unit-*' | sort)
  if [ "$status" = 0 ] && [ -z "$findings" ] && [ -n "$loaded" ]; then
    passed=$((passed + 1))
    summary+=("$line  ok")
    continue
  fi

  failed=$((failed + 1))
  if [ "$status" = 0 ] && [ -z "$findings" ]; then
    summary+=("$line  FAILED: no seeds were read")
  else
    summary+=("$line  FAILED (exit $status)")
  fi
  echo "== $target"
  [ -n "$kept" ] || kept=$(mktemp -d "${TMPDIR:-/tmp}/quilmet-fuzz-findings-XXXXXX")
  mkdir -p "$kept/$target"
  cp "$dir/log" "$kept/$target/log"
  grep -v '^#[0-9]' "$dir/log" | tail -n 60
  for finding in $findings; do
    cp "$finding" "$kept/$target/"
    echo "-- input kept: $kept/$target/$(basename "$finding") ($(stat -c %s "$finding") bytes)"
    od -A x -t x1z -v "$finding" | head -n 32
  done
  echo "-- whole log: $kept/$target/log"
done

echo
printf '%s\n' "${summary[@]}"
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
