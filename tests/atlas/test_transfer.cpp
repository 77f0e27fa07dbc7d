#include <gtest/gtest.h>

#include <vector>

#include "analysis/distance_matrix.h"
#include "analysis/label_propagation.h"
#include "analysis/memory_guard.h"
#include "atlas/prototypes.h"
#include "atlas/transfer.h"
#include "atlas_test_support.h"
#include "common/progress.h"

namespace vardel {
namespace {

using test::lineFiber;
using test::phantomSet;
using test::setOf;
using test::Untouched;

// The transfer as first described: the union list, a plain double loop of
// meanClosestPointDistance for both directions of every pair, the averaged
// table, propagation, the first N labels.
std::vector<int32_t> plainTransfer(const FiberSet& left, const std::vector<Fiber>& prototypes,
                                   const std::vector<int32_t>& ids) {
    std::vector<Fiber> both = left.fibers;
    both.insert(both.end(), prototypes.begin(), prototypes.end());
    const size_t n = both.size();
    std::vector<float> d(n * n, 0.0f);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            if (i != j) d[i * n + j] = (meanClosestPointDistance(both[j], both[i]) + meanClosestPointDistance(both[i], both[j])) / 2.0f;
    std::vector<int32_t> labels(n, -1);
    for (size_t p = 0; p < ids.size(); ++p) labels[left.fibers.size() + p] = ids[p];
    propagateLabels(labels, d);
    labels.resize(left.fibers.size());
    return labels;
}

// A phantom atlas with its bundles as classes and its Mean table.
FiberSet phantomAtlas(int fibers, uint32_t seed) {
    FiberSet atlas = phantomSet(fibers, seed);
    atlas.labels.resize(static_cast<size_t>(fibers));
    for (int i = 0; i < fibers; ++i) atlas.labels[static_cast<size_t>(i)] = i % 5;
    atlas.classCount = 5;
    NoProgress quiet;
    EXPECT_TRUE(computeDistanceMatrix(atlas, DistanceMean, 0.0f, 0.0f, quiet).ok());
    return atlas;
}

TEST(Transfer, LabelsEqualThePlainDoubleLoopAndRecoverTheBundles) {
    FiberSet atlas = phantomAtlas(60, 21);
    atlas.classNames = {"AF_L", "", "CST_R"};
    FiberSet left = phantomSet(70, 22);
    left.classNames = {"mine"};
    const AtlasPrototypes prototypes = buildAtlasPrototypes(atlas);
    std::vector<Fiber> fibers;
    for (int b : prototypes.fibers) fibers.push_back(atlas.fibers[static_cast<size_t>(b)]);
    const std::vector<int32_t> expected = plainTransfer(left, fibers, prototypes.classIds);

    NoProgress quiet;
    const AtlasTransferReport report = classifyFromAtlas(left, atlas, quiet);
    ASSERT_TRUE(report.outcome.ok()) << report.outcome.message;
    EXPECT_EQ(report.prototypeCount, prototypes.count());
    EXPECT_FALSE(report.atlasTableComputed);
    EXPECT_EQ(left.labels, expected);
    EXPECT_EQ(left.classCount, 5);
    EXPECT_EQ(left.classNames, atlas.classNames);  // the atlas's classes keep their names
    int right = 0;
    for (int i = 0; i < 70; ++i) right += left.labels[static_cast<size_t>(i)] == i % 5;
    EXPECT_EQ(right, 70);
}

// A left fiber equal to a prototype takes its class; the class count is
// the atlas's even when a class wins no fiber; selection, hiding and
// filtering are reset; the drawing arrays fit the labels.
TEST(Transfer, IdenticalFiberTakesItsPrototypesClassAndTheCountIsTheAtlas) {
    const std::vector<Fiber> prototypes{lineFiber({{0, 0, 0}, {10, 0, 0}}), lineFiber({{0, 50, 0}, {10, 50, 0}})};
    FiberSet left = setOf({lineFiber({{0, 50, 0}, {10, 50, 0}}), lineFiber({{0, 1, 0}, {10, 1, 0}}),
                           lineFiber({{0, 40, 0}, {10, 41, 0}})});
    left.selected[1] = 1;
    left.visible[2] = 0;
    left.passesFilter[0] = 0;
    left.closestPointDistances = {0, 1, 2, 1, 0, 3, 2, 3, 0};
    left.combinedDistances = left.closestPointDistances;
    const std::vector<int32_t> ids{3, 6};
    const uint64_t list = left.fiberListStamp;
    NoProgress quiet;
    ASSERT_TRUE(transferLabels(left, prototypes, ids, 9, quiet).ok());
    EXPECT_EQ(left.fiberListStamp, list) << "the same fiber list: its undo history stays";
    EXPECT_EQ(left.labels, (std::vector<int32_t>{6, 3, 6}));
    EXPECT_EQ(left.classCount, 9);
    EXPECT_EQ(left.selected, (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(left.visible, (std::vector<uint8_t>{1, 1, 1}));
    EXPECT_EQ(left.passesFilter, (std::vector<uint8_t>{1, 1, 1}));
    EXPECT_EQ(left.colorArray.size(), 4u * 6u);
    // Its own tables and fibers stay.
    EXPECT_EQ(left.fiberCount(), 3);
    EXPECT_EQ(*left.combinedDistances, left.closestPointDistances);
}

// More prototypes than the old fixed list held (1,023): every atlas fiber
// is far from every other, so each is a prototype, and all of them seed.
TEST(Transfer, MoreThanATousandPrototypesAllTakePart) {
    constexpr int kCount = 1100;
    std::vector<Fiber> fibers;
    for (int i = 0; i < kCount; ++i)
        fibers.push_back(lineFiber({{static_cast<float>(i) * 10.0f, 0, 0}, {static_cast<float>(i) * 10.0f, 5, 0}}));
    FiberSet atlas = setOf(fibers);
    for (int i = 0; i < kCount; ++i) atlas.labels[static_cast<size_t>(i)] = i % 7;
    atlas.classCount = 7;
    atlas.combinedDistances = std::vector<float>(static_cast<size_t>(kCount) * kCount, 1.0f);
    FiberSet left = setOf({fibers[1050], fibers[3], fibers[1099]});
    NoProgress quiet;
    const AtlasTransferReport report = classifyFromAtlas(left, atlas, quiet);
    ASSERT_TRUE(report.outcome.ok()) << report.outcome.message;
    EXPECT_EQ(report.prototypeCount, kCount);
    EXPECT_EQ(left.labels, (std::vector<int32_t>{1050 % 7, 3, 1099 % 7}));
}

// Without a class to give (none at all, or a class count whose ids no atlas
// fiber carries) the transfer warns before any work and the left set keeps
// its classes, selection and drawing arrays.
TEST(Transfer, AtlasWithoutClassesWarnsAndChangesNothing) {
    struct Case {
        const char* name;
        std::vector<int32_t> atlasLabels;
        int32_t atlasClassCount;
    } cases[] = {
        {"no classes", {-1, -1}, 0},
        {"a class count but no labelled fiber", {-1, -1}, 2},
        {"labels beyond the class count", {3, 5}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FiberSet atlas = setOf({lineFiber({{0, 0, 0}, {1, 0, 0}}), lineFiber({{0, 5, 0}, {1, 5, 0}})});
        atlas.labels = c.atlasLabels;
        atlas.classCount = c.atlasClassCount;
        FiberSet left = setOf({lineFiber({{0, 0, 0}, {1, 0, 0}}), lineFiber({{0, 1, 0}, {1, 1, 0}})});
        left.labels = {2, 0};
        left.classCount = 3;
        left.selected[0] = 1;
        left.visible[1] = 0;
        const Untouched before(left, atlas);
        const uint64_t points = left.pointsStamp;
        NoProgress quiet;
        const AtlasTransferReport report = classifyFromAtlas(left, atlas, quiet);
        EXPECT_EQ(report.outcome.kind, Outcome::Failed);
        EXPECT_EQ(report.outcome.message, "Please give some input before you do this!");
        before.check(left, atlas);
        EXPECT_EQ(left.visible[1], 0);
        EXPECT_EQ(left.pointsStamp, points);
    }

    // The transfer itself, given no class or no prototype, changes nothing.
    FiberSet left = setOf({lineFiber({{0, 0, 0}, {1, 0, 0}})});
    left.labels = {1};
    left.classCount = 2;
    NoProgress quiet;
    const std::vector<Fiber> one{lineFiber({{0, 0, 0}, {1, 0, 0}})};
    const std::vector<int32_t> ids{0};
    EXPECT_EQ(transferLabels(left, one, ids, 0, quiet).message, "Please give some input before you do this!");
    EXPECT_EQ(transferLabels(left, {}, {}, 4, quiet).message, "Please give some input before you do this!");
    EXPECT_EQ(left.labels, (std::vector<int32_t>{1}));
    EXPECT_EQ(left.classCount, 2);
}

class CancelAfter final : public Progress {
public:
    explicit CancelAfter(int calls) : left_(calls) {}
    bool update(double) override { return left_-- > 0; }

private:
    int left_;
};

// Refused or cancelled, a transfer changes neither set; without an atlas it
// says so.
TEST(Transfer, RefusalsAndCancelsChangeNothing) {
    FiberSet left = phantomSet(40, 31);
    left.labels[3] = 1;
    left.classCount = 2;
    left.selected[5] = 1;
    FiberSet atlas = phantomSet(30, 32);
    for (size_t i = 0; i < 30; ++i) atlas.labels[i] = static_cast<int32_t>(i % 5);
    atlas.classCount = 5;
    const Untouched before(left, atlas);
    NoProgress quiet;

    FiberSet none;
    EXPECT_EQ(classifyFromAtlas(left, none, quiet).outcome.message, "Please load the right data set!");
    before.check(left, atlas);

    // The atlas's own table needs computing first (its closest-point and
    // profile tables): cancelled there, and cancelled later in the transfer
    // (which must not keep the table). Each table asks at least once.
    for (int calls : {0, 1, 2}) {
        SCOPED_TRACE(calls);
        CancelAfter cancel(calls);
        EXPECT_EQ(classifyFromAtlas(left, atlas, cancel).outcome.kind, Outcome::Cancelled);
        before.check(left, atlas);
    }
    // Not even one class's table fits: refused. (A budget that holds the
    // classes' tables but not the (N + P)^2 one takes the nearest-prototype
    // path instead; see the tests of the options.)
    {
        ScopedTableBudget tiny(100);
        const AtlasTransferReport refused = classifyFromAtlas(left, atlas, quiet);
        EXPECT_EQ(refused.outcome.kind, Outcome::Failed);
        EXPECT_NE(refused.outcome.message.find("Not enough memory"), std::string::npos);
        before.check(left, atlas);
    }

    // Run through: the atlas keeps the Mean table computed for it.
    const AtlasTransferReport done = classifyFromAtlas(left, atlas, quiet);
    ASSERT_TRUE(done.outcome.ok()) << done.outcome.message;
    EXPECT_TRUE(done.atlasTableComputed);
    ASSERT_TRUE(atlas.combinedDistances.has_value());
    FiberSet reference = phantomSet(30, 32);
    ASSERT_TRUE(computeDistanceMatrix(reference, DistanceMean, 0.0f, 0.0f, quiet).ok());
    EXPECT_EQ(*atlas.combinedDistances, *reference.combinedDistances);
    EXPECT_EQ(left.classCount, 5);
}

}  // namespace
}  // namespace vardel
