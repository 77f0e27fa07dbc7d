#!/usr/bin/python3
"""References for bench_distance: DIPY's mean closest-point distance, and
scipy's Lanczos (ARPACK) for classical scaling.

usage: dipy_reference.py FIBERS OUT [REPEATS]
       dipy_reference.py mds TABLE N OUT

FIBERS holds two little-endian int32 (fiber count N, points per fiber L) and
then N x L x 3 float32 coordinates. Runs
bundles_distances_mam(tracks, tracks, metric='avg') (mean of the two
directed mean closest-point distances, for every ordered pair) and prints
its best wall and CPU times of `repeats` calls in milliseconds; the N x N
result goes to OUT as float32 so the benchmark can compare it with its own.
Only the library call is timed, not loading or conversion.

mds: TABLE holds N x N float32 distances. Forms B = -1/2 J D^2 J in double
precision and takes its two leading eigenpairs with
scipy.sparse.linalg.eigsh(k=2, which='LA'); prints the wall time of forming
B and of eigsh in milliseconds, and writes the N x 2 coordinates
(eigenvector * sqrt(max(eigenvalue, 0)), largest eigenvalue first) to OUT as
float64.
"""
import sys
import time

import numpy as np
from dipy.tracking.distances import bundles_distances_mam


def mds(path, n, out):
    from scipy.sparse.linalg import eigsh

    d = np.fromfile(path, dtype="<f4").reshape(n, n).astype(np.float64)
    start = time.perf_counter()
    s = d * d
    row = s.mean(axis=1)
    b = -0.5 * (s - row[:, None] - row[None, :] + s.mean())
    formed = time.perf_counter()
    values, vectors = eigsh(b, k=2, which="LA")
    done = time.perf_counter()
    order = np.argsort(values)[::-1]
    coords = vectors[:, order] * np.sqrt(np.maximum(values[order], 0.0))
    coords.astype("<f8").tofile(out)
    print("%.3f %.3f" % ((formed - start) * 1000.0, (done - formed) * 1000.0))


def main():
    if sys.argv[1] == "mds":
        mds(sys.argv[2], int(sys.argv[3]), sys.argv[4])
        return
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
