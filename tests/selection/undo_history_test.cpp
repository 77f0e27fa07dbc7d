#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "analysis/line_abstraction.h"
#include "data/dti_reader.h"
#include "selection/classes.h"
#include "selection/lasso.h"
#include "selection/left_fiber_list.h"
#include "selection/selection.h"
#include "selection/selection_boxes.h"
#include "selection/selection_fixtures.h"
#include "workspace/filter_widget_drag.h"

namespace vardel {
namespace {

using test::flags;

// Everything undo must bring back, compared whole.
struct Snapshot {
    std::vector<int32_t> labels;
    int32_t classCount;
    std::vector<uint8_t> visible, committed, selected, passing;
    std::array<float, 6> filterBounds;
    std::array<Rgb, kClassColourCount> colours;
    std::vector<std::vector<float>> boxes;  // centre, half size, colour
    std::vector<std::vector<int>> members;
    std::vector<int> common;

    explicit Snapshot(const Workspace& ws)
        : labels(ws.leftSet.labels), classCount(ws.leftSet.classCount), visible(ws.leftSet.visible),
          committed(ws.leftSet.previousSelection), selected(ws.leftSet.selected), passing(ws.leftSet.passesFilter),
          filterBounds{ws.lengthFilterLow, ws.lengthFilterHigh, ws.faFilterLow, ws.faFilterHigh, ws.curvatureFilterLow,
                       ws.curvatureFilterHigh},
          colours(classPalette().classColours), common(ws.boxCommonFibers) {
        for (const SelectionBox& b : ws.selectionBoxes) {
            boxes.push_back({b.centre.x, b.centre.y, b.centre.z, b.halfSize, b.colour[0], b.colour[1], b.colour[2]});
            members.push_back(b.members);
        }
    }
    bool operator==(const Snapshot&) const = default;
};

// Keeps the program-wide palette as it was for the tests that follow.
class UndoHistoryTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = classPalette().classColours; }
    void TearDown() override { classPalette().classColours = saved_; }

    bool step(Workspace& ws, const std::string& name, const std::function<void()>& change, int mergeKey = 0) {
        const UndoableState before = captureUndoableState(ws);
        change();
        return ws.undoHistory.record(name, before, ws, mergeKey);
    }

private:
    std::array<Rgb, kClassColourCount> saved_{};
};

TEST_F(UndoHistoryTest, UndoAndRedoRetraceAMixedSequence) {
    Workspace ws;
    test::prepareWorkspace(ws, 8);
    FiberSet& set = ws.leftSet;
    std::vector<Snapshot> states{Snapshot(ws)};
    std::vector<std::string> names;
    const auto run = [&](const std::string& name, const std::function<void()>& change) {
        ASSERT_TRUE(step(ws, name, change)) << name;
        states.emplace_back(ws);
        names.push_back(name);
    };
    const auto pick = [&](std::initializer_list<int> fibers) {
        for (int i : fibers) set.selected[static_cast<size_t>(i)] = 1;
        commitSelection(set);
    };
    run("Pick", [&] { pick({0, 1, 2}); });
    run("Create New Class", [&] { createClassFromSelection(set); });
    run("Class Color", [&] { setClassColour(set, classPalette(), {0.1f, 0.2f, 0.3f}); });
    run("Pick", [&] { pick({5, 6}); });
    run("Hide", [&] { hideSelected(set); });
    run("New Box", [&] { addBox(ws); });
    run("Box Size", [&] { setBoxSize(ws, 0, 0.2f); });
    run("New Box", [&] { addBox(ws); });
    run("Box Position", [&] { setBoxCentre(ws, 1, -0.3f, 0.1f, 0.0f); });
    run("Box Color", [&] { setBoxColour(ws, 1, {0, 1, 0}); });
    run("Apply Selection", [&] {
        applyBoxSelection(ws);
        removeBox(ws, 1);
        removeBox(ws, 0);
    });
    run("Merge Classes", [&] {
        pick({0, 3});
        mergeSelectedClasses(set, classPalette());
    });
    run("Show All", [&] { showAll(set); });
    run("Lasso", [&] {
        ws.brushPath = {{530, 280}, {700, 280}, {700, 320}, {530, 320}};
        lasso2D(ws);
    });
    run("Clear Class", [&] { clearClassOfSelection(set); });
    set.lengthMin = 1.0f;  // fiber i is i + 1 long
    set.lengthMax = 8.0f;
    run("Length Filter", [&] {
        ws.lengthFilterLow = 0.5f;
        ws.lengthFilterHigh = 0.9f;
        applyRangeFilters(ws);
    });
    run("Curvature Filter", [&] { ws.curvatureFilterLow = 0.2f; });

    for (size_t k = names.size(); k-- > 0;) {
        SCOPED_TRACE(names[k]);
        const std::optional<std::string> undone = ws.undoHistory.undo(ws);
        ASSERT_TRUE(undone.has_value());
        EXPECT_EQ(*undone, names[k]);
        EXPECT_TRUE(Snapshot(ws) == states[k]);
    }
    EXPECT_FALSE(ws.undoHistory.undo(ws).has_value());
    for (size_t k = 0; k < names.size(); ++k) {
        SCOPED_TRACE(names[k]);
        EXPECT_EQ(ws.undoHistory.redo(ws), names[k]);
        EXPECT_TRUE(Snapshot(ws) == states[k + 1]);
    }
    EXPECT_FALSE(ws.undoHistory.redo(ws).has_value());
}

