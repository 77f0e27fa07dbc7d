"""DIPY's afq_profile as the reference for the along-tract profiles.

  dipy_profile_reference.py make DIR N...   writes into DIR a smooth FA-like
      image (fa.nii.gz, an oblique affine), curved bundles with noise
      (bundles.tck, points as nibabel reports them), their classes
      (labels.res) and expected.json: for each node count N and class, DIPY's
      profile (afq_profile with gaussian_weights) and the weighted SD from
      the same values and weights.

Exits with status 3 when DIPY cannot be imported, so the caller can skip.
Everything is seeded and small; a run takes a second or two.
"""
import json
import os
import sys

try:
    import nibabel as nib
    import numpy as np
    from dipy.stats.analysis import afq_profile, gaussian_weights
    from dipy.tracking.streamline import (Streamlines, orient_by_streamline, set_number_of_points,
                                          values_from_volume)
except ImportError as e:  # pragma: no cover - depends on the machine
    print(f"DIPY is not available: {e}", file=sys.stderr)
    sys.exit(3)

SHAPE = (48, 52, 44)


def image_affine():
    """Voxels of 2 x 2 x 2.2 mm, turned 10 degrees about z, the image's centre near the origin."""
    a = np.radians(10.0)
    rot = np.array([[np.cos(a), -np.sin(a), 0], [np.sin(a), np.cos(a), 0], [0, 0, 1]])
    affine = np.eye(4)
    affine[:3, :3] = rot @ np.diag([2.0, 2.0, 2.2])
    centre = affine[:3, :3] @ (np.array(SHAPE) - 1) / 2.0
    affine[:3, 3] = -centre + np.array([1.5, -2.0, 0.7])
    return affine


def fa_image(affine):
    i, j, k = np.meshgrid(*[np.arange(n) for n in SHAPE], indexing="ij")
    vox = np.stack([i, j, k, np.ones_like(i)], axis=-1).astype(np.float64)
    x, y, z = [(vox @ affine.T)[..., c] for c in range(3)]
    fa = 0.45 + 0.25 * np.sin(x / 9.0) * np.cos(y / 11.0) + 0.1 * np.cos(z / 7.0) + 0.002 * x
    return fa.astype(np.float32)


def polyline(rng, curve, n_points, t0, t1, offset, noise):
    t = np.sort(np.concatenate([[t0, t1], rng.uniform(t0, t1, n_points - 2)]))
    pts = np.array([curve(s) for s in t]) + offset
    pts += rng.normal(scale=noise, size=pts.shape)
    return pts


def arc(s):
    """Half a circle of radius 25 mm in a tilted plane: an arcuate-like bundle."""
    a = np.pi * s
    return np.array([25.0 * np.cos(a), 6.0 * np.sin(2 * a), 25.0 * np.sin(a) - 8.0])


def wave(s):
    """A bundle bending in two planes, running front to back."""
    return np.array([10.0 * np.sin(2.5 * s) - 5.0, 60.0 * s - 30.0, 8.0 * np.cos(3.0 * s) + 4.0 * s * s])


def hook(s):
    return np.array([-20.0 + 30.0 * s, 15.0 * np.sin(1.4 * s) + 5.0, -12.0 + 10.0 * s * s])


def bundle(rng, curve, count, spread):
    out = []
    for _ in range(count):
        t0, t1 = rng.uniform(0.0, 0.08), rng.uniform(0.92, 1.0)
        pts = polyline(rng, curve, int(rng.integers(30, 90)), t0, t1, rng.normal(scale=spread, size=3), 0.25)
        if rng.random() < 0.5:
            pts = pts[::-1]
        out.append(pts.astype(np.float32))
    return out


def start_end_flips(members):
    """The profiles' own rule: reverse a member whose start is nearer the first member's end."""
    ref = members[0].astype(np.float64)
    flips = []
    for m in members:
        s = m[0].astype(np.float64)
        flips.append(bool(np.sum((s - ref[-1]) ** 2) < np.sum((s - ref[0]) ** 2)))
    return flips


def dipy_flips(members):
    oriented = orient_by_streamline(Streamlines(members), members[0])
    return [bool(not np.array_equal(o, m)) for o, m in zip(oriented, members)]


def make(out, node_counts):
    rng = np.random.default_rng(20)
    affine = image_affine()
    data = fa_image(affine)
    nib.save(nib.Nifti1Image(data, affine), os.path.join(out, "fa.nii.gz"))

    classes = [bundle(rng, arc, 24, 1.2), bundle(rng, wave, 15, 1.5), bundle(rng, hook, 3, 1.0),
               bundle(rng, arc, 2, 1.0)]
    stray = bundle(rng, wave, 3, 6.0)
    streamlines, labels = [], []
    # Interleaved, so that a class's members are not contiguous in the file.
    order = [(c, m) for c, members in enumerate(classes) for m in range(len(members))]
    order += [(-1, m) for m in range(len(stray))]
    rng.shuffle(order)
    for c, m in order:
        streamlines.append(classes[c][m] if c >= 0 else stray[m])
        labels.append(c)
    nib.streamlines.save(nib.streamlines.Tractogram(streamlines, affine_to_rasmm=np.eye(4)),
                         os.path.join(out, "bundles.tck"))
    with open(os.path.join(out, "labels.res"), "w") as f:
        f.write("RES\n%d\n%d\n" % (len(labels), len(classes)))
        f.writelines("%d\n" % label for label in labels)

    expected = {"nodes": {}, "orientation_agrees": True}
    for n in node_counts:
        per_class = {}
        for c in range(len(classes)):
            # The members in file order, as the profiles take them.
            members = [s for s, label in zip(streamlines, labels) if label == c]
            if start_end_flips(members) != dipy_flips(members):
                expected["orientation_agrees"] = False
            oriented = orient_by_streamline(Streamlines(members), members[0])
            w = gaussian_weights(oriented, n_points=n)
            mean = afq_profile(data, oriented, affine, n_points=n, weights=w)
            values = np.array(values_from_volume(data, set_number_of_points(oriented, n), affine))
            w = np.broadcast_to(np.asarray(w, dtype=np.float64).reshape(-1, 1) if np.ndim(w) < 2 else w,
                                values.shape)
            sd = np.sqrt(np.average((values - mean) ** 2, weights=w, axis=0))
            per_class[str(c)] = {"mean": mean.tolist(), "sd": sd.tolist(), "fibers": len(members)}
        expected["nodes"][str(n)] = per_class
    with open(os.path.join(out, "expected.json"), "w") as f:
        json.dump(expected, f)


if __name__ == "__main__":
    if len(sys.argv) < 4 or sys.argv[1] != "make":
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    make(sys.argv[2], [int(a) for a in sys.argv[3:]])
