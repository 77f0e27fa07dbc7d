// The transfer beyond its plain form: prototypes class by class, each
// target fiber against the prototypes only, and the rejection distance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/distance_matrix.h"
#include "analysis/memory_guard.h"
#include "atlas/nearest_prototype.h"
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

constexpr int kBundleFibers = 60;
constexpr int kStrays = 8;

// The phantom's bundles (five shapes, or nine alike bundles of the grid)
// as classes of a class count two larger (the last two have no fiber),
// every eleventh fiber unlabelled; no table of its own.
FiberSet labelledAtlas(PhantomLayout layout = PhantomLayout::Shapes) {
    const int bundles = layout == PhantomLayout::Grid ? 9 : 5;
    FiberSet atlas = phantomSet(120, 51, 30, layout);
    for (size_t i = 0; i < atlas.labels.size(); ++i)
        atlas.labels[i] = i % 11 == 10 ? -1 : static_cast<int32_t>(i % static_cast<size_t>(bundles));
    atlas.classCount = bundles + 2;
    return atlas;
}

// Other fibers of the same bundles (fiber i in bundle i % 5), then straight
// strays far from every bundle.
FiberSet targetWithStrays() {
    std::vector<Fiber> fibers = phantomSet(kBundleFibers, 52).fibers;
    for (int k = 0; k < kStrays; ++k) {
        const float x = 400.0f + 15.0f * static_cast<float>(k);
        fibers.push_back(lineFiber({{x, 0, 0}, {x, 20, 5}, {x + 3, 40, 10}}));
    }
    return setOf(fibers);
}

struct Nearest {
    std::vector<int32_t> classes;
    std::vector<float> distances;
};

// Every target against every prototype by the plain double loop.
Nearest plainNearest(const FiberSet& target, const FiberSet& atlas, const AtlasPrototypes& prototypes) {
    Nearest out;
    for (const Fiber& t : target.fibers) {
        float best = std::numeric_limits<float>::infinity();
        int32_t cls = -1;
        for (int k = 0; k < prototypes.count(); ++k) {
            const Fiber& p = atlas.fibers[static_cast<size_t>(prototypes.fibers[static_cast<size_t>(k)])];
            const float d = (meanClosestPointDistance(p, t) + meanClosestPointDistance(t, p)) / 2.0f;
            if (d < best) {
                best = d;
                cls = prototypes.classIds[static_cast<size_t>(k)];
            }
        }
        out.classes.push_back(cls);
        out.distances.push_back(best);
    }
    return out;
}

AtlasPrototypes wholeTablePrototypes(const FiberSet& atlas) {
    FiberSet withTable = atlas;
    NoProgress quiet;
    EXPECT_TRUE(computeDistanceMatrix(withTable, DistanceMean, 0.0f, 0.0f, quiet).ok());
    return buildAtlasPrototypes(withTable);
}

// Each class covered on a table of its own members gives the prototypes of
// the atlas's whole Mean table (the cover never looks outside the class),
// and the transfer beyond the size limit uses them without computing or
// keeping the atlas's table; below the limit it computes and keeps it.
TEST(TransferOptions, ClassByClassPrototypesAreTheWholeTablesOnes) {
    NoProgress quiet;
    for (const PhantomLayout layout : {PhantomLayout::Shapes, PhantomLayout::Grid}) {
        SCOPED_TRACE(static_cast<int>(layout));
        const FiberSet atlas = labelledAtlas(layout);
        const AtlasPrototypes whole = wholeTablePrototypes(atlas);
        AtlasPrototypes perClass;
        ASSERT_TRUE(buildAtlasPrototypesPerClass(atlas, quiet, perClass).ok());
        EXPECT_EQ(perClass.fibers, whole.fibers);
        EXPECT_EQ(perClass.classIds, whole.classIds);
        // The grid's bundles lie close: the threshold cuts each into several.
        if (layout == PhantomLayout::Grid) EXPECT_GT(whole.count(), 2 * 9);
    }
    const AtlasPrototypes whole = wholeTablePrototypes(labelledAtlas());

    for (const int limit : {0, 10000}) {
        SCOPED_TRACE(limit);
        FiberSet right = labelledAtlas();
        FiberSet left = targetWithStrays();
        AtlasTransferOptions options;
        options.denseUpTo = limit;
        const AtlasTransferReport report = classifyFromAtlas(left, right, quiet, options);
        ASSERT_TRUE(report.outcome.ok()) << report.outcome.message;
        EXPECT_EQ(report.prototypeCount, whole.count());
        EXPECT_EQ(report.prototypesPerClass, limit == 0);
        EXPECT_EQ(report.nearestPrototypeOnly, limit == 0);
        EXPECT_EQ(report.atlasTableComputed, limit != 0);
        EXPECT_EQ(right.combinedDistances.has_value(), limit != 0);
        EXPECT_EQ(left.classCount, 7);
    }
}

