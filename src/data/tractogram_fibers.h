#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "common/outcome.h"
#include "common/progress.h"
#include "data/fiber_set.h"
#include "data/tensor_field.h"
#include "data/tractogram.h"

namespace vardel {

// Fibers made from a tractogram, ready to install, with what the making
// left out.
struct TractogramFibers {
    std::vector<Fiber> fibers;
    // Every point of the fibers, fiber after fiber, as x, y, z: the
    // tractogram's own positions array (empty streamlines have none), handed
    // on to become the set's vertex array without a second block.
    std::vector<float> positions;
    // The tractogram without its points, one streamline per fiber.
    Tractogram source;
    size_t emptyStreamlines = 0;  // streamlines without points: no fiber
    size_t pointsOutside = 0;     // points that got the default sample
    size_t faNotFinite = 0;       // per-point FA values taken as 0
    size_t pointCount = 0;
};

// One fiber per streamline with points, built through the fiber's own
// operations: setPointsAndSamples, computeCurvature, computeSampleMeans.
// With a tensor field every sample comes from the tensor at its point (the
// default sample where there is none, counted in pointsOutside); without
// one, samples are the default, their FA taken from a per-point array
// named "fa" or "fractional_anisotropy" (any case) when the file has one
// (0 where its value is not a finite number, as outside a mask). With
// neither, every sample is the default and the fibers keep none
// (Fiber::samples).
// Consumes `t`. Refuses more points than the set's int vertex indices
// reach, and streamlines whose length, extent or means overflow a float.
// Cancelled when `progress` says so.
Outcome fibersFromTractogram(Tractogram&& t, const TensorField* field, Progress& progress, TractogramFibers& out);

// Replaces the fibers of `set` with `built` and runs the after-load
// sequence; the new set keeps the source and none of the old set's
// analysis results. Everything is built beside the old set, which is
// replaced only at the end: when memory runs out (std::bad_alloc) `set` is
// left as it was.
void installTractogramFibers(FiberSet& set, TractogramFibers&& built,
                             const std::function<void(FiberSet&)>& initIllumination);

// The chosen fibers of `set` as a tractogram: their points, and, while the
// fibers are still the streamlines of the file they came from (same count
// and point counts, no abstraction shown), that file's space and the rows
// of its named arrays and groups for the chosen fibers. Otherwise the
// default space (the identity). Indices must name fibers of `set`.
Tractogram tractogramFromFibers(const FiberSet& set, const std::vector<int>& chosen);

// The user-facing notes on what fibersFromTractogram left out.
std::vector<std::string> tractogramFiberWarnings(const TractogramFibers& built, bool withTensors);

}  // namespace vardel
