// The analyses on group representatives: each result must be the one the
// same analysis gives on a set made of the representative fibers alone,
// spread to every member of each group.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/distance_matrix.h"
#include "analysis/embedding.h"
#include "analysis/embedding_clustering.h"
#include "analysis/label_propagation.h"
#include "analysis/line_abstraction.h"
#include "analysis/memory_guard.h"
#include "analysis/representatives.h"
#include "analysis/single_linkage.h"
#include "analysis/streamline_fixtures.h"
#include "common/progress.h"

namespace vardel {

bool operator==(Point2 a, Point2 b) { return a.x == b.x && a.y == b.y; }

namespace {

constexpr float kThreshold = 15.0f;

// The representatives as a set of their own, built apart from the grouping
// code: the oracle the spread results are held against.
FiberSet representativeFibers(const FiberSet& full, const StreamlineGroups& groups) {
    FiberSet set;
    // One fiber is copied per representative, in group order, so fiber g of the returned set
    // stands for group g. Every index comparison between the oracle and the grouping relies on
    // this.
    for (const int32_t rep : groups.representatives) {
        set.fibers.emplace_back();
        set.fibers.back().copyFrom(full.fibers[static_cast<size_t>(rep)]);
    }
    set.resetFiberFlags();
    return set;
}

// The fixture groups a 400-fiber phantom set at kThreshold and also builds own_ from the
// representative fibers alone. Both get mean distance matrices, so each test can run an analysis
// on the grouping and on own_ and compare the two results.
class Representatives : public ::testing::Test {
protected:
    void SetUp() override {
        full_ = test::phantomFiberSet(400, 31);
        NoProgress progress;
        // The two asserts after the grouping require that it merged some fibers but still left
        // more than ten groups. With one group per fiber, or only a few groups, the spread
        // comparisons would prove little.
        ASSERT_TRUE(groupRepresentatives(full_, kThreshold, progress, reps_).ok());
        ASSERT_GT(reps_.representativeCount(), 10);
        ASSERT_LT(reps_.representativeCount(), full_.fiberCount());
        own_ = representativeFibers(full_, reps_.groups);
        // Both matrices use the same method and the same zero parameters. That is why the
        // distance-table test can compare them for exact equality rather than within a tolerance.
        ASSERT_TRUE(computeDistanceMatrix(reps_, DistanceMean, 0.0f, 0.0f, progress).ok());
        ASSERT_TRUE(computeDistanceMatrix(own_, DistanceMean, 0.0f, 0.0f, progress).ok());
    }

    // Every member of group g holds expected[g].
    template <typename T, typename Of>
    void expectSpread(const std::vector<T>& expected, const Of& valueOf) const {
        // Every fiber of the full set is checked against the expected value of its own group.
        // ASSERT_GE requires that no fiber is left outside a group, and the first mismatch ends
        // the helper.
        for (int i = 0; i < full_.fiberCount(); ++i) {
            const int32_t g = reps_.groups.groupOf[static_cast<size_t>(i)];
            ASSERT_GE(g, 0);
            ASSERT_EQ(valueOf(i), expected[static_cast<size_t>(g)]) << "fiber " << i << " of group " << g;
        }
    }

