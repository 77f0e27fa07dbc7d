#pragma once

#include <string>
#include <vector>

#include "common/outcome.h"
#include "data/tractogram.h"

namespace vardel {

// The tractography formats, chosen by the file name's ending in any case:
// TrackVis ".trk", MRtrix ".tck", TRX ".trx".
bool isTractogramPath(const std::string& path);

// Reads the file by its ending; fails for other endings. `out` changes
// only on success.
Outcome readTractogramFile(const std::string& path, Tractogram& out);

// Writes by the ending. What the format cannot hold (named arrays in a
// .tck file, groups in a .trk file) is left out and, when `dropped` is
// given, named there.
Outcome writeTractogramFile(const std::string& path, const Tractogram& t, std::vector<std::string>* dropped = nullptr);

}  // namespace vardel
