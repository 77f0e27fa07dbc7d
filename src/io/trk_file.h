#pragma once

#include <optional>
#include <string>

#include "common/outcome.h"
#include "data/tractogram.h"

namespace vardel {

// TrackVis .trk files: a 1000-byte header (version 2; versions 1 and 3 are
// read as nibabel reads them), then per streamline its point count, its
// points in voxel millimetres with their per-point scalars, and its
// per-streamline properties, all 32-bit, in the byte order the header's
// size field shows.
//
// The reader turns the points into world RAS+ millimetres exactly as
// nibabel does (trackvisToRasmm), keeps the header's space and every named
// scalar and property (nibabel's "name\0count" for arrays of more than one
// value, the count in as many digits as the 20 bytes hold), and refuses,
// leaving `out` untouched, what is no regular file (a FIFO, a device, a
// folder), a file whose header is damaged (a vox_to_ras of values that are
// not finite or denormal) or whose data do not match it: too short, a
// count beyond the bytes left, data after the last of the header's n_count
// streamlines, a coordinate that is not finite.
Outcome readTrkFile(const std::string& path, Tractogram& out);

// Writes `t` with its space (a space without a voxel order takes the one
// its affine implies), its per-point arrays as named scalars and its
// per-streamline arrays as named properties, every value as a float.
// Refuses, before writing, what the format cannot hold: more than 10 named
// arrays of a kind, a name longer than its 20 bytes, counts beyond 32 bits,
// a point whose voxel-millimetre coordinates are beyond a float.
Outcome writeTrkFile(const std::string& path, const Tractogram& t);

// From TrackVis's voxel-millimetre coordinates (the origin at a voxel's
// corner) to world RAS+ millimetres: divide by the voxel sizes, move by
// half a voxel to the voxel centres, reorder and flip the axes from the
// header's voxel order to the one vox_to_ras implies, then vox_to_ras.
// Empty when the voxel sizes, the voxel order or vox_to_ras make no
// invertible transform.
std::optional<Affine> trackvisToRasmm(const TractogramSpace& space);

}  // namespace vardel
