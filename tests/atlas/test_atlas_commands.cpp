#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/distance_matrix.h"
#include "app/command_table.h"
#include "app/ribbon_description.h"
#include "app/commands/undo_commands.h"
#include "atlas_test_support.h"
#include "common/progress.h"
#include "io/config_file.h"
#include "io/data_files.h"
#include "selection/class_palette.h"
#include "selection/selection_boxes.h"
#include "support/recording_host.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

using test::RecordingHost;

class Folder {
public:
    Folder() : root_(std::filesystem::path(testing::TempDir()) / ("atlas_cmd_" + std::to_string(counter_++))) {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    ~Folder() { std::filesystem::remove_all(root_); }
    std::string path(const std::string& name) const { return (root_ / name).string(); }

private:
    static inline int counter_ = 0;
    std::filesystem::path root_;
};

// An atlas as the tool saves one: the phantom's fibers as both lists of an
// identity abstraction, with their closest-point table; and its bundles
// (fiber i in bundle i % 5) as a result file.
void writeAtlas(const Folder& dir, int fibers, uint32_t seed) {
    FiberSet phantom = test::phantomSet(fibers, seed);
    NoProgress quiet;
    ASSERT_TRUE(computeDistanceMatrix(phantom, DistanceMean, 0.0f, 0.0f, quiet).ok());
    FiberSet atlas;
    atlas.originalFibers = phantom.fibers;
    atlas.abstractFibers = phantom.fibers;
    for (int i = 0; i < fibers; ++i) {
        atlas.originalEmbedding.push_back({static_cast<float>(i), 0.0f});
        atlas.abstractIndex.push_back(i);
    }
    atlas.abstractEmbedding = atlas.originalEmbedding;
    atlas.originalClosestPointDistances = phantom.closestPointDistances;
    atlas.abstractClosestPointDistances = phantom.closestPointDistances;
    atlas.abstractionAvailable = 1;
    ASSERT_TRUE(writeConfigurationFile(atlas, dir.path("atlas.conf")).outcome.ok());
    phantom.labels.resize(static_cast<size_t>(fibers));
    for (int i = 0; i < fibers; ++i) phantom.labels[static_cast<size_t>(i)] = i % 5;
    phantom.classCount = 5;
    ASSERT_TRUE(writeResultFile(dir.path("atlas.res"), phantom).ok());
}

void route(int id, Workspace& ws, RecordingHost& host) { ASSERT_TRUE(routeCommand(id, ws, host)); }

TEST(AtlasCommands, LoadTheAtlasAndItsClassesThenPerform) {
    Folder dir;
    writeAtlas(dir, 50, 41);
    Workspace ws;
    ws.leftSet = test::phantomSet(60, 42);

    RecordingHost load;
    load.dialogAnswers = {dir.path("atlas.conf"), dir.path("atlas.res")};
    route(1302, ws, load);
    route(1304, ws, load);
    ASSERT_EQ(load.dialogs.size(), 2u);
    EXPECT_EQ(load.dialogs[0].title, "Open Atlas Config File");
    EXPECT_EQ(load.dialogs[0].filters[0].text, "Atlas Config Files (*.conf)");
    EXPECT_EQ(load.dialogs[0].filters[0].pattern, "*.conf");
    EXPECT_EQ(load.dialogs[0].filters[1].text, "All Files (*.*)");
    EXPECT_EQ(load.dialogs[1].title, "Open Atlas Result File");
    EXPECT_EQ(load.dialogs[1].filters[0].text, "Atlas Result Files (*.res)");
    EXPECT_EQ(load.dialogs[1].filters[0].pattern, "*.res");
    EXPECT_TRUE(load.messages.empty());
    EXPECT_EQ(load.illuminationInits, 1);
    EXPECT_EQ(ws.rightSet.fiberCount(), 50);
    EXPECT_EQ(ws.rightSet.classCount, 5);
    EXPECT_EQ(ws.leftSet.fiberCount(), 60);
    EXPECT_EQ(ws.fourViewLayout, 0);

    RecordingHost perform;
    route(1303, ws, perform);
    EXPECT_TRUE(perform.messages.empty());
    EXPECT_EQ(perform.progressStarted, 1);
    EXPECT_EQ(perform.redraws, 1);
    EXPECT_EQ(ws.leftSet.classCount, 5);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(ws.leftSet.labels[static_cast<size_t>(i)], i % 5) << i;
    EXPECT_NE(perform.statusPanes[121].find("Atlas:"), std::string::npos);
}

TEST(AtlasCommands, ResultBeforeDataDoesNothingAndUnreadableFilesAreShown) {
    Folder dir;
    writeAtlas(dir, 20, 43);
    Workspace ws;
    RecordingHost host;
    host.dialogAnswers = {dir.path("atlas.res"), dir.path("missing.conf")};
    route(1304, ws, host);
    route(1302, ws, host);
    EXPECT_EQ(ws.rightSet.fiberCount(), 0);
    EXPECT_EQ(ws.rightSet.classCount, 0);
    EXPECT_TRUE(ws.rightSet.labels.empty());
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].caption, "Error!");
    EXPECT_EQ(host.messages[1].caption, "Error!");
    EXPECT_EQ(host.redraws, 0);

    // Cancelled dialogs: nothing at all.
    RecordingHost cancelled;
    route(1302, ws, cancelled);
    route(1304, ws, cancelled);
    EXPECT_TRUE(cancelled.messages.empty());
    EXPECT_EQ(cancelled.dialogs.size(), 2u);
}

