#!/usr/bin/env python3
"""Start-up cost of `quilmet -VER` against a minimal program printing the same
banner, as whole processes: the median of 20 runs each. Fails when quilmet
costs more than 1.5 times the baseline."""
import os
import statistics
import subprocess
import sys
import time

from compare import judge, runner as build_runner

RUNS = 20
LIMIT = 1.5


def median_seconds(command):
    subprocess.run(command, stdout=subprocess.DEVNULL, check=True)  # warm the caches
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    runner = build_runner(build)
    quilmet = median_seconds(runner + [os.path.join(build, "quilmet"), "-VER"])
    baseline = median_seconds(runner + [os.path.join(build, "bench", "banner_baseline")])
    return judge(f"quilmet -VER: {quilmet * 1000:.2f} ms, baseline: {baseline * 1000:.2f} ms",
                 quilmet / baseline, LIMIT, runner)


if __name__ == "__main__":
    sys.exit(main())
