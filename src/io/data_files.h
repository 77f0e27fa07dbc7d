#pragma once

#include <string>
#include <vector>

#include "data/fiber_set.h"
#include "workspace/outcome.h"

namespace vardel {

// Result file (.res): "RES", N, classCount, N labels.
Outcome readResultFile(const std::string& path, FiberSet& set);
Outcome writeResultFile(const std::string& path, const FiberSet& set);

// Embedding file (.mds): "MDS", N, N lines "x\ty". The left-set reader takes
// the points unchanged and derives embedding3D with `seed`.
Outcome readEmbeddingFile(const std::string& path, FiberSet& set, uint32_t seed);
// Reads the points of an embedding file whose count must be `expectedCount`.
Outcome readEmbeddingPoints(const std::string& path, int expectedCount, std::vector<Point2>& points);
Outcome writeEmbeddingFile(const std::string& path, const std::vector<Point2>& points);

// Distance-matrix file (.dm): "DM", N, "SPACE", N rows of N values.
Outcome readDistanceMatrixFile(const std::string& path, FiberSet& set);
// Reads an N x N table whose N must be `expectedCount`; the separator word
// is checked only when `checkSeparator`.
Outcome readDistanceTable(const std::string& path, int expectedCount, bool checkSeparator,
                          std::vector<float>& table);
Outcome writeDistanceMatrixFile(const std::string& path, const std::vector<float>& table, int n);

// Fiber export file (.hhr): M, then per fiber S, meanFA and S positions.
// With `onlyShown`, only fibers both visible and passing the filters.
Outcome writeFiberExportFile(const std::string& path, const FiberSet& set, bool onlyShown);
Outcome writeFiberExportFile(const std::string& path, const std::vector<Fiber>& fibers);
// Rebuilds fibers from positions and mean FA (default samples, curvature
// computed, the other means 1).
Outcome readFiberExportFile(const std::string& path, std::vector<Fiber>& fibers);

// "a.b.txt" -> "a.b.hhr": the part from the last '.' replaced by `extension`
// (appended when there is no '.').
std::string replaceExtension(const std::string& path, const std::string& extension);

}  // namespace vardel
