#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "analysis/distance_kernel.h"
#include "common/outcome.h"
#include "data/fiber.h"

namespace vardel {

struct FiberSet;
class Progress;

// Gives the left set the atlas's classes through its prototypes: the N left
// fibers (unlabelled) and the P prototypes (labelled with `classIds`) form
// one list of N + P fibers; its table D(i, j) = D(j, i) =
// (m(j, i) + m(i, j)) / 2, m the mean closest-point distance on the raw
// points, is computed by the fast kernel on every core; propagateLabels
// then spreads the prototypes' classes over the left fibers. The left set
// ends with those labels, `classCount` := classCount, its flags reset
// (nothing selected, everything visible and passing the filters) and its
// drawing arrays rebuilt; its fibers (and so its fiberListStamp),
// embedding and tables stay.
// - classCount <= 0 or no prototype: there is nothing to spread; the
//   outcome fails with kNoUserLabelsMessage (the warning the user sees) and
//   the left set is as it was.
// - Refused (the table does not fit in memory) or cancelled: the left set
//   is as it was.
Outcome transferLabels(FiberSet& left, const std::vector<Fiber>& prototypes, std::span<const int32_t> classIds,
                       int32_t classCount, Progress& progress, const KernelOptions& options = {});

struct AtlasTransferReport {
    Outcome outcome;
    int prototypeCount = 0;
    // The atlas had no combined table (or one for other fibers) and got one
    // computed by the Mean definition for its neighbourhoods.
    bool atlasTableComputed = false;
};

// "Perform": condenses the atlas (right set) into prototypes and transfers
// its classes to the left set (transferLabels). An atlas without a combined
// table for its fibers gets one computed first; it is kept with the atlas
// once the transfer has run. Fails, changing nothing and before any
// work, with kNoRightSetMessage when the atlas has no fibers and with
// kNoUserLabelsMessage when no atlas fiber has a class. A refusal or a
// cancel at any point changes neither set.
AtlasTransferReport classifyFromAtlas(FiberSet& left, FiberSet& right, Progress& progress,
                                      const KernelOptions& options = {});

}  // namespace vardel
