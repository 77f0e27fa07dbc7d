#include <gtest/gtest.h>

#include <functional>

#include "selection/pick_2d.h"
#include "selection/selection.h"
#include "selection/selection_fixtures.h"

namespace vardel {
namespace {

using test::flags;
using test::prepareWorkspace;

struct CommandCase {
    const char* name;
    std::vector<uint8_t> selected;
    std::vector<uint8_t> visible;
    std::function<void(FiberSet&)> command;
    std::vector<uint8_t> visibleAfter;
    std::vector<uint8_t> selectedAfter;
};

TEST(SelectionCommands, HideOtherShowAllAndClear) {
    const CommandCase cases[] = {
        {"hide", flags({1, 0, 1, 0}), flags({1, 1, 1, 1}), hideSelected, flags({0, 1, 0, 1}), flags({0, 0, 0, 0})},
        {"other", flags({1, 0, 1, 0}), flags({1, 1, 1, 1}), hideOthers, flags({1, 0, 1, 0}), flags({0, 0, 0, 0})},
        {"other with nothing selected hides all", flags({0, 0, 0, 0}), flags({1, 1, 1, 1}), hideOthers,
         flags({0, 0, 0, 0}), flags({0, 0, 0, 0})},
        {"show all keeps the selection", flags({1, 0, 0, 1}), flags({0, 0, 1, 0}), showAll, flags({1, 1, 1, 1}),
         flags({1, 0, 0, 1})},
        {"clear", flags({1, 1, 0, 1}), flags({1, 0, 1, 1}), clearSelection, flags({1, 0, 1, 1}), flags({0, 0, 0, 0})},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        prepareWorkspace(ws, 4);
        ws.leftSet.selected = c.selected;
        ws.leftSet.previousSelection = c.selected;
        ws.leftSet.visible = c.visible;
        c.command(ws.leftSet);
        EXPECT_EQ(ws.leftSet.visible, c.visibleAfter);
        EXPECT_EQ(ws.leftSet.selected, c.selectedAfter);
        EXPECT_EQ(ws.leftSet.previousSelection, c.selectedAfter) << "the selection is committed";
    }
}

TEST(SelectionCommands, HideThenShowAllBringsTheFibersBackWithAnEmptySelection) {
    Workspace ws;
    prepareWorkspace(ws, 3);
    ws.leftSet.selected = flags({0, 1, 1});
    hideSelected(ws.leftSet);
    showAll(ws.leftSet);
    EXPECT_EQ(ws.leftSet.visible, flags({1, 1, 1}));
    EXPECT_EQ(ws.leftSet.selected, flags({0, 0, 0}));
}

TEST(SelectionStatus, AveragesTheSelectedFibersAndShowsOnlyTheCountWhenNoneIsSelected) {
    Workspace ws;
    prepareWorkspace(ws, 4);
    EXPECT_EQ(selectionStatusText(ws.leftSet), "Selected line amount: 0");
    ws.leftSet.selected = flags({0, 1, 0, 1});  // lengths 2 and 4, FA 0.2 and 0.4
    EXPECT_EQ(selectionStatusText(ws.leftSet), "Selected line amount: 2 Average length: 3.000000 Average fa: 0.300000");
    FiberSet empty;
    EXPECT_EQ(selectionStatusText(empty), "Selected line amount: 0");
}

TEST(SelectionClass, SelectClassAddsEveryFiberOfTheClassAndCommits) {
    Workspace ws;
    prepareWorkspace(ws, 5);
    ws.leftSet.labels = {0, 1, 0, -1, 1};
    ws.leftSet.visible = flags({1, 1, 0, 1, 1});
    ws.leftSet.selected = flags({0, 0, 0, 1, 0});
    ws.leftSet.previousSelection = ws.leftSet.selected;
    EXPECT_EQ(selectClass(ws.leftSet, 0), 2);
    EXPECT_EQ(ws.leftSet.selected, flags({1, 0, 1, 1, 0})) << "hidden members are taken, others kept";
    EXPECT_EQ(ws.leftSet.previousSelection, ws.leftSet.selected);
    EXPECT_EQ(selectClass(ws.leftSet, 7), 0);
    EXPECT_EQ(selectClass(ws.leftSet, -1), 0);
    EXPECT_EQ(ws.leftSet.selected, flags({1, 0, 1, 1, 0}));
}

// The cursor at client (700, 300) is the embedding origin exactly, so points
// at +d and -d are at equal float distances.
TEST(Pick2D, TogglesTheNearestPickablePointOnly) {
    Workspace ws;
    prepareWorkspace(ws, 5);
    FiberSet& set = ws.leftSet;
    constexpr float d = 1.0f / 512.0f;  // about 0.6 pixels
    set.embedding[1] = {-d, 0.0f};
    set.embedding[2] = {0.5f * d, 0.0f};

    EXPECT_TRUE(pick2D(ws, 700, 300, PickMode::Toggle));
    EXPECT_EQ(set.selected, flags({0, 0, 1, 0, 0})) << "the nearer of two points within the radius";

    set.embedding[2] = {d, 0.0f};
    set.selected = flags({0, 0, 0, 0, 0});
    EXPECT_TRUE(pick2D(ws, 700, 300, PickMode::Toggle));
    EXPECT_EQ(set.selected, flags({0, 1, 0, 0, 0})) << "equal distances: the lower index";

    EXPECT_TRUE(pick2D(ws, 700, 300, PickMode::SetBrushValue));
    EXPECT_EQ(set.selected, flags({0, 1, 1, 0, 0})) << "set mode takes every point inside";

    // Hidden or filtered points are never picked.
    set.selected = flags({0, 0, 0, 0, 0});
    set.visible[1] = 0;
    set.passesFilter[2] = 0;
    EXPECT_FALSE(pick2D(ws, 700, 300, PickMode::Toggle));
    EXPECT_FALSE(pick2D(ws, 700, 300, PickMode::SetBrushValue));
    EXPECT_EQ(set.selected, flags({0, 0, 0, 0, 0}));
}

TEST(Pick2D, TheRadiusIsStrictAndStaysTheSameOnScreenUnderZoom) {
    Workspace ws;
    prepareWorkspace(ws, 1);
    // 4 x (5 / 600) as the zoom makes the radius exactly 0.25 around the
    // cursor at the origin.
    ws.camera.zoom2D = 4.0f * (5.0f / 600.0f);
    ASSERT_EQ(EmbeddingPickFrame(ws).radiusSquared, 0.0625f);
    ws.leftSet.embedding[0] = {0.25f, 0.0f};
    EXPECT_FALSE(pick2D(ws, 700, 300, PickMode::Toggle)) << "a point on the radius is outside";
    ws.leftSet.embedding[0] = {0.2499f, 0.0f};
    EXPECT_TRUE(pick2D(ws, 700, 300, PickMode::Toggle));

    // 3 pixels away misses at zoom 1; at zoom 2 the point sits 6 pixels
    // away and the radius is still 2.5 pixels.
    ws.leftSet.selected = flags({0});
    ws.camera.zoom2D = 1.0f;
    ws.leftSet.embedding[0] = {3.0f / 300.0f, 0.0f};
    EXPECT_FALSE(pick2D(ws, 700, 300, PickMode::Toggle));
    EXPECT_TRUE(pick2D(ws, 702, 300, PickMode::Toggle));
    ws.camera.zoom2D = 2.0f;
    EXPECT_FALSE(pick2D(ws, 702, 300, PickMode::Toggle));
    EXPECT_TRUE(pick2D(ws, 706, 300, PickMode::Toggle));
    EXPECT_EQ(ws.leftSet.selected, flags({0}));  // toggled twice
}

TEST(Pick3DRecords, ToggleTakesTheFirstRecordAndSetModeTakesThemAll) {
    Workspace ws;
    prepareWorkspace(ws, 5);
    // A pass draws fibers in index order, so the first record is the
    // lowest-indexed fiber in the region whatever the depths.
    EXPECT_TRUE(applyPickHits(ws, test::hitsOf({1, 3, 4}), PickMode::Toggle));
    EXPECT_EQ(ws.leftSet.selected, flags({0, 1, 0, 0, 0}));
    EXPECT_TRUE(applyPickHits(ws, test::hitsOf({1, 3, 4}), PickMode::SetBrushValue));
    EXPECT_EQ(ws.leftSet.selected, flags({0, 1, 0, 1, 1}));
    ws.subtractMode = 1;
    EXPECT_TRUE(applyPickHits(ws, test::hitsOf({3}), PickMode::SetBrushValue));
    EXPECT_EQ(ws.leftSet.selected, flags({0, 1, 0, 0, 1}));

    // No record, or a negative count from an overflowing buffer: nothing.
    PickHits overflow = test::hitsOf({0, 2});
    overflow.count = -1;
    EXPECT_FALSE(applyPickHits(ws, overflow, PickMode::SetBrushValue));
    EXPECT_FALSE(applyPickHits(ws, test::hitsOf({}), PickMode::Toggle));
    EXPECT_EQ(ws.leftSet.selected, flags({0, 1, 0, 0, 1}));
}

TEST(Pick3DRecords, WithClassTickedAPickTakesTheWholeClass) {
    Workspace ws;
    prepareWorkspace(ws, 5);
    ws.leftSet.labels = {2, -1, 2, 0, 2};
    ws.leftSet.visible = flags({1, 1, 1, 1, 0});
    ws.selectByClass = 1;
    applyPickHits(ws, test::hitsOf({0}), PickMode::Toggle);
    EXPECT_EQ(ws.leftSet.selected, flags({1, 0, 1, 0, 1})) << "hidden members follow their class";
    // Toggling a selected member deselects the whole class.
    applyPickHits(ws, test::hitsOf({2}), PickMode::Toggle);
    EXPECT_EQ(ws.leftSet.selected, flags({0, 0, 0, 0, 0}));
    // An unlabelled fiber is picked alone.
    applyPickHits(ws, test::hitsOf({1}), PickMode::Toggle);
    EXPECT_EQ(ws.leftSet.selected, flags({0, 1, 0, 0, 0}));
}

}  // namespace
}  // namespace vardel
