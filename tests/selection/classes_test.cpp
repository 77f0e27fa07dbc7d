/*
 * Checks the manual class commands on a fiber set: creating, clearing, adding to and merging
 * classes, setting class colours, refusing creation at the class limit, and saving a set at that
 * limit. Table cases prepare a workspace, overwrite its labels, class count and selection, run one
 * command and compare labels, class count and selection. Colour tests read a ClassPalette, which
 * setClassColour and mergeSelectedClasses write into. A label of -1 stands for a fiber with no
 * class.
 */
#include <gtest/gtest.h>

#include <functional>

#include "io/data_files.h"
#include "selection/classes.h"
#include "selection/selection_fixtures.h"

namespace vardel {
namespace {

using test::flags;

// One table row: the starting labels, class count and selection, the command, and the expected
// labels and class count. When selectionCleared is true, both selected and previousSelection must
// end all zero; otherwise the selection must be left as given.
struct ClassCase {
    const char* name;
    std::vector<int32_t> labels;
    int32_t classCount;
    std::vector<uint8_t> selected;
    std::function<void(FiberSet&)> command;
    std::vector<int32_t> labelsAfter;
    int32_t classCountAfter;
    bool selectionCleared;
};

// Adapts mergeSelectedClasses, which also needs a palette, to the one-argument command signature,
// using a fresh default palette and requiring an ok outcome.
void merge(FiberSet& set) {
    ClassPalette palette;
    EXPECT_TRUE(mergeSelectedClasses(set, palette).ok());
}

// Same adaptation for creation; a refused creation fails the expectation here.
void create(FiberSet& set) { EXPECT_TRUE(createClassFromSelection(set).ok()); }

// Worked example, the "merge part of class 0 and all of class 2" row: labels {0, 0, 1, 2, 2} with
// fibers 0, 3 and 4 selected; class 2 is selected whole, so fiber 0 joins it, giving {2, 0, 1, 2,
// 2} with the count still 3.
TEST(ManualClasses, CommandsOnTheSelection) {
    const ClassCase cases[] = {
        {"create", {-1, -1, 0, -1}, 1, flags({1, 0, 0, 1}), create, {1, -1, 0, 1}, 2, true},
        {"create with nothing selected does nothing", {-1, 0, -1, -1}, 1, flags({0, 0, 0, 0}), create,
         {-1, 0, -1, -1}, 1, false},
        {"create from all of class 2 of three leaves id 2 empty", {0, 2, 1, 2}, 3, flags({0, 1, 0, 1}), create,
         {0, 3, 1, 3}, 4, true},
        {"clear class 1 of 0, 1, 2: class 2 becomes 1", {0, 1, 2, 1, 2}, 3, flags({0, 1, 0, 1, 0}),
         clearClassOfSelection, {0, -1, 1, -1, 1}, 2, true},
        {"add lines joins the class of the lowest-indexed labelled fiber", {-1, 3, 1, -1, 0}, 4,
         flags({1, 1, 1, 0, 0}), addSelectionToClass, {3, 3, 3, -1, 0}, 4, true},
        {"add lines without a labelled fiber selected does nothing", {-1, 3, -1, -1}, 4, flags({1, 0, 1, 0}),
         addSelectionToClass, {-1, 3, -1, -1}, 4, false},
        {"merge classes 0 and 1 of three: 1 merges into 0", {0, 1, 2, 1, 0}, 3, flags({1, 1, 0, 1, 1}), merge,
         {0, 0, 1, 0, 0}, 2, true},
        {"merge part of class 0 and all of class 2: into class 2", {0, 0, 1, 2, 2}, 3, flags({1, 0, 0, 1, 1}), merge,
         {2, 0, 1, 2, 2}, 3, true},
        {"merge with no class selected whole forms a new class", {0, 0, -1, 1, 1}, 2, flags({1, 0, 1, 1, 0}),
         merge, {2, 0, 2, 2, 1}, 3, true},
        {"merge with nothing selected and no empty id changes nothing", {0, 1, 2}, 3, flags({0, 0, 0}), merge,
         {0, 1, 2}, 3, true},
        {"merge with nothing selected removes empty ids", {0, 3, 3}, 4, flags({0, 0, 0}), merge, {0, 1, 1}, 2,
         true},
    };
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        test::prepareWorkspace(ws, static_cast<int>(c.labels.size()));
        FiberSet& set = ws.leftSet;
        set.labels = c.labels;
        set.classCount = c.classCount;
        set.selected = c.selected;
        c.command(set);
        EXPECT_EQ(set.labels, c.labelsAfter);
        EXPECT_EQ(set.classCount, c.classCountAfter);
        // The all-zero selection that cleared cases expect, sized to the case's fiber count.
        const std::vector<uint8_t> none(c.labels.size(), 0);
        EXPECT_EQ(set.selected, c.selectionCleared ? none : c.selected);
        // previousSelection is checked only where the command clears the selection, so commands
        // that do nothing are not held to it.
        if (c.selectionCleared) {
            EXPECT_EQ(set.previousSelection, none);
        }
    }
}

// The first create clears the selection, so the second has nothing selected and adds no class.
TEST(ManualClasses, CreatingTwiceFromOneSelectionMakesOneClass) {
    Workspace ws;
    test::prepareWorkspace(ws, 3);
    ws.leftSet.selected = flags({0, 1, 1});
    create(ws.leftSet);
    create(ws.leftSet);
    EXPECT_EQ(ws.leftSet.labels, (std::vector<int32_t>{-1, 0, 0}));
    EXPECT_EQ(ws.leftSet.classCount, 1);
}

TEST(ManualClasses, ColourGoesToTheFirstSelectedClassOrToTheNextClass) {
    ClassPalette palette;
    // The packed button value 0x00ff00 must unpack to unit floats, full green only.
    const Rgb green = unpackButtonColour(0x00ff00);
    EXPECT_EQ(green, (Rgb{0.0f, 1.0f, 0.0f}));
    Workspace ws;
    test::prepareWorkspace(ws, 4);
    FiberSet& set = ws.leftSet;
    set.labels = {-1, 2, 0, -1};
    set.classCount = 3;

    // Fiber 0 is selected but unlabelled, so it is skipped and fiber 2's class 0 takes the colour.
    set.selected = flags({1, 0, 1, 1});
    setClassColour(set, palette, green);
    EXPECT_EQ(palette.classColours[0], green) << "fiber 2 is the first selected one with a class";
    EXPECT_EQ(set.selected, flags({1, 0, 1, 1})) << "the selection stays";

    // Nothing selected: the next class to be created takes the colour, and
    // creating it shows that colour.
    ClassPalette fresh;
    // With nothing selected, the colour goes to id classCount, here 3, the id the next created
    // class takes.
    set.selected = flags({0, 0, 0, 0});
    setClassColour(set, fresh, green);
    EXPECT_EQ(fresh.classColours[3], green);
    set.selected = flags({1, 0, 0, 1});
    createClassFromSelection(set);
    EXPECT_EQ(set.labels[0], 3);

    // Ids beyond the palette colour the entry they are drawn with.
    ClassPalette wrapped;
    // With classCount 95 the next id lies beyond the palette, so the colour lands on entry 95 %
    // kClassColourCount, and colours repeat with that period.
    set.labels = {-1, -1, -1, -1};
    set.classCount = 95;
    set.selected = flags({0, 0, 0, 0});
    setClassColour(set, wrapped, green);
    EXPECT_EQ(wrapped.classColours[95 % kClassColourCount], green);
    EXPECT_EQ(classColour(95), classColour(3));
}

// The merged class is the class the others merge into, in its own colour,
// wherever compaction puts it; a new class from the merge takes the colour
// chosen for the next class.
TEST(ManualClasses, TheMergedClassKeepsTheColourOfTheClassMergedInto) {
    // The marked colour is written at the id being merged into and must be read back at the merged
    // class's final id, so it has to move with the class through compaction.
    const Rgb marked{0.25f, 0.5f, 0.75f};
    struct Case {
        const char* name;
        std::vector<int32_t> labels;
        int32_t classCount;
        std::vector<uint8_t> selected;
        int32_t colourId;  // whose colour the merged class must show
        int32_t mergedId;  // the merged class's id afterwards
    } cases[] = {
        {"classes 0 and 1 of three merge into 0", {0, 1, 2, 1}, 3, flags({1, 1, 0, 1}), 0, 0},
        {"an empty id 0 below: classes 2 and 3 merge into 2, which moves to 1", {1, 2, 2, 3}, 4,
         flags({0, 1, 1, 1}), 2, 1},
        {"unlabelled fibers form the next class, moved below an empty id", {1, -1, -1}, 2, flags({0, 1, 1}), 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        test::prepareWorkspace(ws, static_cast<int>(c.labels.size()));
        FiberSet& set = ws.leftSet;
        set.labels = c.labels;
        set.classCount = c.classCount;
        set.selected = c.selected;
        ClassPalette palette;
        palette.classColours[static_cast<size_t>(c.colourId)] = marked;
        ASSERT_TRUE(mergeSelectedClasses(set, palette).ok());
        for (size_t i = 0; i < c.labels.size(); ++i) {
            if (c.selected[i]) {
                EXPECT_EQ(set.labels[i], c.mergedId) << i;
            }
        }
        EXPECT_EQ(palette.classColours[static_cast<size_t>(c.mergedId)], marked);
    }
}

// A class count that reaches kMaxClassCount would make a result file the
// reader refuses: "Create New Class" stops one short, with a message, and
// the set at the limit still saves and reads back.
TEST(ManualClasses, CreateStopsShortOfTheClassLimit) {
    // Starting two below the limit: one creation reaches kMaxClassCount - 1, and the next must be
    // refused without touching labels, count or selection.
    Workspace ws;
    test::prepareWorkspace(ws, 3);
    FiberSet& set = ws.leftSet;
    set.classCount = kMaxClassCount - 2;
    set.selected = flags({1, 0, 0});
    ASSERT_TRUE(createClassFromSelection(set).ok());
    EXPECT_EQ(set.classCount, kMaxClassCount - 1);
    EXPECT_EQ(set.labels[0], kMaxClassCount - 2);

    set.selected = flags({0, 1, 1});
    const Outcome refused = createClassFromSelection(set);
    EXPECT_EQ(refused.kind, Outcome::Failed);
    EXPECT_EQ(refused.message, kClassLimitMessage);
    EXPECT_EQ(set.classCount, kMaxClassCount - 1);
    EXPECT_EQ(set.labels, (std::vector<int32_t>{kMaxClassCount - 2, -1, -1}));
    EXPECT_EQ(set.selected, flags({0, 1, 1})) << "the selection stays for another command";

    // Round trip through a result file in the test temp directory, read into a copy whose labels
    // and count were reset, so the read values must come from the file.
    const std::string path = ::testing::TempDir() + "/at_the_limit.res";
    ASSERT_TRUE(writeResultFile(path, set).ok());
    FiberSet reread = set;
    reread.labels.assign(3, -1);
    reread.classCount = 0;
    ASSERT_TRUE(readResultFile(path, reread).ok());
    EXPECT_EQ(reread.classCount, kMaxClassCount - 1);
    EXPECT_EQ(reread.labels, set.labels);

    // Merging compacts first: the selection forms a class within the limit.
    ClassPalette palette;
    // Compaction maps the lone class kMaxClassCount - 2 to 0, and the two unlabelled selected
    // fibers form class 1, so the count drops to 2.
    ASSERT_TRUE(mergeSelectedClasses(set, palette).ok());
    EXPECT_EQ(set.labels, (std::vector<int32_t>{0, 1, 1}));
    EXPECT_EQ(set.classCount, 2);
}

TEST(ManualClasses, ButtonColoursOfThePaletteLandOnItsOwnEntries) {
    const ClassPalette palette;
    // Each packed button colour of the default palette must unpack to exactly its float entry,
    // apart from the skipped blended entries.
    for (int k = 0; k < kClassColourCount; ++k) {
        SCOPED_TRACE(k);
        if (k % 46 >= 11 && k % 46 <= 20) continue;  // means of two entries: no exact bytes
        EXPECT_EQ(unpackButtonColour(palette.classColourList[static_cast<size_t>(k)]),
                  palette.classColours[static_cast<size_t>(k)]);
    }
}

}  // namespace
}  // namespace vardel
