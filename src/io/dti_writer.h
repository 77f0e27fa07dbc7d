#pragma once

#include <string>
#include <vector>

#include "common/outcome.h"

namespace vardel {

struct FiberSet;

// Writes the chosen fibers of `set`, in the given order, in the DTI fiber
// text format that loadDtiFile reads: the fiber count, then per fiber its
// sample count and per sample the position (y negated back to the file's
// convention), the three eigenvalues, the nine direction values and the FA
// the sample was read with. Every value is written as the shortest text that
// reads back as the same float, so the written fibers load again unchanged.
// Fails when an index does not name a fiber or the file cannot be written.
Outcome writeDtiFile(const std::string& path, const FiberSet& set, const std::vector<int>& fiberIndices);

}  // namespace vardel