TEST(AtlasCommands, RemoveThenPerformWarnsAndShowTwiceKeepsTheFrame) {
    Folder dir;
    writeAtlas(dir, 20, 44);
    Workspace ws;
    ws.leftSet = test::phantomSet(30, 45);
    ws.leftSet.labels[0] = 2;
    ws.leftSet.classCount = 3;
    RecordingHost host;
    host.dialogAnswers = {dir.path("atlas.conf")};
    route(1302, ws, host);
    ASSERT_EQ(ws.rightSet.fiberCount(), 20);

    route(1311, ws, host);
    route(1311, ws, host);
    EXPECT_EQ(ws.atlasOverlay, 0);
    EXPECT_EQ(ws.rightSet.center, ws.leftSet.center);
    EXPECT_EQ(ws.rightSet.scale, ws.leftSet.scale);

    RecordingHost remove;
    route(1305, ws, remove);
    EXPECT_EQ(ws.rightSet.fiberCount(), 0);
    EXPECT_EQ(ws.rightSet.center, ws.leftSet.center);
    EXPECT_EQ(remove.redraws, 1);

    RecordingHost perform;
    route(1303, ws, perform);
    ASSERT_EQ(perform.messages.size(), 1u);
    EXPECT_EQ(perform.messages[0].text, "Please load the right data set!");
    EXPECT_EQ(perform.messages[0].caption, "Warning!");
    EXPECT_EQ(ws.leftSet.labels[0], 2);
    EXPECT_EQ(ws.leftSet.classCount, 3);
    EXPECT_EQ(perform.redraws, 0);
}

// An atlas without classes: the warning comes first and the user's classes,
// hidden fibers and undo history stay.
TEST(AtlasCommands, PerformWithoutAtlasClassesWarnsAndChangesNothing) {
    Folder dir;
    writeAtlas(dir, 20, 46);
    Workspace ws;
    ws.leftSet = test::phantomSet(10, 47);
    RecordingHost host;
    host.dialogAnswers = {dir.path("atlas.conf")};
    route(1302, ws, host);
    ws.leftSet.selected[0] = 1;
    route(1111, ws, host);  // "Create New Class"
    ws.leftSet.selected[3] = 1;
    route(1106, ws, host);  // "Hide"
    const std::vector<int32_t> labels = ws.leftSet.labels;
    ASSERT_EQ(labels[0], 0);
    ASSERT_EQ(ws.undoHistory.undoCount(), 2u);

    RecordingHost perform;
    route(1303, ws, perform);
    ASSERT_EQ(perform.messages.size(), 1u);
    EXPECT_EQ(perform.messages[0].text, "Please give some input before you do this!");
    EXPECT_EQ(perform.messages[0].caption, "Warning!");
    EXPECT_EQ(ws.leftSet.labels, labels);
    EXPECT_EQ(ws.leftSet.classCount, 1);
    EXPECT_EQ(ws.leftSet.visible[3], 0);
    EXPECT_EQ(ws.undoHistory.undoCount(), 2u) << "nothing to record, nothing forgotten";
    EXPECT_EQ(perform.redraws, 0);
}