// Labels and rejections on both paths against the plain loop: the
// nearest-prototype path gives each fiber its nearest prototype's class;
// the table path agrees with it on the bundles (far apart here); a fiber is
// rejected exactly when its nearest prototype lies beyond the distance. The
// prototypes are then those of the classes' own tables with neighbourhoods
// no wider than half the distance. A distance between the bundles'
// farthest fiber and the nearest stray rejects exactly the strays, 0 all.
TEST(TransferOptions, NearestPrototypeLabelsAndRejectionCounts) {
    const FiberSet atlas = labelledAtlas();
    const FiberSet target = targetWithStrays();
    const Nearest coarse = plainNearest(target, atlas, wholeTablePrototypes(atlas));
    const float bundleFarthest = *std::max_element(coarse.distances.begin(), coarse.distances.begin() + kBundleFibers);
    const float strayNearest = *std::min_element(coarse.distances.begin() + kBundleFibers, coarse.distances.end());
    ASSERT_LT(bundleFarthest, strayNearest) << "the fixture's strays must lie beyond the bundles";
    for (int i = 0; i < kBundleFibers; ++i) ASSERT_EQ(coarse.classes[static_cast<size_t>(i)], i % 5);

    const int n = target.fiberCount();
    const struct Case {
        const char* name;
        std::optional<float> reject;
        int rejected;  // -1: as the plain loop counts
    } cases[] = {
        {"no rejection", std::nullopt, 0},
        {"between bundles and strays", (bundleFarthest + strayNearest) / 2.0f, kStrays},
        {"within the bundles", bundleFarthest / 3.0f, -1},
        {"zero", 0.0f, n},
        {"far beyond", 1e6f, 0},
    };
    for (const Case& c : cases) {
        NoProgress quiet;
        AtlasPrototypes prototypes = wholeTablePrototypes(atlas);
        if (c.reject) ASSERT_TRUE(buildAtlasPrototypesPerClass(atlas, quiet, prototypes, {}, *c.reject / 2.0f).ok());
        const Nearest plain = plainNearest(target, atlas, prototypes);
        int expectedRejected = 0;
        for (const float d : plain.distances) expectedRejected += c.reject && !(d <= *c.reject);
        if (c.rejected >= 0) EXPECT_EQ(expectedRejected, c.rejected) << c.name;
        if (c.reject && *c.reject < bundleFarthest)
            EXPECT_GT(prototypes.count(), wholeTablePrototypes(atlas).count()) << "finer prototypes";
        for (const bool nearestOnly : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (nearestOnly ? ", nearest prototype" : ", table"));
            FiberSet left = target;
            FiberSet right = atlas;
            AtlasTransferOptions options;
            options.rejectBeyond = c.reject;
            if (nearestOnly) options.denseUpTo = 0;
            else if (c.reject) options.denseUpTo = 1000000;  // the table, also with a rejection distance
            const AtlasTransferReport report = classifyFromAtlas(left, right, quiet, options);
            ASSERT_TRUE(report.outcome.ok()) << report.outcome.message;
            EXPECT_EQ(report.nearestPrototypeOnly, nearestOnly);
            EXPECT_EQ(report.prototypeCount, prototypes.count());
            EXPECT_EQ(report.rejected, expectedRejected);
            for (int i = 0; i < n; ++i) {
                const size_t k = static_cast<size_t>(i);
                const bool rejected = c.reject && !(plain.distances[k] <= *c.reject);
                if (rejected)
                    EXPECT_EQ(left.labels[k], -1) << i;
                else if (nearestOnly || i < kBundleFibers)
                    EXPECT_EQ(left.labels[k], plain.classes[k]) << i;
            }
        }
    }
}

