#pragma once

#include <cstdint>
#include <vector>

namespace vardel {

struct FiberSet;

// What the class list shows of one class: its id, how many fibers carry it
// and their mean length and mean FA (0 when the class has no fibers).
struct ClassSummary {
    int32_t id = 0;
    int fiberCount = 0;
    float meanLength = 0.0f;
    float meanFA = 0.0f;
    int visibleCount = 0;  // of fiberCount, those visible

    bool operator==(const ClassSummary&) const = default;
};

// One row per class id 0 .. classCount - 1, in id order, and one more per id
// at or above classCount that a label still carries (a result file may
// bring such ids). Fibers without a class (-1) are in no row. Means are
// summed in double precision.
std::vector<ClassSummary> summariseClasses(const FiberSet& set);
// The same for the fibers without a class, with id -1.
ClassSummary summariseUnclassified(const FiberSet& set);

}  // namespace vardel
