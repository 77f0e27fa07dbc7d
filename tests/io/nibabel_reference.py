"""nibabel (and numpy) as the reference for the tractography and NIfTI tests.

  nibabel_reference.py make DIR   writes small files with nibabel into DIR and
                                  DIR/expected.json with what nibabel reads
                                  from them (and numpy's eigh of the tensors)
  nibabel_reference.py read FILE...  prints as JSON, by file name, what
                                  nibabel reads from .trk or .tck files

Everything is small and seeded, so that a run takes well under a second.
"""
import json
import os
import sys

import nibabel as nib
import numpy as np
from nibabel.streamlines import Tractogram


def rotation(a, b, c):
    """Rotation from Euler angles in degrees (z, then y, then x)."""
    a, b, c = np.radians([a, b, c])
    rz = np.array([[np.cos(a), -np.sin(a), 0], [np.sin(a), np.cos(a), 0], [0, 0, 1]])
    ry = np.array([[np.cos(b), 0, np.sin(b)], [0, 1, 0], [-np.sin(b), 0, np.cos(b)]])
    rx = np.array([[1, 0, 0], [0, np.cos(c), -np.sin(c)], [0, np.sin(c), np.cos(c)]])
    return rx @ ry @ rz


def tractogram_json(tractogram_file):
    t = tractogram_file.tractogram
    return {
        "streamlines": [np.asarray(s, dtype=np.float64).ravel().tolist() for s in t.streamlines],
        "point": {k: np.concatenate([np.asarray(v).reshape(len(v), -1) for v in t.data_per_point[k]]).ravel().tolist()
                  for k in t.data_per_point},
        "streamline": {k: np.asarray(t.data_per_streamline[k]).ravel().tolist() for k in t.data_per_streamline},
    }


def make_streamlines(rng, lengths, scale=20.0):
    return [(rng.normal(size=(n, 3)) * scale).astype(np.float32) for n in lengths]


def make_trk(out, name, rng, affine, zooms, dims, voxel_order):
    streamlines = make_streamlines(rng, (3, 5, 1, 4))
    t = Tractogram(streamlines, affine_to_rasmm=np.eye(4))
    t.data_per_point["fa"] = [rng.random((len(s), 1)).astype(np.float32) for s in streamlines]
    t.data_per_point["colors"] = [rng.random((len(s), 3)).astype(np.float32) for s in streamlines]
    t.data_per_streamline["weight"] = rng.random((len(streamlines), 1)).astype(np.float32)
    header = {"voxel_to_rasmm": affine, "voxel_sizes": zooms, "dimensions": dims, "voxel_order": voxel_order}
    path = os.path.join(out, name)
    nib.streamlines.save(t, path, header=header)
    return tractogram_json(nib.streamlines.load(path))


def make_wide_trk(out, name):
    """Arrays of 10,000 values and more per point and per streamline: nibabel
    writes their counts in five digits after the names."""
    streamlines = [np.array([[1, 2, 3], [4, 5, 6]], np.float32), np.array([[7, 8, 9]], np.float32)]
    t = Tractogram(streamlines, affine_to_rasmm=np.eye(4))
    t.data_per_point["spectrum"] = [(np.arange(len(s) * 10000).reshape(len(s), 10000) % 7).astype(np.float32)
                                    for s in streamlines]
    t.data_per_streamline["profile"] = (np.arange(2 * 10001).reshape(2, 10001) % 5).astype(np.float32)
    path = os.path.join(out, name)
    nib.streamlines.save(t, path)
    return tractogram_json(nib.streamlines.load(path))


def tensor_at(voxel, d0):
    """The tensor field of the tensor images: d0 scaled linearly along i and j,
    so that trilinear interpolation reproduces it exactly."""
    i, j, _ = voxel
    return (1.0 + 0.5 * i + 0.25 * j) * d0


