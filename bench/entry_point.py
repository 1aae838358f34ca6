#!/usr/bin/env python3
"""What a generic entry point adds to an operation: HwlReadMacRegister32
against calling the adapter's operation straight from its table, in CPU
time. Fails when the entry point costs more than the limit times the direct
call in each of 3 runs.

  entry_point.py [BUILD] [--program PATH] [--limit RATIO] [--min-time SECONDS]
                 [--repetitions N]

By default quilmet_bench of the release build (link-time optimised) against
1.5; CI runs entry_point_bench (the entry point not inlined) against 2.0.

Each side is timed in many short samples, the sides' samples shuffled among
each other after a warm-up, on one core, in a few processes, and each side
counts its fastest sample. Timing one side whole and then the other let
whatever changed in between (a core coming out of idle or clocking up,
another program's last seconds) land on one side only: the first run in CI
read up to 2.96 where the same build reads 1.5. And one process in ten
places the table so that the last entry's call costs a fifth more."""
import argparse
import json
import os
import subprocess
import sys

from compare import judge, runner as build_runner

ATTEMPTS = 3
PROCESSES = 3


def one_core():
    """The process's last allowed core, or None where affinity is unknown."""
    try:
        return max(os.sched_getaffinity(0))
    except (AttributeError, ValueError):
        return None


def fastest(output):
    """The fastest sample of each benchmark, in ns of CPU time."""
    times = {}
    for run in json.loads(output)["benchmarks"]:
        if run.get("run_type", "iteration") != "iteration" or run.get("error_occurred"):
            continue
        name = run["run_name"]
        times[name] = min(times.get(name, run["cpu_time"]), run["cpu_time"])
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build/release")
    parser.add_argument("--program", default="bench/quilmet_bench", help="relative to the build")
    parser.add_argument("--limit", type=float, default=1.5)
    parser.add_argument("--min-time", type=float, default=0.02, help="seconds each sample runs at least")
    parser.add_argument("--repetitions", type=int, default=8, help="samples of each side in each process")
    options = parser.parse_args()
    runner = build_runner(options.build)
    bench = os.path.join(options.build, options.program)
    if not os.path.exists(bench):
        print(f"{bench} is missing (Google Benchmark for 32-bit x86 not found at configure time?)")
        return 1
    command = runner + [bench, "--benchmark_filter=^ReadMacRegister32",
                        f"--benchmark_repetitions={options.repetitions}",
                        "--benchmark_enable_random_interleaving=true",
                        f"--benchmark_min_time={options.min_time}",
                        f"--benchmark_min_warmup_time={options.min_time * 5}",
                        "--benchmark_format=json"]
    core = one_core()
    # A sample that moves between cores starts on a cold one.
    preexec = (lambda: os.sched_setaffinity(0, {core})) if core is not None else None
    status = 1
    for _ in range(ATTEMPTS):
        times = {}
        for _ in range(PROCESSES):
            output = subprocess.run(command, stdout=subprocess.PIPE, check=True, text=True, preexec_fn=preexec).stdout
            for name, time in fastest(output).items():
                times[name] = min(times.get(name, time), time)
        direct = times["ReadMacRegister32ThroughTable"]
        # The handle in the first or the last table entry: the dearer one counts.
        entry = max(time for name, time in times.items() if name.startswith("ReadMacRegister32ThroughEntryPoint"))
        status = judge(f"HwlReadMacRegister32: {entry:.2f} ns, through the table: {direct:.2f} ns",
                       entry / direct, options.limit, runner)
        # Should a whole run still be timed far off, only a ratio that stays over fails.
        if status == 0:
            break
    return status


if __name__ == "__main__":
    sys.exit(main())
