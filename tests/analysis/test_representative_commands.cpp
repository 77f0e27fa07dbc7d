// The ribbon's analysis commands above the representative size limit, as
// a user reaches them, and below it, where nothing changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "analysis/distance_matrix.h"
#include "analysis/embedding.h"
#include "analysis/memory_guard.h"
#include "analysis/representatives.h"
#include "analysis/streamline_fixtures.h"
#include "app/command_table.h"
#include "app/commands/undo_commands.h"
#include "app/ribbon_description.h"
#include "selection/lasso.h"
#include "selection/pick_2d.h"
#include "selection/representative_picks.h"
#include "selection/selection.h"
#include "support/recording_host.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

using test::RecordingHost;

constexpr int kComputeDistance = 1201, kCreateMds = 1230, kPerform = 1212, kSingleLinkage = 1227,
              kLinkageLevel = 1222, kSemiSupervised = 1226, kAbstractLines = 1250;

class RepresentativeCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ws_.leftSet = test::phantomFiberSet(300, 12);
        ws_.representativeSettings.above = 100;  // 300 fibers: on representatives
        host_.comboSelection[1202] = 0;
        host_.sliders[1203] = {0, 0, 20};
        host_.sliders[1204] = {0, 0, 20};
        host_.comboSelection[1211] = 0;
        host_.sliders[1213] = {10, 0, 50};
    }

    void run(int id) { ASSERT_TRUE(routeCommand(id, ws_, host_)); }

    std::string ranOnText() const {
        return "Analysis ran on " + std::to_string(ws_.leftRepresentatives->representativeCount()) +
               " representatives of 300 fibers";
    }
    // The distance matrix also tells how long it took.
    std::regex distanceText() const { return std::regex(ranOnText() + R"(; distance matrix in \d+\.\d\d s)"); }

    // Every member of a group holds the same label.
    void expectGroupsShareLabels() const {
        const RepresentativeAnalysis& reps = *ws_.leftRepresentatives;
        for (int g = 0; g < reps.groups.groupCount(); ++g) {
            const int32_t first = ws_.leftSet.labels[static_cast<size_t>(reps.groups.membersOf(g)[0])];
            for (const int32_t m : reps.groups.membersOf(g))
                ASSERT_EQ(ws_.leftSet.labels[static_cast<size_t>(m)], first) << "group " << g;
        }
    }

    Workspace ws_;
    RecordingHost host_;
};

// Distance matrix, MDS, k-means, single linkage and its level, each saying
// where it ran; labels of every member follow its representative.
TEST_F(RepresentativeCommands, TheWholeCourseRunsOnRepresentativesAndSaysSo) {
    run(kComputeDistance);
    ASSERT_TRUE(ws_.leftRepresentatives);
    EXPECT_TRUE(host_.messages.empty());
    EXPECT_FALSE(ws_.leftSet.combinedDistances.has_value());  // no N x N table was made
    EXPECT_TRUE(ws_.leftRepresentatives->set.combinedDistances.has_value());
    EXPECT_EQ(ws_.distanceMethod, DistanceMean);
    EXPECT_TRUE(std::regex_match(host_.statusPanes[kStatusPaneInfo], distanceText()))
        << host_.statusPanes[kStatusPaneInfo];

    run(kCreateMds);
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0].caption, "MDS time");
    EXPECT_EQ(ws_.leftSet.embeddingCount(), 300);
    EXPECT_EQ(shownRepresentatives(ws_), ws_.leftRepresentatives.get());

    run(kPerform);
    EXPECT_EQ(ws_.leftSet.classCount, 7);
    EXPECT_EQ(std::count(ws_.leftSet.labels.begin(), ws_.leftSet.labels.end(), -1), 0);
    expectGroupsShareLabels();

    run(kSingleLinkage);
    host_.sliders[1222] = {4, 0, 200};
    run(kLinkageLevel);
    EXPECT_EQ(ws_.leftSet.classCount, 5);
    expectGroupsShareLabels();
    EXPECT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.statusPanes[kStatusPaneInfo], ranOnText());

    // Each labelling command is one undo step.
    run(kUndoCommand);
    EXPECT_EQ(ws_.leftSet.classCount, 7);
}

