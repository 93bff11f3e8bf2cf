#!/usr/bin/python3
"""Our JSON reader beside Python's json.loads on objects of very many keys.

Runs build/bin/bench_python_json, which times our reader and writes the texts it timed, then
times json.loads on the same texts in this process: the best of a few calls each, the texts read
beforehand and the garbage collector off, as the benchmark holds its text in memory. The texts:
a dictionary of 100,000 keys as json.dumps writes it, and a version reply of as many distinct
short keys as the client's 1 MiB limit lets through.

Usage: /usr/bin/python3 bench/python_json_compare.py [path/to/bench_python_json]
Prints both times and their ratio (ours / json.loads) for each text; the goal is a ratio of at
most 5.
"""

import gc
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time

REPEATS = 10
GOAL = 5.0


def our_times_ms(bench, folder):
    result = subprocess.run([str(bench), "--benchmark_format=json", f"--texts-out={folder}",
                             "--benchmark_repetitions=5", "--benchmark_min_time=0.2"],
                            check=True, capture_output=True, text=True)
    best = {}
    for run in json.loads(result.stdout)["benchmarks"]:
        if run.get("run_type") != "iteration":
            continue
        unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[run["time_unit"]]
        name = run["run_name"]
        best[name] = min(best.get(name, float("inf")), run["real_time"] * unit)
    return best


def json_loads_ms(text):
    best = float("inf")
    gc.disable()
    for _ in range(REPEATS):
        start = time.perf_counter_ns()
        json.loads(text)
        best = min(best, (time.perf_counter_ns() - start) / 1e6)
    gc.enable()
    return best


def main():
    # One processor for both programs: the two sides meet the same caches and clock.
    os.sched_setaffinity(0, {max(os.sched_getaffinity(0))})
    root = pathlib.Path(__file__).resolve().parent.parent
    bench = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "build" / "bin" / "bench_python_json"
    with tempfile.TemporaryDirectory() as folder:
        ours = our_times_ms(bench, folder)
        print(f"{'text':24} {'bytes':>9} {'keys':>8} {'ours ms':>9} {'json.loads ms':>14} {'ratio':>7}")
        worst = 0.0
        for name in sorted(ours):
            text = (pathlib.Path(folder) / f"{name}.json").read_text(encoding="utf-8")
            keys = len(json.loads(text))
            reference = json_loads_ms(text)
            ratio = ours[name] / reference
            worst = max(worst, ratio)
            print(f"{name:24} {len(text):9} {keys:8} {ours[name]:9.2f} {reference:14.2f} {ratio:7.2f}")
    print(f"worst ratio {worst:.2f} (goal: at most {GOAL:g})")


if __name__ == "__main__":
    main()
