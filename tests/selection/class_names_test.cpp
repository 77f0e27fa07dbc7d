#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "selection/class_names.h"
#include "selection/class_summary.h"
#include "selection/classes.h"
#include "selection/selection_fixtures.h"
#include "selection/undo_history.h"

namespace vardel {
namespace {

using test::flags;

void merge(FiberSet& set) {
    ClassPalette palette;
    EXPECT_TRUE(mergeSelectedClasses(set, palette).ok());
}
void create(FiberSet& set) { EXPECT_TRUE(createClassFromSelection(set).ok()); }

std::vector<std::string> namesOf(const FiberSet& set) {
    std::vector<std::string> out;
    for (int id = 0; id < set.classCount; ++id) out.push_back(className(set, id));
    return out;
}

// Classes named A, B, C, D by id: names go with their classes through the
// renumbering of the labelling commands, and a new class never takes a
// name left beyond the classes.
TEST(ClassNames, FollowTheirClassesThroughTheLabellingCommands) {
    const struct {
        const char* name;
        std::vector<int32_t> labels;
        int32_t classCount;
        std::vector<uint8_t> selected;
        std::function<void(FiberSet&)> command;
        std::vector<std::string> namesAfter;
    } cases[] = {
        {"clear class 1 of 0, 1, 2", {0, 1, 2, 1, 2}, 3, flags({0, 1, 0, 1, 0}), clearClassOfSelection, {"A", "C"}},
        {"merge 1 into 0", {0, 1, 2, 1, 0}, 3, flags({1, 1, 0, 1, 1}), merge, {"A", "C"}},
        {"merge into 2", {0, 0, 1, 2, 2}, 3, flags({1, 0, 0, 1, 1}), merge, {"A", "B", "C"}},
        {"merge into a new class", {0, 0, -1, 1, 1}, 2, flags({1, 0, 1, 1, 0}), merge, {"A", "B", "Class 2"}},
        {"create beside an empty id", {0, 2, 1, 2}, 3, flags({0, 1, 0, 1}), create, {"A", "B", "C", "Class 3"}},
        {"compaction alone", {0, 3, 3}, 4, flags({0, 0, 0}), merge, {"A", "D"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        test::prepareWorkspace(ws, static_cast<int>(c.labels.size()));
        FiberSet& set = ws.leftSet;
        set.labels = c.labels;
        set.classCount = c.classCount;
        set.classNames = {"A", "B", "C", "D"};
        set.selected = c.selected;
        c.command(set);
        EXPECT_EQ(namesOf(set), c.namesAfter);
    }
}

// Renaming trims the name, and the default name or none gives the default
// back; a rename alone is an undo step that undo and redo bring back.
TEST(ClassNames, RenameAndItsUndo) {
    Workspace ws;
    test::prepareWorkspace(ws, 3);
    ws.leftSet.labels = {0, 1, 1};
    ws.leftSet.classCount = 2;
    const UndoableState before = captureUndoableState(ws);
    renameClass(ws.leftSet, 1, "  Arcuate L\t");
    EXPECT_EQ(className(ws.leftSet, 1), "Arcuate L");
    UndoHistory history;
    ASSERT_TRUE(history.record("Rename Class", before, ws));
    ASSERT_TRUE(history.undo(ws));
    EXPECT_EQ(className(ws.leftSet, 1), "Class 1");
    ASSERT_TRUE(history.redo(ws));
    EXPECT_EQ(className(ws.leftSet, 1), "Arcuate L");

    for (const char* back : {"", "   ", "Class 1"}) {
        renameClass(ws.leftSet, 1, back);
        EXPECT_EQ(className(ws.leftSet, 1), "Class 1") << back;
        EXPECT_TRUE(ws.leftSet.classNames.empty()) << back;
    }
    // Giving a class its default name again changes nothing to undo.
    const UndoableState unnamed = captureUndoableState(ws);
    renameClass(ws.leftSet, 0, "Class 0");
    EXPECT_FALSE(history.record("Rename Class", unnamed, ws));
}

// The class list's counts: the fibers shown of each class, and a row of
// their own for the fibers without one.
TEST(ClassNames, SummariesCountShownAndUnclassifiedFibers) {
    Workspace ws;
    test::prepareWorkspace(ws, 5);
    ws.leftSet.labels = {0, -1, 0, 1, -1};
    ws.leftSet.classCount = 2;
    ws.leftSet.visible = flags({1, 0, 0, 1, 1});
    const std::vector<ClassSummary> rows = summariseClasses(ws.leftSet);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].fiberCount, 2);
    EXPECT_EQ(rows[0].visibleCount, 1);
    EXPECT_EQ(rows[1].visibleCount, 1);
    const ClassSummary none = summariseUnclassified(ws.leftSet);
    EXPECT_EQ(none.id, -1);
    EXPECT_EQ(none.fiberCount, 2);
    EXPECT_EQ(none.visibleCount, 1);
}

}  // namespace
}  // namespace vardel
