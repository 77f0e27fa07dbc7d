#include "atlas/transfer.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "analysis/distance_matrix.h"
#include "analysis/label_propagation.h"
#include "analysis/memory_guard.h"
#include "atlas/atlas_set.h"
#include "atlas/prototypes.h"
#include "common/progress.h"
#include "data/fiber_set.h"

namespace vardel {
namespace {

// The kernel reads nothing but the points.
Fiber pointsOnly(const Fiber& f) {
    Fiber copy;
    copy.points = f.points;
    copy.pointCount = f.pointCount;
    return copy;
}

// Some atlas fiber carries one of the atlas's classes.
bool hasLabelledFiber(const FiberSet& right) {
    for (const int32_t l : right.labels)
        if (l >= 0 && l < right.classCount) return true;
    return false;
}

void installLabels(FiberSet& left, std::vector<int32_t> labels, int32_t classCount) {
    left.resetFiberFlags();
    left.labels = std::move(labels);
    left.classCount = classCount;
    left.rebuildVertexArrays();
    left.allocateColorArray();
}

}  // namespace

Outcome transferLabels(FiberSet& left, const std::vector<Fiber>& prototypes, std::span<const int32_t> classIds,
                       int32_t classCount, Progress& progress, const KernelOptions& options) {
    const std::size_t n = static_cast<std::size_t>(left.fiberCount());
    // Without a class to spread every label would only be cleared: the
    // user's classes stay and the warning says why nothing happened.
    if (classCount <= 0 || prototypes.empty()) return Outcome::failed(kNoUserLabelsMessage);
    const std::size_t total = n + prototypes.size();
    // One table: the directed distances are made symmetric in place.
    if (Outcome fit = checkTablesFit(static_cast<int>(total), 1); !fit.ok()) return fit;

    std::vector<Fiber> both;
    both.reserve(total);
    for (const Fiber& f : left.fibers) both.push_back(pointsOnly(f));
    for (const Fiber& f : prototypes) both.push_back(pointsOnly(f));
    std::vector<float> table;
    if (!computeClosestPointTable(both, table, progress, options)) return Outcome::cancelled();
    // In tiles: walking a whole column per row would miss the cache on
    // every entry of a large table.
    constexpr std::size_t kTile = 64;
    for (std::size_t i0 = 0; i0 < total; i0 += kTile)
        for (std::size_t j0 = i0; j0 < total; j0 += kTile)
            for (std::size_t i = i0; i < std::min(i0 + kTile, total); ++i)
                for (std::size_t j = std::max(j0, i + 1); j < std::min(j0 + kTile, total); ++j) {
                    float& ij = table[i * total + j];
                    float& ji = table[j * total + i];
                    const float d = (ji + ij) / 2.0f;
                    ij = d;
                    ji = d;
                }

    std::vector<int32_t> labels(total, -1);
    for (std::size_t p = 0; p < prototypes.size(); ++p)
        labels[n + p] = p < classIds.size() ? classIds[p] : -1;
    propagateLabels(labels, table);
    labels.resize(n);
    installLabels(left, std::move(labels), classCount);
    return Outcome::done();
}

AtlasTransferReport classifyFromAtlas(FiberSet& left, FiberSet& right, Progress& progress,
                                      const KernelOptions& options) {
    AtlasTransferReport report;
    if (right.fiberCount() == 0) {
        report.outcome = Outcome::failed(kNoRightSetMessage);
        return report;
    }
    // Warned before any work: an atlas without a labelled fiber has no
    // class to give.
    if (!hasLabelledFiber(right)) {
        report.outcome = Outcome::failed(kNoUserLabelsMessage);
        return report;
    }

    // Neighbourhoods need the atlas's combined table. Without one for its
    // fibers, the Mean table is computed aside (so that a cancel leaves the
    // atlas as it was) and kept once the transfer has run.
    const std::size_t rightCount = static_cast<std::size_t>(right.fiberCount());
    const bool haveTable = right.combinedDistances && right.combinedDistances->size() == rightCount * rightCount;
    const bool needTable = !haveTable;
    FiberSet scratch;
    double transferStart = 0.0;
    if (needTable) {
        scratch.fibers.reserve(rightCount);
        for (const Fiber& f : right.fibers) {
            Fiber copy = pointsOnly(f);
            copy.meanFA = f.meanFA;
            copy.curvatureProfile = f.curvatureProfile;
            copy.profileSize = f.profileSize;
            scratch.fibers.push_back(std::move(copy));
        }
        ProgressShare share(progress, 0.0, 0.4);
        report.outcome = computeDistanceMatrix(scratch, DistanceMean, 0.0f, 0.0f, share);
        if (!report.outcome.ok()) return report;
        transferStart = 0.4;
    }
    const std::span<const float> table =
        needTable ? std::span<const float>(*scratch.combinedDistances)
                  : haveTable ? std::span<const float>(*right.combinedDistances) : std::span<const float>();

    const AtlasPrototypes prototypes = buildAtlasPrototypes(right, table);
    report.prototypeCount = prototypes.count();
    std::vector<Fiber> prototypeFibers;
    prototypeFibers.reserve(prototypes.fibers.size());
    for (const int b : prototypes.fibers) prototypeFibers.push_back(pointsOnly(right.fibers[static_cast<std::size_t>(b)]));

    ProgressShare share(progress, transferStart, 1.0);
    report.outcome = transferLabels(left, prototypeFibers, prototypes.classIds, right.classCount, share, options);
    if (needTable && report.outcome.ok()) {
        right.closestPointDistances = std::move(scratch.closestPointDistances);
        right.profileDistances = std::move(scratch.profileDistances);
        right.faDistances = std::move(scratch.faDistances);
        right.combinedDistances = std::move(scratch.combinedDistances);
        right.distancesValid = 1;
        report.atlasTableComputed = true;
    }
    return report;
}

}  // namespace vardel
