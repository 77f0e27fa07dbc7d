#!/usr/bin/python3
"""Reference for bench_fresh_load: nibabel reading a tractography file.

usage: nibabel_reference.py FILE

Times nibabel.streamlines.load(FILE) alone (the interpreter and the import
are not counted) and prints one line: the wall seconds of the load, the
streamline count, the point count, and the growth of the process's peak
resident size during the load in bytes.
"""
import resource
import sys
import time

import nibabel as nib


def main():
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    start = time.perf_counter()
    loaded = nib.streamlines.load(sys.argv[1])
    seconds = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    streamlines = loaded.streamlines
    print("%.6f %d %d %d" % (seconds, len(streamlines), len(streamlines.get_data()), (after - before) * 1024))


if __name__ == "__main__":
    main()
