#!/usr/bin/python3
"""Reference for bench_reduction: DIPY's QuickBundlesX (and QuickBundles)
on the same streamlines.

usage: quickbundles_reference.py qbx FIBERS OUT THRESHOLDS [NB_POINTS]
       quickbundles_reference.py qb FIBERS OUT THRESHOLD [NB_POINTS]

FIBERS holds two little-endian int32 (streamline count N, points per
streamline L) and then N x L x 3 float32 coordinates. THRESHOLDS is a comma
list from the coarsest down; NB_POINTS (default 12) the points every
streamline is resampled to, the metric being DIPY's
AveragePointwiseEuclideanMetric(ResampleFeature(NB_POINTS)) (MDF). The
streamlines are clustered in their order; only the cluster() call is timed.
Prints one line: "<wall ms> <cpu ms> <clusters at the finest level>", and
writes each streamline's cluster at the finest level to OUT as int32.
"""
import sys
import time

import numpy as np
from dipy.segment.clustering import QuickBundles, QuickBundlesX
from dipy.segment.featurespeed import ResampleFeature
from dipy.segment.metricspeed import AveragePointwiseEuclideanMetric


def main():
    mode, path, out, thresholds = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
    nb_points = int(sys.argv[5]) if len(sys.argv) > 5 else 12
    header = np.fromfile(path, dtype="<i4", count=2)
    n, length = int(header[0]), int(header[1])
    coords = np.fromfile(path, dtype="<f4", offset=8).reshape(n, length, 3)
    streamlines = [coords[i] for i in range(n)]
    metric = AveragePointwiseEuclideanMetric(ResampleFeature(nb_points=nb_points))
    levels = [float(t) for t in thresholds.split(",")]
    start, start_cpu = time.perf_counter(), time.process_time()
    if mode == "qbx":
        clusters = QuickBundlesX(levels, metric=metric).cluster(streamlines).get_clusters(len(levels))
    else:
        clusters = QuickBundles(levels[0], metric=metric).cluster(streamlines)
    wall, cpu = time.perf_counter() - start, time.process_time() - start_cpu
    labels = np.full(n, -1, dtype="<i4")
    for k, cluster in enumerate(clusters):
        labels[np.asarray(cluster.indices, dtype=np.int64)] = k
    labels.tofile(out)
    print("%.3f %.3f %d" % (wall * 1000.0, cpu * 1000.0, len(clusters)))


if __name__ == "__main__":
    main()
