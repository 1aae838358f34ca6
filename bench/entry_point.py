#!/usr/bin/env python3
"""What a generic entry point adds to an operation: HwlReadMacRegister32
against calling the adapter's operation straight from its table (the median
of 5 repetitions each, in CPU time). Fails when the entry point costs more
than the limit times the direct call in each of 3 runs.

  entry_point.py [BUILD] [--program PATH] [--limit RATIO] [--min-time SECONDS]

By default quilmet_bench of the release build (link-time optimised) against
1.5; CI runs entry_point_bench (the entry point not inlined) against 2.0."""
import argparse
import json
import os
import subprocess
import sys

from compare import judge, runner as build_runner

REPETITIONS = 5
ATTEMPTS = 3


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build/release")
    parser.add_argument("--program", default="bench/quilmet_bench", help="relative to the build")
    parser.add_argument("--limit", type=float, default=1.5)
    parser.add_argument("--min-time", type=float, help="seconds each repetition runs at least")
    options = parser.parse_args()
    runner = build_runner(options.build)
    bench = os.path.join(options.build, options.program)
    if not os.path.exists(bench):
        print(f"{bench} is missing (Google Benchmark for 32-bit x86 not found at configure time?)")
        return 1
    command = runner + [bench, "--benchmark_filter=^ReadMacRegister32", f"--benchmark_repetitions={REPETITIONS}",
                        "--benchmark_report_aggregates_only=true", "--benchmark_format=json"]
    if options.min_time is not None:
        command.append(f"--benchmark_min_time={options.min_time}")
    # Under emulation a whole run now and then times one side far off (the
    # direct call once at two thirds of its usual time): a ratio over the
    # limit is measured again, and only one that stays over fails.
    for _ in range(ATTEMPTS):
        output = subprocess.run(command, stdout=subprocess.PIPE, check=True, text=True).stdout
        medians = {run["run_name"]: run["cpu_time"] for run in json.loads(output)["benchmarks"]
                   if run.get("aggregate_name") == "median"}
        direct = medians["ReadMacRegister32ThroughTable"]
        # The handle in the first or the last table entry: the dearer one counts.
        entry = max(time for name, time in medians.items() if name.startswith("ReadMacRegister32ThroughEntryPoint"))
        status = judge(f"HwlReadMacRegister32: {entry:.1f} ns, through the table: {direct:.1f} ns",
                       entry / direct, options.limit, runner)
        if status == 0:
            break
    return status


if __name__ == "__main__":
    sys.exit(main())