TEST_F(RepresentativeCommands, SemiSupervisedFillsTheUnlabelledMembers) {
    run(kComputeDistance);
    ws_.leftSet.labels[0] = 0;
    ws_.leftSet.labels[299] = 1;
    ws_.leftSet.classCount = 2;
    run(kSemiSupervised);
    EXPECT_TRUE(host_.messages.empty());
    EXPECT_EQ(ws_.leftSet.labels[0], 0);
    EXPECT_EQ(ws_.leftSet.labels[299], 1);
    EXPECT_EQ(std::count(ws_.leftSet.labels.begin(), ws_.leftSet.labels.end(), -1), 0);
    EXPECT_EQ(host_.statusPanes[kStatusPaneInfo], ranOnText());
}

// Without the representatives' tables the commands refuse as without a
// distance matrix; a new fiber list makes the grouping stale.
TEST_F(RepresentativeCommands, RefuseWithoutTheRepresentativesTables) {
    ws_.leftSet.labels[0] = 0;
    ws_.leftSet.classCount = 1;
    for (const int id : {kCreateMds, kSingleLinkage, kSemiSupervised, kAbstractLines}) run(id);
    ASSERT_EQ(host_.messages.size(), 4u);
    for (const auto& m : host_.messages) EXPECT_EQ(m.text, kNoDistanceMatrixMessage);

    run(kComputeDistance);
    run(kCreateMds);
    ws_.leftSet.renewFiberListStamp();
    EXPECT_EQ(shownRepresentatives(ws_), nullptr);
    host_.messages.clear();
    run(kCreateMds);
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0].text, kNoDistanceMatrixMessage);
    // The command's end notices the new list and lets the grouping go.
    EXPECT_FALSE(ws_.leftRepresentatives);
}

TEST_F(RepresentativeCommands, AbstractLinesOnRepresentatives) {
    run(kComputeDistance);
    run(kCreateMds);
    const int representatives = ws_.leftRepresentatives->representativeCount();
    host_.messages.clear();
    run(kAbstractLines);
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0].caption, "MDS time");
    EXPECT_EQ(ws_.leftSet.abstractShown, 1);
    EXPECT_EQ(ws_.leftSet.originalFibers.size(), 300u);
    EXPECT_LE(ws_.leftSet.fiberCount(), representatives);
    EXPECT_EQ(host_.statusPanes[kStatusPaneInfo], "Line amount: " + std::to_string(ws_.leftSet.fiberCount()));
    // The lines are a new fiber list: the grouping of the originals is gone.
    EXPECT_FALSE(ws_.leftRepresentatives);
}

// Without a number, the set goes to representatives where its full tables
// would not fit, and stays on every fiber where they do.
TEST_F(RepresentativeCommands, WithoutANumberTheTablesMemoryDecides) {
    ws_.representativeSettings.above.reset();
    {
        ScopedTableBudget budget(4ull * 200 * 200 * 4);  // four tables of 200 x 200
        run(kComputeDistance);
    }
    ASSERT_TRUE(ws_.leftRepresentatives);
    EXPECT_TRUE(std::regex_match(host_.statusPanes[kStatusPaneInfo], distanceText()))
        << host_.statusPanes[kStatusPaneInfo];
    EXPECT_FALSE(ws_.leftSet.combinedDistances.has_value());

    Workspace roomy;
    roomy.leftSet = test::phantomFiberSet(300, 12);
    ScopedTableBudget budget(4ull * 300 * 300 * 4);
    ASSERT_TRUE(routeCommand(kComputeDistance, roomy, host_));
    EXPECT_FALSE(roomy.leftRepresentatives);
    EXPECT_TRUE(roomy.leftSet.combinedDistances.has_value());
}

// Below the limit the commands make the full tables, and no grouping.
TEST_F(RepresentativeCommands, BelowTheLimitNothingChanges) {
    ws_.representativeSettings.above = 300;
    run(kComputeDistance);
    run(kCreateMds);
    run(kPerform);
    EXPECT_FALSE(ws_.leftRepresentatives);
    ASSERT_TRUE(ws_.leftSet.combinedDistances.has_value());
    EXPECT_EQ(ws_.leftSet.combinedDistances->size(), 300u * 300u);
    EXPECT_EQ(ws_.leftSet.classCount, 7);
    // Only the distance matrix says something, of every fiber.
    EXPECT_TRUE(std::regex_match(host_.statusPanes[kStatusPaneInfo],
                                 std::regex(R"(Distance matrix of 300 fibers in \d+\.\d\d s)")))
        << host_.statusPanes[kStatusPaneInfo];
}

