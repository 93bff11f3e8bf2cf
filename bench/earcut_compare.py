#!/usr/bin/python3
"""Compares our ear clipping with the reference triangulation of python3-mapbox-earcut.

Runs build/bin/bench_earcut, which times our routine and writes the polygons it timed, then
times the reference's compiled core on the same polygons in this process, one call per polygon.
The reference is reached through Python, so every call carries the binding's overhead (argument
conversion, copying the points into one vector per ring, building the result array). That
overhead is measured on the same points read as a one-point outline and one further ring, which
the binding converts and copies in full while the core gives up at once; since the binding then
builds one ring more than for the real call, the cost of a ring is measured as well (two further
rings instead of one) and taken off. What is left out is building a small result array where
the real call builds one of 3 (n - 2) indices, which counts against the reference.

The outlines through random points cost the reference a second and more each, so there the
binding's overhead is left in (it is a small part), each call is timed on its own, and both
sides take their fastest of a few runs; their triangle counts are printed as well.

Usage: /usr/bin/python3 bench/earcut_compare.py [path/to/bench_earcut]
Prints our time, the reference's time and their ratio (ours / reference) for every workload.
"""

import gc
import json
import os
import pathlib
import struct
import subprocess
import sys
import tempfile
import time

import mapbox_earcut
import numpy as np

REPEATS = 40
ALTERNATIONS = 3
RANDOM_POINT_COUNTS = (10000, 20000, 40000)  # the outlines at the end of the polygon file
RANDOM_REPEATS = 2
GOOD_CASES = "BM_LargeOutlineWith20Holes|BM_10000SmallOutlines"


def read_polygons(path):
    data = pathlib.Path(path).read_bytes()
    if data[:4] != b"QVPG":
        raise ValueError(f"{path}: not a polygon file")
    (count,) = struct.unpack_from("<I", data, 4)
    offset = 8
    polygons = []
    for _ in range(count):
        vertices, holes = struct.unpack_from("<II", data, offset)
        offset += 8
        starts = list(struct.unpack_from(f"<{holes}I", data, offset))
        offset += 4 * holes
        flat = np.frombuffer(data, dtype="<f8", count=2 * vertices, offset=offset)
        offset += 16 * vertices
        points = flat.reshape(vertices, 2).copy()
        # The reference takes the end of every ring, the outline's included.
        ends = np.array(starts + [vertices], dtype=np.uint32)
        polygons.append((points, ends))
    return polygons


def one_point_outline(points, rings):
    """The same points read as an outline of one point followed by `rings` rings of the others:
    the binding converts and copies every point, and the core gives up on the outline at once."""
    ends = list(range(1, rings + 1)) + [len(points)]
    return points, np.array(ends, dtype=np.uint32)


def round_time_ns(polygons):
    """One round of one call per polygon."""
    triangulate = mapbox_earcut.triangulate_float64
    start = time.perf_counter_ns()
    for points, ends in polygons:
        triangulate(points, ends)
    return time.perf_counter_ns() - start


def reference_rounds_ns(polygons):
    """The fastest rounds of the real calls and of the two kinds of overhead calls.

    The calls on one-point outlines cost what a real call costs outside the core, plus one ring
    more for the binding to build; calls with one ring more again tell what that ring costs.
    The kinds of round take turns so that all meet the same machine load."""
    with_one = [one_point_outline(p, 1) for p, _ in polygons]
    with_two = [one_point_outline(p, 2) for p, _ in polygons]
    best = [None, None, None]
    for _ in range(REPEATS):
        times = (round_time_ns(polygons), round_time_ns(with_one), round_time_ns(with_two))
        best = [t if b is None else min(b, t) for t, b in zip(times, best)]
    return best


def reference_core_us(real, one, two):
    """The reference's own time, its overhead and its whole calls, in microseconds."""
    overhead = one - (two - one)
    return (real - overhead) / 1000.0, real / 1000.0, overhead / 1000.0


