#pragma once

#include <string>

#include "common/outcome.h"
#include "data/tractogram.h"

namespace vardel {

// MRtrix .tck files: the line "mrtrix tracks", "key: value" lines up to
// "END", then from the byte that "file: . offset" names, point triples in
// the "datatype" (Float32LE, Float32BE, Float64LE or Float64BE), a triple of
// NaNs after every streamline and a triple of infinities at the end. Points
// are world RAS+ millimetres already.
//
// The reader keeps the other header lines (written back by the writer),
// leaves out with a warning those of bytes that are no text (other tools
// could not read them back), and refuses, leaving `out` untouched: what is
// no regular file (a FIFO, a device, a folder), a header without END or
// with a line that is not "key: value", an unknown datatype, data in
// another file, an offset outside the file, a coordinate that is not
// finite, data that stop before the end marker, and a "count" that differs
// from the streamlines found. Bytes after the end marker are not read, as
// MRtrix does not.
Outcome readTckFile(const std::string& path, Tractogram& out);

// Writes `t` as Float32LE with its kept header lines (those of UTF-8 text,
// without a ':' in the key) and a fresh count, datatype and file offset.
// The format holds points only: named arrays and groups are not written.
Outcome writeTckFile(const std::string& path, const Tractogram& t);

}  // namespace vardel