// A 2D pick stands for its group: a toggle at a representative's point
// selects every pickable member of one group (a hidden member stays out),
// and a second toggle there clears them again.
TEST_F(RepresentativeCommands, APickInThe2DViewReachesEveryMemberOfTheGroup) {
    run(kComputeDistance);
    run(kCreateMds);
    const RepresentativeAnalysis& reps = *ws_.leftRepresentatives;
    int g = 0;
    while (reps.groups.membersOf(g).size() < 3) ++g;
    const auto members = reps.groups.membersOf(g);
    ws_.leftSet.visible[static_cast<size_t>(members[2])] = 0;
    ws_.twoViewRects[Rect2D] = {0, 0, 400, 400};
    ws_.viewHeight = 400;
    const Point2 p = ws_.leftSet.embedding[static_cast<size_t>(members[0])];
    const int x = static_cast<int>(std::lround(200.0f + 200.0f * p.x));
    const int y = static_cast<int>(std::lround(200.0f - 200.0f * p.y));

    ASSERT_TRUE(pick2D(ws_, x, y, PickMode::Toggle));
    std::vector<int> selected;
    for (int i = 0; i < 300; ++i)
        if (ws_.leftSet.selected[static_cast<size_t>(i)]) selected.push_back(i);
    ASSERT_FALSE(selected.empty());
    // Whichever group's point lies nearest, all of its shown members are taken.
    EXPECT_EQ(selected, withGroupMembers(ws_, reps, {selected[0]}));
    EXPECT_GE(selected.size(), 2u);
    EXPECT_EQ(std::count(selected.begin(), selected.end(), members[2]), 0);

    ASSERT_TRUE(pick2D(ws_, x, y, PickMode::Toggle));
    EXPECT_EQ(std::count(ws_.leftSet.selected.begin(), ws_.leftSet.selected.end(), 1), 0);

    // A lasso around the point takes the group too, and every group it
    // reaches is taken whole: also a member whose own point lies elsewhere
    // (as in an embedding read from a file).
    ws_.leftSet.embedding[static_cast<size_t>(members[1])] = {0.95f, 0.95f};
    ws_.selectionMode = SelectionBrush;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    ws_.brushPath = {{fx - 4, fy - 4}, {fx + 4, fy - 4}, {fx + 4, fy + 4}, {fx - 4, fy + 4}};
    lasso2D(ws_);
    selected.clear();
    for (int i = 0; i < 300; ++i)
        if (ws_.leftSet.selected[static_cast<size_t>(i)]) selected.push_back(i);
    EXPECT_EQ(selected, withGroupMembers(ws_, reps, selected));
    EXPECT_EQ(std::count(selected.begin(), selected.end(), members[0]), 1);
    EXPECT_EQ(std::count(selected.begin(), selected.end(), members[1]), 1);
    EXPECT_EQ(std::count(selected.begin(), selected.end(), members[2]), 0);
}

// The settings button: a size and a threshold, or -1 for "where the tables
// do not fit"; a cancel or an unusable answer keeps the settings.
TEST_F(RepresentativeCommands, SettingsTakeALimitAndAThreshold) {
    const int kSettings = 1232;
    host_.numberAnswers = {{50.0, 8.0}, {-1.0, 12.0}, {10.0, 0.0}, {-7.0, 5.0}};
    run(kSettings);
    ASSERT_EQ(host_.numberDialogs.size(), 1u);
    EXPECT_EQ(host_.numberDialogs[0].fields[0].value, 100.0);  // the limit the set had
    EXPECT_EQ(ws_.representativeSettings.above, 50);
    EXPECT_EQ(ws_.representativeSettings.threshold, 8.0f);
    EXPECT_EQ(host_.statusPanes[kStatusPaneInfo], "Analyses run on representatives above 50 fibers (grouping at 8 mm)");
    run(kSettings);
    EXPECT_FALSE(ws_.representativeSettings.above.has_value());
    EXPECT_EQ(ws_.representativeSettings.threshold, 12.0f);
    for (int refused = 0; refused < 3; ++refused) run(kSettings);  // threshold 0, limit -7, cancel
    EXPECT_FALSE(ws_.representativeSettings.above.has_value());
    EXPECT_EQ(ws_.representativeSettings.threshold, 12.0f);

    // A new threshold makes a new grouping at the next distance matrix.
    host_.numberAnswers = {{100.0, 30.0}};
    run(kSettings);
    run(kComputeDistance);
    EXPECT_EQ(ws_.leftRepresentatives->threshold, 30.0f);
}

}  // namespace
}  // namespace vardel
