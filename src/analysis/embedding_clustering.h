#pragma once

#include <cstdint>
#include <string>

#include "common/outcome.h"

namespace vardel {

struct FiberSet;

// Slider 1213 (0..50) read as s = position / range, a float.
// k = 2 - trunc(s * -25) with the product in double precision: positions
// 0, 1, 2 -> 2; 3, 4 -> 3; 10 -> 7; 50 -> 27.
int kMeansClusterCount(float s);
// Squared window radius of mean shift: s / 15 as a float (10 -> 0.013333).
float meanShiftRadius(float s);
// "KMeans: k=%d" and "Mean-Shift: r=%f", the texts of edit box 1215.
std::string kMeansDescription(int k);
std::string meanShiftDescription(float r);

// OpenCV's k-means (one attempt, random centres, at most 100 iterations or a
// centre movement below 0.0001) over the embedding points of the fibers that
// are visible and pass the filters, in index order. classCount := k; those
// fibers get their cluster index, every other fiber keeps its label. The
// generator is seeded with `seed` first, so one seed gives one result.
// Refuses, changing nothing: without an embedding (kNoEmbeddingMessage), for
// k < 1, when a point that takes part is not finite, and when fewer than k
// fibers take part (the library cannot make k clusters of them).
Outcome clusterKMeans(FiberSet& set, int k, uint64_t seed);

// Mean shift with squared window radius r over every embedding point,
// visible or not; clusters are peeled off one after the other from the
// lowest unassigned index, labelled 0, 1, ... in that order; classCount := the
// number of clusters. A window that would be empty (r <= 0) holds the seed
// alone, so each such point becomes a class of its own. Refuses, changing
// nothing, without an embedding (kNoEmbeddingMessage), for a radius or a
// point that is not finite.
Outcome clusterMeanShift(FiberSet& set, float r);

}  // namespace vardel
