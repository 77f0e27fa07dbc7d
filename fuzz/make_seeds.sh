#!/usr/bin/env bash
# Writes the seed corpora in fuzz/corpus/ from small real files: the test
# fixtures, the sample phantom cut to two fibers of four samples, and files
# that the writers of vardel-cli produce from them. Run from the source
# folder with a built build/ (make build); the seeds are kept in the
# repository, so this is only needed when the formats change.
set -eu
cli=${1:-build/src/cli/vardel-cli}
out=fuzz/corpus
fixtures=tests/fixtures
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rm -rf "$out"
mkdir -p "$out"/{dti_reader,result_file,embedding_file,distance_matrix_file,fiber_export_file,abstraction_map_file,config_file}

# The sample phantom cut small: its first two fibers, four samples each.
python3 - samples/phantom_small.data "$tmp/phantom_cut.data" <<'PY'
import sys
tokens = open(sys.argv[1]).read().split()
pos, fibers = 1, []
for _ in range(2):
    m = int(tokens[pos]); pos += 1
    fibers.append(tokens[pos:pos + 16 * 4]); pos += 16 * m
with open(sys.argv[2], "w") as f:
    f.write("2\n")
    for values in fibers:
        f.write("4\n")
        for s in range(4):
            v = values[16 * s:16 * s + 16]
            f.write(" ".join(v[0:3]) + "\n" + " ".join(v[3:6]) + "\n" + " ".join(v[6:15]) + "\n" + v[15] + "\n")
PY

cp "$fixtures/five_fibers.data" "$fixtures/truncated.data" "$fixtures/io_five.data" "$tmp/phantom_cut.data" "$out/dti_reader/"

# A leading byte gives the fiber count of the set these are read into.
prefixed() { { printf "\\x$(printf %02x "$1")"; cat "$2"; } > "$3"; }
prefixed 5 "$fixtures/io_five.res" "$out/result_file/io_five.res"
prefixed 5 "$fixtures/io_five.mds" "$out/embedding_file/io_five.mds"
prefixed 5 "$fixtures/io_five.dm" "$out/distance_matrix_file/io_five.dm"
prefixed 5 "$fixtures/io_truncated.dm" "$out/distance_matrix_file/io_truncated.dm"

"$cli" export "$tmp/phantom_cut.data" -o "$tmp/phantom_cut.hhr" >/dev/null
cp "$fixtures/io_two.hhr" "$tmp/phantom_cut.hhr" "$out/fiber_export_file/"

# A configuration written by the abstraction of the five-fiber fixture, and
# one written before any abstraction (empty lists).
"$cli" abstract "$fixtures/io_five.data" --mds "$fixtures/io_five.mds" -o "$tmp/five.conf" >/dev/null
join_conf() {
    local base=$1 target=$2 first=1
    : > "$target"
    for name in "$base.conf" "${base}_original.hhr" "${base}_original.mds" "${base}_original.dm" \
                "${base}_abstract.hhr" "${base}_abstract.mds" "${base}_abstract.dm" "$base.ar"; do
        [ $first -eq 1 ] || printf '\n====\n' >> "$target"
        first=0
        # The companions are named as the fuzz target writes them.
        sed "s/^$(basename "$base")\\([_.]\\)/f\\1/" "$name" >> "$target"
    done
}
join_conf "$tmp/five" "$out/config_file/five_abstracted"
{ printf '0\t0\n0\t0\n0.000000\t0.000000\t0.000000\n1.000000\n'
  printf 'f_original.hhr\nf_original.mds\nf_original.dm\nf_abstract.hhr\nf_abstract.mds\nf_abstract.dm\nf.ar\n'
  printf '\n====\n0\n\n====\nMDS\n0\n\n====\nDM\n0\nSPACE\n\n====\n0\n\n====\nMDS\n0\n\n====\nDM\n0\nSPACE\n\n====\nAR\n0\n'
} > "$out/config_file/empty_lists"

{ printf '\x05\x02'; cat "$tmp/five.ar"; } > "$out/abstraction_map_file/five.ar"

# Raw volumes on the fuzz target's 16 x 12 x 10 grid: one whole plane of
# brightnesses (the least that is accepted), a full grid, and a file too
# short to hold one plane.
mkdir -p "$out/volume_file"
rm -f "$out/volume_file/"*
python3 - "$out/volume_file" <<'PY'
import struct, sys
grid = [float((x * 7 + y * 3 + z * 11) % 256) for z in range(10) for y in range(12) for x in range(16)]
data = struct.pack("<%df" % len(grid), *grid)
open(sys.argv[1] + "/one_plane.dat", "wb").write(data[:16 * 12 * 4])
open(sys.argv[1] + "/full_grid.dat", "wb").write(data)
open(sys.argv[1] + "/short.dat", "wb").write(data[:100])
PY

# Recovery files: classes of three fibers with a box, and none at all.
mkdir -p "$out/recovery_file"
python3 - "$out/recovery_file" <<'PY'
import sys
colours = ",\n    ".join("[%g, %g, %g]" % (k / 92, 1 - k / 92, 0.5) for k in range(92))
def record(labels, classes, boxes, further=""):
    return ('{\n  "format": "Vardel recovery",\n  "version": 1,\n  "dataFile": "/data/five fibers.data",\n'
            '  "dataSize": 1234,%s\n  "savedAt": 1714567890,\n  "classCount": %d,\n'
            '  "classColours": [\n    %s\n  ],\n  "boxes": [%s],\n  "labels": "%s"\n}\n'
            % (further, classes, colours, boxes, labels))
open(sys.argv[1] + "/three_fibers", "w").write(record(
    "0 -1 1", 2, '\n    {"centre": [0, 0.25, -0.5], "halfSize": 0.02, "colour": [1, 0.5, 0]}\n  '))
open(sys.argv[1] + "/no_classes", "w").write(record("", 0, ""))
open(sys.argv[1] + "/three_files", "w").write(record(
    "0 -1 1 1 0", 2, "", '\n  "furtherDataFiles": [\n    {"file": "/data/b.tck", "size": 99},\n'
    '    {"file": "/data/c.trx", "size": 7}\n  ],'))
PY

bash fuzz/make_tractography_seeds.sh "$cli"
ls -R "$out" | head -40
