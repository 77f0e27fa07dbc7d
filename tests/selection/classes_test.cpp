#include <gtest/gtest.h>

#include <functional>

#include "selection/classes.h"
#include "selection/selection_fixtures.h"

namespace vardel {
namespace {

using test::flags;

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

TEST(ManualClasses, CommandsOnTheSelection) {
    const ClassCase cases[] = {
        {"create", {-1, -1, 0, -1}, 1, flags({1, 0, 0, 1}), createClassFromSelection, {1, -1, 0, 1}, 2, true},
        {"create with nothing selected does nothing", {-1, 0, -1, -1}, 1, flags({0, 0, 0, 0}),
         createClassFromSelection, {-1, 0, -1, -1}, 1, false},
        {"create from all of class 2 of three leaves id 2 empty", {0, 2, 1, 2}, 3, flags({0, 1, 0, 1}),
         createClassFromSelection, {0, 3, 1, 3}, 4, true},
        {"clear class 1 of 0, 1, 2: class 2 becomes 1", {0, 1, 2, 1, 2}, 3, flags({0, 1, 0, 1, 0}),
         clearClassOfSelection, {0, -1, 1, -1, 1}, 2, true},
        {"add lines joins the class of the lowest-indexed labelled fiber", {-1, 3, 1, -1, 0}, 4,
         flags({1, 1, 1, 0, 0}), addSelectionToClass, {3, 3, 3, -1, 0}, 4, true},
        {"add lines without a labelled fiber selected does nothing", {-1, 3, -1, -1}, 4, flags({1, 0, 1, 0}),
         addSelectionToClass, {-1, 3, -1, -1}, 4, false},
        {"merge classes 0 and 1 of three", {0, 1, 2, 1, 0}, 3, flags({1, 1, 0, 1, 1}), mergeSelectedClasses,
         {1, 1, 0, 1, 1}, 2, true},
        {"merge with nothing selected and no empty id changes nothing", {0, 1, 2}, 3, flags({0, 0, 0}),
         mergeSelectedClasses, {0, 1, 2}, 3, true},
        {"merge with nothing selected removes empty ids", {0, 3, 3}, 4, flags({0, 0, 0}), mergeSelectedClasses,
         {0, 1, 1}, 2, true},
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
        const std::vector<uint8_t> none(c.labels.size(), 0);
        EXPECT_EQ(set.selected, c.selectionCleared ? none : c.selected);
        if (c.selectionCleared) {
            EXPECT_EQ(set.previousSelection, none);
        }
    }
}

TEST(ManualClasses, CreatingTwiceFromOneSelectionMakesOneClass) {
    Workspace ws;
    test::prepareWorkspace(ws, 3);
    ws.leftSet.selected = flags({0, 1, 1});
    createClassFromSelection(ws.leftSet);
    createClassFromSelection(ws.leftSet);
    EXPECT_EQ(ws.leftSet.labels, (std::vector<int32_t>{-1, 0, 0}));
    EXPECT_EQ(ws.leftSet.classCount, 1);
}

TEST(ManualClasses, ColourGoesToTheFirstSelectedClassOrToTheNextClass) {
    ClassPalette palette;
    const Rgb green = unpackButtonColour(0x00ff00);
    EXPECT_EQ(green, (Rgb{0.0f, 1.0f, 0.0f}));
    Workspace ws;
    test::prepareWorkspace(ws, 4);
    FiberSet& set = ws.leftSet;
    set.labels = {-1, 2, 0, -1};
    set.classCount = 3;

    set.selected = flags({1, 0, 1, 1});
    setClassColour(set, palette, green);
    EXPECT_EQ(palette.classColours[0], green) << "fiber 2 is the first selected one with a class";
    EXPECT_EQ(set.selected, flags({1, 0, 1, 1})) << "the selection stays";

    // Nothing selected: the next class to be created takes the colour, and
    // creating it shows that colour.
    ClassPalette fresh;
    set.selected = flags({0, 0, 0, 0});
    setClassColour(set, fresh, green);
    EXPECT_EQ(fresh.classColours[3], green);
    set.selected = flags({1, 0, 0, 1});
    createClassFromSelection(set);
    EXPECT_EQ(set.labels[0], 3);

    // Ids beyond the palette colour the entry they are drawn with.
    ClassPalette wrapped;
    set.labels = {-1, -1, -1, -1};
    set.classCount = 95;
    set.selected = flags({0, 0, 0, 0});
    setClassColour(set, wrapped, green);
    EXPECT_EQ(wrapped.classColours[95 % kClassColourCount], green);
    EXPECT_EQ(classColour(95), classColour(3));
}

TEST(ManualClasses, ButtonColoursOfThePaletteLandOnItsOwnEntries) {
    const ClassPalette palette;
    for (int k = 0; k < kClassColourCount; ++k) {
        SCOPED_TRACE(k);
        if (k % 46 >= 11 && k % 46 <= 20) continue;  // means of two entries: no exact bytes
        EXPECT_EQ(unpackButtonColour(palette.classColourList[static_cast<size_t>(k)]),
                  palette.classColours[static_cast<size_t>(k)]);
    }
}

}  // namespace
}  // namespace vardel