// A rejection distance alone takes the nearest-prototype path (its labels
// are the same, the table would cost minutes at whole-brain size);
// --dense-up-to keeps the table.
TEST(TransferOptions, RejectionAloneComparesWithThePrototypesOnly) {
    NoProgress quiet;
    const struct Case {
        std::optional<int> denseUpTo;
        bool nearest;
    } cases[] = {{std::nullopt, true}, {1000000, false}, {10, true}};
    for (const Case& c : cases) {
        FiberSet left = targetWithStrays();
        FiberSet right = labelledAtlas();
        AtlasTransferOptions options;
        options.rejectBeyond = 20.0f;
        options.denseUpTo = c.denseUpTo;
        const AtlasTransferReport report = classifyFromAtlas(left, right, quiet, options);
        ASSERT_TRUE(report.outcome.ok());
        EXPECT_EQ(report.nearestPrototypeOnly, c.nearest) << c.denseUpTo.value_or(-1);
        EXPECT_EQ(report.rejected, kStrays);
    }
}

// Neighbourhoods narrower than the threshold's width are those of each
// class's Mean table in millimetres, also with a fiber without points in a
// class (beyond every neighbourhood; a prototype of its own).
TEST(TransferOptions, NarrowNeighbourhoodsComeFromTheMillimetreTable) {
    FiberSet shapes = labelledAtlas();
    std::vector<Fiber> fibers = shapes.fibers;
    fibers.insert(fibers.begin() + 7, Fiber{});
    FiberSet atlas = setOf(fibers);
    atlas.labels = shapes.labels;
    atlas.labels.insert(atlas.labels.begin() + 7, 2);
    atlas.classCount = shapes.classCount;
    NoProgress quiet;
    const float scale = *atlasDistanceScale(atlas, quiet);
    for (const float widest : {0.5f, 2.0f, kPrototypeThreshold * scale / 4.0f}) {
        SCOPED_TRACE(widest);
        AtlasPrototypes expected;
        for (int32_t c = 0; c < atlas.classCount; ++c) {
            std::vector<int> members;
            for (size_t i = 0; i < atlas.labels.size(); ++i)
                if (atlas.labels[i] == c) members.push_back(static_cast<int>(i));
            const size_t m = members.size();
            std::vector<float> table(m * m);
            for (size_t i = 0; i < m; ++i)
                for (size_t j = 0; j < m; ++j) {
                    const Fiber& a = atlas.fibers[static_cast<size_t>(members[i])];
                    const Fiber& b = atlas.fibers[static_cast<size_t>(members[j])];
                    table[i * m + j] = i == j ? 0.0f : (meanClosestPointDistance(a, b) + meanClosestPointDistance(b, a)) * 0.5f;
                }
            for (const int b : extractClassPrototypes(std::vector<int32_t>(m, c), table, c, widest)) {
                expected.fibers.push_back(members[static_cast<size_t>(b)]);
                expected.classIds.push_back(c);
            }
        }
        AtlasPrototypes perClass;
        ASSERT_TRUE(buildAtlasPrototypesPerClass(atlas, quiet, perClass, {}, widest).ok());
        EXPECT_EQ(perClass.fibers, expected.fibers);
        EXPECT_EQ(perClass.classIds, expected.classIds);
        EXPECT_NE(std::find(perClass.fibers.begin(), perClass.fibers.end(), 7), perClass.fibers.end());
    }
}

// The cheap bound that skips pairs beyond the rejection distance changes no
// answer within it: with and without it, every fiber that has a prototype
// within the distance gets the same nearest one and distance.
TEST(TransferOptions, BoundedSearchKeepsEveryAnswerWithinTheDistance) {
    const FiberSet atlas = labelledAtlas();
    const AtlasPrototypes prototypes = wholeTablePrototypes(atlas);
    std::vector<Fiber> fibers;
    for (const int b : prototypes.fibers) fibers.push_back(atlas.fibers[static_cast<size_t>(b)]);
    // A prototype of fewer points than the bound takes at once, near the strays.
    fibers.push_back(lineFiber({{405, 0, 0}, {405, 20, 5}, {408, 40, 10}}));
    const FiberSet target = targetWithStrays();
    NoProgress quiet;
    std::vector<int32_t> allNearest, boundNearest;
    std::vector<float> allDistance, boundDistance;
    ASSERT_TRUE(findNearestPrototypes(target.fibers, fibers, std::nullopt, allNearest, allDistance, quiet));
    std::vector<float> sorted = allDistance;
    std::sort(sorted.begin(), sorted.end());
    for (const KernelPath path : {KernelPath::Automatic, KernelPath::Portable}) {
        for (const float within : {sorted[5], sorted[sorted.size() / 2], sorted[sorted.size() - 3]}) {
            SCOPED_TRACE(std::to_string(within) + (path == KernelPath::Portable ? " portable" : ""));
            KernelOptions kernel;
            kernel.path = path;
            ASSERT_TRUE(findNearestPrototypes(target.fibers, fibers, within, boundNearest, boundDistance, quiet, kernel));
            for (size_t t = 0; t < allDistance.size(); ++t) {
                if (allDistance[t] <= within) {
                    EXPECT_EQ(boundNearest[t], allNearest[t]) << t;
                    EXPECT_EQ(boundDistance[t], allDistance[t]) << t;
                } else {
                    EXPECT_GT(boundDistance[t], within) << t;
                }
            }
        }
    }
}

