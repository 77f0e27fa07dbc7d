#pragma once

#include <cstdint>

#include "common/outcome.h"

namespace vardel {

struct FiberSet;
class Progress;

// Distance on combinedDistances below which two fibers share a neighbourhood.
inline constexpr float abstractionRadius = 0.04f;

// Replaces the set's fibers by abstract lines, one principal curve per
// neighbourhood of mutually close fibers, keeping the original and the
// abstract state (fibers, embedding, base tables) as backups and showing the
// abstract lines. `elapsedMs` receives the time the lines' embedding took.
// A set that already has an abstraction is left as it is (Done, `elapsedMs`
// untouched). Refuses, changing nothing, without a distance matrix
// (kNoDistanceMatrixMessage), without an embedding and its 3D companion
// (kNoEmbeddingMessage) or when the tables do not fit in memory; a cancelled
// run leaves the set as it was as well.
Outcome abstractLines(FiberSet& set, uint32_t seed, int& elapsedMs, Progress& progress);

// Toggles between the original and the abstract lines, carrying the labels
// across: a line's label goes to all its original fibers; an original
// fiber's label reaches its line only through the line's highest-index
// member. The set gets a new fiber-list stamp (another list is shown);
// selection, visibility and filters are reset, classCount kept;
// combinedDistances (Mean), histograms, drawing arrays and embedding3D
// (depths seeded with `seed`) are rebuilt. Nothing happens while no
// abstraction is available.
void switchAbstraction(FiberSet& set, uint32_t seed);

}  // namespace vardel
