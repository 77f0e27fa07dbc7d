#!/usr/bin/python3
"""Reference for the atlas transfer: DIPY's RecoBundles on the same pairs.

usage: atlas_reference.py ATLAS.data|.tck ATLAS.res TARGET.data|.tck TRUTH.res [--no-slr] [--local-slr]
       atlas_reference.py score OUT.res TRUTH.res

The first form recognises every class of the atlas (its fibers labelled by
ATLAS.res) in the target and prints one line
    accuracy <fraction of target fibers given their TRUTH.res class>
    unrecognised <count> seconds <wall time of registration and recognition>
Target fibers recognised by no class count as wrong, unless they belong to no
bundle (-1 in TRUTH.res): then that is right; a fiber recognised by
several classes goes to the class whose model fiber is nearest (smallest MDF)
to it after the local registration.

The pipeline is DIPY's own (dipy 1.6):
  1. whole_brain_slr(atlas, target, x0='affine', rm_small_clusters=1,
     qbx_thr=[10, 5], greater_than=10, less_than=300, nb_pts=20,
     progressive=True, rng=RandomState(0)) moves the target into the atlas's
     space (skipped with --no-slr);
  2. RecoBundles(moved, greater_than=10, less_than=300, clust_thr=5,
     nb_pts=20, rng=RandomState(0));
  3. per class: recognize(model_bundle, model_clust_thr=5, reduction_thr=10,
     reduction_distance='mdf', slr=LOCAL, slr_select=(400, 600),
     pruning_thr=5, pruning_distance='mdf'), LOCAL False unless --local-slr
     (RecoBundles' own default is True: a local affine SLR of each model
     onto its neighbourhood, some 20 s per bundle here).
The thresholds are in the phantom's millimetres (reduction and pruning are
RecoBundles' defaults): bundles are 3 mm in radius and 10 mm or more apart;
the length filter keeps every phantom fiber (the shortest bundle is about
35 mm long, below RecoBundles' default of 50).

score: fraction of fibers whose class in OUT.res equals TRUTH.res.

A .tck file (MRtrix) is read by nibabel, its points as they stand (world
millimetres). A .data file is the DTI fiber text format: the fiber count, then per fiber
its point count and per point position, eigenvalues, the nine direction
values and FA; y is negated on reading, as vardel's reader does.
"""
import sys
import time

import numpy as np


def read_data(path):
    if path.endswith(".tck"):
        import nibabel as nib
        return [np.asarray(s, dtype=np.float32) for s in nib.streamlines.load(path).streamlines]
    tokens = open(path).read().split()
    pos = 0
    n = int(tokens[pos]); pos += 1
    fibers = []
    for _ in range(n):
        s = int(tokens[pos]); pos += 1
        values = np.array(tokens[pos:pos + 16 * s], dtype=np.float64).reshape(s, 16)
        pos += 16 * s
        points = values[:, 0:3].copy()
        points[:, 1] = -points[:, 1]
        fibers.append(points.astype(np.float32))
    return fibers


def read_res(path):
    tokens = open(path).read().split()
    n = int(tokens[1])
    return np.array(tokens[3:3 + n], dtype=np.int64)


def score(out, truth):
    a, b = read_res(out), read_res(truth)
    return float(np.mean(a == b))


def recobundles(atlas_path, atlas_res, target_path, truth_path, whole_brain, local_slr):
    from dipy.align.streamlinear import whole_brain_slr
    from dipy.segment.bundles import RecoBundles
    from dipy.tracking.distances import bundles_distances_mdf
    from dipy.tracking.streamline import Streamlines, set_number_of_points

    atlas = read_data(atlas_path)
    labels = read_res(atlas_res)
    target = read_data(target_path)
    truth = read_res(truth_path)

    start = time.perf_counter()
    atlas_sl = Streamlines(atlas)
    target_sl = Streamlines(target)
    if whole_brain:
        moved, _, _, _ = whole_brain_slr(atlas_sl, target_sl, x0='affine', rm_small_clusters=1,
                                         qbx_thr=[10, 5], greater_than=10, less_than=300, nb_pts=20,
                                         progressive=True, rng=np.random.RandomState(0))
    else:
        moved = target_sl
    rb = RecoBundles(moved, greater_than=10, less_than=300, clust_thr=5, nb_pts=20,
                     rng=np.random.RandomState(0))
    best = np.full(len(target), np.inf)
    result = np.full(len(target), -1, dtype=np.int64)
    for c in sorted(set(int(v) for v in labels if v >= 0)):
        model = Streamlines([atlas[i] for i in np.nonzero(labels == c)[0]])
        recognised, indices = rb.recognize(model_bundle=model, model_clust_thr=5, reduction_thr=10,
                                           reduction_distance='mdf', slr=local_slr, slr_select=(400, 600),
                                           pruning_thr=5, pruning_distance='mdf')
        if len(indices) == 0:
            continue
        d = bundles_distances_mdf(set_number_of_points(recognised, 20), set_number_of_points(model, 20))
        nearest = np.asarray(d).min(axis=1)
        for k, i in enumerate(indices):
            if nearest[k] < best[i]:
                best[i] = nearest[k]
                result[i] = c
    seconds = time.perf_counter() - start
    accuracy = float(np.mean(result == truth))
    print("accuracy %.4f unrecognised %d seconds %.4f" % (accuracy, int(np.sum(result == -1)), seconds))


def main():
    if sys.argv[1] == "score":
        print("%.4f" % score(sys.argv[2], sys.argv[3]))
        return
    flags = sys.argv[5:]
    recobundles(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], "--no-slr" not in flags, "--local-slr" in flags)


if __name__ == "__main__":
    main()