def run_bench(bench, arguments):
    result = subprocess.run([str(bench), "--benchmark_format=json", *arguments],
                            check=True, capture_output=True, text=True)
    best = {}
    for run in json.loads(result.stdout)["benchmarks"]:
        if run.get("run_type") != "iteration":
            continue
        unit = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[run["time_unit"]]
        name = run["run_name"]
        time_us = run["real_time"] * unit
        if time_us < best.get(name, (float("inf"),))[0]:
            best[name] = (time_us, run.get("triangles"))
    return best


def our_times_us(bench, polygon_file):
    """Our best times of the two good workloads and of each random outline, with its triangles."""
    good = run_bench(bench, [f"--polygons-out={polygon_file}", f"--benchmark_filter={GOOD_CASES}",
                             "--benchmark_repetitions=10", "--benchmark_min_time=0.2"])
    garbage = run_bench(bench, ["--benchmark_filter=BM_RandomPoints",
                                f"--benchmark_repetitions={RANDOM_REPEATS}", "--benchmark_min_time=0.01"])
    random = {count: garbage[f"BM_RandomPoints/{count}"] for count in RANDOM_POINT_COUNTS}
    return good["BM_LargeOutlineWith20Holes"][0], good["BM_10000SmallOutlines"][0], random


def reference_random_us(polygons):
    """The reference's best whole-call time of each random outline, with its triangles."""
    best = {}
    for count, (points, ends) in zip(RANDOM_POINT_COUNTS, polygons):
        for _ in range(RANDOM_REPEATS):
            start = time.perf_counter_ns()
            triangles = mapbox_earcut.triangulate_float64(points, ends)
            elapsed = (time.perf_counter_ns() - start) / 1000.0
            if elapsed < best.get(count, (float("inf"),))[0]:
                best[count] = (elapsed, len(triangles) // 3)
    return best


def main():
    # One processor for both programs: the two sides meet the same caches and clock.
    os.sched_setaffinity(0, {max(os.sched_getaffinity(0))})
    root = pathlib.Path(__file__).resolve().parent.parent
    bench = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "build" / "bin" / "bench_earcut"
    best = {}
    with tempfile.TemporaryDirectory() as folder:
        polygon_file = pathlib.Path(folder) / "polygons.bin"
        # The two sides take turns, so that a change of machine load meets both.
        for _ in range(ALTERNATIONS):
            ours_large, ours_small, ours_random = our_times_us(bench, polygon_file)
            polygons = read_polygons(polygon_file)
            small = polygons[1:len(polygons) - len(RANDOM_POINT_COUNTS)]
            gc.disable()
            rounds = {"large": reference_rounds_ns(polygons[:1]), "small": reference_rounds_ns(small)}
            reference_random = reference_random_us(polygons[len(polygons) - len(RANDOM_POINT_COUNTS):])
            gc.enable()
            for key, value in (("ours_large", ours_large), ("ours_small", ours_small)):
                best[key] = min(best.get(key, value), value)
            for key, value in rounds.items():
                best[key] = [min(b, v) for b, v in zip(best.get(key, value), value)]
            for side, times in (("ours_random", ours_random), ("reference_random", reference_random)):
                kept = best.setdefault(side, {})
                for count, value in times.items():
                    kept[count] = min(kept.get(count, value), value)
    rows = [
        ("10,000-vertex outline, 20 holes", best["ours_large"], *reference_core_us(*best["large"])),
        (f"{len(small)} outlines of 8 vertices", best["ours_small"], *reference_core_us(*best["small"])),
    ]
    print(f"{'workload':36} {'ours us':>12} {'reference us':>14} {'ratio':>7}   (reference calls us, overhead us)")
    for name, ours, ref, total, overhead in rows:
        print(f"{name:36} {ours:12.1f} {ref:14.1f} {ours / ref:7.3f}   ({total:.1f}, {overhead:.1f})")
    print(f"{'workload':36} {'ours us':>12} {'reference us':>14} {'ratio':>7}   (triangles ours, reference)")
    for count in RANDOM_POINT_COUNTS:
        (ours, ours_triangles), (ref, ref_triangles) = best["ours_random"][count], best["reference_random"][count]
        name = f"outline through {count:,} random points"
        print(f"{name:36} {ours:12.1f} {ref:14.1f} {ours / ref:7.3f}   ({ours_triangles:.0f}, {ref_triangles})")


if __name__ == "__main__":
    main()