// A Perform is one undo step: undo brings back the user's labels, class
// count, colours, hidden fibers and selection; the steps before it and the
// box memberships survive; redo transfers again.
TEST(AtlasCommands, PerformIsOneUndoStepAndKeepsTheHistory) {
    Folder dir;
    writeAtlas(dir, 40, 51);
    Workspace ws;
    ws.leftSet = test::phantomSet(30, 52);
    RecordingHost host;
    host.dialogAnswers = {dir.path("atlas.conf"), dir.path("atlas.res")};
    route(1302, ws, host);
    route(1304, ws, host);
    for (int i : {0, 1, 2}) ws.leftSet.selected[static_cast<size_t>(i)] = 1;
    ws.leftSet.previousSelection = ws.leftSet.selected;
    route(1111, ws, host);  // "Create New Class": fibers 0-2 in class 0
    ws.leftSet.selected[4] = 1;
    route(1106, ws, host);  // "Hide" fiber 4
    route(1121, ws, host);  // "New Box", grown to catch fibers
    ASSERT_TRUE(setBoxSize(ws, 0, 0.3f));
    ASSERT_FALSE(ws.selectionBoxes.at(0).members.empty());
    ws.leftSet.selected[7] = 1;
    ws.leftSet.previousSelection[7] = 1;
    const std::vector<int32_t> labels = ws.leftSet.labels;
    const std::vector<uint8_t> visible = ws.leftSet.visible, committed = ws.leftSet.previousSelection;
    const std::vector<int> members = ws.selectionBoxes.at(0).members;
    const std::array<Rgb, kClassColourCount> colours = classPalette().classColours;
    const size_t stepsBefore = ws.undoHistory.undoCount();
    ASSERT_EQ(stepsBefore, 3u);

    RecordingHost perform;
    route(1303, ws, perform);
    ASSERT_TRUE(perform.messages.empty());
    EXPECT_EQ(ws.leftSet.classCount, 5);
    EXPECT_NE(ws.leftSet.labels, labels);
    EXPECT_EQ(ws.leftSet.visible[4], 1) << "the transfer shows every fiber";
    EXPECT_EQ(ws.undoHistory.undoCount(), stepsBefore + 1);
    const std::vector<int32_t> transferred = ws.leftSet.labels;

    RecordingHost undo;
    route(kUndoCommand, ws, undo);
    EXPECT_EQ(undo.statusPanes[121], "Undo: Atlas Classification");
    EXPECT_EQ(ws.leftSet.labels, labels);
    EXPECT_EQ(ws.leftSet.classCount, 1);
    EXPECT_EQ(ws.leftSet.visible, visible);
    EXPECT_EQ(ws.leftSet.previousSelection, committed);
    EXPECT_EQ(ws.leftSet.selected, committed);
    EXPECT_EQ(classPalette().classColours, colours);
    EXPECT_EQ(ws.selectionBoxes.at(0).members, members);
    EXPECT_EQ(ws.undoHistory.undoCount(), stepsBefore) << "the earlier steps survive";

    route(kRedoCommand, ws, undo);
    EXPECT_EQ(ws.leftSet.labels, transferred);
    route(kUndoCommand, ws, undo);
    route(kUndoCommand, ws, undo);
    EXPECT_EQ(undo.statusPanes[121], "Undo: New Box");
}

TEST(AtlasCommands, CancelledPerformAndAutoAlignChangeNothing) {
    Folder dir;
    writeAtlas(dir, 30, 48);
    Workspace ws;
    ws.leftSet = test::phantomSet(30, 49);
    RecordingHost host;
    host.dialogAnswers = {dir.path("atlas.conf"), dir.path("atlas.res")};
    route(1302, ws, host);
    route(1304, ws, host);
    const std::vector<float> points = ws.rightSet.vertexArray;

    RecordingHost cancel;
    cancel.cancelProgress = true;
    route(1303, ws, cancel);
    route(1346, ws, cancel);
    EXPECT_EQ(ws.leftSet.labels, std::vector<int32_t>(30, -1));
    EXPECT_EQ(ws.leftSet.classCount, 0);
    EXPECT_EQ(ws.rightSet.vertexArray, points);
    EXPECT_TRUE(cancel.messages.empty());
    EXPECT_TRUE(cancel.statusPanes.empty());
}

