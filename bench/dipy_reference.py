#!/usr/bin/python3
"""Times DIPY's mean closest-point distance on the fibers bench_distance writes.

usage: dipy_reference.py FIBERS OUT

FIBERS holds two little-endian int32 (fiber count N, points per fiber L) and
then N x L x 3 float32 coordinates. Runs
bundles_distances_mam(tracks, tracks, metric='avg') (mean of the two
directed mean closest-point distances, for every ordered pair) and prints
its best wall and CPU times of `repeats` calls in milliseconds; the N x N
result goes to OUT as float32 so the benchmark can compare it with its own.
Only the library call is timed, not loading or conversion.
"""
import sys
import time

import numpy as np
from dipy.tracking.distances import bundles_distances_mam


def main():
    path, out = sys.argv[1], sys.argv[2]
    repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    header = np.fromfile(path, dtype="<i4", count=2)
    n, length = int(header[0]), int(header[1])
    coords = np.fromfile(path, dtype="<f4", offset=8).reshape(n, length, 3)
    tracks = [np.ascontiguousarray(coords[i], dtype=np.float32) for i in range(n)]
    wall, cpu, result = float("inf"), float("inf"), None
    for _ in range(repeats):
        start, start_cpu = time.perf_counter(), time.process_time()
        result = bundles_distances_mam(tracks, tracks, metric="avg")
        wall = min(wall, time.perf_counter() - start)
        cpu = min(cpu, time.process_time() - start_cpu)
    np.asarray(result, dtype="<f4").tofile(out)
    print("%.3f %.3f" % (wall * 1000.0, cpu * 1000.0))


if __name__ == "__main__":
    main()
