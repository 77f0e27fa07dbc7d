#pragma once

#include <vector>

#include "data/fiber.h"

namespace vardel {

struct FiberSet;

// Point-wise mean of the member fibers (indices into set.fibers), the first
// member being the reference. The curve has the members' average point count
// (rounded down); every member is resampled uniformly in point index, taken
// backward when its last point lies closer (Manhattan) to the reference's
// first point than its first point does.
// Members without points are left out altogether: they have nothing to
// resample and would drag the average count down. With an average count of 1
// the curve is the single mean of the members' direction-adjusted first
// points; with no usable member it is empty.
std::vector<Vec3> meanCurve(const FiberSet& set, const std::vector<int>& members);

// Principal curve of the class of the lowest-index selected fiber: stored in
// classCurves at the class id, its members hidden and the selection cleared
// and committed. Nothing happens without a selected fiber or when that fiber
// has no class. A class without a slot grows classCurves (and
// classCurveEmbedding) to hold it. The curve's embedding position is the mean
// embedding point of the class's fibers, (0, 0) without an embedding.
// Returns whether a curve was built.
bool buildClassCurve(FiberSet& set);

// classCount + 1 empty curve slots and as many (0, 0) positions.
void clearClassCurves(FiberSet& set);

}  // namespace vardel