// Where the (N + P)^2 table and the atlas's own tables would not fit but a
// class's does, the transfer takes the linear path instead of refusing.
TEST(TransferOptions, TablesThatDoNotFitTakeTheLinearPath) {
    NoProgress quiet;
    FiberSet expectedLeft = targetWithStrays();
    FiberSet expectedRight = labelledAtlas();
    AtlasTransferOptions linear;
    linear.denseUpTo = 0;
    ASSERT_TRUE(classifyFromAtlas(expectedLeft, expectedRight, quiet, linear).outcome.ok());

    FiberSet left = targetWithStrays();
    FiberSet right = labelledAtlas();
    const ScopedTableBudget budget(12000);
    ASSERT_FALSE(checkTablesFit(left.fiberCount() + 10, 1).ok());
    const AtlasTransferReport report = classifyFromAtlas(left, right, quiet);
    ASSERT_TRUE(report.outcome.ok()) << report.outcome.message;
    EXPECT_TRUE(report.prototypesPerClass);
    EXPECT_TRUE(report.nearestPrototypeOnly);
    EXPECT_EQ(left.labels, expectedLeft.labels);
}

class CountCalls final : public Progress {
public:
    int calls = 0;
    bool update(double) override {
        ++calls;
        return true;
    }
};

class CancelAfter final : public Progress {
public:
    explicit CancelAfter(int calls) : left_(calls) {}
    bool update(double) override { return left_-- > 0; }

private:
    int left_;
};

// Bad options are refused before any work; a cancel anywhere on the new
// paths (the atlas's scale, a class's table, a block of targets, the last
// step) changes nothing.
TEST(TransferOptions, BadOptionsAndCancelsChangeNothing) {
    FiberSet left = targetWithStrays();
    left.labels[2] = 1;
    left.classCount = 3;
    left.selected[4] = 1;
    FiberSet right = labelledAtlas();
    const Untouched before(left, right);
    NoProgress quiet;
    const struct Bad {
        const char* name;
        std::optional<float> reject;
        std::optional<int> denseUpTo;
    } bad[] = {
        {"negative distance", -1.0f, std::nullopt},
        {"NaN distance", std::numeric_limits<float>::quiet_NaN(), std::nullopt},
        {"infinite distance", std::numeric_limits<float>::infinity(), std::nullopt},
        {"negative size", 5.0f, -1},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        AtlasTransferOptions options;
        options.rejectBeyond = b.reject;
        options.denseUpTo = b.denseUpTo;
        const AtlasTransferReport report = classifyFromAtlas(left, right, quiet, options);
        EXPECT_EQ(report.outcome.kind, Outcome::Failed);
        before.check(left, right);
    }

    AtlasTransferOptions options;
    options.rejectBeyond = 4.0f;
    options.denseUpTo = 0;
    FiberSet countLeft = left, countRight = right;
    CountCalls count;
    ASSERT_TRUE(classifyFromAtlas(countLeft, countRight, count, options).outcome.ok());
    ASSERT_GT(count.calls, 4);
    for (const int calls : {0, count.calls / 3, 2 * count.calls / 3, count.calls - 1}) {
        SCOPED_TRACE(calls);
        CancelAfter cancel(calls);
        EXPECT_EQ(classifyFromAtlas(left, right, cancel, options).outcome.kind, Outcome::Cancelled);
        before.check(left, right);
    }
}

TEST(TransferOptions, RejectDistanceTextIsReadOrRefused) {
    const struct Case {
        const char* text;
        std::optional<float> value;
        bool error;
    } cases[] = {
        {"", std::nullopt, false},   {"   ", std::nullopt, false}, {"7.5", 7.5f, false},
        {" 12 ", 12.0f, false},      {"0", 0.0f, false},           {"-1", std::nullopt, true},
        {"abc", std::nullopt, true}, {"5mm", std::nullopt, true},  {"nan", std::nullopt, true},
        {"inf", std::nullopt, true}, {"1e60", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const RejectParse r = parseRejectDistance(c.text);
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.error.has_value(), c.error);
    }
}

}  // namespace
}  // namespace vardel
