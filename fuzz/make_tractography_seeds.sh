#!/usr/bin/env bash
# Writes the seed corpora of the tractography and NIfTI fuzz targets in
# fuzz/corpus/{trk_file,tck_file,trx_file,nifti_image}/ from the small files
# the nibabel reference of the tests makes, and from what vardel-cli writes
# of them (a TRX archive stored, and the same deflated). Run from the source
# folder with a built build/; the seeds are kept in the repository.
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
ls -l "$out"/{trk_file,tck_file,trx_file,nifti_image}