// The buttons move the right set and redraw; Auto Align brings a displaced
// copy of the left set back onto it and says how far apart they were.
TEST(AtlasCommands, AlignmentButtonsAndAutoAlignMoveTheRightSet) {
    Workspace ws;
    ws.leftSet = test::phantomSet(80, 50);
    ws.rightSet = ws.leftSet;
    RecordingHost host;
    const float x0 = ws.rightSet.fibers[0].points[0].x;
    const float lo = ws.rightSet.boundsMin[0], hi = ws.rightSet.boundsMax[0];
    route(1321, ws, host);
    EXPECT_EQ(ws.rightSet.fibers[0].points[0].x, lo + (hi - x0));
    route(1321, ws, host);
    route(1343, ws, host);
    route(1343, ws, host);
    route(1342, ws, host);
    route(1331, ws, host);
    EXPECT_EQ(host.redraws, 6);
    EXPECT_GT(ws.rightSet.boundsMin[0], lo);

    RecordingHost align;
    route(1346, ws, align);
    EXPECT_TRUE(align.messages.empty());
    EXPECT_EQ(align.progressStarted, 1);
    EXPECT_EQ(align.redraws, 1);
    EXPECT_NE(align.statusPanes[121].find("Auto Align: mean distance"), std::string::npos);
    EXPECT_NEAR(ws.rightSet.fibers[0].points[0].x, ws.leftSet.fibers[0].points[0].x, 0.1f);
    EXPECT_EQ(ws.rightSet.scale, ws.leftSet.scale);

    Workspace empty;
    RecordingHost warn;
    route(1346, empty, warn);
    ASSERT_EQ(warn.messages.size(), 1u);
    EXPECT_EQ(warn.messages[0].text, "Please load the right data set!");
}

// The atlas tab's rejection box: a text that is no distance is refused
// before any work; a distance leaves the far fiber unlabelled and the
// status pane counts it; empty is the plain transfer.
TEST(AtlasCommands, PerformReadsTheRejectionDistanceFromItsBox) {
    Folder dir;
    writeAtlas(dir, 50, 41);
    Workspace ws;
    std::vector<Fiber> fibers = test::phantomSet(60, 42).fibers;
    fibers.push_back(test::lineFiber({{500, 0, 0}, {500, 30, 0}}));
    ws.leftSet = test::setOf(fibers);
    RecordingHost load;
    load.dialogAnswers = {dir.path("atlas.conf"), dir.path("atlas.res")};
    route(1302, ws, load);
    route(1304, ws, load);

    for (const char* bad : {"abc", "-2", "nan"}) {
        SCOPED_TRACE(bad);
        RecordingHost host;
        host.editTexts[kRejectDistanceEditId] = bad;
        route(1303, ws, host);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].caption, "Warning!");
        EXPECT_NE(host.messages[0].text.find("rejection distance"), std::string::npos);
        EXPECT_EQ(host.progressStarted, 0);
        EXPECT_EQ(ws.leftSet.classCount, 0);
    }

    RecordingHost reject;
    reject.editTexts[kRejectDistanceEditId] = "100";
    route(1303, ws, reject);
    EXPECT_TRUE(reject.messages.empty());
    EXPECT_EQ(ws.leftSet.labels[60], -1);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(ws.leftSet.labels[static_cast<size_t>(i)], i % 5) << i;
    EXPECT_NE(reject.statusPanes[121].find("1 rejected (beyond 100 mm)"), std::string::npos)
        << reject.statusPanes[121];

    RecordingHost plain;
    route(1303, ws, plain);
    EXPECT_NE(ws.leftSet.labels[60], -1);
    EXPECT_EQ(plain.statusPanes[121].find("rejected"), std::string::npos);
}

// Auto Align onto other data than the atlas's warns through the host once
// the map is applied; the status pane still tells the distances.
TEST(AtlasCommands, AutoAlignWarnsWhenEvenTheBestMapIsFarOff) {
    Workspace ws;
    ws.leftSet = test::phantomSet(300, 13, 30, PhantomLayout::Grid);
    ws.rightSet = test::phantomSet(150, 12);
    for (size_t i = 0; i < ws.rightSet.labels.size(); ++i) ws.rightSet.labels[i] = static_cast<int32_t>(i % 5);
    ws.rightSet.classCount = 5;
    RecordingHost host;
    route(1346, ws, host);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].caption, "Warning!");
    EXPECT_NE(host.messages[0].text.find("wrong side"), std::string::npos);
    EXPECT_NE(host.statusPanes[121].find("Auto Align: mean distance"), std::string::npos);
}

}  // namespace
}  // namespace vardel
