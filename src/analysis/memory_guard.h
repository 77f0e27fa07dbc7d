#pragma once

#include <cstdint>
#include <optional>

#include "common/outcome.h"

namespace vardel {

// Bytes the distance tables may take now: MemAvailable of /proc/meminfo less
// a safety margin, so that the tables never push the machine into swapping
// or the allocation into failure half-way. Unknown (no /proc) means no limit.
std::optional<uint64_t> availableTableBytes();

// Largest N for which `tableCount` tables of N x N floats fit in `bytes`.
int largestFittingFiberCount(int tableCount, uint64_t bytes);

// Refuses, with a message that says how many fibers would fit and that a
// saved subset of shown fibers is the way to work on fewer, when
// `tableCount` N x N float tables for `fiberCount` fibers do not fit in the
// available memory (or in `bytes` when given).
Outcome checkTablesFit(int fiberCount, int tableCount);
Outcome checkTablesFit(int fiberCount, int tableCount, uint64_t bytes);

// Replaces the measured memory by a fixed budget while it lives, so that the
// refusal paths of the analyses can be exercised. Not thread-safe; for tests.
class ScopedTableBudget {
public:
    explicit ScopedTableBudget(uint64_t bytes);
    ~ScopedTableBudget();
    ScopedTableBudget(const ScopedTableBudget&) = delete;
    ScopedTableBudget& operator=(const ScopedTableBudget&) = delete;

private:
    std::optional<uint64_t> previous_;
};

}  // namespace vardel
