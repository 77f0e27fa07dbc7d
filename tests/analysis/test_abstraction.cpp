#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "analysis/distance_matrix.h"
#include "analysis/embedding.h"
#include "analysis/line_abstraction.h"
#include "analysis/memory_guard.h"
#include "data/fiber_set.h"
#include "test_abstraction_fixture.h"
#include "common/progress.h"

namespace vardel {
namespace {

using test::abstractionFixture;

std::vector<std::vector<float>> pointsOf(const std::vector<Fiber>& fibers) {
    std::vector<std::vector<float>> all;
    for (const Fiber& f : fibers) {
        std::vector<float> flat;
        for (const Vec3& p : f.points) flat.insert(flat.end(), {p.x, p.y, p.z});
        all.push_back(flat);
    }
    return all;
}

std::vector<float> flat(const std::vector<Point2>& points) {
    std::vector<float> v;
    for (const Point2& p : points) v.insert(v.end(), {p.x, p.y});
    return v;
}

// What a test compares between two moments of a set.
struct Snapshot {
    std::vector<std::vector<float>> fibers;
    std::vector<float> embedding, closest, profile, fa, combined;
    std::vector<int32_t> labels, abstractIndex;
    int32_t classCount, abstractShown;
    uint8_t available;
    size_t originalBackups;
    int vertexTotal;

    explicit Snapshot(const FiberSet& s)
        : fibers(pointsOf(s.fibers)), embedding(flat(s.embedding)), closest(s.closestPointDistances),
          profile(s.profileDistances), fa(s.faDistances),
          combined(s.combinedDistances ? *s.combinedDistances : std::vector<float>{-1.0f}), labels(s.labels),
          abstractIndex(s.abstractIndex), classCount(s.classCount), abstractShown(s.abstractShown),
          available(s.abstractionAvailable), originalBackups(s.originalFibers.size()),
          vertexTotal(s.vertexTotal()) {}

