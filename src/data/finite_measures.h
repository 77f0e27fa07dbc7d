#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/fiber.h"

namespace vardel {

// Finite values can still overflow on their way into the measures a loaded
// set is built on: two FA values of 3e38 sum to infinity, coordinates at
// +-3e38 have an extent no float holds (normalisation would make the scale
// 0) and a length beyond the float range. Such a list would spread inf and
// NaN into histograms, normalisation, distances and drawing.
//
// Returns, for a freshly read list, what the first value that is not finite
// is: a fiber's length, curvature or mean, the centre or extent of the
// points per axis and the scale as the normalisation computes them (an
// extent of a few denormals has no finite scale), or the spread of a
// measure over the list as its histogram computes it. `fiberName(i)` names
// fiber i in the reader's own numbering. Empty when everything is finite.
std::optional<std::string> findOverflowingMeasure(const std::vector<Fiber>& fibers,
                                                  const std::function<std::string(size_t)>& fiberName);

}  // namespace vardel
