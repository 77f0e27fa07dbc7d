#pragma once

#include <functional>
#include <string>

#include "data/fiber_set.h"
#include "common/outcome.h"

namespace vardel {

// Reads a DTI fiber file (.data: N, then per fiber M and M samples of
// position, three eigenvalues, nine direction values and FA) into `set`.
// The whole file is parsed before anything is installed: on failure the set
// is left exactly as it was and the message names the file, the line and
// what is wrong. On success the fibers replace the old ones, the analysis
// results sized for the old list are discarded and the after-load sequence
// runs (`initIllumination`, when given, at its place in that sequence).
Outcome loadDtiFile(FiberSet& set, const std::string& path,
                    const std::function<void(FiberSet&)>& initIllumination = {});

// The steps that prepare freshly installed fibers for display and analysis:
// a new fiber-list stamp, flags, the three histograms, normalisation, no classes, illumination,
// vertex and colour arrays.
void runAfterLoadSequence(FiberSet& set, const std::function<void(FiberSet&)>& initIllumination);

}  // namespace vardel