    void expectEqual(const Snapshot& o) const {
        EXPECT_EQ(fibers, o.fibers);
        EXPECT_EQ(embedding, o.embedding);
        EXPECT_EQ(closest, o.closest);
        EXPECT_EQ(profile, o.profile);
        EXPECT_EQ(fa, o.fa);
        EXPECT_EQ(combined, o.combined);
        EXPECT_EQ(labels, o.labels);
        EXPECT_EQ(abstractIndex, o.abstractIndex);
        EXPECT_EQ(classCount, o.classCount);
        EXPECT_EQ(abstractShown, o.abstractShown);
        EXPECT_EQ(available, o.available);
        EXPECT_EQ(originalBackups, o.originalBackups);
        EXPECT_EQ(vertexTotal, o.vertexTotal);
    }
};

Outcome abstractOnce(FiberSet& set, int& elapsedMs) {
    NoProgress progress;
    return abstractLines(set, 7u, elapsedMs, progress);
}

TEST(AbstractLines, CloseFibersBecomeTheirMeanAndAFarFiberKeepsItsShape) {
    FiberSet set = abstractionFixture();
    const std::vector<Fiber> originals = set.fibers;
    set.labels = {3, 4, 5};
    set.classCount = 6;
    int elapsedMs = -1;
    ASSERT_TRUE(abstractOnce(set, elapsedMs).ok());
    EXPECT_GE(elapsedMs, 0);

    ASSERT_EQ(set.fiberCount(), 2);
    EXPECT_EQ(set.abstractIndex, (std::vector<int32_t>{0, 0, 1}));
    ASSERT_EQ(set.fibers[0].pointCount, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(set.fibers[0].points[i].x, static_cast<float>(i));
        EXPECT_FLOAT_EQ(set.fibers[0].points[i].y, 0.1f);
        EXPECT_FLOAT_EQ(set.fibers[0].points[i].z, 0.0f);
    }
    ASSERT_EQ(set.fibers[1].pointCount, 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_NEAR(set.fibers[1].points[i].x, originals[2].points[i].x, 1e-5f);
        EXPECT_NEAR(set.fibers[1].points[i].y, originals[2].points[i].y, 1e-5f);
        EXPECT_NEAR(set.fibers[1].points[i].z, originals[2].points[i].z, 1e-5f);
    }
    EXPECT_FLOAT_EQ(set.fibers[0].meanFA, 0.4f);
    EXPECT_FLOAT_EQ(set.fibers[1].meanFA, 0.8f);
    for (const Fiber& line : set.fibers) {
        EXPECT_EQ(line.profileSize, 20);
        EXPECT_EQ(line.meanFrameTrace, 1.0f);
        EXPECT_EQ(line.meanLinear, 1.0f);
        EXPECT_EQ(line.meanPlanar, 1.0f);
        EXPECT_EQ(line.meanSpherical, 1.0f);
    }

    // Shown: the lines, with their own tables and embedding, both kept as
    // the abstract backup beside the untouched originals.
    EXPECT_EQ(set.abstractionAvailable, 1);
    EXPECT_EQ(set.abstractShown, 1);
    EXPECT_EQ(pointsOf(set.originalFibers), pointsOf(originals));
    EXPECT_EQ(flat(set.originalEmbedding), flat(abstractionFixture().embedding));
    EXPECT_EQ(set.originalClosestPointDistances, abstractionFixture().closestPointDistances);
    EXPECT_EQ(set.originalProfileDistances, abstractionFixture().profileDistances);
    EXPECT_EQ(set.originalFaDistances, abstractionFixture().faDistances);
    EXPECT_EQ(pointsOf(set.abstractFibers), pointsOf(set.fibers));
    EXPECT_EQ(flat(set.abstractEmbedding), flat(set.embedding));
    EXPECT_EQ(set.abstractClosestPointDistances, set.closestPointDistances);
    ASSERT_EQ(set.closestPointDistances.size(), 4u);
    ASSERT_TRUE(set.combinedDistances.has_value());
    ASSERT_EQ(set.combinedDistances->size(), 4u);
    EXPECT_EQ((*set.combinedDistances)[0], 0.0f);
    EXPECT_EQ((*set.combinedDistances)[1], (*set.combinedDistances)[2]);
    EXPECT_EQ(set.embeddingCount(), 2);
    ASSERT_EQ(set.embedding3D.size(), 6u);
    EXPECT_EQ(set.embedding3D[3], set.embedding[1].x);

    // A line takes the label of its highest-index member; classCount stays.
    EXPECT_EQ(set.labels, (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(set.classCount, 6);
    EXPECT_EQ(set.selected.size(), 2u);
    EXPECT_EQ(set.vertexTotal(), 12);
    EXPECT_EQ(set.colorArray.size(), 48u);
}

TEST(AbstractLines, SecondRunChangesNothing) {
    FiberSet set = abstractionFixture();
    int elapsedMs = 0;
    ASSERT_TRUE(abstractOnce(set, elapsedMs).ok());
    set.labels = {1, 2};
    const Snapshot before(set);
    elapsedMs = -5;
    EXPECT_TRUE(abstractOnce(set, elapsedMs).ok());
    EXPECT_EQ(elapsedMs, -5);
    Snapshot(set).expectEqual(before);
}

TEST(AbstractLines, RefusesWithoutItsInputsAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(FiberSet&)> spoil;
        std::string message;  // empty: the memory guard's own text
    };
    const Case cases[] = {
        {"no distance matrix", [](FiberSet& s) { s.combinedDistances.reset(); }, kNoDistanceMatrixMessage},
        {"a matrix of another list", [](FiberSet& s) { s.combinedDistances->pop_back(); },
         kNoDistanceMatrixMessage},
        {"no embedding", [](FiberSet& s) { s.embedding.clear(); }, kNoEmbeddingMessage},
        {"no 3D embedding",
         [](FiberSet& s) {
             s.embedding3D.clear();
             s.embeddingLoaded = 0;
         },
         kNoEmbeddingMessage},
        {"tables beyond the memory", [](FiberSet&) {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FiberSet set = abstractionFixture();
        c.spoil(set);
        const Snapshot before(set);
        int elapsedMs = -1;
        Outcome result;
        if (c.message.empty()) {
            ScopedTableBudget budget(16);
            result = abstractOnce(set, elapsedMs);
        } else {
            result = abstractOnce(set, elapsedMs);
        }
        EXPECT_EQ(result.kind, Outcome::Failed);
        if (c.message.empty())
            EXPECT_NE(result.message.find("memory"), std::string::npos) << result.message;
        else
            EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(elapsedMs, -1);
        Snapshot(set).expectEqual(before);
        EXPECT_TRUE(set.abstractFibers.empty());
    }
}

// Counts the progress calls and asks to cancel at the given one.
class CancelAt final : public Progress {
public:
    explicit CancelAt(int call) : call_(call) {}
    bool update(double) override { return ++calls != call_; }
    int calls = 0;

private:
    int call_;
};

TEST(AbstractLines, CancelledInAnyPhaseLeavesTheSetAsItWas) {
    // A run without cancelling tells where the phases ask: the first two
    // calls are the two lines, the third starts the tables, the last is the
    // embedding's.
    int totalCalls = 0;
    {
        FiberSet set = abstractionFixture();
        CancelAt never(-1);
        int elapsedMs = 0;
        ASSERT_TRUE(abstractLines(set, 7u, elapsedMs, never).ok());
        totalCalls = never.calls;
    }
    ASSERT_GT(totalCalls, 3);
    for (int call : {1, 2, 3, totalCalls}) {
        SCOPED_TRACE("cancel at call " + std::to_string(call));
        FiberSet set = abstractionFixture();
        const Snapshot before(set);
        CancelAt cancel(call);
        int elapsedMs = -1;
        EXPECT_EQ(abstractLines(set, 7u, elapsedMs, cancel).kind, Outcome::Cancelled);
        Snapshot(set).expectEqual(before);
        EXPECT_EQ(elapsedMs, -1);
    }
}

TEST(SwitchAbstraction, TwoSwitchesReturnAndLabelsTravelBothWays) {
    FiberSet set = abstractionFixture();
    int elapsedMs = 0;
    ASSERT_TRUE(abstractOnce(set, elapsedMs).ok());
    set.classCount = 10;
    set.labels = {7, -1};
    const Snapshot lines(set);

    set.selected[0] = 1;
    set.visible[1] = 0;
    set.passesFilter[1] = 0;
    switchAbstraction(set, 1u);
    // The originals come back whole; a line's label is now on all its fibers.
    EXPECT_EQ(set.abstractShown, 0);
    EXPECT_EQ(pointsOf(set.fibers), pointsOf(abstractionFixture().fibers));
    EXPECT_EQ(flat(set.embedding), flat(abstractionFixture().embedding));
    EXPECT_EQ(set.closestPointDistances, abstractionFixture().closestPointDistances);
    EXPECT_EQ(set.profileDistances, abstractionFixture().profileDistances);
    ASSERT_TRUE(set.combinedDistances.has_value());
    // Mean of the directed table: (1.0 + 0.9) / 2 between fibers 1 and 2.
    EXPECT_FLOAT_EQ((*set.combinedDistances)[5], 0.95f);
    EXPECT_EQ(set.labels, (std::vector<int32_t>{7, 7, -1}));
    EXPECT_EQ(set.classCount, 10);
    EXPECT_EQ(set.selected, (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(set.visible, (std::vector<uint8_t>{1, 1, 1}));
    EXPECT_EQ(set.passesFilter, (std::vector<uint8_t>{1, 1, 1}));
    EXPECT_EQ(set.vertexTotal(), 17);
    EXPECT_EQ(set.embedding3D.size(), 9u);
    EXPECT_FLOAT_EQ(set.faMin, 0.3f);  // the lines range from 0.4

    switchAbstraction(set, 1u);
    Snapshot(set).expectEqual(lines);

    // Labels of the originals reach a line through its highest-index member.
    switchAbstraction(set, 1u);
    set.labels = {2, 8, 9};
    switchAbstraction(set, 1u);
    EXPECT_EQ(set.labels, (std::vector<int32_t>{8, 9}));
}

TEST(SwitchAbstraction, DoesNothingWithoutAnAbstraction) {
    FiberSet set = abstractionFixture();
    set.labels = {1, 2, 3};
    const Snapshot before(set);
    switchAbstraction(set, 1u);
    Snapshot(set).expectEqual(before);
}

// With a one-sided matrix a later neighbourhood can take every fiber of an
// earlier line; that line still gets a finite position for its embedding.
TEST(AbstractLines, ALineLeftWithoutFibersStillGetsAFinitePlace) {
    FiberSet set = abstractionFixture();
    Fiber extra;
    extra.setPoints({{0, 5, 0}, {1, 5, 0}, {2, 5, 0}});
    extra.computeCurvature();
    set.fibers.push_back(extra);
    runAfterLoadSequence(set, {});
    const float far = 0.9f;
    // Row i lists the fibers i is close to: 0 -> 1, 2 -> 0, 3 -> 1.
    std::vector<float> table(16, far);
    for (int i = 0; i < 4; ++i) table[i * 4 + i] = 0.0f;
    table[0 * 4 + 1] = 0.01f;
    table[2 * 4 + 0] = 0.01f;
    table[3 * 4 + 1] = 0.01f;
    set.combinedDistances = table;
    set.closestPointDistances = table;
    set.profileDistances.assign(16, 0.0f);
    set.faDistances.assign(16, 0.0f);
    set.embedding.push_back({0.1f, 0.1f});
    set.embedding3D.insert(set.embedding3D.end(), {0.1f, 0.1f, 0.5f});

    int elapsedMs = 0;
    ASSERT_TRUE(abstractOnce(set, elapsedMs).ok());
    EXPECT_EQ(set.fiberCount(), 3);
    EXPECT_EQ(set.abstractIndex, (std::vector<int32_t>{1, 2, 1, 2}));
    for (const Point2& p : set.embedding) {
        EXPECT_TRUE(std::isfinite(p.x));
        EXPECT_TRUE(std::isfinite(p.y));
    }
}

}  // namespace
}  // namespace vardel
