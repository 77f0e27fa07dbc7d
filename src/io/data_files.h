#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/fiber_set.h"
#include "common/atomic_file.h"
#include "common/outcome.h"

namespace vardel {

// The four plain-text data formats. Every reader parses the whole file into
// temporaries and changes its destination only when the file is accepted; a
// rejected file yields a failed Outcome whose message names the file and the
// line. Numbers are read and written as the C runtime's "%d" / "%f" do, in
// the C locale. Writers write aside and put the file in place whole
// (AtomicFile): one that fails, for any reason, leaves the previous file as
// it was. Given a group, a writer only finishes its file aside and adds it
// to the group, which puts all its files in place together.

// The answer to a save while no fibers are loaded: such a file would be
// empty, and saved over a good one it would lose it.
inline constexpr const char* kNothingToSaveMessage = "No fibers are loaded, so there is nothing to save.";

// Result file (.res): "RES", N, classCount, N labels. N must equal the
// set's fiber count; a label below -1 is refused; a label at or above the
// class count raises classCount to one more than the largest label. The
// class count so found, whether stated or implied by a label, must be below
// kMaxClassCount (data/fiber_set.h), so that every accepted file can be
// written and read back. Only `labels` and `classCount` change. The writers
// also write the palette's colours of the classes beside the result file
// (see result_colours.h); the reader reads labels only.
Outcome readResultFile(const std::string& path, FiberSet& set);
Outcome writeResultFile(const std::string& path, const FiberSet& set);
Outcome writeResultFile(const std::string& path, const std::vector<int32_t>& labels, int32_t classCount,
                        const std::vector<std::string>& classNames = {});

// Embedding file (.mds): "MDS", N, N lines "x\ty". The left-set reader takes
// the points unchanged (no normalisation) and derives embedding3D with
// `seed`.
Outcome readEmbeddingFile(const std::string& path, FiberSet& set, uint32_t seed);
// Reads the points of an embedding file whose count must be `expectedCount`.
// `points` is replaced only on success.
Outcome readEmbeddingPoints(const std::string& path, int expectedCount, std::vector<Point2>& points);
Outcome writeEmbeddingFile(const std::string& path, const std::vector<Point2>& points,
                           AtomicFileGroup* group = nullptr);

// Distance-matrix file (.dm): "DM", N, "SPACE", N rows of N values. The
// left-set reader installs the table as closestPointDistances, zero profile
// and FA tables, sets distancesValid and derives combinedDistances as for
// the Mean definition.
Outcome readDistanceMatrixFile(const std::string& path, FiberSet& set);
// Reads an N x N table whose N must be `expectedCount`; the separator word
// must begin with "S" only when `checkSeparator`. `table` is replaced only
// on success.
Outcome readDistanceTable(const std::string& path, int expectedCount, bool checkSeparator,
                          std::vector<float>& table);
// Fails, writing nothing, unless `table` holds n x n values.
Outcome writeDistanceMatrixFile(const std::string& path, const std::vector<float>& table, int n,
                                AtomicFileGroup* group = nullptr);

// Fiber export file (.hhr): M, then per fiber S, meanFA and S positions.
// With `onlyShown`, only fibers both visible and passing the filters, in
// index order; M is the number written.
Outcome writeFiberExportFile(const std::string& path, const FiberSet& set, bool onlyShown);
Outcome writeFiberExportFile(const std::string& path, const std::vector<Fiber>& fibers,
                             AtomicFileGroup* group = nullptr);
// Rebuilds fibers from positions and mean FA: default samples, length and
// curvature computed, meanFrameTrace, meanLinear, meanPlanar and
// meanSpherical 1. `fibers` is replaced only on success.
Outcome readFiberExportFile(const std::string& path, std::vector<Fiber>& fibers);

// "a.b.txt" -> "a.b.hhr": the part of the file name from its last '.' on is
// replaced by `extension` (appended when the name has no '.'). A '.' in a
// folder name is not an extension.
std::string replaceExtension(const std::string& path, const std::string& extension);

}  // namespace vardel
