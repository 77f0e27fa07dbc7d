#pragma once

#include <optional>
#include <vector>

#include "atlas/alignment.h"
#include "atlas/streamline_registration.h"
#include "atlas/transfer.h"
#include "common/outcome.h"

namespace vardel {
struct FiberSet;
class Progress;
}  // namespace vardel

namespace vardel::cli {

// What `atlas` and `cohort` do to one target: move the atlas by the named
// buttons in order, then (when asked) by the automatic alignment, and
// transfer its classes.
struct AtlasRunOptions {
    std::vector<AlignOperation> operations;
    bool autoAlign = false;
    bool singleStart = false;  // the alignment from the atlas as it lies only
    AtlasTransferOptions transfer;
    int threads = 0;  // 0: one per hardware thread
};

struct AtlasRun {
    Outcome outcome;
    std::optional<RegistrationResult> registration;  // with autoAlign
    double alignSeconds = 0.0;
    // The registration's cost of the two sets after every move.
    double distanceAfterAlignment = 0.0;
    AtlasTransferReport report;
    double transferSeconds = 0.0;
    // Target fibers that no prototype's class reached (the rejected ones
    // not counted).
    int unreached = 0;
};

// Moves `atlas` and gives `target` its classes; on failure the outcome
// says why (the target may then be unlabelled, the atlas moved).
AtlasRun transferAtlasClasses(FiberSet& target, FiberSet& atlas, const AtlasRunOptions& options,
                              Progress& alignProgress, Progress& transferProgress);

}  // namespace vardel::cli
