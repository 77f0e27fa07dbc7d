#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/distance_kernel.h"
#include "data/fiber.h"

namespace vardel {

class Progress;

// Each target fiber's nearest prototype by the transfer's distance
// D(t, p) = (m(t, p) + m(p, t)) / 2, m the mean closest-point distance on
// the raw points (millimetres): nearest[t] the prototype's index (the lowest
// among equals), distance[t] its D. Memory grows with the targets alone:
// they are measured a block at a time against every prototype.
//
// With `within`, a prototype that a cheap lower bound of D (the mean
// distance of one fiber's points from the other's bounding box, both ways)
// puts beyond it is not measured; a target with no prototype within gets
// nearest -1 and distance +infinity. Whenever D(t, p) <= within for some p,
// the answer is the one without the bound. The bound runs eight lanes at a
// time where the processor has AVX2, in plain loops on the kernel's
// Portable path.
//
// A target or prototype without points is at +infinity from everything.
// Returns false (results unspecified) when cancelled.
bool findNearestPrototypes(const std::vector<Fiber>& targets, const std::vector<Fiber>& prototypes,
                           std::optional<float> within, std::vector<int32_t>& nearest, std::vector<float>& distance,
                           Progress& progress, const KernelOptions& options = {});

}  // namespace vardel
