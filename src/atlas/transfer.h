#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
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

// The choices beyond the plain transfer; the defaults give it unchanged.
struct AtlasTransferOptions {
    // Millimetres, in the transfer's own distance: the mean closest-point
    // distance of a target fiber and a prototype, averaged over both
    // directions. A target fiber farther than this from every prototype
    // stays unlabelled (-1). Empty: every fiber is labelled. With it, the
    // prototypes come class by class with neighbourhoods no wider than half
    // this distance (buildAtlasPrototypesPerClass), so that a fiber near
    // any part of a bundle finds a prototype near it.
    std::optional<float> rejectBeyond;
    // Above this many target fibers each is compared with the prototypes
    // only and takes the class of the nearest (memory that grows with the
    // target alone), and an atlas without a table of its own has its
    // prototypes found class by class (buildAtlasPrototypesPerClass).
    // Empty: with a rejection distance always (the rejection is a matter of
    // the nearest prototype already, and the table would cost minutes and
    // gigabytes at tens of thousands of fibers for the same labels), without
    // one only where the (N + P)^2 table, or the atlas's own tables, would
    // not fit - so that without either option the transfer is the plain one.
    std::optional<int> denseUpTo;
};

// Refuses a rejection distance that is not a finite number >= 0 and a
// negative size; the text says which.
Outcome checkTransferOptions(const AtlasTransferOptions& options);

// "12.5" -> 12.5 for the rejection distance; empty text is no rejection.
// An error text for anything else (not a number, negative, not finite).
struct RejectParse {
    std::optional<float> value;
    std::optional<std::string> error;
};
RejectParse parseRejectDistance(const std::string& text);

struct AtlasTransferReport {
    Outcome outcome;
    int prototypeCount = 0;
    // The atlas had no combined table (or one for other fibers) and got one
    // computed by the Mean definition for its neighbourhoods.
    bool atlasTableComputed = false;
    // The prototypes came class by class, without the atlas's whole table.
    bool prototypesPerClass = false;
    // Each target fiber was compared with the prototypes only.
    bool nearestPrototypeOnly = false;
    // Target fibers left unlabelled by the rejection distance.
    int rejected = 0;
};

// "Atlas: 37 prototypes, 5 classes, 120 rejected (beyond 8 mm), nearest
// prototype" - the status line of a transfer.
std::string describeTransfer(const AtlasTransferReport& report, int classCount,
                             const AtlasTransferOptions& options);

// "Perform": condenses the atlas (right set) into prototypes and transfers
// its classes to the left set (transferLabels). An atlas without a combined
// table for its fibers gets one computed first; it is kept with the atlas
// once the transfer has run. Fails, changing nothing and before any
// work, with kNoRightSetMessage when the atlas has no fibers and with
// kNoUserLabelsMessage when no atlas fiber has a class. A refusal or a
// cancel at any point changes neither set.
AtlasTransferReport classifyFromAtlas(FiberSet& left, FiberSet& right, Progress& progress,
                                      const KernelOptions& options = {});

// The same with the choices above. Nearest-prototype labels equal the
// propagation's wherever each target fiber's shortest chain to a seed is
// the direct step to its nearest prototype; in general they may differ.
// With the defaults and a target within the table's reach the result is
// the one above, bit for bit.
AtlasTransferReport classifyFromAtlas(FiberSet& left, FiberSet& right, Progress& progress,
                                      const AtlasTransferOptions& transfer, const KernelOptions& options = {});

}  // namespace vardel