TEST_F(UndoHistoryTest, ANewStepDropsWhatCouldBeRedoneButAnEmptyOneDoesNot) {
    Workspace ws;
    test::prepareWorkspace(ws, 3);
    step(ws, "Pick", [&] {
        ws.leftSet.selected[0] = 1;
        commitSelection(ws.leftSet);
    });
    ws.undoHistory.undo(ws);
    EXPECT_FALSE(step(ws, "Show All", [&] { showAll(ws.leftSet); })) << "nothing changed";
    EXPECT_TRUE(ws.undoHistory.canRedo());
    EXPECT_TRUE(step(ws, "Hide", [&] {
        ws.leftSet.selected[2] = 1;
        hideSelected(ws.leftSet);
    }));
    EXPECT_FALSE(ws.undoHistory.canRedo());
    EXPECT_EQ(ws.undoHistory.undoCount(), 1u);
}

TEST_F(UndoHistoryTest, OneSliderDragIsOneStep) {
    Workspace ws;
    test::prepareWorkspace(ws, 3);
    addBox(ws);
    step(ws, "New Box", [] {});
    ws.undoHistory.clear();
    const float start = ws.selectionBoxes[0].centre.x;
    for (int k = 1; k <= 30; ++k) step(ws, "Box Position", [&] { setBoxCentre(ws, 0, 0.01f * k, 0, 0); }, 7);
    EXPECT_EQ(ws.undoHistory.undoCount(), 1u);
    step(ws, "Box Size", [&] { setBoxSize(ws, 0, 0.1f); }, 8);
    step(ws, "Box Position", [&] { setBoxCentre(ws, 0, 0.5f, 0, 0); }, 7);
    EXPECT_EQ(ws.undoHistory.undoCount(), 3u) << "another command in between starts a new step";
    ws.undoHistory.undo(ws);
    ws.undoHistory.undo(ws);
    EXPECT_EQ(ws.undoHistory.undo(ws), "Box Position");
    EXPECT_EQ(ws.selectionBoxes[0].centre.x, start);
    EXPECT_EQ(ws.selectionBoxes[0].members, boxMembers(ws.leftSet, ws.selectionBoxes[0]));

    // After an undo a move starts a new step instead of changing the undone one.
    ws.undoHistory.redo(ws);
    step(ws, "Box Position", [&] { setBoxCentre(ws, 0, -0.2f, 0, 0); }, 7);
    EXPECT_EQ(ws.undoHistory.undoCount(), 2u);
}

TEST_F(UndoHistoryTest, FoldingKeepsAListThatChangedLength) {
    Workspace ws;
    test::prepareWorkspace(ws, 3);
    ws.leftSet.labels = {0, 1, -1};
    step(ws, "Open Result", [&] { ws.leftSet.labels = {2, 2, 2, 2}; }, 5);
    step(ws, "Open Result", [&] { ws.leftSet.labels[1] = 0; }, 5);
    step(ws, "Open Result", [&] { ws.leftSet.labels = {1, 1}; }, 5);
    EXPECT_EQ(ws.undoHistory.undoCount(), 1u);
    ws.undoHistory.undo(ws);
    EXPECT_EQ(ws.leftSet.labels, (std::vector<int32_t>{0, 1, -1}));
    ws.undoHistory.redo(ws);
    EXPECT_EQ(ws.leftSet.labels, (std::vector<int32_t>{1, 1}));
}