def make(out):
    rng = np.random.default_rng(13)
    expected = {"trk": {}, "tck": {}, "images": {}}

    # TrackVis: a voxel order that matches vox_to_ras, and one that does
    # not (nibabel then reorders and flips about the image's centre).
    las = np.array([[-2, 0, 0, 90], [0, 2, 0, -126], [0, 0, 2, -72], [0, 0, 0, 1]], float)
    expected["trk"]["las.trk"] = make_trk(out, "las.trk", rng, las, (2, 2, 2), (91, 109, 91), "LAS")
    oblique = np.eye(4)
    oblique[:3, :3] = rotation(10, -5, 3) @ np.diag([1.5, 2.0, 2.5])
    oblique[:3, 3] = [-80, 20, 10]
    expected["trk"]["mismatch.trk"] = make_trk(out, "mismatch.trk", rng, oblique, (1.5, 2.0, 2.5), (40, 50, 30),
                                               "LPS")

    expected["trk"]["wide.trk"] = make_wide_trk(out, "wide.trk")

    streamlines = make_streamlines(rng, (2, 6, 3))
    nib.streamlines.save(Tractogram(streamlines, affine_to_rasmm=np.eye(4)), os.path.join(out, "plain.tck"))
    expected["tck"]["plain.tck"] = tractogram_json(nib.streamlines.load(os.path.join(out, "plain.tck")))

    # Tensor images: FSL order (Dxx Dxy Dxz Dyy Dyz Dzz) compressed, the
    # same tensors in MRtrix order (D11 D22 D33 D12 D13 D23) uncompressed.
    shape = (5, 6, 7)
    affine = np.eye(4)
    affine[:3, :3] = rotation(30, 0, 0) @ np.diag([2.0, 2.5, 3.0])
    affine[:3, 3] = [-4.0, 6.0, -10.0]
    r = rotation(20, -35, 50)
    d0 = r @ np.diag([1.7e-3, 0.5e-3, 0.3e-3]) @ r.T
    fsl = np.zeros(shape + (6,), np.float32)
    for i in range(shape[0]):
        for j in range(shape[1]):
            for k in range(shape[2]):
                d = tensor_at((i, j, k), d0)
                fsl[i, j, k] = [d[0, 0], d[0, 1], d[0, 2], d[1, 1], d[1, 2], d[2, 2]]
    nib.save(nib.Nifti1Image(fsl, affine), os.path.join(out, "tensor_fsl.nii.gz"))
    mrtrix = fsl[..., [0, 3, 5, 1, 2, 4]]
    nib.save(nib.Nifti1Image(mrtrix, affine), os.path.join(out, "tensor_mrtrix.nii"))
    loaded = nib.load(os.path.join(out, "tensor_fsl.nii.gz")).affine
    voxels = np.array([[1.0, 2.0, 3.0], [2.25, 3.5, 1.75], [0.1, 4.9, 5.5], [3.9, 0.3, 0.6], [-1.0, 2.0, 2.0]])
    inside = [True, True, True, True, False]
    points = (loaded[:3, :3] @ voxels.T).T + loaded[:3, 3]
    nib.streamlines.save(Tractogram([points.astype(np.float32)], affine_to_rasmm=np.eye(4)),
                         os.path.join(out, "tensor_points.tck"))
    # What the reader sees: the points as stored (float32), mapped back to
    # voxel coordinates through nibabel's affine.
    stored = np.asarray(nib.streamlines.load(os.path.join(out, "tensor_points.tck")).streamlines[0], np.float64)
    back = (np.linalg.inv(loaded) @ np.c_[stored, np.ones(len(stored))].T).T[:, :3]
    samples = []
    for voxel, is_inside in zip(back, inside):
        if not is_inside:
            samples.append(None)
            continue
        # The images hold float32 components; interpolate those.
        corners = np.floor(voxel).astype(int)
        w = voxel - corners
        d = np.zeros((3, 3))
        for di in (0, 1):
            for dj in (0, 1):
                for dk in (0, 1):
                    c = np.minimum(corners + [di, dj, dk], np.array(shape) - 1)
                    weight = (w[0] if di else 1 - w[0]) * (w[1] if dj else 1 - w[1]) * (w[2] if dk else 1 - w[2])
                    v = fsl[c[0], c[1], c[2]].astype(np.float64)
                    d += weight * np.array([[v[0], v[1], v[2]], [v[1], v[3], v[4]], [v[2], v[4], v[5]]])
        values, vectors = np.linalg.eigh(d)
        order = np.argsort(values)[::-1]
        values, vectors = values[order], vectors[:, order]
        fa = np.sqrt(0.5 * ((values[0] - values[1]) ** 2 + (values[1] - values[2]) ** 2 +
                            (values[2] - values[0]) ** 2) / np.sum(values ** 2))
        samples.append({"eigenvalues": values.tolist(), "vectors": vectors.T.ravel().tolist(), "fa": float(fa)})
    expected["tensor_samples"] = samples

    # Scalar images: sform, qform only, neither (nibabel's fallback), a
    # scaled integer image, NIfTI-2, compressed, big-endian.
    def scalar(name, data, image):
        nib.save(image, os.path.join(out, name))
        back = nib.load(os.path.join(out, name))
        expected["images"][name] = {
            "shape": list(back.shape[:3]),
            "affine": back.affine.ravel().tolist(),
            "values": np.asarray(back.get_fdata(), np.float64).ravel(order="F").tolist(),
        }

    data = rng.random((4, 3, 5)).astype(np.float32)
    scalar("fa_sform.nii", data, nib.Nifti1Image(data, affine))
    q = nib.Nifti1Image(data, None)
    q.set_qform(affine, code=1)
    q.set_sform(None, code=0)
    scalar("fa_qform.nii", data, q)
    none = nib.Nifti1Image(data, None)
    none.header.set_zooms((2.0, 3.0, 4.0))
    none.set_qform(None, code=0)
    none.set_sform(None, code=0)
    scalar("fa_none.nii", data, none)
    counts = rng.integers(-200, 1000, size=(6, 4, 3)).astype(np.int16)
    scaled = nib.Nifti1Image(counts, affine)
    scaled.header.set_slope_inter(0.5, 3.0)
    scalar("scaled_int16.nii.gz", counts, scaled)
    scalar("fa_nifti2.nii", data, nib.Nifti2Image(data, affine))
    # Headers and data in big-endian byte order, as older scanners wrote them.
    scalar("fa_big_endian.nii", data, nib.Nifti1Image(data, affine, nib.Nifti1Header(endianness=">")))
    scalar("fa_nifti2_big_endian.nii", data, nib.Nifti2Image(data, affine, nib.Nifti2Header(endianness=">")))

    with open(os.path.join(out, "expected.json"), "w") as f:
        json.dump(expected, f)


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("make", "read") or (sys.argv[1] == "make" and len(sys.argv) != 3):
        sys.exit(__doc__)
    if sys.argv[1] == "make":
        make(sys.argv[2])
        return
    results = {}
    for path in sys.argv[2:]:
        loaded = nib.streamlines.load(path)
        result = tractogram_json(loaded)
        order = loaded.header.get("voxel_order")
        if order is not None:
            result["voxel_order"] = order.decode() if isinstance(order, bytes) else str(order)
        results[path] = result
    json.dump(results, sys.stdout)


if __name__ == "__main__":
    main()
