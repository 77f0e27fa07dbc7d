#pragma once

#include <string>

#include "common/outcome.h"
#include "data/tractogram.h"

namespace vardel {

// TRX files: a zip archive (entries stored or deflated) of header.json
// (DIMENSIONS, VOXEL_TO_RASMM, NB_VERTICES, NB_STREAMLINES),
// positions.3.float16|float32|float64 (world RAS+ millimetres),
// offsets.uint32|uint64 (the first point of each streamline, then
// NB_VERTICES, as the format's reference library writes them; files without
// that closing offset are read too), and the folders dpv/ (per point), dps/
// (per streamline) and groups/ (streamline indices), each array named
// "name[.components].type", little-endian.
//
// The reader checks every array's size against the header's counts, and
// every size against what the entry's bytes in the archive can hold, before
// it reads; no entry's stated size makes it allocate more than the entry
// really unpacks to. It refuses, leaving `out` untouched, what is no regular
// file (a FIFO, a device, a folder), a damaged archive, a missing or
// inconsistent header, positions that are not finite, offsets that do not
// start at 0, decrease or pass NB_VERTICES, a closing offset other than
// NB_VERTICES, and groups of more members than there are streamlines or
// with members that name no streamline. Per-group data (dpg/), arrays of
// other types and other entries are left out with a warning.
Outcome readTrxFile(const std::string& path, Tractogram& out);

// Writes `t` as a stored (uncompressed) archive: positions as float32,
// offsets as uint64 with the closing offset, its named arrays in their own
// types, groups as uint32.
Outcome writeTrxFile(const std::string& path, const Tractogram& t);

}  // namespace vardel
