#include <gtest/gtest.h>

#include <vector>

#include "data/fiber_set.h"
#include "selection/classes.h"

namespace vardel {
namespace {

TEST(CompactClassIds, DropsEmptyIdsKeepingOrder) {
    struct Case {
        const char* name;
        std::vector<int32_t> labels;
        int32_t classCount;
        std::vector<int32_t> expectedLabels;
        int32_t expectedCount;
    };
    const Case cases[] = {
        // "Clear Class" on all fibers of class 1 of classes 0, 1, 2.
        {"middle class cleared", {0, -1, 2, -1, 2, 0}, 3, {0, -1, 1, -1, 1, 0}, 2},
        // "Merge Classes" with nothing selected: the new id 3 stays empty.
        {"nothing empty", {2, 0, 1, 1}, 4, {2, 0, 1, 1}, 3},
        {"several gaps", {5, 1, 5, -1, 3}, 7, {2, 0, 2, -1, 1}, 3},
        {"no classes", {-1, -1}, 0, {-1, -1}, 0},
        {"no fibers", {}, 2, {}, 0},
        // A label at or above the count (as a result file may hold) is still
        // renumbered rather than read past the end.
        {"label above count", {0, 4, -1}, 2, {0, 1, -1}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FiberSet set;
        set.labels = c.labels;
        set.classCount = c.classCount;
        compactClassIds(set);
        EXPECT_EQ(set.labels, c.expectedLabels);
        EXPECT_EQ(set.classCount, c.expectedCount);
    }
}

TEST(CompactIds, NumbersOccurringIdsInIncreasingOrder) {
    // A linkage row with a merged cluster marked n + 2: it becomes the
    // largest id, the others keep their order.
    std::vector<int32_t> row = {3, 7, 0, 7, 1};
    compactIds(row);
    EXPECT_EQ(row, (std::vector<int32_t>{2, 3, 0, 3, 1}));
    std::vector<int32_t> none;
    compactIds(none);
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace vardel
