/*
 * Gathers per-class counts, visible counts, mean line lengths and mean FA from a fiber set's
 * labels. Sums are kept in double and divided once at the end. Fibers past the end of labels are
 * left out of every class row, but summariseUnclassified counts them as unclassified.
 */
#include "selection/class_summary.h"

#include <algorithm>

#include "data/fiber_set.h"

namespace vardel {
namespace {

// Flags never sized have hidden nothing.
bool isVisible(const FiberSet& set, int i) {
    return static_cast<size_t>(i) >= set.visible.size() || set.visible[static_cast<size_t>(i)] != 0;
}

}  // namespace

std::vector<ClassSummary> summariseClasses(const FiberSet& set) {
    // Only fibers that have a label take part.
    const int n = std::min(set.fiberCount(), static_cast<int>(set.labels.size()));
    int32_t rows = std::max(set.classCount, 0);
    // Rows grow to cover labels at or above classCount. With classCount 3 and a label 5, there are
    // 6 rows, and rows 3 and 4 stay at zero.
    for (int i = 0; i < n; ++i) rows = std::max(rows, set.labels[i] + 1);

    std::vector<double> lengthSum(static_cast<size_t>(rows), 0.0), faSum(static_cast<size_t>(rows), 0.0);
    std::vector<ClassSummary> summary(static_cast<size_t>(rows));
    for (int32_t id = 0; id < rows; ++id) summary[static_cast<size_t>(id)].id = id;
    for (int i = 0; i < n; ++i) {
        const int32_t label = set.labels[i];
        if (label < 0) continue;
        const size_t k = static_cast<size_t>(label);
        ++summary[k].fiberCount;
        if (isVisible(set, i)) ++summary[k].visibleCount;
        lengthSum[k] += set.fibers[i].lineLength();
        faSum[k] += set.fibers[i].meanFA;
    }
    for (size_t k = 0; k < summary.size(); ++k) {
        // A class with no fibers keeps means of 0 instead of dividing by zero.
        if (summary[k].fiberCount == 0) continue;
        summary[k].meanLength = static_cast<float>(lengthSum[k] / summary[k].fiberCount);
        summary[k].meanFA = static_cast<float>(faSum[k] / summary[k].fiberCount);
    }
    return summary;
}

ClassSummary summariseUnclassified(const FiberSet& set) {
    ClassSummary s;
    s.id = -1;
    double lengthSum = 0.0, faSum = 0.0;
    for (int i = 0; i < set.fiberCount(); ++i) {
        // Here a fiber with no label entry counts as unclassified.
        if (static_cast<size_t>(i) < set.labels.size() && set.labels[static_cast<size_t>(i)] >= 0) continue;
        ++s.fiberCount;
        if (isVisible(set, i)) ++s.visibleCount;
        lengthSum += set.fibers[static_cast<size_t>(i)].lineLength();
        faSum += set.fibers[static_cast<size_t>(i)].meanFA;
    }
    if (s.fiberCount > 0) {
        s.meanLength = static_cast<float>(lengthSum / s.fiberCount);
        s.meanFA = static_cast<float>(faSum / s.fiberCount);
    }
    return s;
}

}  // namespace vardel
