/*
 * Exercises the classification commands on eight fibers in two far-apart groups, via routeCommand
 * and a RecordingHost. It covers embedding clustering (1212), whose method comes from combo 1211,
 * parameter from slider 1213 and description from edit 1215. It also covers slider moves (1213),
 * single linkage (1227) with its level slider (1222), semi-supervised spreading (1226) and the
 * combo-driven 3D classify (1221). The host's combo, slider and cancel fields must be set before
 * routing, because the commands read them from the host. Each test checks labels, class count, the
 * stored method fields, messages and redraws, and a refusal must leave the labels as they were.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

#include "analysis/distance_matrix.h"
#include "app/command_table.h"
#include "support/recording_host.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

using test::RecordingHost;

// Warning expected whenever a command needs the embedding and finds it empty.
constexpr const char* kNoMds = "Please calculate the MDS before you do this!";

// Eight fibers with an embedding of two groups and a distance table in
// which fibers 0-3 and 4-7 form two chains far apart.
void loadEightFibers(Workspace& ws) {
    // Every fiber starts unlabelled (-1), visible, passing the filter and unselected, so later
    // label checks compare against all -1.
    FiberSet& set = ws.leftSet;
    const int n = 8;
    set.fibers.resize(n);
    set.labels.assign(n, -1);
    set.visible.assign(n, 1);
    set.passesFilter.assign(n, 1);
    set.selected.assign(n, 0);
    for (int i = 0; i < n; ++i) {
        // Fibers 0-3 lie near (-0.3, -0.3) and fibers 4-7 near (0.3, 0.3). Each is nudged 0.01 per
        // index in x, so each group is 0.03 wide and no two points coincide.
        const float c = i < 4 ? -0.3f : 0.3f;
        set.embedding.push_back({c + 0.01f * i, c});
    }
    // Within a group the distance is 0.1 per index step, so fibers 1 and 3 are 0.2 apart. Every
    // cross-group entry is 5, and the diagonal stays 0.
    std::vector<float> d(n * n, 0.0f);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (i != j) d[i * n + j] = (i < 4) == (j < 4) ? 0.1f * static_cast<float>(std::abs(i - j)) : 5.0f;
    set.combinedDistances = d;
}

TEST(ClassificationCommands, PerformClustersByComboAndDescribesTheParameter) {
    struct Case {
        int combo;
        int method;
        const char* text;
        int classCount;
    };
    // Slider value 10 on a 0..50 range yields k=7 for k-means and r=0.013333 for mean shift. The
    // value 50 gives r=0.066667 in a later test, so the radius grows by 0.0013333 per step.
    const Case cases[] = {
        {0, 1, "KMeans: k=7", 7},
        {1, 2, "Mean-Shift: r=0.013333", 2},  // groups 0.03 wide, window radius 0.115
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Workspace ws;
        loadEightFibers(ws);
        RecordingHost host;
        host.comboSelection[1211] = c.combo;
        host.sliders[1213] = {10, 0, 50};
        ASSERT_TRUE(routeCommand(1212, ws, host));
        // The stored method is the combo index plus one; 0 remains the value before any clustering
        // has run.
        EXPECT_EQ(ws.embeddingClusterMethod, c.method);
        EXPECT_EQ(host.editTexts[1215], c.text);
        EXPECT_EQ(ws.leftSet.classCount, c.classCount);
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(host.redraws, 1);
    }
}

TEST(ClassificationCommands, PerformWithoutEmbeddingWarnsAndStillDescribes) {
    Workspace ws;
    loadEightFibers(ws);
    ws.leftSet.embedding.clear();
    RecordingHost host;
    host.comboSelection[1211] = 0;
    host.sliders[1213] = {10, 0, 50};
    // Without an embedding the warning appears, yet the description is still written and one
    // redraw happens; labels stay -1.
    routeCommand(1212, ws, host);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, kNoMds);
    EXPECT_EQ(host.messages[0].caption, "Warning!");
    EXPECT_EQ(host.editTexts[1215], "KMeans: k=7");
    EXPECT_EQ(ws.leftSet.labels, std::vector<int32_t>(8, -1));
    EXPECT_EQ(host.redraws, 1);
}

// Moving slider 1213 rewrites only the description for the selected method: no clustering, no
// change of method and no redraw.
TEST(ClassificationCommands, MovingTheSliderOnlyRewritesTheText) {
    Workspace ws;
    loadEightFibers(ws);
    RecordingHost host;
    host.comboSelection[1211] = 1;
    host.sliders[1213] = {50, 0, 50};
    routeCommand(1213, ws, host);
    EXPECT_EQ(host.editTexts[1215], "Mean-Shift: r=0.066667");
    EXPECT_EQ(ws.leftSet.labels, std::vector<int32_t>(8, -1));
    EXPECT_EQ(ws.embeddingClusterMethod, 0);
    EXPECT_EQ(host.redraws, 0);
}

TEST(ClassificationCommands, SingleLinkageThenLevelLabelsTheTwoChains) {
    Workspace ws;
    loadEightFibers(ws);
    RecordingHost host;
    // 1227 runs under a progress display, fills an 8 x 8 = 64 entry linkage table and sets the 3D
    // method to 1, but labels nothing yet.
    routeCommand(1227, ws, host);
    EXPECT_EQ(ws.classification3DMethod, 1);
    EXPECT_EQ(host.progressStarted, 1);
    EXPECT_EQ(ws.leftSet.linkageTable.size(), 64u);
    EXPECT_EQ(ws.leftSet.labels, std::vector<int32_t>(8, -1));

    // Level 1 on a 0..200 slider turns the linkage into the two chains as classes; the redraw
    // count covers both commands.
    host.sliders[1222] = {1, 0, 200};
    routeCommand(1222, ws, host);
    // The chain of fibers 4-7 was completed last, so it has the larger id.
    EXPECT_EQ(ws.leftSet.labels, (std::vector<int32_t>{0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(ws.leftSet.classCount, 2);
    EXPECT_EQ(host.redraws, 2);
}

// A cancelled linkage run keeps the earlier table {1, 2, 3} and shows nothing. With the distance
// matrix removed, 1227 and 1226 each warn with the shared message. The method field ends at 1226's
// value even though that command refused.
TEST(ClassificationCommands, CancelledLinkageAndRefusalsLeaveTheState) {
    Workspace ws;
    loadEightFibers(ws);
    ws.leftSet.linkageTable = {1, 2, 3};
    RecordingHost host;
    host.cancelProgress = true;
    routeCommand(1227, ws, host);
    EXPECT_EQ(ws.leftSet.linkageTable, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_TRUE(host.messages.empty());

    ws.leftSet.combinedDistances.reset();
    routeCommand(1227, ws, host);
    routeCommand(1226, ws, host);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].text, kNoDistanceMatrixMessage);
    EXPECT_EQ(host.messages[1].text, kNoDistanceMatrixMessage);
    EXPECT_EQ(host.messages[1].caption, "Warning!");
    EXPECT_EQ(ws.classification3DMethod, 2);
}

TEST(ClassificationCommands, SemiSupervisedSpreadsUserClasses) {
    Workspace ws;
    loadEightFibers(ws);
    RecordingHost host;
    // With no labelled fiber, 1226 asks for input instead of running.
    routeCommand(1226, ws, host);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Please give some input before you do this!");

    // Seeding fiber 3 with class 1 and fiber 6 with class 0 spreads each class over its own chain.
    ws.leftSet.labels[3] = 1;
    ws.leftSet.labels[6] = 0;
    ws.leftSet.classCount = 2;
    routeCommand(1226, ws, host);
    EXPECT_EQ(ws.leftSet.labels, (std::vector<int32_t>{1, 1, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(ws.leftSet.classCount, 2);
    EXPECT_EQ(ws.classification3DMethod, 2);
}

TEST(ClassificationCommands, ThreeDClassifyRunsTheComboMethod) {
    // Combo 0 stores method 1 and leaves a linkage table. Combo 1 stores method 2 and spreads the
    // single seed class 0 as far as fiber 7 in the other chain. Combo 2 stores method 0 and leaves
    // fiber 7 unlabelled.
    for (const int combo : {0, 1, 2}) {
        SCOPED_TRACE(combo);
        Workspace ws;
        loadEightFibers(ws);
        ws.leftSet.labels[0] = 0;
        ws.leftSet.classCount = 1;
        RecordingHost host;
        host.comboSelection[1220] = combo;
        routeCommand(1221, ws, host);
        EXPECT_EQ(ws.classification3DMethod, combo == 2 ? 0 : combo + 1);
        EXPECT_EQ(ws.leftSet.linkageTable.empty(), combo != 0);
        EXPECT_EQ(ws.leftSet.labels[7], combo == 1 ? 0 : -1);
        EXPECT_EQ(host.redraws, 1);
    }
}

}  // namespace
// Input that is not finite reaches the user as a message box, whichever
// command meets it; the labels stay as they were.
TEST(ClassificationCommands, InputThatIsNotFiniteIsShownNotHandedOn) {
    // Each case plants one non-finite or far-out value and routes the command that reaches it.
    // Both combo ids are set, so one case table serves 1212 and 1221 alike.
    const struct {
        const char* name;
        int command;
        int combo;
        std::function<void(FiberSet&)> spoil;
        const char* says;
    } cases[] = {
        {"k-means, far-out point", 1212, 0, [](FiberSet& s) { s.embedding[2] = {1.25e37f, 0.0f}; },
         "K-means cannot use the embedding: the embedding point of fiber 2 is (1.25e+37, 0), too far out"},
        {"mean shift, NaN point", 1212, 1,
         [](FiberSet& s) { s.embedding[5] = {0.0f, std::numeric_limits<float>::quiet_NaN()}; },
         "Mean shift cannot use the embedding: the embedding point of fiber 5 is (0, nan), not a finite position"},
        {"single linkage, infinite distance", 1221, 0,
         [](FiberSet& s) { (*s.combinedDistances)[3 * 8 + 6] = std::numeric_limits<float>::infinity(); },
         "The distance matrix cannot be used for single linkage: its entry [3][6] is inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        loadEightFibers(ws);
        c.spoil(ws.leftSet);
        // Labelling every fiber as class 0 beforehand makes any change by a refused command show
        // up in the final comparison.
        ws.leftSet.labels.assign(8, 0);
        ws.leftSet.classCount = 1;
        RecordingHost host;
        host.comboSelection[1211] = c.combo;
        host.comboSelection[1220] = c.combo;
        host.sliders[1213] = {10, 0, 50};
        ASSERT_TRUE(routeCommand(c.command, ws, host));
        ASSERT_EQ(host.messages.size(), 1u);
        // rfind(text, 0) returns 0 only when the message starts with the expected text, so extra
        // detail after it is allowed.
        EXPECT_EQ(host.messages[0].text.rfind(c.says, 0), 0u) << host.messages[0].text;
        EXPECT_EQ(host.messages[0].caption, "Warning!");
        EXPECT_EQ(ws.leftSet.labels, std::vector<int32_t>(8, 0));
        EXPECT_EQ(ws.leftSet.classCount, 1);
        EXPECT_TRUE(ws.leftSet.linkageTable.empty());
    }
}

}  // namespace vardel
