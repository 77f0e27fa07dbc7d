#!/usr/bin/python3
"""DIPY as the reference for the streamline reduction tests.

  quickbundles_reference.py FIBERS K THRESHOLD...
      prints every streamline resampled by set_number_of_points to K points,
      one line of K x 3 values per streamline; then for each THRESHOLD the
      result of QuickBundles(THRESHOLD, AveragePointwiseEuclideanMetric(
      ResampleFeature(K))) on the streamlines in their order: a line
      "clusters C", the cluster of every streamline on one line, then one
      line per cluster with its centroid (K x 3 values)

Exits with 3, the reason on standard output, when DIPY cannot be imported.
One run does everything: importing DIPY takes seconds.

FIBERS holds a little-endian int32 streamline count, then per streamline an
int32 point count and its points as float32 x, y, z.
"""
import sys

import numpy as np


def read_fibers(path):
    data = open(path, "rb").read()
    n = int(np.frombuffer(data, dtype="<i4", count=1)[0])
    pos = 4
    fibers = []
    for _ in range(n):
        count = int(np.frombuffer(data, dtype="<i4", count=1, offset=pos)[0])
        pos += 4
        fibers.append(np.frombuffer(data, dtype="<f4", count=3 * count, offset=pos).reshape(count, 3).copy())
        pos += 12 * count
    return fibers


def line(values):
    return " ".join("%.9g" % v for v in np.asarray(values, dtype=np.float64).ravel())


def main():
    try:
        from dipy.segment.clustering import QuickBundles
        from dipy.segment.featurespeed import ResampleFeature
        from dipy.segment.metricspeed import AveragePointwiseEuclideanMetric
        from dipy.tracking.streamline import set_number_of_points
    except Exception as e:  # the test says why it was skipped
        print("DIPY cannot be imported: %s" % e)
        sys.exit(3)
    fibers = read_fibers(sys.argv[1])
    k = int(sys.argv[2])
    for f in fibers:
        print(line(set_number_of_points(f, k)))
    for threshold in sys.argv[3:]:
        metric = AveragePointwiseEuclideanMetric(ResampleFeature(nb_points=k))
        clusters = QuickBundles(float(threshold), metric=metric).cluster(fibers)
        labels = np.full(len(fibers), -1, dtype=np.int64)
        for c, cluster in enumerate(clusters):
            labels[np.asarray(cluster.indices, dtype=np.int64)] = c
        print("clusters %d" % len(clusters))
        print(" ".join(str(v) for v in labels))
        for cluster in clusters:
            print(line(cluster.centroid))


if __name__ == "__main__":
    main()
