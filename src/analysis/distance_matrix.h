#pragma once

#include <string>
#include <vector>

#include "data/fiber.h"
#include "common/outcome.h"

namespace vardel {

struct FiberSet;
class Progress;

// Codes stored in Workspace::distanceMethod.
enum DistanceMethod : int {
    DistanceNone = 0,
    DistanceMean = 1,
    DistanceMin = 2,
    DistanceMax = 3,
    DistanceWeighted = 6,
};

inline constexpr const char* kNoDistanceMatrixMessage =
    "Please calculate the distance matrix before you do this!";

// Combo 1202's index -> method: 0 Mean, 1 Weighted, 2 Min, 3 Max, else none.
DistanceMethod distanceMethodFromComboIndex(int index);

// Smallest distance from p to any point of b (FLT_MAX for a fiber without
// points).
float closestPointDistance(const Vec3& p, const Fiber& b);
// Mean over a's points of their closest-point distance to b. Directed.
// FLT_MAX when either fiber has no points.
float meanClosestPointDistance(const Fiber& a, const Fiber& b);
// Smaller of the forward and reversed L1 differences of the two profiles;
// a shorter profile reads as zeros past its end.
float curvatureProfileDistance(const Fiber& a, const Fiber& b);
// (v - min) / (max - min) for every entry; the minimum is normally the zero
// diagonal. A table without spread becomes all zeros.
void normaliseMinMax(std::vector<float>& table);

// Builds the base tables (keeping closestPointDistances while
// distancesValid), then derives combinedDistances by the method. Refuses,
// changing nothing, when the tables do not fit in memory; a cancelled run
// also leaves every table as it was.
Outcome computeDistanceMatrix(FiberSet& set, DistanceMethod method, float alpha, float beta,
                              Progress& progress);
// Only the base tables (steps shared with the abstraction), on all cores.
// The closest-point table is kept while distancesValid and it has N x N
// entries. Pairs with a fiber without points take the largest distance
// between fibers with points. Refuses and cancels as computeDistanceMatrix.
Outcome buildBaseTables(FiberSet& set, Progress& progress);
// combinedDistances from the base tables by the method; DistanceNone
// derives Mean. Base tables without N x N entries leave combinedDistances
// absent.
void deriveCombinedDistances(FiberSet& set, DistanceMethod method, float alpha, float beta);
// combinedDistances := (M(i,j) + M(j,i)) / 2 of closestPointDistances.
void deriveMean(FiberSet& set);
// Refuses a table holding NaN or an infinite entry, which single linkage and
// the embedding would hand on as meaningless merges or coordinates (a table
// read from a file may hold values whose mean overflows). `use` names what
// the table was wanted for ("single linkage").
Outcome checkFiniteDistances(const std::vector<float>& table, int n, const std::string& use);
// The presence test of the analyses that read combinedDistances.
inline bool hasDistanceMatrix(const FiberSet& set);

}  // namespace vardel

#include "data/fiber_set.h"

namespace vardel {
inline bool hasDistanceMatrix(const FiberSet& set) { return set.combinedDistances.has_value(); }
}  // namespace vardel