    FiberSet full_;
    RepresentativeAnalysis reps_;
    FiberSet own_;
    // Tests use this member for progress, while SetUp passes its own local NoProgress.
    NoProgress progress_;
};

// Each group must contain its own representative. Its fiber in reps_.set must hold the same number
// of points as the original, and the same x coordinates.
TEST_F(Representatives, GroupingKeepsTheRepresentativeFibersAndBelongsToItsFiberList) {
    EXPECT_EQ(reps_.fiberCount, full_.fiberCount());
    for (int g = 0; g < reps_.representativeCount(); ++g) {
        const auto members = reps_.groups.membersOf(g);
        const int32_t rep = reps_.groups.representatives[static_cast<size_t>(g)];
        EXPECT_NE(std::find(members.begin(), members.end(), rep), members.end());
        const auto& a = reps_.set.fibers[static_cast<size_t>(g)].points;
        const auto& b = full_.fibers[static_cast<size_t>(rep)].points;
        ASSERT_EQ(a.size(), b.size());
        for (size_t k = 0; k < a.size(); ++k) EXPECT_EQ(a[k].x, b[k].x);
    }
    EXPECT_EQ(representativesDescription(reps_),
              "ran on " + std::to_string(reps_.representativeCount()) + " representatives of 400 fibers");
    // A grouping belongs to a set only for the threshold it was made with; asking with 10 instead
    // of 15 gives false.
    EXPECT_TRUE(reps_.belongsTo(full_, kThreshold));
    EXPECT_FALSE(reps_.belongsTo(full_, 10.0f));
    // Renewing the stamp marks the fiber list as new, so the earlier grouping no longer belongs to
    // it, even at the default threshold.
    full_.renewFiberListStamp();
    EXPECT_FALSE(reps_.belongsTo(full_));
}

TEST_F(Representatives, DistanceTablesAreThoseOfTheRepresentativesAlone) {
    // The grouping's tables must equal the oracle's exactly. The full set gets no N x N combined
    // table at all.
    EXPECT_EQ(*reps_.set.combinedDistances, *own_.combinedDistances);
    EXPECT_EQ(reps_.set.closestPointDistances, own_.closestPointDistances);
    EXPECT_FALSE(full_.combinedDistances.has_value());
}

TEST_F(Representatives, EmbeddingPutsEveryMemberAtItsRepresentativesPoint) {
    int ms = 0;
    // The same arguments go to the grouped call and to the plain call on own_. The grouped call
    // must write one point per fiber of the full set.
    ASSERT_TRUE(createEmbedding(full_, reps_, 7, ms, progress_).ok());
    ASSERT_TRUE(computeEmbedding(own_, 7, ms, progress_).ok());
    ASSERT_EQ(full_.embeddingCount(), full_.fiberCount());
    expectSpread(own_.embedding, [&](int i) { return full_.embedding[static_cast<size_t>(i)]; });
    // The 3D companion lies over the points, as after "Create MDS".
    ASSERT_EQ(full_.embedding3D.size(), 3 * static_cast<size_t>(full_.fiberCount()));
    // embedding3D holds three floats per fiber. Element 3 * 5 is the first value of fiber 5's
    // triple, which must equal its 2D x.
    EXPECT_EQ(full_.embedding3D[3 * 5], full_.embedding[5].x);
}

TEST_F(Representatives, KMeansAndMeanShiftLabelMembersWithTheirRepresentativesCluster) {
    int ms = 0;
    ASSERT_TRUE(createEmbedding(full_, reps_, 7, ms, progress_).ok());
    // own_ takes the representatives' points from full_ instead of computing its own embedding, so
    // both clusterings start from identical points.
    for (size_t g = 0; g < own_.fibers.size(); ++g)
        own_.embedding.push_back(full_.embedding[static_cast<size_t>(reps_.groups.representatives[g])]);

    ASSERT_TRUE(clusterKMeans(full_, reps_, 5, 3).ok());
    ASSERT_TRUE(clusterKMeans(own_, 5, 3).ok());
    EXPECT_EQ(full_.classCount, 5);
    expectSpread(own_.labels, [&](int i) { return full_.labels[static_cast<size_t>(i)]; });

    // Mean shift runs on the same embeddings after k-means. Its labels replace the k-means ones
    // and are compared per group again, along with the class count.
    ASSERT_TRUE(clusterMeanShift(full_, reps_, 0.01f).ok());
    ASSERT_TRUE(clusterMeanShift(own_, 0.01f).ok());
    EXPECT_EQ(full_.classCount, own_.classCount);
    expectSpread(own_.labels, [&](int i) { return full_.labels[static_cast<size_t>(i)]; });
}

// K-means leaves hidden fibers' labels; a group with a shown member still
// takes part, and only its shown members follow.
TEST_F(Representatives, KMeansKeepsTheLabelsOfHiddenMembers) {
    int ms = 0;
    ASSERT_TRUE(createEmbedding(full_, reps_, 7, ms, progress_).ok());
    int g = 0;
    while (reps_.groups.membersOf(g).size() < 2) ++g;
    const auto members = reps_.groups.membersOf(g);
    // 77 lies outside the classes 0 to 3 that k-means with 4 classes can give, so any relabelling
    // of a member shows.
    for (const int32_t m : members) full_.labels[static_cast<size_t>(m)] = 77;
    // Only the first member is hidden, so the group still has shown members and still takes part
    // in k-means.
    full_.visible[static_cast<size_t>(members[0])] = 0;
    ASSERT_TRUE(clusterKMeans(full_, reps_, 4, 5).ok());
    EXPECT_EQ(full_.labels[static_cast<size_t>(members[0])], 77);
    const int32_t cluster = full_.labels[static_cast<size_t>(members[1])];
    EXPECT_GE(cluster, 0);
    EXPECT_LT(cluster, 4);
    // Starting at k = 1 skips the hidden member. Every shown member must share the one cluster.
    for (size_t k = 1; k < members.size(); ++k) EXPECT_EQ(full_.labels[static_cast<size_t>(members[k])], cluster);
}

TEST_F(Representatives, LinkageLevelsAreTheRepresentativesLevels) {
    ASSERT_TRUE(buildSingleLinkage(reps_, progress_).ok());
    ASSERT_TRUE(buildSingleLinkage(own_, progress_).ok());
    // Level l gives l + 1 classes and l + 2 class curves; for example, level 3 gives 4 classes and
    // 5 curves. The last level tried, representativeCount() - 1, gives one class per
    // representative.
    for (const int level : {0, 3, reps_.representativeCount() - 1}) {
        SCOPED_TRACE(level);
        applyLinkageLevel(full_, reps_, level);
        applyLinkageLevel(own_, level);
        EXPECT_EQ(full_.classCount, level + 1);
        EXPECT_EQ(full_.classCurves.size(), static_cast<size_t>(level) + 2);
        expectSpread(own_.labels, [&](int i) { return full_.labels[static_cast<size_t>(i)]; });
    }
    // A level beyond the representatives changes nothing.
    const std::vector<int32_t> before = full_.labels;
    // This level is one past the highest valid one. The labels saved just before must come back
    // untouched.
    applyLinkageLevel(full_, reps_, reps_.representativeCount());
    EXPECT_EQ(full_.labels, before);
}

// Seeds vote for their group (the class most of its labelled members hold);
// unlabelled members take the propagated class of their representative,
// the seeds keep theirs.
TEST_F(Representatives, PropagationSpreadsFromTheGroupsSeeds) {
    // There is one oracle seed per representative, and -1 means unlabelled.
    std::vector<int32_t> ownSeeds(own_.fibers.size(), -1);
    int voted = -1;
    // The first group with at least three members gets seeds 1, 2 and 2. Class 2 is held by most
    // of its seeds, so that group's representative is seeded with 2 in the oracle.
    for (int g = 0; g < reps_.representativeCount() && voted < 0; ++g) {
        const auto members = reps_.groups.membersOf(g);
        if (members.size() < 3) continue;
        full_.labels[static_cast<size_t>(members[0])] = 1;
        full_.labels[static_cast<size_t>(members[1])] = 2;
        full_.labels[static_cast<size_t>(members[2])] = 2;
        ownSeeds[static_cast<size_t>(g)] = 2;
        voted = g;
    }
    ASSERT_GE(voted, 0);
    // A second group with one seed of class 1, the last member of the last group.
    const int last = reps_.representativeCount() - 1;
    // The single class-1 seed must sit in a different group from the voted one, or it would join
    // that group's vote.
    ASSERT_NE(last, voted);
    full_.labels[static_cast<size_t>(reps_.groups.membersOf(last).back())] = 1;
    ownSeeds[static_cast<size_t>(last)] = 1;
    // Three classes cover the labels 1 and 2 used as seeds.
    full_.classCount = 3;
    // The labels are copied before propagation so each fiber's original seed can be told apart
    // afterwards.
    const std::vector<int32_t> seeds = full_.labels;
    ASSERT_TRUE(propagateLabels(full_, reps_).ok());
    // The oracle propagates over own_'s combined table alone, writing into ownSeeds in place.
    propagateLabels(std::span<int32_t>(ownSeeds), *own_.combinedDistances);
    ASSERT_NE(std::count(ownSeeds.begin(), ownSeeds.end(), 1), 1);  // class 1 spread too
    for (int i = 0; i < full_.fiberCount(); ++i) {
        const int32_t seed = seeds[static_cast<size_t>(i)];
        const int32_t g = reps_.groups.groupOf[static_cast<size_t>(i)];
        // A seed keeps its own class, even the class-1 member outvoted in its group. Every other
        // fiber takes its group's propagated class.
        EXPECT_EQ(full_.labels[static_cast<size_t>(i)], seed != -1 ? seed : ownSeeds[static_cast<size_t>(g)]);
    }
}

TEST_F(Representatives, RefusalsLeaveTheSetAsItWas) {
    // Without an embedding, clustering refuses; without the representatives'
    // distance matrix, the embedding, propagation and abstraction refuse.
    EXPECT_EQ(clusterKMeans(full_, reps_, 3, 1).message, kNoEmbeddingMessage);
    EXPECT_EQ(clusterMeanShift(full_, reps_, 0.01f).message, kNoEmbeddingMessage);
    // One labelled fiber gives propagation a seed, so it can fail only for lack of a distance
    // matrix.
    full_.classCount = 1;
    full_.labels[0] = 0;
    // bare is a fresh grouping of the same set with no distance matrix computed.
    RepresentativeAnalysis bare;
    ASSERT_TRUE(groupRepresentatives(full_, kThreshold, progress_, bare).ok());
    int ms = 0;
    EXPECT_EQ(createEmbedding(full_, bare, 1, ms, progress_).message, kNoDistanceMatrixMessage);
    EXPECT_EQ(propagateLabels(full_, bare).message, kNoDistanceMatrixMessage);
    EXPECT_FALSE(hasEmbedding(full_));
    // A grouping of another fiber list is refused as having no tables.
    full_.renewFiberListStamp();
    EXPECT_EQ(propagateLabels(full_, reps_).message, kNoDistanceMatrixMessage);
    EXPECT_EQ(createEmbedding(full_, reps_, 1, ms, progress_).message, kNoDistanceMatrixMessage);
    // Only fiber 0 is still labelled at the end, so none of the refused calls wrote any labels.
    EXPECT_EQ(std::count(full_.labels.begin(), full_.labels.end(), -1), full_.fiberCount() - 1);
}

TEST_F(Representatives, AbstractionOfTheRepresentativesCarriesEveryMember) {
    int ms = 0;
    ASSERT_TRUE(createEmbedding(full_, reps_, 7, ms, progress_).ok());
    // own_'s 2D and 3D points are rebuilt from each representative's entries in full_, so both
    // abstractions start from the same embedding.
    own_.embedding.clear();
    for (size_t g = 0; g < own_.fibers.size(); ++g) {
        const size_t rep = static_cast<size_t>(reps_.groups.representatives[g]);
        own_.embedding.push_back(full_.embedding[rep]);
        own_.embedding3D.insert(own_.embedding3D.end(), full_.embedding3D.begin() + 3 * rep,
                                full_.embedding3D.begin() + 3 * rep + 3);
    }
    own_.embeddingLoaded = 1;
    const std::vector<float> repTable = reps_.set.closestPointDistances;
    ASSERT_TRUE(abstractLines(full_, reps_, 7, ms, progress_).ok());
    ASSERT_TRUE(abstractLines(own_, 7, ms, progress_).ok());

    EXPECT_EQ(full_.abstractShown, 1);
    // After abstraction, the fiber list of full_ holds the lines, as many as the oracle makes. The
    // 400 originals stay in originalFibers.
    ASSERT_EQ(full_.fiberCount(), own_.fiberCount());
    ASSERT_EQ(full_.originalFibers.size(), 400u);
    // Each original fiber's abstractIndex must equal the line index that the oracle gives its
    // representative.
    expectSpread(own_.abstractIndex, [&](int i) { return full_.abstractIndex[static_cast<size_t>(i)]; });
    // The representatives' own tables are back for later analyses.
    EXPECT_EQ(reps_.set.closestPointDistances, repTable);
    // A class given to a line reaches all its fibers when switching back.
    full_.labels.assign(static_cast<size_t>(full_.fiberCount()), 0);
    full_.labels[0] = 1;
    full_.classCount = 2;
    switchAbstraction(full_, 7);
    ASSERT_EQ(full_.fiberCount(), 400);
    for (int i = 0; i < 400; ++i)
        EXPECT_EQ(full_.labels[static_cast<size_t>(i)], full_.abstractIndex[static_cast<size_t>(i)] == 0 ? 1 : 0);
    EXPECT_FALSE(full_.combinedDistances.has_value());
}

TEST(RepresentativeSettingsTest, RunOnRepresentativesAboveTheLimitOrWhereTablesDoNotFit) {
    struct Case {
        std::optional<int> above;
        int fibers;
        uint64_t budget;
        bool expected;
    };
    // The budget is four tables of 1000 x 1000 entries of 4 bytes each, which just fits 1000
    // fibers.
    const uint64_t fourTablesOf1000 = 4ull * 1000 * 1000 * 4;
    // With a limit, the rule is strictly above it: 100 fibers stay on every fiber, 101 go to
    // representatives, and limit 0 sends even one fiber. Without a limit, 1000 fibers fit the
    // budget and 1001 do not.
    const Case cases[] = {
        {100, 100, fourTablesOf1000, false},
        {100, 101, fourTablesOf1000, true},
        {0, 1, fourTablesOf1000, true},
        {std::nullopt, 1000, fourTablesOf1000, false},
        {std::nullopt, 1001, fourTablesOf1000, true},
        {5000, 1001, fourTablesOf1000, false},  // a number given is the only test
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fibers);
        // The budget is scoped to one case, so no case sees another's budget.
        ScopedTableBudget budget(c.budget);
        RepresentativeSettings settings;
        settings.above = c.above;
        EXPECT_EQ(runsOnRepresentatives(c.fibers, settings), c.expected);
    }
}

TEST(RepresentativeGrouping, RefusesBadThresholdsTooManyGroupsAndCancelLeavingTheOldGrouping) {
    const FiberSet full = test::phantomFiberSet(300, 4);
    NoProgress progress;
    RepresentativeAnalysis kept;
    ASSERT_TRUE(groupRepresentatives(full, kThreshold, progress, kept).ok());
    const int before = kept.representativeCount();
    // A threshold of zero, a negative one, NaN or infinity each fails outright.
    for (const float bad : {0.0f, -1.0f, std::nanf(""), INFINITY})
        EXPECT_EQ(groupRepresentatives(full, bad, progress, kept).kind, Outcome::Failed);
    {
        // The budget of 4 * 4 * 4 * 4 = 256 bytes fits only four tables of 4 x 4. A 1 mm threshold
        // on 300 fibers yields more groups than that, and the failure message says so.
        ScopedTableBudget tiny(4 * 4 * 4 * 4);  // four tables of 4 x 4
        const Outcome o = groupRepresentatives(full, 1.0f, progress, kept);
        EXPECT_EQ(o.kind, Outcome::Failed);
        EXPECT_NE(o.message.find("A larger threshold makes fewer groups."), std::string::npos) << o.message;
    }
    // CancelAt(1) makes the progress report cancelled, and groupRepresentatives then returns
    // Outcome::Cancelled.
    test::CancelAt cancel(1);
    EXPECT_EQ(groupRepresentatives(full, 5.0f, cancel, kept).kind, Outcome::Cancelled);
    // After every failure and the cancel, kept still holds the first grouping: the same group
    // count and kThreshold.
    EXPECT_EQ(kept.representativeCount(), before);
    EXPECT_EQ(kept.threshold, kThreshold);
}

}  // namespace
}  // namespace vardel
