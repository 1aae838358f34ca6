#!/usr/bin/env python3
"""What a generic entry point adds to an operation: HwlReadMacRegister32
against calling the adapter's operation straight from its table, from
quilmet_bench (the median of 5 repetitions each, in CPU time). Fails when
the entry point costs more than 1.5 times the direct call."""
import json
import os
import subprocess
import sys

from compare import judge, runner as build_runner

REPETITIONS = 5
LIMIT = 1.5


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    runner = build_runner(build)
    bench = os.path.join(build, "bench", "quilmet_bench")
    if not os.path.exists(bench):
        print(f"{bench} is missing (Google Benchmark for 32-bit x86 not found at configure time)")
        return 1
    output = subprocess.run(
        runner + [bench, "--benchmark_filter=^ReadMacRegister32", f"--benchmark_repetitions={REPETITIONS}",
                  "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
        stdout=subprocess.PIPE, check=True, text=True).stdout
    medians = {run["run_name"]: run["cpu_time"] for run in json.loads(output)["benchmarks"]
               if run.get("aggregate_name") == "median"}
    direct = medians["ReadMacRegister32ThroughTable"]
    # The handle in the first or the last table entry: the dearer one counts.
    entry = max(time for name, time in medians.items() if name.startswith("ReadMacRegister32ThroughEntryPoint"))
    return judge(f"HwlReadMacRegister32: {entry:.1f} ns, through the table: {direct:.1f} ns",
                 entry / direct, LIMIT, runner)


if __name__ == "__main__":
    sys.exit(main())
