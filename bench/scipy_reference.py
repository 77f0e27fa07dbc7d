#!/usr/bin/python3
"""Times scipy on the distance table that bench_classification writes.

usage: scipy_reference.py linkage TABLE N LEVEL
       scipy_reference.py dijkstra TABLE N SEEDS_FILE

TABLE holds N x N little-endian float32 values, row-major. Prints the best
wall and CPU times of three calls in milliseconds on the first line, then the result the
benchmark compares with its own:
  linkage:  the flat clusters at LEVEL + 1 clusters (fcluster, maxclust),
  dijkstra: for every fiber, the index of its nearest seed (min_only).
Only the library call is timed, not loading or conversion.
"""
import sys
import time

import numpy as np
from scipy.cluster.hierarchy import fcluster, linkage
from scipy.sparse.csgraph import dijkstra
from scipy.spatial.distance import squareform


def best_of(call, repeats=3):
    """Best wall and best CPU time of `repeats` calls, in milliseconds."""
    wall, cpu, result = float("inf"), float("inf"), None
    for _ in range(repeats):
        start, start_cpu = time.perf_counter(), time.process_time()
        result = call()
        wall = min(wall, time.perf_counter() - start)
        cpu = min(cpu, time.process_time() - start_cpu)
    return (wall * 1000.0, cpu * 1000.0), result


def main():
    mode, path, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
    table = np.fromfile(path, dtype="<f4").reshape(n, n).astype(np.float64)
    if mode == "linkage":
        level = int(sys.argv[4])
        condensed = squareform(table, checks=False)
        ms, z = best_of(lambda: linkage(condensed, method="single"))
        labels = fcluster(z, t=level + 1, criterion="maxclust")
    elif mode == "dijkstra":
        seeds = np.loadtxt(sys.argv[4], dtype=np.int64, ndmin=1)
        ms, (_, _, sources) = best_of(
            lambda: dijkstra(table, directed=False, indices=seeds, min_only=True,
                             return_predecessors=True))
        labels = sources
    else:
        raise SystemExit("unknown mode " + mode)
    print("%.3f %.3f" % ms)
    print(" ".join(str(int(v)) for v in labels))


if __name__ == "__main__":
    main()
