#include <gtest/gtest.h>

#include <vector>

#include "data/fiber_set.h"
#include "selection/class_summary.h"

namespace vardel {
namespace {

// Fibers along x of the given lengths, with their mean FA.
FiberSet fibers(const std::vector<float>& lengths, const std::vector<float>& fa) {
    FiberSet set;
    for (size_t i = 0; i < lengths.size(); ++i) {
        Fiber f;
        f.setPoints({{0, 0, 0}, {lengths[i], 0, 0}});
        f.meanFA = fa[i];
        set.fibers.push_back(f);
    }
    set.resetFiberFlags();
    return set;
}

TEST(ClassSummary, CountsAndMeansPerClassInIdOrder) {
    FiberSet set = fibers({2, 4, 10, 1, 3}, {0.2f, 0.4f, 0.9f, 0.5f, 0.1f});
    set.labels = {1, 1, 0, -1, 1};
    set.classCount = 3;  // class 2 holds no fiber
    const std::vector<ClassSummary> rows = summariseClasses(set);
    const std::vector<ClassSummary> expected = {
        {0, 1, 10.0f, 0.9f},
        {1, 3, 3.0f, static_cast<float>((0.2 + 0.4 + 0.1) / 3)},
        {2, 0, 0.0f, 0.0f},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(rows[k].id, expected[k].id);
        EXPECT_EQ(rows[k].fiberCount, expected[k].fiberCount);
        EXPECT_FLOAT_EQ(rows[k].meanLength, expected[k].meanLength);
        EXPECT_FLOAT_EQ(rows[k].meanFA, expected[k].meanFA);
    }
}

TEST(ClassSummary, EdgesOfTheLabels) {
    // No classes: no rows, whatever the fibers.
    FiberSet none = fibers({1, 2}, {0.1f, 0.2f});
    EXPECT_TRUE(summariseClasses(none).empty());
    EXPECT_TRUE(summariseClasses(FiberSet{}).empty());

    // A label at or above classCount (a result file may bring one) still
    // gets its row, and the ids between too.
    FiberSet beyond = fibers({1, 2}, {0.1f, 0.2f});
    beyond.labels = {0, 3};
    beyond.classCount = 1;
    const auto rows = summariseClasses(beyond);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3].fiberCount, 1);
    EXPECT_FLOAT_EQ(rows[3].meanLength, 2.0f);
    EXPECT_EQ(rows[1].fiberCount, 0);

    // Labels shorter than the fiber list (a set being rebuilt) are read only
    // as far as they go.
    FiberSet shorter = fibers({1, 2, 3}, {0.1f, 0.2f, 0.3f});
    shorter.labels = {0};
    shorter.classCount = 1;
    EXPECT_EQ(summariseClasses(shorter)[0].fiberCount, 1);
}

}  // namespace
}  // namespace vardel