TEST_F(UndoHistoryTest, StepsHoldOnlyWhatChangedAndTheOldestGoFirst) {
    Workspace ws;
    test::prepareWorkspace(ws, 1);
    const size_t n = 50000;
    ws.leftSet.labels.assign(n, -1);
    ws.leftSet.visible.assign(n, 1);
    ws.leftSet.selected.assign(n, 0);
    ws.leftSet.previousSelection.assign(n, 0);
    for (size_t k = 0; k < UndoHistory::kMaxSteps + 50; ++k)
        step(ws, "Add Lines", [&] { ws.leftSet.labels[k] = static_cast<int32_t>(k); });
    EXPECT_EQ(ws.undoHistory.undoCount(), UndoHistory::kMaxSteps);
    EXPECT_GE(ws.undoHistory.undoCount(), 100u);
    // A few entries per step, not copies of the 50,000 labels.
    EXPECT_LT(ws.undoHistory.storedBytes(), UndoHistory::kMaxSteps * 1024);
    for (size_t k = 0; k < UndoHistory::kMaxSteps; ++k) ws.undoHistory.undo(ws);
    EXPECT_EQ(ws.leftSet.labels[49], 49) << "the oldest steps were dropped";
    EXPECT_EQ(ws.leftSet.labels[50], -1);
}

// Only a new fiber list (a file read, the abstraction switch) clears the
// history; drawing arrays rebuilt for the same fibers (as an atlas transfer
// does) keep it.
TEST_F(UndoHistoryTest, OnlyANewFiberListClearsTheHistory) {
    Workspace ws;
    const std::string five = std::string(VARDEL_FIXTURES) + "/five_fibers.data";
    ASSERT_TRUE(loadDtiFile(ws.leftSet, five).ok());
    followLeftFiberList(ws);
    const auto pick = [&] {
        step(ws, "Pick", [&] {
            ws.leftSet.selected[0] = 1 - ws.leftSet.selected[0];
            commitSelection(ws.leftSet);
        });
    };
    pick();
    EXPECT_FALSE(followLeftFiberList(ws));
    ws.leftSet.rebuildVertexArrays();
    EXPECT_FALSE(followLeftFiberList(ws)) << "the same fibers";
    EXPECT_TRUE(ws.undoHistory.canUndo());

    ASSERT_TRUE(loadDtiFile(ws.leftSet, five).ok());  // the same count, read again
    EXPECT_TRUE(followLeftFiberList(ws));
    EXPECT_FALSE(ws.undoHistory.canUndo());
    EXPECT_EQ(ws.undoHistory.storedBytes(), 0u);

    // Abstract lines, one for each fiber: the count stays, the list changes.
    pick();
    FiberSet& set = ws.leftSet;
    set.originalFibers = set.fibers;
    set.abstractFibers.assign(set.fibers.rbegin(), set.fibers.rend());
    set.abstractIndex = {4, 3, 2, 1, 0};
    set.abstractionAvailable = 1;
    switchAbstraction(set, 1u);
    ASSERT_EQ(set.abstractShown, 1);
    ASSERT_EQ(set.fiberCount(), 5);
    EXPECT_TRUE(followLeftFiberList(ws));
    EXPECT_FALSE(ws.undoHistory.canUndo());
}

// Steps are dropped oldest first to stay within the byte budget, however
// few there are; the newest stays even when it alone is over the budget.
TEST_F(UndoHistoryTest, TheBudgetHoldsAndTheNewestStepStays) {
    Workspace ws;
    test::prepareWorkspace(ws, 1);
    const size_t n = 20000;
    ws.leftSet.labels.assign(n, -1);
    ws.leftSet.visible.assign(n, 1);
    ws.leftSet.selected.assign(n, 0);
    ws.leftSet.previousSelection.assign(n, 0);
    const auto relabelAll = [&](int32_t id) {
        step(ws, "Atlas Classification", [&] { ws.leftSet.labels.assign(n, id); });
    };
    // Each step changes every label: 12 bytes a fiber, 240 kB a step.
    constexpr size_t kBudget = size_t{1} << 20;
    ws.undoHistory = UndoHistory(kBudget);
    for (int32_t id = 0; id < 20; ++id) relabelAll(id);
    EXPECT_LE(ws.undoHistory.storedBytes(), kBudget);
    const size_t kept = ws.undoHistory.undoCount();
    EXPECT_GE(kept, 3u);
    EXPECT_LT(kept, 5u);
    for (size_t k = 0; k < kept; ++k) ws.undoHistory.undo(ws);
    EXPECT_EQ(ws.leftSet.labels[0], static_cast<int32_t>(19 - kept)) << "the newest steps were kept";
    EXPECT_FALSE(ws.undoHistory.undo(ws).has_value());

    ws.undoHistory = UndoHistory(1000);
    relabelAll(7);
    relabelAll(8);
    EXPECT_EQ(ws.undoHistory.undoCount(), 1u);
    EXPECT_EQ(ws.undoHistory.undo(ws), "Atlas Classification");
    EXPECT_EQ(ws.leftSet.labels[n - 1], 7);
}

}  // namespace
}  // namespace vardel
