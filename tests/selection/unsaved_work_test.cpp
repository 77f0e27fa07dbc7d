#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "selection/left_data_set.h"
#include "selection/selection.h"
#include "selection/selection_boxes.h"
#include "selection/selection_fixtures.h"
#include "selection/undo_history.h"
#include "selection/unsaved_work.h"

namespace vardel {
namespace {

// The class colours are the program's: every test puts them back.
class UnsavedWork : public ::testing::Test {
protected:
    void SetUp() override {
        colours = classPalette().classColours;
        test::prepareWorkspace(ws, 4);
        addBox(ws);
        markWorkSaved(ws);
    }
    void TearDown() override { classPalette().classColours = colours; }

    std::array<Rgb, kClassColourCount> colours{};
    Workspace ws;
};

TEST_F(UnsavedWork, EveryKindOfHandMadeChangeIsUnsavedUntilSaved) {
    struct Case {
        const char* name;
        std::function<void(Workspace&)> change;
    };
    const Case kCases[] = {
        {"a label", [](Workspace& w) { w.leftSet.labels[2] = 0, w.leftSet.classCount = 1; }},
        {"the class count alone", [](Workspace& w) { w.leftSet.classCount = 3; }},
        {"a class colour past the class count", [](Workspace&) { classPalette().classColours[91][1] = 0.25f; }},
        {"a new box", [](Workspace& w) { addBox(w); }},
        {"a moved box", [](Workspace& w) { setBoxCentre(w, 0, 0.1f, 0.0f, 0.0f); }},
        {"a resized box", [](Workspace& w) { setBoxSize(w, 0, 0.05f); }},
        {"a recoloured box", [](Workspace& w) { setBoxColour(w, 0, {0.0f, 0.5f, 1.0f}); }},
        {"a removed box", [](Workspace& w) { removeBox(w, 0); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        test::prepareWorkspace(w, 4);
        addBox(w);
        markWorkSaved(w);
        ASSERT_FALSE(hasUnsavedWork(w));
        c.change(w);
        EXPECT_TRUE(hasUnsavedWork(w));
        markWorkSaved(w);
        EXPECT_FALSE(hasUnsavedWork(w));
        classPalette().classColours = colours;
    }
}

TEST_F(UnsavedWork, SelectionVisibilityAndViewAreNotWork) {
    ws.leftSet.selected = test::flags({1, 1, 0, 0});
    commitSelection(ws.leftSet);
    hideSelected(ws.leftSet);
    ws.camera.zoom3D = 3.0f;
    ws.colorMode = ColorOrientation;
    EXPECT_FALSE(hasUnsavedWork(ws));
}

TEST_F(UnsavedWork, UndoingBackToTheSavedStateIsSavedAgain) {
    const UndoableState before = captureUndoableState(ws);
    ws.leftSet.labels = {0, 0, -1, 1};
    ws.leftSet.classCount = 2;
    classPalette().classColours[0] = {0.0f, 0.0f, 1.0f};
    ASSERT_TRUE(ws.undoHistory.record("Create New Class", before, ws));
    EXPECT_TRUE(hasUnsavedWork(ws));
    ASSERT_TRUE(ws.undoHistory.undo(ws).has_value());
    EXPECT_FALSE(hasUnsavedWork(ws));
    ASSERT_TRUE(ws.undoHistory.redo(ws).has_value());
    EXPECT_TRUE(hasUnsavedWork(ws));
    // Changed back by hand, value by value, counts as well.
    ws.leftSet.labels = {-1, -1, -1, -1};
    ws.leftSet.classCount = 0;
    classPalette().classColours = colours;
    EXPECT_FALSE(hasUnsavedWork(ws));
}

TEST_F(UnsavedWork, AnEmptyLeftSetHasNothingToLose) {
    Workspace empty;
    addBox(empty);
    classPalette().classColours[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(hasUnsavedWork(empty));
}

// The work of one workspace put on another holding the same fibers: labels,
// colours and boxes come over, the box members are those of the new fibers.
TEST_F(UnsavedWork, AppliedWorkIsHeldWithBoxMembersOfTheFibers) {
    ws.leftSet.labels = {1, -1, 0, 1};
    ws.leftSet.classCount = 2;
    setBoxSize(ws, 0, 0.3f);
    classPalette().classColours[1] = {0.5f, 0.25f, 0.125f};
    const HandMadeWork work = captureHandMadeWork(ws);
    const std::vector<int> members = ws.selectionBoxes[0].members;
    ASSERT_FALSE(members.empty());

    classPalette().classColours = colours;
    Workspace other;
    test::prepareWorkspace(other, 4);
    applyHandMadeWork(other, work);
    EXPECT_TRUE(holdsWork(other, work));
    EXPECT_EQ(other.leftSet.labels, ws.leftSet.labels);
    EXPECT_EQ(classPalette().classColours[1], (Rgb{0.5f, 0.25f, 0.125f}));
    ASSERT_EQ(other.selectionBoxes.size(), 1u);
    EXPECT_EQ(other.selectionBoxes[0].members, members);
    EXPECT_EQ(other.boxCommonFibers, members);
}

TEST_F(UnsavedWork, LoadedSetRemembersItsFileAbsolutelyWithItsSize) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "five.data";
    std::ofstream(file) << "0123456789";
    const std::filesystem::path relative = std::filesystem::relative(file);
    ASSERT_TRUE(relative.is_relative());
    ws.leftSet.labels[0] = 0;
    ws.leftSet.classCount = 1;
    markLeftSetLoaded(ws, relative.string());
    EXPECT_EQ(ws.leftSourcePath, std::filesystem::canonical(file).string());
    EXPECT_EQ(ws.leftSourceSize, 10u);
    EXPECT_FALSE(hasUnsavedWork(ws));
}

TEST_F(UnsavedWork, NewEmptiesTheLeftSetItsBoxesAndHistory) {
    ws.leftSourcePath = "/data/a.data";
    ws.leftSourceSize = 12;
    const UndoableState before = captureUndoableState(ws);
    ws.leftSet.labels[1] = 0;
    ws.leftSet.classCount = 1;
    ASSERT_TRUE(ws.undoHistory.record("Create New Class", before, ws));
    const uint64_t stamp = ws.leftSet.pointsStamp;
    classPalette().classColours[0] = {0.0f, 1.0f, 0.0f};

    clearLeftDataSet(ws);
    EXPECT_EQ(ws.leftSet.fiberCount(), 0);
    EXPECT_EQ(ws.leftSet.classCount, 0);
    EXPECT_TRUE(ws.leftSet.labels.empty());
    EXPECT_TRUE(ws.leftSet.embedding.empty());
    EXPECT_NE(ws.leftSet.pointsStamp, stamp);
    EXPECT_TRUE(ws.selectionBoxes.empty());
    EXPECT_TRUE(ws.boxCommonFibers.empty());
    EXPECT_TRUE(ws.leftSourcePath.empty());
    EXPECT_FALSE(ws.undoHistory.canUndo());
    EXPECT_FALSE(hasUnsavedWork(ws));
    // The palette is the program's and outlives the data set.
    EXPECT_EQ(classPalette().classColours[0], (Rgb{0.0f, 1.0f, 0.0f}));
}

}  // namespace
}  // namespace vardel
