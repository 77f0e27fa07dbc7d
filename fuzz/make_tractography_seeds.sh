#!/usr/bin/env bash
# Writes the seed corpora of the tractography and NIfTI fuzz targets in
# fuzz/corpus/{trk_file,tck_file,trx_file,nifti_image}/ from the small files
# the nibabel reference of the tests makes, and from what vardel-cli writes
# of them (a TRX archive stored, and the same deflated), the TRX file the
# format's reference library wrote (tests/fixtures), and files that once
# broke a reader. Run from the source folder with a built build/; the seeds
# are kept in the repository.
set -eu
cli=${1:-build/src/cli/vardel-cli}
python=/usr/bin/python3
[ -x "$python" ] || python=python3
out=fuzz/corpus
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rm -rf "$out"/trk_file "$out"/tck_file "$out"/trx_file "$out"/nifti_image
mkdir -p "$out"/{trk_file,tck_file,trx_file,nifti_image}

"$python" tests/io/nibabel_reference.py make "$tmp"
cp "$tmp/las.trk" "$tmp/mismatch.trk" "$out/trk_file/"
cp "$tmp/plain.tck" "$tmp/tensor_points.tck" "$out/tck_file/"
cp "$tmp/fa_sform.nii" "$tmp/fa_nifti2.nii" "$tmp/scaled_int16.nii.gz" "$tmp/tensor_fsl.nii.gz" "$out/nifti_image/"

"$cli" convert "$tmp/las.trk" "$out/trx_file/las_stored.trx" >/dev/null 2>&1
"$cli" convert "$tmp/plain.tck" "$out/tck_file/ours.tck" >/dev/null
"$python" - "$out/trx_file/las_stored.trx" "$out/trx_file/las_deflated.trx" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as src, zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as dst:
    for name in src.namelist():
        dst.writestr(name, src.read(name))
PY
cp tests/fixtures/trx_reference_five.trx "$out/trx_file/"

# Files that once broke a reader, small enough to mutate quickly.
"$python" - "$out" "$tmp" <<'PY'
import io, os, struct, sys, zipfile
import nibabel as nib
import numpy as np

out, tmp = sys.argv[1], sys.argv[2]
las = open(os.path.join(tmp, "las.trk"), "rb").read()

# TrackVis: an array of 10,000 values, its count in five digits after the
# name (no streamlines); a vox_to_ras of denormal numbers.
wide = bytearray(las[:1000])
wide[36:38] = struct.pack("<h", 10000)
wide[38:238] = b"spectrum\x0010000".ljust(200, b"\0")
wide[238:240] = struct.pack("<h", 0)
wide[240:440] = bytes(200)
wide[988:992] = struct.pack("<i", 0)
open(os.path.join(out, "trk_file", "wide_names.trk"), "wb").write(wide)
denormal = bytearray(las)
denormal[440:504] = bytes(64)
for k in (0, 5, 10, 15):
    denormal[440 + 4 * k:444 + 4 * k] = struct.pack("<f", 1e-40)
open(os.path.join(out, "trk_file", "denormal_affine.trk"), "wb").write(denormal)

# MRtrix: a header line of bytes that are no text.
tck = open(os.path.join(tmp, "plain.tck"), "rb").read()
line = b"noise: \x01\xfe\xff\x80\n"
at = tck.index(b"\nfile: . ") + 9
end = tck.index(b"\n", at)
moved = str(int(tck[at:end]) + len(line)).encode()
assert len(moved) == end - at
tck = tck[:at] + moved + tck[end:]
open(os.path.join(out, "tck_file", "binary_header.tck"), "wb").write(tck.replace(b"datatype:", line + b"datatype:", 1))

# TRX: positions deflated from 2 kB of noise whose stated size is 1.2 MB.
noise = np.random.default_rng(7).integers(0, 256, 2048, dtype=np.uint8).tobytes()
buffer = io.BytesIO()
with zipfile.ZipFile(buffer, "w") as z:
    z.writestr("header.json", '{"DIMENSIONS": [1, 1, 1], "VOXEL_TO_RASMM": [[1, 0, 0, 0], [0, 1, 0, 0], '
               '[0, 0, 1, 0], [0, 0, 0, 1]], "NB_VERTICES": 100000, "NB_STREAMLINES": 1}')
    z.writestr("positions.3.float32", noise, zipfile.ZIP_DEFLATED)
    z.writestr("offsets.uint32", struct.pack("<I", 0))
data = bytearray(buffer.getvalue())
for signature, at, name_at in ((b"PK\x03\x04", 22, 30), (b"PK\x01\x02", 24, 46)):
    p = data.find(signature)
    while p >= 0:
        if data[p + name_at:p + name_at + 19] == b"positions.3.float32":
            data[p + at:p + at + 4] = struct.pack("<I", 1200000)
        p = data.find(signature, p + 1)
open(os.path.join(out, "trx_file", "lying_size.trx"), "wb").write(data)

# NIfTI: big-endian NIfTI-1 and NIfTI-2; six volumes as 2 time points of
# 3 components and as one of 6; vox_offset inside the header and NaN; a
# slope with a NaN intercept.
values = np.arange(24, dtype=np.float32).reshape(2, 3, 4)
for name, image in (("big_endian.nii", nib.Nifti1Image(values, np.eye(4), nib.Nifti1Header(endianness=">"))),
                    ("big_endian_nifti2.nii",
                     nib.Nifti2Image(values, np.eye(4), nib.Nifti2Header(endianness=">"))),
                    ("two_by_three.nii", nib.Nifti1Image(np.ones((2, 2, 2, 2, 3), np.float32), np.eye(4))),
                    ("vectors.nii", nib.Nifti1Image(np.ones((2, 2, 2, 1, 6), np.float32), np.eye(4)))):
    nib.save(image, os.path.join(out, "nifti_image", name))
plain = open(os.path.join(out, "nifti_image", "fa_sform.nii"), "rb").read()
for name, offset, fields in (("offset_inside.nii", 108, (100.0,)), ("offset_nan.nii", 108, (float("nan"),)),
                             ("intercept_nan.nii", 112, (2.0, float("nan")))):
    patched = bytearray(plain)
    patched[offset:offset + 4 * len(fields)] = struct.pack("<%df" % len(fields), *fields)
    open(os.path.join(out, "nifti_image", name), "wb").write(patched)
PY
ls -l "$out"/{trk_file,tck_file,trx_file,nifti_image}
